/*
 * Drives the program's secondary windows (convert, save, print, preview, help, desktop keys)
 * inside the test process, with the rig's fakes standing for screen, keyboard, clipboard,
 * printers, shell and message boxes. Tests build a DialogRig, which starts the application and can
 * run one Print Screen capture, then open a window by a menu action, a hot key command or the
 * application object. They work the controls by object name and compare the result with the fakes,
 * the session and the settings store. Settings that a window reads on opening have to be written
 * before it is opened. Saving and folder listing end on other threads, so their results are looked
 * at only after a wait that lets events run.
 */
#include "app_rig.h"
#include "convert/Form4.h"
#include "convert/Form5.h"
#include "core/background_list.h"
#include "core/desktop_keys.h"
#include "core/folder_browser.h"
#include "core/hotkey_poller.h"
#include "core/hotkeys.h"
#include "crop/Form1.h"
#include "help/Dialog.h"
#include "help/KeysDlg.h"
#include "help/help_text.h"
#include "output/FrmImg.h"
#include "output/SaveDlg.h"
#include "output/preview_layout.h"
#include "print/PrintFrm.h"

#include <QComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <algorithm>

#include <mutex>

#include <unistd.h>

namespace {

// qRgb() sets the alpha byte to 255, so pictures must be read with alpha filled in before they are
// compared with these; DialogRig::pixels() does that.
const QRgb kBlack = qRgb(0, 0, 0), kSilver = qRgb(192, 192, 192), kRed = qRgb(255, 0, 0), kWhite = qRgb(255, 255, 255);

// The main window shown with a Print Screen capture of black, silver, red.
struct DialogRig : Rig {
    // With capture false the session starts without a picture, and with shown false the main
    // window is never shown, which is the state that hot keys meet when the program is hidden.
    // Both default to true. A QVERIFY that fails in here returns from the constructor only.
    DialogRig(bool capture = true, bool shown = true)
    {
        make();
        app->start();
        if (shown) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
        }
        // Leaving here keeps the fake screen and keyboard as the rig made them, so tests of the
        // case without a picture need no undoing.
        if (!capture)
            return;
        // Three pixels in one row let a whole conversion be checked as a list of three colours.
        // Other tests count on the size too: the saved JPEG must be 3 x 1, and the preview's
        // natural size is derived from it.
        QImage screen(3, 1, QImage::Format_RGB32);
        screen.setPixel(0, 0, kBlack);
        screen.setPixel(1, 0, kSilver);
        screen.setPixel(2, 0, kRed);
        fakes.screen->screen = screen;
        // The screen has to be in place before the key, and both before ChckKey(): the poll is run
        // once by hand, so the picture is taken from whatever the fake screen holds at that
        // moment.
        fakes.keyboard->tapped = {hotkeys::VK_SNAPSHOT};
        app->poller().ChckKey();
    }
    // The parameter hides the member function of the same name, hence this->action.
    void trigger(const char* action) const { this->action(action)->trigger(); }
    // Ctrl+Shift and the letter, as the poll hands it on.
    void key(char letter) const
    {
        // The letter is turned into a chord and looked up in the poller's own bindings, so a test
        // follows the bindings in force instead of naming a command. The command is emitted
        // directly, without the fake keyboard. A letter without a binding emits nothing, and the
        // test then fails at its next check of the window.
        const auto chord = hotkeys::parseChord(QStringLiteral("Ctrl+Shift+") + QLatin1Char(letter));
        for (const hotkeys::Binding& b : app->poller().bindings())
            if (chord && b.chord == *chord)
                emit app->poller().command(b.command);
    }
    template <typename T> static T* in(QWidget* w, const char* name)
    {
        // findChild() gives null when the name or the type does not match. Callers use the result
        // at once, so renaming a control or changing its class in a dialog means changing it here
        // as well.
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    QString stored(const char* section, const char* key) const
    {
        // Reads the store, not the control, to prove that a choice was really written. A key that
        // was never written comes back as an empty string, which printDialogPrintsAndCloses() uses
        // to show that nothing was stored.
        return store.ReadSetting(QString::fromLatin1(section), QString::fromLatin1(key));
    }
    static QList<QRgb> pixels(const QImage& img)
    {
        QList<QRgb> out;
        // Only row 0 is read, which is the whole of the 3 x 1 capture. Filling the alpha byte
        // makes a pixel such as 0x00FFFFFF equal to kWhite, whatever the picture's format keeps
        // there.
        for (int x = 0; x < img.width(); ++x)
            out << (img.pixel(x, 0) | 0xFF000000u);
        return out;
    }
    // Centred over the main window, and inside the screen (the main window
    // stands at its corner).
    QPoint centredOnMain(QWidget* w) const
    {
        // Gives the position a centred window must have. A main window at left 0 and 400 wide with
        // a dialog 500 wide gives 0 + 200 - 250 = -50, which is moved to the screen's left edge.
        // QRect::right() is left + width - 1, hence the + 1 in the upper limit. std::clamp needs
        // the lower limit not above the upper one, so the dialog must fit the screen.
        const QRect m = form->frameGeometry();
        const QSize size = w->frameGeometry().size();
        const QRect screen = form->screen()->availableGeometry();
        return {
            std::clamp(m.left() + m.width() / 2 - size.width() / 2, screen.left(), screen.right() + 1 - size.width()),
            std::clamp(m.top() + m.height() / 2 - size.height() / 2, screen.top(),
                       screen.bottom() + 1 - size.height())};
    }
};

// Texts in the order shown, so a comparison checks sorting as well as content.
QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The file is closed, and so flushed, when QFile goes out of scope, which makes it complete before
// the caller opens a dialog on the folder. A failing QVERIFY returns from this helper alone.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// QtTest runs the private slots as test functions, and a slot whose name ends in _data supplies
// the rows for the one it is named after. Apart from keysTextFitsItsWindow(), which needs only the
// key window, each test builds its own DialogRig, so settings and pictures do not pass from one to
// the next.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void quickConvertConvertsTheShownPicture();
    void quickConvertKeepAndExit();
    void quickConvertWithThePaperPreset();
    void quickConvertWithoutAPicture();
    void saveDialogOpenersAndPlaces();
    void saveWritesTheNamedFile();
    void saveRefusalsKeepTheDialog();
    void saveListsFilesOfTheType();
    void folderListsAreReadOffTheWindowsThread();
    void printDialogShowsAndStoresTheOptions();
    void printDialogPrintsAndCloses();
    void printDialogWithoutPrinters();
    void previewOpensOnALeftClick();
    void previewZoomsWithinItsLimits();
    void previewMenuOpensDialogsOverIt();
    void helpWindow();
    void commandsWaitForAFrozenScreen();
    void cropWaitsForAWindowThatWaitsForAnAnswer();
    void keysTextFitsItsWindow_data();
    void keysTextFitsItsWindow();
    void folderTheDesktopCannotOpenIsSaid();
};

