/*
 * Lets the user save the current picture under a chosen name, type and folder. load() restores the
 * stored type, folder and drive, and the type, folder and drive controls then lead to
 * refreshFiles(), which asks files_ for the matching names and hands them to showFiles(). The
 * picture is fetched through current_ when it is needed, once for the preview in load() and again
 * in save(), so what is written is the picture at that moment. A successful save stores the folder
 * and drive and closes the window.
 */
#include "output/SaveDlg.h"

#include "core/options.h"

#include "core/background_list.h"
#include "core/dialog_look.h"
#include "core/fit_text.h"
#include "core/folder_browser.h"
#include "core/keyboard_order.h"
#include "core/settings.h"
#include "output/save.h"
#include "output/save_names.h"
#include "services.h"
#include "twips.h"

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace {

// The folder's ordinary files with the extension in any letter case, hidden
// ones left out, in the order a person sorts them (Vistrel2 before
// Vistrel10).
QStringList filesOf(const QString& folder, const QString& extension)
{
    // The flags left out matter as much as those given: QDir matches name filters without regard
    // to case unless CaseSensitive is passed, and lists hidden files only with Hidden. NoSort
    // leaves the order to the collator below.
    QStringList names = QDir(folder).entryList({QStringLiteral("*") + extension}, QDir::Files, QDir::NoSort);
    // Numbers in names compare as numbers; the C locale has no such order,
    // so it sorts as English.
    QCollator order(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), order);
    return names;
}

} // namespace

