/*
 * Runs one window in two modes, picking a preset file to read into the editor or naming one to
 * write. Opening stores the editor's controls in shown_, restores the last folder and starts a
 * background listing. Importing sends the controls it read out by signal, while exporting writes
 * shown_ itself. Success in either mode remembers the folder and closes the window, and closing
 * puts it back into import mode, which the next openImport relies on.
 */
#include "convert/ImportDlg.h"

#include "core/options.h"

#include "atomic_file.h"
#include "convert/set_file.h"
#include "core/background_list.h"
#include "core/dialog_look.h"
#include "core/fit_screen.h"
#include "core/fit_text.h"
#include "core/folder_browser.h"
#include "core/keyboard_order.h"
#include "core/secondary_windows.h"
#include "core/settings.h"
#include "output/image_files.h"
#include "output/save_names.h"
#include "services.h"
#include "twips.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace {

// These captions also hold the mode: exporting() compares the button's text with the second one,
// so code that changes the caption changes what the button does.
const QString kImportCaption = QStringLiteral("&Import");
const QString kSaveCaption = QStringLiteral("&Save");
// Holds the file's name as it is on disk, extension included, because the visible text has the
// extension cut off.
constexpr int kFileRole = Qt::UserRole + 1;

} // namespace

ImportDlg::ImportDlg(SettingsStore& store, platform::MessageBoxes& messages, QWidget* parent)
    : QWidget(parent), store_(store), messages_(messages), files_(std::make_unique<BackgroundList>())
{
    setObjectName(QStringLiteral("ImportDlg"));
    setWindowTitle(QStringLiteral("Import"));
    setWindowFlags(look::fixedDialog(true));
    look::lightGrey(this);

    Drive1 = new DriveList(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Dir1 = new FolderList(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    SvTxt = new QLineEdit(this);
    SvTxt->setObjectName(QStringLiteral("SvTxt"));
    List1 = new QListWidget(this);
    SvTxt->setAccessibleName(QStringLiteral("File name"));
    List1->setAccessibleName(QStringLiteral("Files"));
    Dir1->setAccessibleName(QStringLiteral("Folders"));
    Drive1->setAccessibleName(QStringLiteral("Drives"));
    List1->setObjectName(QStringLiteral("List1"));
    Import = new QPushButton(kImportCaption, this);
    Import->setObjectName(QStringLiteral("Import"));

    const double dpi = look::screenDpi(this);
    Drive1->setGeometry(twips::rect(120, 120, 2305, 315, dpi));
    Dir1->setGeometry(twips::rect(120, 480, 2295, 1665, dpi));
    List1->setGeometry(twips::rect(2520, 500, 1335, 1620, dpi));
    SvTxt->setGeometry(twips::rect(2520, 550, 1290, 315, dpi));
    Import->setGeometry(twips::rect(2520, 120, 1335, 340, dpi));
    // The controls reach 3855 x 2145 twips; the window is drawn around them.
    setFixedSize(twips::toPixels(3915, dpi), twips::toPixels(2265, dpi));
    fitCaptions(this);
    // The name box is for exporting: in import mode the list covers it and
    // it is out of the way of Tab and screen readers.
    SvTxt->hide();
    setReadingOrder(this);
    leaveOnEscape(this, [this] { close(); });

    connect(Dir1, &FolderList::pathChanged, this, &ImportDlg::ListSetFiles);
    connect(Drive1, &DriveList::driveChosen, this, &ImportDlg::driveChanged);
    connect(Import, &QPushButton::clicked, this, &ImportDlg::onAction);
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { onAction(); });
    // Both widgets pass their events through eventFilter, which gives Enter in the name box and
    // Delete in the list their actions.
    SvTxt->installEventFilter(this);
    List1->installEventFilter(this);
}

ImportDlg::~ImportDlg() = default;

bool ImportDlg::exporting() const
{
    return Import->text() == kSaveCaption;
}

QString ImportDlg::folder() const
{
    return Dir1->path();
}

// Sets up no mode of its own: the constructor and closeEvent both leave the window in import mode.
void ImportDlg::openImport(QWidget* editor, const PresetControls& shown)
{
    shown_ = shown;
    load(editor);
}

void ImportDlg::openExport(QWidget* editor, const PresetControls& shown)
{
    shown_ = shown;
    setWindowTitle(QStringLiteral("Export"));
    Import->setText(kSaveCaption);
    List1->hide();
    SvTxt->show();
    load(editor);
}

void ImportDlg::load(QWidget* editor)
{
    if (editor) {
        // Centred over the editor, wholly on its screen.
        const QScreen* screen = editor->screen() ? editor->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QSize framed = fitToScreen(this, area);
        // A position may not come back, and then the window is not moved. The last argument turns
        // 250 twips into pixels, about 17 at 96 dpi.
        if (const auto at = secondaryPosition(SecondaryRules::Place::Centred, editor->frameGeometry(), area, framed,
                                              250 * look::screenDpi(editor) / 1440))
            moveFrameTo(this, *at);
    }
    folders::restore(*Drive1, *Dir1, options::text(store_, options::PresetFolder),
                     options::text(store_, options::PresetDrive), QDir::homePath());
    // Asked for outright, so every opening reads the folder afresh, even when it is the same one
    // as last time.
    ListSetFiles();
    show();
    raise();
    activateWindow();
}

void ImportDlg::ListSetFiles()
{
    // Emptied before the request, so names from the previous folder cannot be chosen while the new
    // ones are being read.
    List1->clear();
    // ".set" in any letter case; a file named just ".set" is an entry too.
    // Read on a thread of its own: a folder of many files never holds the
    // window.
    files_->request(Dir1->path(), {QStringLiteral("*.set")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase,
                    [this](const QStringList& names) { showFiles(names); });
}

// Only adds entries, relying on ListSetFiles having cleared the list when it made the request.
void ImportDlg::showFiles(const QStringList& names)
{
    List1->setUpdatesEnabled(false);
    for (const QString& name : names) {
        // Makes sure that the four characters cut off below are the extension.
        if (!name.endsWith(QLatin1String(".set"), Qt::CaseInsensitive))
            continue;
        // "Warm.SET" is listed as "Warm" but keeps "Warm.SET" as its data, so the file is still
        // found where letter case matters.
        auto* item = new QListWidgetItem(name.chopped(4), List1);
        item->setData(kFileRole, name);
    }
    List1->setUpdatesEnabled(true);
    // Sent for an empty folder as well, so a listener always learns that the listing has ended.
    emit filesListed();
}

void ImportDlg::driveChanged(const QString& path)
{
    if (folders::moveToDrive(*Dir1, path, messages_, this))
        ListSetFiles();
}

// Serves both the button and a double click in the list.
void ImportDlg::onAction()
{
    if (exporting()) {
        exportTyped();
        return;
    }
    // No entry selected reads the file ".set" of the folder, when there is
    // one; otherwise the user is asked to choose.
    const QListWidgetItem* item = List1->currentItem();
    if (!item && !QFileInfo::exists(QDir(Dir1->path()).filePath(QStringLiteral(".set")))) {
        messages_.inform(this, QStringLiteral("Choose a preset file in the list first."), QStringLiteral("Import"));
        return;
    }
    ImportSet(item ? item->data(kFileRole).toString() : QStringLiteral(".set"));
}

void ImportDlg::ImportSet(const QString& name)
{
    // The folder is remembered only after a successful read. A failed one has already shown its
    // message, and the dialog stays open for another choice.
    if (!ImportIt(QDir(Dir1->path()).filePath(name)))
        return;
    remember();
    close();
}

bool ImportDlg::ImportIt(const QString& sFile)
{
    // The editor's present controls go in with the file, so that fields the file cannot set keep
    // their values.
    const setfile::FileRead read = setfile::readFile(sFile, shown_);
    if (!read.controls) {
        messages_.inform(this, read.problem, QStringLiteral("Vistrel"));
        return false;
    }
    // Sent before ImportSet closes the window, so the editor has the new controls by the time
    // closed() arrives.
    emit imported(*read.controls);
    return true;
}

// Runs the checks in order and stops at the first that fails, leaving the dialog open with the
// typed name still in it.
void ImportDlg::exportTyped()
{
    // An empty name would write the hidden file ".set".
    if (SvTxt->text().isEmpty()) {
        messages_.inform(this, QStringLiteral("Type a name for the preset file."), QStringLiteral("Vistrel"));
        return;
    }
    const QString name = SvTxt->text() + QStringLiteral(".set");
    // The name is checked with its extension on, as it will be written: "Warm" is tested as
    // "Warm.set".
    if (const QString problem = output::nameProblem(name); !problem.isEmpty()) {
        messages_.inform(this, problem, QStringLiteral("Vistrel"));
        return;
    }
    const QString path = QDir(Dir1->path()).filePath(name);
    // A link is never written through, nor a folder replaced.
    if (const QString why = output::inTheWay(path); !why.isEmpty()) {
        messages_.inform(this, why, QStringLiteral("Vistrel"));
        return;
    }
    // Asked last, so nobody is asked to confirm overwriting a file that an earlier check would
    // have refused.
    if (output::FileExists(path) &&
        !messages_.askYesNo(this, QStringLiteral("That file exists, do you wish to Overwrite?"),
                            QStringLiteral("File Already Exists")))
        return;
    ExportSet(path);
}

bool ImportDlg::ExportSet(const QString& path)
{
    // Written beside the file and moved over it: a failed write leaves any
    // file that was there as it was.
    const atomicfile::Result r = atomicfile::replace(path, setfile::write(shown_));
    if (!r.ok()) {
        QString text = QStringLiteral("The preset could not be written to ") + path;
        if (const QString why = r.reason(); !why.isEmpty())
            text += QStringLiteral(": ") + why;
        messages_.inform(this, text, QStringLiteral("Vistrel"));
        return false;
    }
    // Reached only once the file is written. Closing also clears shown_, so the write has to come
    // before it.
    remember();
    close();
    return true;
}

void ImportDlg::remember()
{
    // Lives to the end of the function, so the folder and the drive are written within one batch.
    const SettingsBatch batch(store_);
    options::write(store_, options::PresetFolder, Dir1->path());
    options::write(store_, options::PresetDrive, Drive1->currentText());
}

void ImportDlg::deleteSelected()
{
    const QListWidgetItem* item = List1->currentItem();
    if (!item)
        return;
    // The question shows the name without its extension, while the path below is built from the
    // full name kept with the entry.
    if (messages_.askYesNo(this, QStringLiteral("Do you wish to delete ") + item->text() + QLatin1Char('?'),
                           QStringLiteral("Delete Setting"))) {
        const QString path = QDir(Dir1->path()).filePath(item->data(kFileRole).toString());
        // Looked up after the answer, as the file may have gone while the question was open.
        if (output::FileExists(path))
            QFile::remove(path);
    }
    // Runs after a No as well, so the list is read again either way.
    ListSetFiles();
}

bool ImportDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The name box and the list act when their key is released, and only
    // when they also saw it pressed.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool acts =
            (watched == SvTxt && enter && exporting()) || (watched == List1 && key->key() == Qt::Key_Delete);
        if (event->type() == QEvent::KeyPress) {
            // Repeats from a held key are ignored here and on release, so holding Delete asks
            // about one file, not several.
            if (acts && !key->isAutoRepeat()) {
                pressedIn_ = watched;
                pressedKey_ = key->key();
            }
        } else if (acts && !key->isAutoRepeat() && pressedIn_ == watched && pressedKey_ == key->key()) {
            // Forgotten before acting, because the action may open a message box or close the
            // window, and the same press must not count twice.
            pressedIn_ = nullptr;
            pressedKey_ = 0;
            if (watched == SvTxt)
                exportTyped();
            else
                deleteSelected();
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Once the focus leaves, the pending press is dropped, and a release that comes later does
        // nothing.
        pressedIn_ = nullptr;
    }
    // The event is passed on in every case, so the widgets still do their own key handling.
    return QWidget::eventFilter(watched, event);
}

// Undoes what openExport changed and drops the stored controls. The signal goes last, so whoever
// receives it finds the dialog already back in import mode.
void ImportDlg::closeEvent(QCloseEvent* event)
{
    Import->setText(kImportCaption);
    setWindowTitle(QStringLiteral("Import"));
    List1->show();
    SvTxt->hide();
    shown_ = {};
    event->accept();
    emit closed();
}