// Converts twice in a row through the same window to show that the second run starts from the
// first one's result and not from the capture.
void TestDialogs::quickConvertConvertsTheShownPicture()
{
    DialogRig r;
    r.holdCapture();
    r.trigger("mConv");
    Form5* dlg = r.app->quickConvert();
    QVERIFY(dlg && dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Convert"));
    QCOMPARE(dlg->pos(), r.centredOnMain(dlg));
    // The window does not ask for a close button, so it is left through its own buttons.
    QVERIFY(!(dlg->windowFlags() & Qt::WindowCloseButtonHint));
    auto* list = DialogRig::in<QComboBox>(dlg, "Cmb");
    QCOMPARE(list->count(), 15);
    QCOMPARE(list->itemText(0), QStringLiteral("1-Dos"));
    list->setCurrentIndex(1); // DosWnd keeps red
    DialogRig::in<QPushButton>(dlg, "GoBtn")->click();
    QVERIFY(!dlg->isVisible());
    // Black became white, silver became black and red stayed, in the order of the captured pixels.
    // Clipboard and main window must then agree, or a paste would differ from what the user sees.
    QCOMPARE(DialogRig::pixels(r.fakes.clipboard->held), QList<QRgb>({kWhite, kBlack, kRed}));
    QCOMPARE(r.form->displayedPicture(), r.fakes.clipboard->held);
    QCOMPARE(r.stored("Settings\\Cmb", "ListIndex"), QStringLiteral("1"));
    // After a conversion by hand no step of the capture may still be waiting, or it would work on
    // a picture the user has already dealt with.
    QVERIFY(!r.app->flow().stepsWaiting());
    // Again with Dos: it works on the result and whitens the text too.
    r.key('C');
    // The input is now white, black, red, and entry 0 turns all three white. The pointer from the
    // first opening is used again: the test relies on the application keeping one window and
    // showing it anew.
    DialogRig::in<QComboBox>(dlg, "Cmb")->setCurrentIndex(0);
    DialogRig::in<QPushButton>(dlg, "GoBtn")->click();
    QCOMPARE(DialogRig::pixels(r.fakes.clipboard->held), QList<QRgb>({kWhite, kWhite, kWhite}));
}

// Checks the look of the result by limits and not by exact values, so the preset may be tuned
// without breaking the test as long as dark text on white paper comes out.
void TestDialogs::quickConvertWithThePaperPreset()
{
    // "4-Dark to Paper" on black, silver and red: the black background
    // white, silver dark ink, red a dark red.
    DialogRig r;
    r.trigger("mConv");
    Form5* dlg = r.app->quickConvert();
    auto* list = DialogRig::in<QComboBox>(dlg, "Cmb");
    QCOMPARE(list->itemText(3), QStringLiteral("4-Dark to Paper"));
    // The labels count from 1 and the list from 0, so entry 3 is the one labelled 4.
    list->setCurrentIndex(3);
    DialogRig::in<QPushButton>(dlg, "GoBtn")->click();
    const QList<QRgb> got = DialogRig::pixels(r.fakes.clipboard->held);
    QCOMPARE(got.size(), 3);
    QCOMPARE(got[0], kWhite);
    // Silver has a grey value of 192 before the conversion, so a value under 90 shows that light
    // text really turned dark.
    QVERIFY2(qGray(got[1]) < 90, qPrintable(QString::number(got[1], 16)));
    // Red must be more than twice green and more than twice blue, and dark enough to read on
    // white. Pure red passes with a grey value of 87; 200, 120, 40 would fail, since 200 is not
    // above 240.
    QVERIFY2(qRed(got[2]) > 2 * qGreen(got[2]) && qRed(got[2]) > 2 * qBlue(got[2]) && qGray(got[2]) < 150,
             qPrintable(QString::number(got[2], 16)));
    QCOMPARE(r.form->displayedPicture(), r.fakes.clipboard->held);
}

// The tick box acts at once on the session, the main window's list and the store, while the list
// alone is taken over only on leaving by Command1.
void TestDialogs::quickConvertKeepAndExit()
{
    DialogRig r;
    r.trigger("mConv");
    Form5* dlg = r.app->quickConvert();
    auto* keep = DialogRig::in<QCheckBox>(dlg, "ChkInv");
    QVERIFY(!keep->isChecked()); // Auto Convert is off
    auto* list = DialogRig::in<QComboBox>(dlg, "Cmb");
    list->setCurrentIndex(2);
    // A real click is sent because setChecked() would emit toggled() but not clicked(), and so
    // might not take the path a user takes. The list was set first, since ticking also takes the
    // chosen entry, here 2, into the session.
    QTest::mouseClick(keep, Qt::LeftButton);
    QVERIFY(r.app->session().toggles().convert);
    QCOMPARE(r.app->session().toggles().preset, 2);
    QVERIFY(r.form->findChild<QComboBox*>(QStringLiteral("Cmb"))->isEnabled());
    QCOMPARE(r.stored("Settings\\ChkInv", "Value"), QStringLiteral("True"));
    QTest::mouseClick(keep, Qt::LeftButton);
    QVERIFY(!r.app->session().toggles().convert);
    QVERIFY(!r.form->findChild<QComboBox*>(QStringLiteral("Cmb"))->isEnabled());
    QCOMPARE(r.stored("Settings\\ChkInv", "Value"), QStringLiteral("False"));
    // Exit takes the chosen entry into the main list, converting nothing.
    const QImage before = r.form->displayedPicture();
    // Entry 4 is chosen with Auto Convert off, so nothing but the exit button can carry it into
    // the session and the store.
    list->setCurrentIndex(4);
    DialogRig::in<QPushButton>(dlg, "Command1")->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(r.app->session().toggles().preset, 4);
    QCOMPARE(r.stored("Settings\\Cmb", "ListIndex"), QStringLiteral("4"));
    QCOMPARE(r.form->displayedPicture(), before);
    QVERIFY(!r.app->session().toggles().convert); // left off by the untick
    // Opened again with Auto Convert on, the box starts ticked.
    r.app->session().setConvert(true);
    // A different action opens the same window again, so the pointers to its controls still hold.
    // It has to read the session anew on opening: the box was left unticked and must now be
    // ticked.
    r.trigger("pConvert");
    QVERIFY(keep->isChecked());
    QCOMPARE(list->currentIndex(), 4);
}

// With the main window hidden there is nothing to centre on and nothing to belong to. Asking for a
// conversion without a picture gives one message and leaves the window open.
void TestDialogs::quickConvertWithoutAPicture()
{
    DialogRig r(/*capture=*/false, /*shown=*/false);
    r.key('C'); // main window hidden: centred on the screen, on its own
    Form5* dlg = r.app->quickConvert();
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->windowHandle()->transientParent(), nullptr);
    const QRect screen = dlg->screen()->geometry();
    // This is the middle of the full screen, not of the area left free by panels, and no limit is
    // applied. A dialog 300 wide on a screen 1280 wide stands at 640 - 150 = 490.
    QCOMPARE(dlg->pos(), QPoint(screen.width() / 2 - dlg->frameGeometry().width() / 2,
                                screen.height() / 2 - dlg->frameGeometry().height() / 2));
    DialogRig::in<QPushButton>(dlg, "GoBtn")->click();
    QCOMPARE(r.fakes.messages->shown, QStringList{QStringLiteral("Vistrel|No Image to Convert")});
    QVERIFY(dlg->isVisible());
}