SaveDlg::SaveDlg(SettingsStore& store, platform::Services& services, std::function<QImage()> current, QWidget* parent)
    : QWidget(parent), store_(store), services_(services), current_(std::move(current)),
      files_(std::make_unique<BackgroundList>())
{
    setObjectName(QStringLiteral("SaveDlg"));
    setWindowTitle(QStringLiteral("Save"));
    setWindowFlags(look::fixedDialog(true));
    look::compactType(this);

    // Hands back the pointer it was given, with its own type, so a control is made, named and
    // assigned in one expression. The name also counts for styling: the "#Shape1" rule below
    // matches by object name.
    const auto named = [this](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    SaveBtn = named(new QPushButton(QStringLiteral("&Save"), this), "SaveBtn");
    SvTxt = named(new QLineEdit(this), "SvTxt");
    Label1 = named(new QLabel(QStringLiteral("Type:"), this), "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Cmb_Type = named(new QComboBox(this), "Cmb_Type");
    for (const output::ImageFormatInfo& f : output::imageFormats())
        Cmb_Type->addItem(QString::fromLatin1(f.caption));
    List1 = named(new QListWidget(this), "List1");
    List1->setUniformItemSizes(true);
    Drive1 = named(new DriveList(this), "Drive1");
    Command1 = named(new QToolButton(this), "Command1");
    Command1->setToolTip(QStringLiteral("Open Current Folder"));
    Command1->setAccessibleName(Command1->toolTip());
    Command1->setIcon(QIcon(QStringLiteral(":/vistrel/tb_folder.png")));
    Command1->setAutoRaise(false);
    Command1->setStyleSheet(QStringLiteral("QToolButton { background: #E8FFFD; }"));
    Dir1 = named(new FolderList(this), "Dir1");
    SvTxt->setAccessibleName(QStringLiteral("File name"));
    List1->setAccessibleName(QStringLiteral("Files"));
    Dir1->setAccessibleName(QStringLiteral("Folders"));
    Drive1->setAccessibleName(QStringLiteral("Drives"));
    Shape1 = named(new QWidget(this), "Shape1");
    Shape1->setStyleSheet(QStringLiteral("#Shape1 { background: #EAEAEA; border: 1px solid #404040; }"));
    Shape1->setAttribute(Qt::WA_StyledBackground);
    Image1 = named(new QLabel(this), "Image1");
    Image1->setAccessibleName(QStringLiteral("Picture to save"));
    Image1->setScaledContents(true);
    Image1->hide();

    const double dpi = look::screenDpi();
    // Positions are in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so SaveBtn at (120,
    // 120) lands at pixel (8, 8).
    const auto at = [dpi](QWidget* w, double l, double t, double wd, double ht) {
        w->setGeometry(twips::rect(l, t, wd, ht, dpi));
    };
    at(SaveBtn, 120, 120, 615, 345);
    at(SvTxt, 840, 120, 1815, 405);
    at(Label1, 160, 650, 600, 255);
    at(Cmb_Type, 840, 600, 1815, 315);
    at(List1, 120, 1080, 2535, 2985);
    at(Drive1, 2760, 120, 2175, 315);
    at(Command1, 4920, 120, 255, 280);
    at(Dir1, 2760, 480, 2415, 1440);
    // preview() and previewFile() repeat this rectangle as the area a picture is fitted into; the
    // three must change together.
    at(Shape1, 2760, 2040, 2415, 2055);
    // The controls reach 5175 x 4095 twips; the window is drawn around them.
    setFixedSize(twips::toPixels(5235, dpi), twips::toPixels(4185, dpi));
    fitCaptions(this);
    setReadingOrder(this);
    leaveOnEscape(this, [this] { close(); });

    connect(SaveBtn, &QPushButton::clicked, this, &SaveDlg::save);
    connect(SvTxt, &QLineEdit::returnPressed, this, &SaveDlg::save);
    // activated comes only from a choice by the user, so the setCurrentIndex() in load() does not
    // run typeChanged().
    connect(Cmb_Type, &QComboBox::activated, this, &SaveDlg::typeChanged);
    connect(Dir1, &FolderList::pathChanged, this, &SaveDlg::refreshFiles);
    connect(Drive1, &DriveList::driveChosen, this, &SaveDlg::driveChanged);
    connect(List1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { previewFile(QDir(folder()).filePath(item->text())); });
    connect(List1, &QListWidget::itemActivated, this, &SaveDlg::fileChosen); // double click, Enter
    connect(Command1, &QToolButton::clicked, this, [this] {
        services_.shell->openFolder(folder());
        close();
    });
}

// Defined here because destroying files_ needs BackgroundList to be a complete type.
SaveDlg::~SaveDlg() = default;

bool SaveDlg::listing() const
{
    return files_->pending();
}

QString SaveDlg::folder() const
{
    return Dir1->path();
}

// The combo box was filled from imageFormats() in order, so its index is also the table's index.
// With nothing selected the index is -1 and becomes 0; one past the end becomes the last. The
// table must hold at least one entry, or size() - 1 would wrap.
output::ImageFormat SaveDlg::format() const
{
    const auto formats = output::imageFormats();
    const auto i = static_cast<std::size_t>(std::max(0, Cmb_Type->currentIndex()));
    return formats[std::min(i, formats.size() - 1)].format;
}

void SaveDlg::load()
{
    const QString path = options::text(store_, options::SaveFolder);
    const QString drive = options::text(store_, options::SaveDrive);
    const QString type = options::text(store_, options::SaveFileType);
    // The stored index of a type in the list; anything else is the first.
    int index = 0;
    // Starts at 1 because 0 is already the fallback: "2" selects index 2 if the list has one,
    // while "02", "x" or an empty value leaves 0. The write below then replaces an unusable value
    // with the index in use.
    for (int i = 1; i < Cmb_Type->count(); ++i)
        if (type == QString::number(i))
            index = i;
    Cmb_Type->setCurrentIndex(index);
    options::write(store_, options::SaveFileType, QString::number(Cmb_Type->currentIndex()));
    // Without a stored folder: the working folder at first, then where the
    // dialog was last.
    const QString here = opened_ ? Dir1->path() : QDir::currentPath();
    opened_ = true;
    folders::restore(*Drive1, *Dir1, path, drive, here);
    refreshFiles();
    const QImage picture = current_();
    preview(picture, picture.size());
    SvTxt->setFocus(); // typing names the file
}

void SaveDlg::typeChanged()
{
    refreshFiles();
    options::write(store_, options::SaveFileType, QString::number(Cmb_Type->currentIndex()));
}

void SaveDlg::driveChanged(const QString& path)
{
    if (folders::moveToDrive(*Dir1, path, *services_.messages, this))
        refreshFiles();
}

// The list is emptied at once because showFiles() only appends. The extension is read here and
// captured by value, so the listing itself does not touch the combo box.
void SaveDlg::refreshFiles()
{
    List1->clear();
    const QString extension = QString::fromLatin1(output::formatInfo(format()).extension);
    files_->request(
        folder(), [extension](const QString& dir) { return filesOf(dir, extension); },
        [this](const QStringList& names) { showFiles(names); });
}

void SaveDlg::showFiles(const QStringList& names)
{
    List1->addItems(names);
    emit filesListed();
}

// `natural` is passed separately because previewFile() hands over a picture already decoded small;
// fitting by the picture's own size would lose its true dimensions. A null picture leaves the
// preview hidden.
void SaveDlg::preview(const QImage& picture, QSize natural)
{
    Image1->hide();
    if (picture.isNull())
        return;
    const double dpi = look::screenDpi();
    const double perPixel = twips::fromPixels(1, dpi);
    const QRectF fitted = output::fitPreview(QSizeF(natural) * perPixel, QRectF(2760, 2040, 2415, 2055));
    const QRect r = twips::rect(fitted.x(), fitted.y(), fitted.width(), fitted.height(), dpi);
    // The fitted rectangle has already settled the proportions, so the picture is scaled to it
    // exactly.
    Image1->setPixmap(QPixmap::fromImage(picture.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    Image1->setGeometry(r);
    Image1->show();
    // Shape1 is a sibling covering the same area, so the picture has to be above it.
    Image1->raise();
}

void SaveDlg::previewFile(const QString& path)
{
    QImageReader reader(path);
    const QSize natural = reader.size();
    if (!natural.isValid())
        return; // cannot be read: the preview stays as it was
    // Decoded at about the size it is shown at: a large file costs little.
    const QRectF fitted =
        output::fitPreview(QSizeF(natural) * twips::fromPixels(1, look::screenDpi()), QRectF(2760, 2040, 2415, 2055));
    const QSize shown = twips::rect(0, 0, fitted.width(), fitted.height(), look::screenDpi()).size();
    // A side that rounds to 0 pixels is raised to 1, so 161 x 0 would be decoded as 161 x 1.
    reader.setScaledSize(shown.expandedTo(QSize(1, 1)));
    const QImage picture = reader.read();
    // A failed decode keeps the earlier preview; passing the null picture on would hide it.
    if (!picture.isNull())
        preview(picture, natural);
}

// The name is copied into SvTxt first because refreshFiles() clears the list and deletes `item`
// with it. From there on the name is read from SvTxt, and `item` must not be used.
void SaveDlg::fileChosen(QListWidgetItem* item)
{
    SvTxt->setText(item->text());
    refreshFiles();
    previewFile(QDir(folder()).filePath(SvTxt->text()));
    SvTxt->setFocus();
    // Puts the cursor after the name with nothing selected, so typing adds to the name instead of
    // replacing it.
    SvTxt->end(false);
}

// Each early return leaves the window open with the typed name in place, so the user can correct
// it and try again. An empty name is ignored without a message.
void SaveDlg::save()
{
    if (SvTxt->text().isEmpty())
        return;
    platform::MessageBoxes& messages = *services_.messages;
    const QString title = QStringLiteral("Vistrel");
    const QImage picture = current_();
    if (picture.isNull()) {
        messages.inform(this, QStringLiteral("There is no image to save"), title);
        return;
    }
    const QString name = output::saveFileName(SvTxt->text(), format());
    if (const QString problem = output::nameProblem(name); !problem.isEmpty()) {
        messages.inform(this, problem, title);
        return;
    }
    output::SaveContext ctx{messages, this, picture};
    const output::SaveResult r = output::SaveImage(ctx, QDir(folder()).filePath(name), format());
    if (r.outcome == output::SaveOutcome::Declined)
        return;
    if (r.outcome == output::SaveOutcome::Failed) {
        messages.inform(this, r.error, title);
        return;
    }
    refreshFiles();
    // load() does not touch this field, so it is emptied here for the next opening.
    SvTxt->clear();
    {
        // The inner block ends the batch before close() runs. The type is not written here, since
        // load() and typeChanged() store it.
        const SettingsBatch batch(store_);
        options::write(store_, options::SaveFolder, folder());
        options::write(store_, options::SaveDrive, Drive1->currentText());
    }
    close();
}