// The same dialog is placed in three ways: near the main window's corner from the menu, centred
// over it from the hot key, and centred on the screen when the main window is hidden.
void TestDialogs::saveDialogOpenersAndPlaces()
{
    DialogRig r;
    r.trigger("mSaveAs");
    SaveDlg* dlg = r.app->saveDialog();
    QVERIFY(dlg && dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Save"));
    // At 15 twips to the pixel, 250 twips are 16.7 pixels, which round to 17.
    QCOMPARE(dlg->pos(), r.form->frameGeometry().topLeft() + QPoint(17, 17)); // 250 twips
    QCOMPARE(dlg->windowHandle()->transientParent(), r.form->windowHandle());
    // Unlike the preview, the save dialog leaves the main window usable while it is open.
    QVERIFY(r.form->isEnabled());
    QCOMPARE(r.stored("Properties", "FileType"), QStringLiteral("0")); // stored on opening
    dlg->close();
    r.key('X'); // the hot key centres it over the shown main window
    QCOMPARE(dlg->pos(), r.centredOnMain(dlg));
    dlg->close();
    // The main window is hidden before the key is sent, since the choice of parent and place is
    // made anew at each opening.
    r.form->hide();
    r.key('X');
    QCOMPARE(dlg->windowHandle()->transientParent(), nullptr);
    const QRect screen = dlg->screen()->geometry();
    QCOMPARE(dlg->pos(), QPoint(screen.width() / 2 - dlg->frameGeometry().width() / 2,
                                screen.height() / 2 - dlg->frameGeometry().height() / 2));
}

// Saves one capture as JPEG, bitmap and PNG through one dialog. Each save is followed by a wait
// for saving() to end, because the dialog closes, asks or reports only when the writing thread is
// done.
void TestDialogs::saveWritesTheNamedFile()
{
    QTemporaryDir folder;
    DialogRig r;
    // The folder must be in the store before the dialog opens, as that is where it takes its
    // starting folder from.
    r.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), folder.path());
    r.holdCapture();
    r.trigger("mSaveAs");
    SaveDlg* dlg = r.app->saveDialog();
    QCOMPARE(dlg->folder(), folder.path());
    auto* name = DialogRig::in<QLineEdit>(dlg, "SvTxt");
    // The typed ending matches the type in another case. It is neither doubled nor kept as typed:
    // the file must be named Shot.jpg, which matters where file names are case-sensitive.
    name->setText(QStringLiteral("Shot.JPG"));
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!dlg->saving()); // written off the window's thread
    QVERIFY(!dlg->isVisible());
    QVERIFY(!r.app->flow().stepsWaiting());
    QImageReader jpeg(folder.filePath(QStringLiteral("Shot.jpg")));
    QCOMPARE(jpeg.format(), QByteArray("jpeg"));
    QCOMPARE(jpeg.size(), QSize(3, 1));
    QCOMPARE(r.stored("Properties", "Path"), folder.path());
    QVERIFY(!r.stored("Properties", "Drive").isEmpty());

    // As a bitmap, from the displayed picture; an existing name asks first.
    r.trigger("mSaveAs");
    auto* type = DialogRig::in<QComboBox>(dlg, "Cmb_Type");
    // setCurrentIndex() does not emit activated(), which QComboBox sends only when a user picks an
    // entry. The signal is sent by hand so that the dialog stores the new type.
    type->setCurrentIndex(1);
    emit type->activated(1);
    QCOMPARE(r.stored("Properties", "FileType"), QStringLiteral("1"));
    name->setText(QStringLiteral("shot.BMP"));
    DialogRig::in<QPushButton>(dlg, "SaveBtn")->click();
    QTRY_VERIFY(!dlg->saving());
    QCOMPARE(QImageReader(folder.filePath(QStringLiteral("shot.bmp"))).format(), QByteArray("bmp"));
    r.trigger("mSaveAs");
    // The type is still bitmap, so the bare name stands for shot.bmp, which the save before has
    // just written. That is what brings up the question.
    name->setText(QStringLiteral("shot"));
    // The answer has to be set before the click, since the fake box answers by itself.
    r.fakes.messages->answerYes = false;
    DialogRig::in<QPushButton>(dlg, "SaveBtn")->click();
    QTRY_VERIFY(!dlg->saving());
    // Only the part before the first bar is compared, so the wording after it may change.
    QCOMPARE(r.fakes.messages->shown.last().section(QLatin1Char('|'), 0, 0), QStringLiteral("Overwrite File?"));
    // Answering no is not a cancel: the dialog stays with the name still typed, ready for another
    // try.
    QVERIFY(dlg->isVisible());
    QCOMPARE(name->text(), QStringLiteral("shot"));
    dlg->close();

    // As PNG, the third type: lossless, and the type is kept for the next
    // opening.
    r.trigger("mSaveAs");
    QCOMPARE(type->count(), 3);
    QCOMPARE(type->itemText(2), QStringLiteral("PNG     (*.png)"));
    type->setCurrentIndex(2);
    emit type->activated(2);
    QCOMPARE(r.stored("Properties", "FileType"), QStringLiteral("2"));
    name->setText(QStringLiteral("shot.PNG"));
    DialogRig::in<QPushButton>(dlg, "SaveBtn")->click();
    QTRY_VERIFY(!dlg->saving());
    QImageReader png(folder.filePath(QStringLiteral("shot.png")));
    QCOMPARE(png.format(), QByteArray("png"));
    // PNG loses nothing, so the pixels can be compared exactly, while for the JPEG above only
    // format and size are. Both sides are brought to RGB32 so that a different storage format does
    // not count as a difference.
    QCOMPARE(png.read().convertToFormat(QImage::Format_RGB32),
             r.app->session().displayed().convertToFormat(QImage::Format_RGB32));
    dlg->close();
    r.trigger("mSaveAs");
    QCOMPARE(type->currentIndex(), 2);
}

// Goes through the ways a save can be refused: no name, no picture, an impossible name, a folder
// without write permission and a folder that is gone. Except for the empty name each must give a
// message, and the dialog stays open so the user can correct the entry.
void TestDialogs::saveRefusalsKeepTheDialog()
{
    QTemporaryDir folder;
    DialogRig r(/*capture=*/false);
    r.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), folder.path());
    r.trigger("mSaveAs");
    SaveDlg* dlg = r.app->saveDialog();
    auto* name = DialogRig::in<QLineEdit>(dlg, "SvTxt");
    auto* save = DialogRig::in<QPushButton>(dlg, "SaveBtn");
    save->click(); // empty name: nothing
    QVERIFY(r.fakes.messages->shown.isEmpty());
    name->setText(QStringLiteral("shot"));
    save->click();
    QCOMPARE(r.fakes.messages->shown, QStringList{QStringLiteral("Vistrel|There is no image to save")});

    // With a picture: names that cannot be files, a folder that went away.
    DialogRig shown;
    shown.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), folder.path());
    shown.trigger("mSaveAs");
    dlg = shown.app->saveDialog();
    name = DialogRig::in<QLineEdit>(dlg, "SvTxt");
    save = DialogRig::in<QPushButton>(dlg, "SaveBtn");
    struct Case {
        QString typed;
        QString inMessage;
    };
    const QString gone = folder.filePath(QStringLiteral("gone"));
    // The first name would lead to the parent folder if it were simply joined to the path, so the
    // slash itself is refused. The second has 300 characters where Linux file systems commonly
    // allow 255 bytes, so the system's own error text is expected.
    const QList<Case> cases = {
        {QStringLiteral("../escape"), QStringLiteral("\"/\"")},
        {QString(300, QLatin1Char('n')), QStringLiteral("File name too long")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a count of 1 means one message for this save and none
        // left over from the last.
        shown.fakes.messages->shown.clear();
        name->setText(c.typed);
        save->click();
        QTRY_VERIFY(!dlg->saving());
        QCOMPARE(shown.fakes.messages->shown.size(), 1);
        QVERIFY2(shown.fakes.messages->shown[0].contains(c.inMessage), qPrintable(shown.fakes.messages->shown[0]));
        QVERIFY(dlg->isVisible());
    }
    // Hidden entries are listed too, so a temporary file left behind by a refused save would be
    // found.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    if (::geteuid() != 0) { // root writes anywhere
        // Read and execute without write: the folder can still be listed and entered, but no file
        // can be created in it.
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        shown.fakes.messages->shown.clear();
        name->setText(QStringLiteral("shot"));
        save->click();
        QTRY_VERIFY(!dlg->saving());
        // value(0) gives an empty string when no message came, so the check fails with a report
        // where operator[] would be out of range.
        QVERIFY2(shown.fakes.messages->shown.value(0).contains(QStringLiteral("Permission denied")),
                 qPrintable(shown.fakes.messages->shown.value(0)));
        QVERIFY(dlg->isVisible());
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // rmdir() removes only an empty folder, so this step also shows that the save refused for lack
    // of permission left nothing there.
    QVERIFY(QDir().rmdir(folder.path()));
    shown.fakes.messages->shown.clear();
    name->setText(QStringLiteral("shot"));
    save->click();
    QTRY_VERIFY(!dlg->saving());
    QVERIFY2(shown.fakes.messages->shown.value(0).contains(QStringLiteral("No such file")),
             qPrintable(shown.fakes.messages->shown.value(0)));
    QVERIFY(dlg->isVisible());
}

// The folder holds one entry for each rule of the list: endings in any case, number order, hidden
// files, other types, and a directory whose name looks like a picture.
void TestDialogs::saveListsFilesOfTheType()
{
    QTemporaryDir folder;
    for (const char* n : {"b10.jpg", "b2.JPG", "a.jpeg", ".hidden.jpg", "c.bmp", "d.Bmp", "notes.txt"})
        touch(folder.filePath(QString::fromLatin1(n)));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("e.jpg")));
    DialogRig r;
    r.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), folder.path());
    r.trigger("mSaveAs");
    SaveDlg* dlg = r.app->saveDialog();
    auto* list = DialogRig::in<QListWidget>(dlg, "List1");
    QTRY_VERIFY(!dlg->listing());
    // b2 comes before b10 because digits are compared as numbers; plain text order would put b10
    // first. The .jpeg file, the hidden one and the directory e.jpg are left out.
    QCOMPARE(entries(list), QStringList({QStringLiteral("b2.JPG"), QStringLiteral("b10.jpg")}));
    auto* type = DialogRig::in<QComboBox>(dlg, "Cmb_Type");
    type->setCurrentIndex(1);
    emit type->activated(1);
    QTRY_VERIFY(!dlg->listing());
    QCOMPARE(entries(list), QStringList({QStringLiteral("c.bmp"), QStringLiteral("d.Bmp")}));
    // A double click takes the name and moves to the name field.
    emit list->itemActivated(list->item(1));
    // Item 1 is the second entry, and its name is taken over spelled as it is in the folder.
    QCOMPARE(DialogRig::in<QLineEdit>(dlg, "SvTxt")->text(), QStringLiteral("d.Bmp"));
}

// Holds the reading threads at a gate to prove that opening the dialog does not wait for them. If
// a folder were read on the window's thread, that thread would wait for a lock it holds itself and
// the test would hang.
void TestDialogs::folderListsAreReadOffTheWindowsThread()
{
    // The dialog opens, and the window answers, while its folder is still
    // being read; each listing of the folder is read once.
    QTemporaryDir folder;
    for (const char* n : {"one", "two"})
        QVERIFY(QDir(folder.path()).mkdir(QString::fromLatin1(n)));
    touch(folder.filePath(QStringLiteral("shot.jpg")));
    // gate stops the readers, and m guards the list of folders read, which is written on the
    // reading threads and compared on this one.
    std::mutex gate, m;
    QStringList reads;
    // The gate is closed before the hook is set and the dialog opened, so no read can slip past
    // it.
    std::unique_lock hold(gate);
    BackgroundList::setReadHook([&](const QString& f) {
        {
            // The name is noted in a block of its own, so that m is free again before the thread
            // waits at the gate.
            const std::lock_guard lock(m);
            reads << f;
        }
        const std::lock_guard wait(gate);
    });
    DialogRig r;
    r.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), folder.path());
    r.trigger("mSaveAs");
    SaveDlg* dlg = r.app->saveDialog();
    QVERIFY(dlg->isVisible());
    auto* dirs = DialogRig::in<FolderList>(dlg, "Dir1");
    auto* files = DialogRig::in<QListWidget>(dlg, "List1");
    QTest::qWait(50); // events run meanwhile; nothing read has come
    // Both lists must still be reading after events have run for 50 ms. The folder itself is
    // already shown as the last entry, since its path is known without reading it.
    QVERIFY(dirs->listing());
    QVERIFY(dlg->listing());
    QVERIFY(entries(dirs).last().endsWith(QFileInfo(folder.path()).fileName()));
    hold.unlock();
    QTRY_VERIFY(!dirs->listing() && !dlg->listing());
    // The hook belongs to the class, not to this dialog, and refers to local variables. It has to
    // be taken out before they go, and after both listings have ended.
    BackgroundList::setReadHook({});
    // The subfolders are the last two entries. Spaces are removed so that the indentation of the
    // tree does not enter the comparison.
    QCOMPARE(entries(dirs).mid(entries(dirs).size() - 2).replaceInStrings(QStringLiteral(" "), QString()),
             QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    QCOMPARE(entries(files), QStringList{QStringLiteral("shot.jpg")});
    const std::lock_guard lock(m);
    // Two reads are right: one by the list of folders and one by the list of files. A third would
    // mean that a listing was read twice.
    QCOMPARE(reads, QStringList({folder.path(), folder.path()}));
}

// Checks the defaults of an empty store, then that every click is stored at once, and last how the
// dialog opens on values it cannot use.
void TestDialogs::printDialogShowsAndStoresTheOptions()
{
    DialogRig r;
    r.trigger("mPrint");
    PrintFrm* dlg = r.app->printDialog();
    QVERIFY(dlg && dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Print"));
    QCOMPARE(dlg->pos(), r.centredOnMain(dlg));
    // A fresh store: normal mode, Landscape and Center off, the key options
    // on, the default printer selected and stored.
    QVERIFY(DialogRig::in<QRadioButton>(dlg, "PrntOpt")->isChecked());
    QVERIFY(!DialogRig::in<QCheckBox>(dlg, "ChkLS")->isChecked());
    QVERIFY(!DialogRig::in<QCheckBox>(dlg, "ChkCtr")->isChecked());
    for (const char* box : {"ChkPrtScr", "ChkShftPrtScr", "ChkAltPrtScr"})
        QVERIFY(DialogRig::in<QCheckBox>(dlg, box)->isChecked());
    auto* printers = DialogRig::in<QComboBox>(dlg, "Combo1");
    QCOMPARE(printers->count(), 2);
    QCOMPARE(printers->currentText(), QStringLiteral("PDF"));
    QCOMPARE(r.stored("Settings\\Printer", "Printer"), QStringLiteral("PDF"));

    // The control and its key are given apart because they may differ in spelling, as ChkLS and
    // ChkLs do, or be shared: the two radio buttons write one key, PrntOpt, with False for
    // PrntMaXoPT and True for PrntOpt.
    struct Click {
        const char* control;
        const char* key;
        const char* stored;
    };
    for (const Click& c :
         {Click{"ChkPrtScr", "ChkPrtScr", "False"}, Click{"ChkPrtScr", "ChkPrtScr", "True"},
          Click{"ChkLS", "ChkLs", "True"}, Click{"ChkCtr", "ChkCtr", "True"},
          Click{"ChkAltPrtScr", "ChkAltPrtScr", "False"}, Click{"ChkShftPrtScr", "ChkShftPrtScr", "False"},
          Click{"PrntMaXoPT", "PrntOpt", "False"}, Click{"PrntOpt", "PrntOpt", "True"}}) {
        // The click goes near the left edge, where the box or circle is drawn. Check boxes and
        // radio buttons react only on their indicator and text, so the middle of a wide one might
        // miss.
        QTest::mouseClick(DialogRig::in<QAbstractButton>(dlg, c.control), Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(r.stored("Settings\\Printer", c.key), QString::fromLatin1(c.stored));
    }
    emit printers->activated(0);
    QCOMPARE(r.stored("Settings\\Printer", "Printer"), QStringLiteral("Office"));
    // Opened again, the dialog shows what the next automatic print will do.
    DialogRig::in<QPushButton>(dlg, "Command1")->click();
    // A value that is neither True nor False counts as off, although a missing one counts as on.
    r.store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkAltPrtScr"), QStringLiteral("maybe"));
    r.store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("Printer"), QStringLiteral("Gone"));
    r.trigger("mPrint");
    QVERIFY(DialogRig::in<QCheckBox>(dlg, "ChkLS")->isChecked());
    QVERIFY(!DialogRig::in<QCheckBox>(dlg, "ChkAltPrtScr")->isChecked());
    // A stored printer that no longer exists leaves the list without a selection. The stored name
    // must stay: replacing it by the default would send later prints to a printer the user did not
    // choose.
    QCOMPARE(printers->currentIndex(), -1);
    QCOMPARE(r.stored("Settings\\Printer", "Printer"), QStringLiteral("Gone"));
}

// Prints from the dialog while the main window is hidden, as the hot key allows. PrintMaxBtn
// prints one job fitted to the page and closes the dialog.
void TestDialogs::printDialogPrintsAndCloses()
{
    DialogRig r(/*capture=*/true, /*shown=*/false);
    r.key('I');
    PrintFrm* dlg = r.app->printDialog();
    QVERIFY(dlg->isVisible());
    QVERIFY(!(dlg->windowFlags() & Qt::WindowCloseButtonHint));
    DialogRig::in<QPushButton>(dlg, "PrintMaxBtn")->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(r.fakes.printers->jobs.size(), 1);
    QCOMPARE(r.fakes.printers->jobs[0].printer, QStringLiteral("PDF"));
    QVERIFY(r.fakes.printers->jobs[0].where.w > 1000); // fitted to the page, not 3 pixels
    QVERIFY(r.form->isHidden());                       // the hidden main window stays hidden
    // The button's choice holds for this one job, so the stored print mode is not touched, here
    // not even created.
    QCOMPARE(r.stored("Settings\\Printer", "PrntOpt"), QString());
}

// Without a printer the dialog refuses to open, gives the reason in a message and leaves the main
// window enabled.
void TestDialogs::printDialogWithoutPrinters()
{
    DialogRig r;
    r.fakes.printers->names.clear();
    r.fakes.printers->defaultName.clear();
    QVERIFY(!r.app->secondary().open(Secondary::PrintDialog));
    QCOMPARE(r.fakes.messages->shown,
             QStringList{QStringLiteral("Vistrel|There was an error with loading the printers.  Make sure you have "
                                        "your printers setup correctly.")});
    QVERIFY(!r.app->printDialog()->isVisible());
    QVERIFY(r.form->isEnabled());
    // Where the print server says what it could not reach, so does the box.
    r.fakes.messages->shown.clear();
    r.fakes.printers->why = QStringLiteral("the print server (CUPS at /run/cups/cups.sock) could not be reached: "
                                           "Connection refused");
    QVERIFY(!r.app->secondary().open(Secondary::PrintDialog));
    // The reason follows after an empty line and is made a sentence: its first letter is raised
    // and a full stop is added.
    QCOMPARE(r.fakes.messages->shown,
             QStringList{QStringLiteral("Vistrel|There was an error with loading the printers.  Make sure you have "
                                        "your printers setup correctly.\n\nThe print server (CUPS at "
                                        "/run/cups/cups.sock) could not be reached: Connection refused.")});
}

namespace {

// Sends a full click, press and release, at a fixed point near the widget's top left corner.
void release(QWidget* w, Qt::MouseButton button)
{
    QTest::mouseClick(w, button, {}, QPoint(2, 2));
}

} // namespace

// Uses two rigs, one without a picture and one with it, since the main window shows a different
// widget in each case: Image2 before the first capture, Image1 after it. Each path to the preview
// must work, by mouse, by keyboard and by menu.
void TestDialogs::previewOpensOnALeftClick()
{
    DialogRig none(/*capture=*/false);
    auto* picture = none.form->findChild<QWidget*>(QStringLiteral("Image1"));
    release(picture, Qt::LeftButton); // no picture: nothing
    QVERIFY(!none.app->preview());
    // Before the first capture the display still has its menu.
    auto* display = none.form->findChild<QWidget*>(QStringLiteral("Image2"));
    release(display, Qt::LeftButton);
    QVERIFY(!none.app->preview());
    release(display, Qt::RightButton);
    auto* options = none.form->findChild<QMenu*>(QStringLiteral("mOptions"));
    QTRY_VERIFY(options->isVisible());
    QVERIFY(!options->actions().first()->isEnabled()); // no picture to preview
    options->close();

    DialogRig r;
    picture = r.form->findChild<QWidget*>(QStringLiteral("Image1"));
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->cursor().shape(), Qt::BitmapCursor);
    release(picture, Qt::RightButton);
    auto* menu = r.form->findChild<QMenu*>(QStringLiteral("mOptions"));
    QTRY_VERIFY(menu->isVisible());
    menu->close();
    r.holdCapture();
    release(picture, Qt::LeftButton);
    FrmImg* preview = r.app->preview();
    QVERIFY(preview && preview->isVisible());
    QCOMPARE(preview->windowTitle(), QStringLiteral("Preview"));
    // The main window is disabled while the preview is open and enabled again when it closes.
    QVERIFY(!r.form->isEnabled());
    QCOMPARE(preview->windowHandle()->transientParent(), r.form->windowHandle());
    // A 3 x 1 capture: its natural size (and the holder's frame), no bars.
    QCOMPARE(preview->pictureSize(), QSizeF(7 * 15, 5 * 15));
    QVERIFY(preview->horizontal()->isHidden() && preview->vertical()->isHidden());
    preview->close();
    QVERIFY(r.form->isEnabled());
    QVERIFY(!r.app->flow().stepsWaiting()); // a waiting crop no longer runs

    // From the keyboard: the picture takes the focus; the menu key opens its
    // menu, Return the preview.
    QCOMPARE(picture->focusPolicy(), Qt::StrongFocus);
    picture->setFocus();
    QTest::keyClick(picture, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    menu->close();
    QTest::keyClick(picture, Qt::Key_Return);
    QVERIFY(preview->isVisible());
    preview->close();
    // The menu's first item is the preview too.
    QTest::keyClick(picture, Qt::Key_Menu);
    QTRY_VERIFY(menu->isVisible());
    QAction* first = menu->actions().first();
    QCOMPARE(first->text(), QStringLiteral("Preview"));
    QVERIFY(first->isEnabled());
    first->trigger();
    QVERIFY(preview->isVisible());
    preview->close();
}

// Uses a picture much larger than the window, so that both scroll bars, both zoom limits and the
// way back to the natural size can be checked.
void TestDialogs::previewZoomsWithinItsLimits()
{
    DialogRig r(/*capture=*/false);
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::darkCyan);
    r.fakes.screen->screen = screen;
    r.fakes.keyboard->tapped = {hotkeys::VK_SNAPSHOT};
    r.app->poller().ChckKey();
    r.app->secondary().open(Secondary::Preview);
    FrmImg* p = r.app->preview();
    // 1920 x 1080 and 4 pixels of frame each way, at 15 twips to the pixel: 28860 x 16260.
    const QSizeF natural(1924 * 15, 1084 * 15);
    QCOMPARE(p->pictureSize(), natural);
    // Opened in the middle of both ranges.
    QVERIFY(p->horizontal()->isVisible() && p->vertical()->isVisible());
    QCOMPARE(p->horizontal()->value(), preview::middle(p->horizontal()->maximum()));
    // Scrolling moves the picture 300 twips a step, whatever its size.
    p->horizontal()->setValue(p->horizontal()->maximum());
    QCOMPARE(p->picturePos().x(), -300.0 * p->horizontal()->maximum());
    // 28860 twips is more than twice the window: zoom in is refused.
    p->zoomIn();
    QCOMPARE(p->pictureSize(), natural);
    int steps = 0;
    // The limit of 50 steps ends the loop should zooming out ever stop having an effect before the
    // width falls below 2000.
    while (p->pictureSize().width() >= 2000 && steps < 50) {
        const QSizeF before = p->pictureSize();
        p->zoomOut();
        // The sizes are floating-point values, so the factor 1.2 is checked with a small
        // tolerance.
        QVERIFY(std::abs(p->pictureSize().width() - before.width() / 1.2) < 1e-6);
        QVERIFY(std::abs(p->pictureSize().height() - before.height() / 1.2) < 1e-6);
        ++steps;
    }
    // After 14 steps the width is about 2248, still at least 2000, so a fifteenth step is allowed.
    // It takes the width below the limit, and a further one must change nothing.
    QCOMPARE(steps, 15); // 28860 / 1.2^15 = 1860 < 2000
    const QSizeF smallest = p->pictureSize();
    p->zoomOut();
    QCOMPARE(p->pictureSize(), smallest);
    QVERIFY(p->horizontal()->isHidden());
    p->zoomIn();
    QVERIFY(std::abs(p->pictureSize().width() - smallest.width() * 1.2) < 1e-6);
    // Refresh goes back to the natural size.
    p->refresh();
    QCOMPARE(p->pictureSize(), natural);
}

// Dialogs opened from the preview must belong to it and not to the main window, which is disabled
// at that time.
void TestDialogs::previewMenuOpensDialogsOverIt()
{
    DialogRig r;
    r.app->secondary().open(Secondary::Preview);
    FrmImg* p = r.app->preview();
    // Moved away from where it opened, so that a dialog centred on anything but the preview would
    // stand elsewhere.
    p->move(300, 200);
    emit p->saveWanted();
    SaveDlg* save = r.app->saveDialog();
    QVERIFY(save->isVisible());
    QCOMPARE(save->windowHandle()->transientParent(), p->windowHandle());
    const QRect over = p->frameGeometry();
    QCOMPARE(save->pos(), QPoint(over.left() + over.width() / 2 - save->frameGeometry().width() / 2,
                                 over.top() + over.height() / 2 - save->frameGeometry().height() / 2));
    save->close();
    QVERIFY(!r.form->isEnabled()); // the preview is still open
    emit p->printWanted();
    QVERIFY(r.app->printDialog()->isVisible());
    QCOMPARE(r.app->printDialog()->windowHandle()->transientParent(), p->windowHandle());
}

// Opens the help window while the main window is enabled, then has it disabled, to show that
// closing the help enables it again in any case.
void TestDialogs::helpWindow()
{
    DialogRig r(/*capture=*/false);
    r.form->findChild<QToolButton*>(QStringLiteral("HelpCmd"))->click();
    r.form->setEnabled(false); // another window disabled it meanwhile
    r.holdCapture();
    Dialog* help = nullptr;
    // The window is looked for among the top-level widgets by its class.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w))
            help = d;
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->windowTitle(), QStringLiteral("Help"));
    // 20 twips are 1.3 pixels, which round to 1.
    QCOMPARE(help->pos(), r.form->frameGeometry().topLeft() + QPoint(0, 1)); // 20 twips below the top
    QVERIFY(help->text().startsWith(QStringLiteral("Auto-Save image directory: [")));
    QCOMPARE(help->text().split(QStringLiteral("\r\n")).size(), 22);
    // On Wayland the keys it lists need the desktop: it says where to look.
    const QStringList onWayland = Dialog(QStringLiteral("/f"), true).text().split(QStringLiteral("\r\n"));
    QCOMPARE(onWayland.mid(0, 22), help::HelpText(QStringLiteral("/f")).split(QStringLiteral("\r\n")));
    // Split at the line ends, the text has an empty line as entry 22 and the note as entry 23,
    // after the same 22 lines that are shown elsewhere.
    QCOMPARE(onWayland.mid(22), (QStringList{QString(), help::waylandNote()}));
    QVERIFY(help::waylandNote().contains(QLatin1String("Keys on This Desktop")));
    QVERIFY(help->findChild<QPlainTextEdit*>()->isReadOnly());
    // No help file beside the test: "&Help Contents" shows the window too.
    help->close();
    QVERIFY(r.form->isEnabled()); // closing always enables the main window
    QVERIFY(!r.app->flow().stepsWaiting());
    r.trigger("mHelpDialog");
    QVERIFY(help->isVisible());
    // The shell was not asked to open a help file, since the built-in window took its place.
    QVERIFY(r.fakes.shell->help.isEmpty());
}

void TestDialogs::folderTheDesktopCannotOpenIsSaid()
{
    // The desktop's opener failing after "Open Application Folder": the user
    // is told which folder, and why.
    DialogRig r;
    r.fakes.shell->failOpening(QStringLiteral("/home/u/Pictures/Vistrel"), QStringLiteral("no file manager"));
    QCOMPARE(r.fakes.messages->shown,
             QStringList{QStringLiteral("Vistrel|The folder /home/u/Pictures/Vistrel could not be opened: no file "
                                        "manager. Open it in a file manager, or go there in a terminal.")});
}

// Follows text commands as another start of the program hands them over. While the overlay is up a
// capture is refused with a reason, and once it is closed commands run again.
void TestDialogs::commandsWaitForAFrozenScreen()
{
    DialogRig r;
    QVERIFY(!r.app->runCommand("format disk").ran);
    QVERIFY(r.app->runCommand("capture region").ran);
    QVERIFY(r.app->overlay().isVisible());
    // A capture while the overlay is up would cut into the crop: refused,
    // saying what is in the way and how to end it.
    const CommandOutcome refused = r.app->runCommand("capture screen");
    QVERIFY(!refused.ran);
    QVERIFY2(refused.why.contains(QStringLiteral("Escape closes it")), qPrintable(refused.why));
    // Other keys do nothing; Escape cancels as a click does.
    QTest::keyClick(&r.app->overlay(), Qt::Key_Q);
    QTest::keyClick(&r.app->overlay(), Qt::Key_Return);
    QVERIFY(r.app->overlay().isVisible());
    QTest::keyClick(&r.app->overlay(), Qt::Key_Escape);
    QVERIFY(!r.app->overlay().isVisible());
    QVERIFY(r.app->runCommand("hide").ran);
    QVERIFY(r.form->isHidden());
    QVERIFY(r.app->runCommand("show").ran);
    QVERIFY(r.form->isVisible());
    // The desktop's leave to focus, brought by a start that asked for the
    // window, is handed on for "show" alone, and only a printable word.
    QVERIFY(r.app->runCommand("hide\tgnome-shell/token1").ran);
    QVERIFY(r.app->runCommand("show\tbad token").ran);
    // Both commands ran, yet no token was passed on: the first came with hide, and the second has
    // a space in it. A token that is refused does not stop its command.
    QVERIFY(r.fakes.windows->tokens.isEmpty());
    QVERIFY(r.app->runCommand("show\tgnome-shell/token2").ran);
    QCOMPARE(r.fakes.windows->tokens, QByteArrayList{"gnome-shell/token2"});
    QVERIFY(r.form->isVisible());
}

// Covers both ends of a crop that had to wait for a message box: it starts when the box is
// answered, or gives way when the answer opens the colour picker.
void TestDialogs::cropWaitsForAWindowThatWaitsForAnAnswer()
{
    // A message box takes every other window's input while it waits: an
    // overlay over it could be neither used nor closed.
    DialogRig r;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Question"), QStringLiteral("?"), QMessageBox::Ok);
    // Shown with show() and not exec(), so the test goes on while the box is modal; the next check
    // makes sure that it really is.
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QVERIFY(QApplication::activeModalWidget() == &box);
    // The command line is told which window to answer first.
    const CommandOutcome refused = r.app->runCommand("capture region");
    QVERIFY(!refused.ran);
    QCOMPARE(refused.why, QStringLiteral("the window \"Question\" waits for an answer"));
    QVERIFY(!r.app->overlay().isVisible());
    // The key waits: the screen as it was is frozen once the box is answered.
    const QImage before = r.fakes.screen->screen;
    QTRY_VERIFY(r.app->poller().press(Command::CaptureRegion)); // once the poll has started
    QVERIFY(!r.app->overlay().isVisible());
    // before keeps the old picture, because QImage makes its own copy when it is changed. The
    // overlay must therefore show the screen from the time of the key press and not this green
    // one.
    r.fakes.screen->screen.fill(Qt::green); // the screen changes meanwhile
    box.close();
    QTRY_VERIFY_WITH_TIMEOUT(r.app->overlay().isVisible(), 5000);
    QCOMPARE(r.app->overlay().snapshot(), before);
    QTest::keyClick(&r.app->overlay(), Qt::Key_Escape);
    QVERIFY(!r.app->overlay().isVisible());

    // The answer opens a frozen screen of its own (as the colour picker
    // after its message): the waiting crop gives way to it.
    box.show();
    QTRY_VERIFY(r.app->poller().press(Command::CaptureRegion));
    box.close();
    // The picker is opened right after the box closes, before the test lets events run again, so
    // the waiting crop finds it already there when it decides.
    r.app->picker().open(r.fakes.screen->screen);
    QTRY_VERIFY(!r.app->flow().cropWaitsForWindow()); // the crop decided
    QVERIFY(r.app->picker().isVisible());
    QVERIFY(!r.app->overlay().isVisible());
    r.app->picker().unload();
}

void TestDialogs::keysTextFitsItsWindow_data()
{
    // The desktop travels as an int and is cast back in the test, so its enum need not be known to
    // Qt's meta types.
    QTest::addColumn<int>("desktop");
    QTest::addColumn<bool>("onTheScreen");
    using desktop_keys::Desktop;
    for (const auto& [name, d] :
         {std::pair{"sway", Desktop::Sway}, std::pair{"kde", Desktop::Kde}, std::pair{"gnome", Desktop::Gnome}}) {
        // Each desktop gives two rows, one free in size and one held to the screen, six in all.
        QTest::addRow("%s, room enough", name) << static_cast<int>(d) << false;
        QTest::addRow("%s, within the screen", name) << static_cast<int>(d) << true;
    }
}

// The texts differ by desktop, and a long program path and a long note are added to make the
// window need more room.
void TestDialogs::keysTextFitsItsWindow()
{
    // At the size it opens with, every line of the text is in view: no
    // scroll bar hides a description or the note below the bindings.
    QFETCH(int, desktop);
    QFETCH(bool, onTheScreen);
    KeysDlg keys;
    const QString note = QStringLiteral("Print Screen is held by the desktop's own screenshot tool: bind it there "
                                        "first, or pick another key in [Keys].");
    keys.setContents(desktop_keys::text(static_cast<desktop_keys::Desktop>(desktop), hotkeys::defaultBindings(),
                                        QStringLiteral("/home/someone/Programs/vistrel/vistrel"), note),
                     false);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is no limit to the size; with one the window must also stay within
    // the area left free by panels, which is checked only for those rows.
    keys.fitTo(onTheScreen ? screen : nullptr);
    keys.show();
    QVERIFY(QTest::qWaitForWindowExposed(&keys));
    if (onTheScreen) {
        QVERIFY(keys.width() <= screen->availableGeometry().width());
        QVERIFY(keys.height() <= screen->availableGeometry().height());
    }
    auto* text = keys.findChild<QPlainTextEdit*>(QStringLiteral("KeysText"));
    // A scroll bar whose maximum is 0 has nowhere to go, so the text fits in that direction. The
    // window is shown and exposed first, as the ranges are settled by the layout.
    QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(text->verticalScrollBar()->maximum(), 0);
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
