#include "app.h"
#include "app_rig.h"
#include "autostart.h"
#include "core/Form2.h"
#include "core/desktop_keys.h"
#include "core/hotkey_poller.h"
#include "core/secondary_windows.h"
#include "core/settings.h"
#include "core/start_options.h"
#include "fakes.h"
#include "output/SaveDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TestForm2 : public QObject {
    Q_OBJECT
private slots:
    void menusHaveExactCaptions_data();
    void menusHaveExactCaptions();
    void toolTips();
    void windowNotOfferedWhereTheSourceCannot();
    void firstStartOnEmptyStore();
    void storedOptionsAreRestored_data();
    void storedOptionsAreRestored();
    void menuAndBoxesStayInStep();
    void closingStoresTheToggles();
    void pollStartsWithStartUp();
    void firstCommandOfTheStart_data();
    void firstCommandOfTheStart();
    void heldCaptureKeyRepeatsEachQuarterSecond();
    void applicationFolderButton();
    void everyCaptureRecordsItsKey();
    void printScreenShowsAndCopiesTheCapture();
    void ctrlShiftHHidesAndShows();
    void ctrlShiftQQuitsStoringToggles();
    void presetControls();
    void startupAndTrayOptions();
    void startOptionsThatCannotBeStored();
    void activationDuringTheCaptureWaitRunsNothingTwice();
    void printScreenWithAutoConvert_data();
    void printScreenWithAutoConvert();
    void secondaryPlacement_data();
    void secondaryPlacement();
    void secondaryWindowRules();
    void trayStates_data();
    void trayStates();
    void trayMenuExitAndTip();
    void noTrayMinimisesInstead_data();
    void noTrayMinimisesInstead();
    void everyWayToACommand_data();
    void everyWayToACommand();
    void desktopWatchesTheKeys();
    void captureMenusShowTheKeysInForce();
    void captureFromTheMenuAfterItHasGone();
    void keysMessageAtStart_data();
    void keysMessageAtStart();
    void dontShowAgain();
};

void TestForm2::menusHaveExactCaptions_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("File")
        << "mFile"
        << QStringList{"&Capture Screen", "Capture &Window",   "Capture Re&gion", "", "&Save As", "&Print", "",
                       "Auto S&ave",      "Auto-Save &Format", "Auto P&rint",     "", "&Exit"};
    QTest::newRow("Auto-Save format") << "mAutoSaveFormat" << QStringList{"&JPEG", "&PNG"};
    QTest::newRow("Options") << "mOpt"
                             << QStringList{"&Convert", "&Hide",           "", "Hide On S&tartup", "Startup On &Logon",
                                            "",         "In T&ray on Hide"};
    QTest::newRow("Help") << "mHelp" << QStringList{"&Help Contents", "&Keys on This Desktop"};
    QTest::newRow("picture pop-up") << "mOptions"
                                    << QStringList{"Preview", "Save As", "Convert", "", "Print", "Print Max Size"};
    QTest::newRow("tray") << "mTray"
                          << QStringList{"Unhide", "",        "Capture Screen", "Capture Window", "Capture Region",
                                         "",       "Save As", "Convert",        "Print",          "",
                                         "Exit"};
}

void TestForm2::menusHaveExactCaptions()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    Rig rig;
    rig.make();
    auto* m = rig.form->findChild<QMenu*>(menu);
    QVERIFY(m);
    QStringList captions;
    // The caption, without the key a menu shows after a tab.
    for (QAction* a : m->actions())
        captions << (a->isSeparator() ? QString() : a->text().section(QLatin1Char('\t'), 0, 0));
    QCOMPARE(captions, items);
    for (QAction* a : m->actions())
        QVERIFY(a->shortcut().isEmpty());
    // The two pop-up menus never show in the menu bar.
    const bool hidden = menu == QLatin1String("mOptions") || menu == QLatin1String("mTray");
    QCOMPARE(m->menuAction()->isVisible(), !hidden);
}

void TestForm2::toolTips()
{
    Rig rig;
    rig.make();
    // Pairs of object name and expected tip. The names are the ones findChild looks up, so
    // renaming a control in the form means renaming it here as well.
    const std::pair<const char*, const char*> tips[] = {
        {"ChkSave", "Auto Save"},
        {"SvBtn", "Save"},
        {"ChkPrnt", "Auto Print"},
        {"PrntBtn", "Print"},
        {"ChkInv", "Auto Convert"},
        {"Cmb", "Color Conversion Preset"},
        {"Command2", "Color Conversion"},
        {"Command1", "Open Application Folder"},
        {"HelpCmd", "Help"},
    };
    for (const auto& [name, tip] : tips) {
        auto* w = rig.form->findChild<QWidget*>(QString::fromLatin1(name));
        // findChild gives null for a missing control. Stopping here avoids a null dereference on
        // the next line, and passing the name as the message tells which pair failed.
        QVERIFY2(w, name);
        QCOMPARE(w->toolTip(), QString::fromLatin1(tip));
    }
    QCOMPARE(rig.form->windowTitle(), QStringLiteral("Vistrel"));
}

void TestForm2::windowNotOfferedWhereTheSourceCannot()
{
    // A source that takes the whole screen only (the desktop portal): both
    // Capture Window items are shown but not offered and say why, and the
    // command line's capture window fails with that reason instead of
    // passing the whole screen off as the window. The others stay offered.
    const QString why = QStringLiteral("the desktop portal captures the whole screen only, not one window");
    for (const bool oneWindow : {true, false}) {
        Rig rig;
        rig.fakes.screen->can.oneWindow = oneWindow;
        rig.fakes.screen->can.whyNoWindow = oneWindow ? QString() : why;
        rig.make();
        rig.app->start();
        const auto [screen, window] = rig.colouredScreens();
        for (const char* name : {"mCapWin", "mCapWin2"}) {
            QAction* item = rig.action(name);
            QVERIFY2(item, name);
            QCOMPARE(item->isEnabled(), oneWindow);
            QCOMPARE(item->toolTip() == why, !oneWindow);
        }
        for (const char* name : {"mCapScr", "mCapRgn", "mCapScr2", "mCapRgn2"})
            QVERIFY2(rig.action(name)->isEnabled(), name);
        const CommandOutcome r = rig.app->runCommand("capture window");
        QCOMPARE(r.ran, oneWindow);
        if (oneWindow) {
            QCOMPARE(rig.fakes.clipboard->held, window);
        } else {
            QCOMPARE(r.why, QStringLiteral("no picture was captured: ") + why);
            QVERIFY(rig.fakes.clipboard->held.isNull());
        }
        QVERIFY(rig.app->runCommand("capture screen").ran);
        QCOMPARE(rig.fakes.clipboard->held, screen);
    }
}

void TestForm2::firstStartOnEmptyStore()
{
    Rig rig;
    Form2& f = rig.make();
    QVERIFY(rig.app->start()); // a first start shows the window
    QVERIFY(rig.form->ShowMain());
    QVERIFY(!rig.box("ChkSave")->isChecked());
    QVERIFY(!rig.box("ChkPrnt")->isChecked());
    // With no Tray value stored the option counts as on, while hiding at start and starting at
    // logon count as off. The menu's mark and startOptions() have to agree on it.
    QVERIFY(rig.action("mTrayOpt")->isChecked());
    QVERIFY(f.startOptions().inTray);
    QVERIFY(!rig.action("mHideStart")->isChecked());
    QVERIFY(!rig.action("mStartLogon")->isChecked());
    QVERIFY(rig.fakes.messages->shown.isEmpty());
}

void TestForm2::storedOptionsAreRestored_data()
{
    QTest::addColumn<QString>("autoSave");
    QTest::addColumn<QString>("tray");
    QTest::addColumn<QString>("autoHide");
    QTest::addColumn<bool>("shown");
    QTest::newRow("save on, tray off") << "True"
                                       << "False"
                                       << "False" << true;
    // "maybe" is no boolean, so the box is expected to keep its unchecked state. The empty
    // autoHide means that no value is written at all, which tests the missing key and not an empty
    // one.
    QTest::newRow("unconvertible keeps box") << "maybe"
                                             << "True"
                                             << "" << true;
    QTest::newRow("hide at start") << "False"
                                   << "True"
                                   << "True" << false;
}

void TestForm2::storedOptionsAreRestored()
{
    QFETCH(QString, autoSave);
    QFETCH(QString, tray);
    QFETCH(QString, autoHide);
    QFETCH(bool, shown);
    Rig rig;
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), autoSave);
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Tray"), tray);
    if (!autoHide.isEmpty())
        rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), autoHide);
    // An entry for some other program still checks the logon option.
    QVERIFY(rig.autostart.enable(QStringLiteral("/usr/bin/something-else")));
    // The form is made after the store and the autostart entry are filled. Written later, the
    // values would not be there when the options are restored.
    rig.make();
    QCOMPARE(rig.app->start(), shown);
    QCOMPARE(rig.form->ShowMain(), shown);
    QCOMPARE(rig.box("ChkSave")->isChecked(), autoSave == QLatin1String("True"));
    QCOMPARE(rig.action("mAutoSave")->isChecked(), rig.box("ChkSave")->isChecked());
    // The two options lean opposite ways: the tray is expected on unless the text is False, hiding
    // at start is expected off unless the text is True. In the "unconvertible" row the missing
    // AutoHide therefore leaves its mark off and the window shown.
    QCOMPARE(rig.action("mTrayOpt")->isChecked(), tray != QLatin1String("False"));
    QCOMPARE(rig.action("mHideStart")->isChecked(), autoHide == QLatin1String("True"));
    QVERIFY(rig.action("mStartLogon")->isChecked());
}

void TestForm2::menuAndBoxesStayInStep()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    rig.action("mAutoSave")->trigger();
    QVERIFY(rig.action("mAutoSave")->isChecked());
    QVERIFY(rig.box("ChkSave")->isChecked());
    rig.action("mAutoSave")->trigger();
    QVERIFY(!rig.box("ChkSave")->isChecked());
    // A click on the box moves the menu's mark with it, both ways.
    for (bool expected : {true, false}) {
        QTest::mouseClick(rig.box("ChkPrnt"), Qt::LeftButton);
        QCOMPARE(rig.box("ChkPrnt")->isChecked(), expected);
        QCOMPARE(rig.action("mAutoPrint")->isChecked(), expected);
    }
    // The auto-save format: JPEG until PNG is chosen, stored at once, and
    // shown from the store when the menu opens.
    const auto format = [&] {
        return rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSaveFormat"));
    };
    QVERIFY(rig.action("mFormatJpeg")->isChecked());
    rig.action("mFormatPng")->trigger();
    QVERIFY(!rig.action("mFormatJpeg")->isChecked());
    QCOMPARE(format(), QStringLiteral("PNG"));
    rig.action("mFormatJpeg")->trigger();
    QCOMPARE(format(), QStringLiteral("JPEG"));
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSaveFormat"), QStringLiteral("png"));
    QMenu* file = f.findChild<QMenu*>(QStringLiteral("mFile"));
    QVERIFY(file);
    emit file->aboutToShow();
    QVERIFY(rig.action("mFormatPng")->isChecked());
}

void TestForm2::closingStoresTheToggles()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    f.show();
    // The box is changed by code, with no click, and close() must still store it. AutoPrint was
    // not touched, yet it is expected as an explicit False: closing writes both toggles, not just
    // the changed one.
    rig.box("ChkSave")->setChecked(true);
    f.close();
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint")), QStringLiteral("False"));
}

void TestForm2::pollStartsWithStartUp()
{
    Rig rig;
    rig.make();
    QSignalSpy ticks(&rig.app->poller(), &HotkeyPoller::ticked);
    rig.app->start();
    QVERIFY(rig.app->poller().timer1().isActive());
    QCOMPARE(rig.app->poller().timer1().interval(), 10);
    QVERIFY(!rig.action("mSaveAs")->icon().isNull()); // menu pictures are on
    QTRY_VERIFY(ticks.count() > 3);
}

void TestForm2::firstCommandOfTheStart_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("hiddenAtStart");
    QTest::addColumn<bool>("beforeStartReturns");
    // The captures take the screen and the active window as they are, before
    // the main window or the tray icon is shown over them; the rest once the
    // window is shown.
    QTest::newRow("capture screen") << QByteArray("capture screen") << false << true;
    QTest::newRow("capture screen, hidden at start") << QByteArray("capture screen") << true << true;
    QTest::newRow("capture window") << QByteArray("capture window") << false << true;
    QTest::newRow("hide") << QByteArray("hide") << false << false;
    QTest::newRow("dialog save") << QByteArray("dialog save") << false << false;
}

void TestForm2::firstCommandOfTheStart()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, hiddenAtStart);
    QFETCH(bool, beforeStartReturns);
    Rig rig;
    if (hiddenAtStart)
        rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), QStringLiteral("True"));
    Form2& f = rig.make();
    const auto [screen, window] = rig.colouredScreens();
    int outcomes = 0;
    bool ran = false, shownWhenRun = false;
    const bool show = rig.app->start(command, [&](const CommandOutcome& o) {
        ++outcomes;
        ran = o.ran;
        shownWhenRun = f.isVisible() || rig.fakes.notificationArea->shown;
    });
    QCOMPARE(show, !hiddenAtStart);
    QCOMPARE(rig.fakes.notificationArea->shown, hiddenAtStart); // gone to the tray after the capture
    QCOMPARE(outcomes, beforeStartReturns ? 1 : 0);
    if (show)
        f.show(); // as main() does when start() says so
    QTRY_COMPARE(outcomes, 1);
    QVERIFY(ran);
    if (beforeStartReturns)
        QVERIFY(!shownWhenRun); // neither the window nor the tray icon had been shown yet
    if (command == "capture screen")
        QCOMPARE(rig.fakes.clipboard->held, screen);
    if (command == "capture window")
        QCOMPARE(rig.fakes.clipboard->held, window);
    if (command == "hide")
        QTRY_VERIFY(!f.isVisible());
    QTest::qWait(50); // nothing runs twice
    QCOMPARE(outcomes, 1);
}

void TestForm2::heldCaptureKeyRepeatsEachQuarterSecond()
{
    Rig rig;
    rig.make();
    rig.app->start();
    rig.colouredScreens();
    QElapsedTimer clock;
    clock.start();
    QList<qint64> captures;
    QObject::connect(&rig.app->session(), &CaptureSession::displayChanged, &rig.app->session(),
                     [&] { captures << clock.elapsed(); });
    // Held: one capture at once, the next a quarter second after it.
    rig.fakes.keyboard->down = {hotkeys::VK_SNAPSHOT};
    QTRY_COMPARE(captures.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(captures.size(), 2, 2000);
    rig.fakes.keyboard->down.clear();
    QVERIFY2(captures[1] - captures[0] >= 245, qPrintable(QString::number(captures[1] - captures[0])));
    // A press shorter than that captures once. The poller's own repeat
    // timing is under test: the key stays up longer than a repeat first.
    QTest::qWait(300);
    captures.clear();
    rig.fakes.keyboard->down = {hotkeys::VK_SNAPSHOT};
    QTRY_COMPARE(captures.size(), 1);
    QTest::qWait(150); // held this long: shorter than a repeat
    rig.fakes.keyboard->down.clear();
    QTest::qWait(300); // asserts that nothing more comes
    QCOMPARE(captures.size(), 1);
}

void TestForm2::applicationFolderButton()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    f.findChild<QToolButton*>(QStringLiteral("Command1"))->click();
    // The folder is made on the save worker, then opened.
    QTRY_COMPARE(rig.fakes.shell->opened.size(), 1);
    QVERIFY(QFileInfo(rig.fakes.shell->opened.first()).isDir());
}

void TestForm2::everyCaptureRecordsItsKey()
{
    Rig rig;
    rig.make();
    rig.app->start();
    rig.fakes.screen->screen = QImage(64, 48, QImage::Format_RGB32);
    rig.fakes.screen->window = QImage(20, 10, QImage::Format_RGB32);
    FakeKeyboard& keys = *rig.fakes.keyboard;
    struct Step {
        QSet<int> tapped;
        QSet<int> altAtPrint;
        bool crop;
        CaptureOrigin origin;
    };
    const Step steps[] = {
        {{hotkeys::VK_SHIFT, hotkeys::VK_SNAPSHOT}, {}, true, CaptureOrigin::Crop},
        {{hotkeys::VK_SNAPSHOT}, {}, false, CaptureOrigin::PrintScreen},
        {{hotkeys::VK_SNAPSHOT}, {hotkeys::VK_MENU}, false, CaptureOrigin::ActiveWindow},
        {{hotkeys::VK_SHIFT, hotkeys::VK_SNAPSHOT}, {}, true, CaptureOrigin::Crop},
        {{hotkeys::VK_SNAPSHOT}, {}, false, CaptureOrigin::PrintScreen},
    };
    for (const Step& s : steps) {
        keys.down = {hotkeys::VK_SHIFT}; // Shift held while the crop is asked
        if (!s.crop)
            keys.down.clear();
        keys.tapped = s.tapped;
        keys.atPrint = s.altAtPrint;
        QCOMPARE(rig.app->poller().ChckKey(), s.crop);
        QCOMPARE(rig.app->session().origin(), s.origin);
        QVERIFY(!rig.app->flow().stepsWaiting());
    }
}

void TestForm2::printScreenShowsAndCopiesTheCapture()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    // The screen and the window get pictures of their own, so comparing with the returned images
    // proves which of the two was captured. The form and the clipboard must both hold that same
    // picture.
    const auto [screen, window] = rig.colouredScreens();
    rig.fakes.keyboard->tapped = {hotkeys::VK_SNAPSHOT};
    QVERIFY(!rig.app->poller().ChckKey());
    QCOMPARE(f.displayedPicture(), screen);
    QCOMPARE(rig.fakes.clipboard->held, screen);
    // Alt at the time of the key: the active window.
    rig.fakes.keyboard->tapped = {hotkeys::VK_SNAPSHOT};
    rig.fakes.keyboard->atPrint = {hotkeys::VK_MENU};
    QVERIFY(!rig.app->poller().ChckKey());
    QCOMPARE(f.displayedPicture(), window);
    QCOMPARE(rig.fakes.clipboard->held, window);
}

void TestForm2::ctrlShiftHHidesAndShows()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // One key combination does both jobs, and the state of the window decides which. The keys are
    // set again before the second poll, so that each poll has a fresh press to find.
    const QSet<int> hKeys{hotkeys::VK_CONTROL, hotkeys::VK_SHIFT, 'H'};
    rig.fakes.keyboard->tapped = hKeys;
    rig.app->poller().ChckKey();
    QVERIFY(!f.isVisible());
    // ShowMain() is checked beside isVisible() in both directions, because the form's own record
    // of being shown must not drift from the real state of the window.
    QVERIFY(!rig.form->ShowMain());
    rig.fakes.keyboard->tapped = hKeys;
    rig.app->poller().ChckKey();
    QVERIFY(f.isVisible());
    QVERIFY(rig.form->ShowMain());
}

void TestForm2::ctrlShiftQQuitsStoringToggles()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    f.show();
    rig.box("ChkPrnt")->setChecked(true);
    rig.fakes.keyboard->tapped = {hotkeys::VK_CONTROL, hotkeys::VK_SHIFT, 'Q'};
    rig.app->poller().ChckKey();
    // The fake notes a message box as title, bar and text. Comparing with a list of one entry also
    // proves that quitting shows a single box. After it the window is gone and the toggles are
    // stored, as after an ordinary close.
    QCOMPARE(rig.fakes.messages->shown, QStringList{QStringLiteral("Vistrel|Quiting!!!")});
    QVERIFY(!f.isVisible());
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint")), QStringLiteral("True"));
}

void TestForm2::presetControls()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    auto* cmb = f.findChild<QComboBox*>(QStringLiteral("Cmb"));
    QCOMPARE(cmb->count(), 15);
    QCOMPARE(cmb->itemText(0), QStringLiteral("1-Dos"));
    QCOMPARE(cmb->itemText(3), QStringLiteral("4-Dark to Paper"));
    QCOMPARE(cmb->itemText(4), QStringLiteral("5-"));
    QCOMPARE(cmb->currentIndex(), 0);
    QVERIFY(!cmb->isEnabled()); // no Auto Convert value stored yet
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTest::mouseClick(rig.box("ChkInv"), Qt::LeftButton);
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value")),
             QStringLiteral("True"));
    QVERIFY(cmb->isEnabled());
    // A selection made by code is stored as a click's is.
    cmb->setCurrentIndex(2);
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex")), QStringLiteral("2"));
    // A name changed elsewhere shows at the next activation's rebuild.
    rig.store.WriteSetting(QStringLiteral("Settings\\4"), QStringLiteral("savename"), QStringLiteral("Mine"));
    f.Kickoff();
    QCOMPARE(cmb->itemText(3), QStringLiteral("4-Mine"));
    QCOMPARE(cmb->currentIndex(), 2);
    // An activation rebuilds the list without writing the store.
    const QDateTime written = QFileInfo(rig.store.filePath()).lastModified();
    const auto changed = QFileInfo(rig.store.filePath()).fileTime(QFileDevice::FileMetadataChangeTime);
    QTest::qWait(20); // a later write would show in the file's times
    f.Kickoff();
    QCOMPARE(QFileInfo(rig.store.filePath()).lastModified(), written);
    QCOMPARE(QFileInfo(rig.store.filePath()).fileTime(QFileDevice::FileMetadataChangeTime), changed);
    // A stored index that is no entry leaves the list without a selection
    // and the stored text as it was.
    rig.store.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QStringLiteral("20"));
    f.Kickoff();
    QCOMPARE(cmb->currentIndex(), -1);
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex")), QStringLiteral("20"));
}

void TestForm2::startupAndTrayOptions()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    const QString entry = rig.autostart.entryFile();
    rig.action("mStartLogon")->trigger();
    QVERIFY(rig.action("mStartLogon")->isChecked());
    // The entry must name the running program, which here is the test binary itself. Switching the
    // option off removes the entry file altogether.
    QCOMPARE(rig.autostart.program(), QCoreApplication::applicationFilePath());
    rig.action("mStartLogon")->trigger();
    QVERIFY(!rig.action("mStartLogon")->isChecked());
    QVERIFY(!QFile::exists(entry));
    // "unset" is the default handed to the read, so getting it back proves that the key does not
    // exist. An empty or a False value would come back as itself and fail.
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), QStringLiteral("unset")),
             QStringLiteral("unset")); // the logon option leaves it alone

    rig.action("mHideStart")->trigger();
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")), QStringLiteral("True"));
    // The tray option is on in an empty store, so a single trigger switches it off. The stored
    // text, the menu's mark and startOptions() must then all say so.
    rig.action("mTrayOpt")->trigger();
    QVERIFY(!f.startOptions().inTray);
    QVERIFY(!rig.action("mTrayOpt")->isChecked());
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Tray")), QStringLiteral("False"));
}

void TestForm2::startOptionsThatCannotBeStored()
{
    // The settings file read-only, the logon entry's place taken by a
    // folder: each change is told with the file and the cause, its mark
    // shows what is stored, and it lands once the files can be written.
    Rig rig;
    rig.make();
    rig.app->start();
    const QString conf = rig.store.filePath();
    QVERIFY(QFileInfo::exists(conf)); // the first start's presets
    QVERIFY(QFile::setPermissions(conf, QFile::ReadOwner));
    const QString entry = rig.autostart.entryFile();
    QVERIFY(QDir().mkpath(entry + QStringLiteral("/in-the-way")));
    QStringList& told = rig.fakes.notifications->shown;
    told.clear();

    rig.action("mHideStart")->trigger();
    QVERIFY(!rig.action("mHideStart")->isChecked());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.last().contains(conf + QStringLiteral(": the file is read-only")), qPrintable(told.last()));
    QCOMPARE(SettingsStore(conf).ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")), QString());

    rig.action("mStartLogon")->trigger();
    QVERIFY(!rig.action("mStartLogon")->isChecked());
    QCOMPARE(told.size(), 2);
    QVERIFY2(told.last().contains(entry + QStringLiteral(": Is a directory")), qPrintable(told.last()));

    // Writable again: both changes land without another click, and the
    // marks follow.
    QVERIFY(QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QDir(entry).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(rig.action("mHideStart")->isChecked() && rig.action("mStartLogon")->isChecked(), 15000);
    QCOMPARE(SettingsStore(conf).ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")),
             QStringLiteral("True"));
    QCOMPARE(rig.autostart.program(), QCoreApplication::applicationFilePath());
    QCOMPARE(told.size(), 2); // nothing more to tell
}

void TestForm2::activationDuringTheCaptureWaitRunsNothingTwice()
{
    Rig rig;
    rig.store.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), QStringLiteral("True"));
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), QStringLiteral("True"));
    Form2& f = rig.make();
    rig.app->start();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    rig.fakes.screen->screen = QImage(8, 8, QImage::Format_RGB32);
    rig.fakes.keyboard->tapped = {hotkeys::VK_SNAPSHOT};
    // The main window becomes active in the middle of the quarter second.
    QTimer::singleShot(100, &f, [&f] { f.activateWindow(); });
    rig.app->poller().ChckKey();
    QTRY_VERIFY(f.isActiveWindow());
    // Handled inside the wait, the activation would empty the clipboard
    // before the capture is taken from it. Handled after, the capture is
    // shown and printed once.
    QCOMPARE(f.displayedPicture().size(), QSize(8, 8));
    QCOMPARE(rig.fakes.printers->jobs.size(), 1);
    QVERIFY(!rig.app->flow().stepsWaiting());
}

void TestForm2::printScreenWithAutoConvert_data()
{
    QTest::addColumn<QString>("listIndex");
    QTest::addColumn<QList<QRgb>>("out");
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), silver = qRgb(192, 192, 192), red = qRgb(255, 0, 0);
    // The input pixels are black, silver and red, in that order. The first preset turns them into
    // white, black and white; the second does the same to black and silver but leaves red alone.
    // "x" is no index, so nothing is selected and the pixels stay as they were although Auto
    // Convert is on.
    QTest::newRow("Dos") << "0" << QList<QRgb>{white, black, white};
    QTest::newRow("DosWnd") << "1" << QList<QRgb>{white, black, red};
    QTest::newRow("no selection converts nothing") << "x" << QList<QRgb>{black, silver, red};
}

void TestForm2::printScreenWithAutoConvert()
{
    QFETCH(QString, listIndex);
    QFETCH(QList<QRgb>, out);
    Rig rig;
    rig.store.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), QStringLiteral("True"));
    rig.store.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), listIndex);
    Form2& f = rig.make();
    rig.app->start();
    QImage screen(3, 1, QImage::Format_RGB32);
    screen.setPixel(0, 0, qRgb(0, 0, 0));
    screen.setPixel(1, 0, qRgb(192, 192, 192));
    screen.setPixel(2, 0, qRgb(255, 0, 0));
    rig.fakes.screen->screen = screen;
    rig.fakes.keyboard->tapped = {hotkeys::VK_SNAPSHOT};
    rig.app->poller().ChckKey();
    QVERIFY(!rig.app->flow().stepsWaiting());
    const QImage clip = rig.fakes.clipboard->held;
    QCOMPARE(clip.size(), screen.size());
    for (int x = 0; x < 3; ++x)
        QCOMPARE(clip.pixel(x, 0) | 0xFF000000u, out[x]);
    QCOMPARE(f.displayedPicture(), clip);
    QCOMPARE(rig.app->session().displayed(), clip);
}

void TestForm2::secondaryPlacement_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRect>("ownerRect");
    const int centred = int(SecondaryRules::Place::Centred), offset = int(SecondaryRules::Place::Offset250);
    // Owner 100,50 400x300; screen 1920x1080; window 200x100; 250 twips = 17 px.
    QTest::newRow("centred over the owner") << centred << true << QPoint(200, 150) << QRect(100, 50, 400, 300);
    QTest::newRow("centred on the screen") << centred << false << QPoint(860, 490) << QRect(100, 50, 400, 300);
    QTest::newRow("250 twips from the owner") << offset << true << QPoint(117, 67) << QRect(100, 50, 400, 300);
    QTest::newRow("no owner: centred on the screen") << offset << false << QPoint(860, 490) << QRect(100, 50, 400, 300);
    // 20 twips: 1 px at 96 dpi.
    QTest::newRow("below the owner's top")
        << int(SecondaryRules::Place::Below20) << true << QPoint(100, 51) << QRect(100, 50, 400, 300);
    // An owner at the screen's corner: centred over it, the window would
    // start above and left of the screen.
    QTest::newRow("centred over an owner at the corner")
        << centred << true << QPoint(0, 0) << QRect(-150, -80, 300, 200);
    QTest::newRow("centred over an owner past the far edge")
        << centred << true << QPoint(1720, 980) << QRect(1800, 1000, 400, 300);
    // Placed by the owner's corner near the screen's far edge, the window
    // is kept inside too.
    QTest::newRow("250 twips from an owner near the far edge")
        << offset << true << QPoint(1720, 980) << QRect(1800, 1000, 300, 200);
    QTest::newRow("below the top of an owner near the bottom")
        << int(SecondaryRules::Place::Below20) << true << QPoint(600, 980) << QRect(600, 1000, 400, 300);
}

void TestForm2::secondaryPlacement()
{
    QFETCH(int, place);
    QFETCH(bool, owned);
    QFETCH(QPoint, at);
    QFETCH(QRect, ownerRect);
    const std::optional<QRect> owner = owned ? std::optional<QRect>(ownerRect) : std::nullopt;
    QCOMPARE(secondaryPosition(SecondaryRules::Place(place), owner, QRect(0, 0, 1920, 1080), QSize(200, 100),
                               250 * 96 / 1440.0),
             std::optional<QPoint>(at));
    QVERIFY(!secondaryPosition(SecondaryRules::Place::System, owner, QRect(0, 0, 1920, 1080), QSize(200, 100), 16)
                 .has_value()); // where the window manager puts it
    // Larger than a screen that does not start at 0,0: at its top-left
    // corner, where the title and the first controls are.
    QCOMPARE(secondaryPosition(SecondaryRules::Place(place), owner, QRect(1920, 40, 640, 320), QSize(700, 400), 17),
             std::optional<QPoint>(QPoint(1920, 40)));
}

void TestForm2::secondaryWindowRules()
{
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    SecondaryWindows windows(f); // the rules on their own
    connect(&windows, &SecondaryWindows::windowClosed, &rig.app->flow(), &CaptureFlow::windowClosed);
    QVERIFY(!windows.open(Secondary::Preview)); // nothing added yet: nothing opens
    auto* made = new QWidget;
    int makes = 0;
    windows.add(Secondary::Preview,
                [&] {
                    ++makes;
                    return made;
                },
                {SecondaryRules::Place::Centred, true, false});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    rig.holdCapture();
    QVERIFY(windows.open(Secondary::Preview));
    // Owned by the shown main window, and usable while it is disabled.
    QCOMPARE(made->windowHandle()->transientParent(), f.windowHandle());
    QVERIFY(!f.isEnabled());
    QVERIFY(made->isEnabled());
    made->close();
    QVERIFY(f.isEnabled());
    QVERIFY(!rig.app->flow().stepsWaiting());
    // Made once; with the main window hidden it opens on its own, focused.
    f.hide();
    QVERIFY(windows.open(Secondary::Preview));
    QCOMPARE(makes, 1);
    QCOMPARE(made->windowHandle()->transientParent(), nullptr);
    made->close();
}

void TestForm2::trayStates_data()
{
    // The tray option and whether a host shows icons; then hide and unhide
    // by each route.
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("unhide");
    QTest::newRow("to the tray, left click") << true << true << "click";
    QTest::newRow("to the tray, Ctrl+Shift+H") << true << true << "keys";
    QTest::newRow("to the tray, menu Unhide") << true << true << "menu";
    // The option on without a host is not among these rows, because then the window is minimised
    // and not hidden. noTrayMinimisesInstead covers that case.
    QTest::newRow("tray option off") << false << true << "keys";
    QTest::newRow("no host, tray option off") << false << false << "keys";
}

void TestForm2::trayStates()
{
    QFETCH(bool, option);
    QFETCH(bool, host);
    QFETCH(QString, unhide);
    Rig rig;
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Tray"), boolText(option));
    FakeNotificationArea& area = *rig.fakes.notificationArea;
    area.host = host;
    Form2& f = rig.make();
    rig.app->start();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(!area.shown);

    f.hideSequence();
    const bool icon = option && host;
    QVERIFY(!f.isVisible());
    QVERIFY(!rig.form->ShowMain());
    // The fake records each request to list or unlist the window. Comparing with a list of one
    // false proves that hiding asks exactly once, whether or not an icon is shown.
    QCOMPARE(rig.fakes.windows->listed, QList<bool>{false}); // out of the task list
    QCOMPARE(area.shown, icon);
    QCOMPARE(f.tray().TrayForm() != nullptr, icon);
    if (icon)
        QCOMPARE(area.tip, QStringLiteral("Vistrel"));
    // Installed at most once, however often the hide comes.
    f.Totray();
    // Totray() has just run a second time after hideSequence(). The count must stay at 1 with an
    // icon, and at 0 where the option or the host is missing.
    QCOMPARE(area.adds, icon ? 1 : 0);

    if (unhide == QLatin1String("click") && icon)
        area.click(platform::NotificationArea::Click::Left);
    else if (unhide == QLatin1String("menu"))
        rig.action("mUnhide")->trigger();
    else
        f.unhideSequence(); // what Ctrl+Shift+H runs when hidden
    QVERIFY(f.isVisible());
    QVERIFY(rig.form->ShowMain());
    QVERIFY(!area.shown);
    QCOMPARE(f.tray().TrayForm(), nullptr);
    QCOMPARE(rig.fakes.windows->listed.last(), true);
    // A host that appears later is used at the next hide.
    area.host = true;
    f.hideSequence();
    // The host is present now for all rows, so the option alone decides. The row with neither host
    // nor option therefore still shows no icon.
    QCOMPARE(area.shown, option);
}

void TestForm2::noTrayMinimisesInstead_data()
{
    QTest::addColumn<bool>("hiddenAtStart");
    QTest::addColumn<bool>("trayComesLate");
    QTest::addColumn<bool>("minimises");
    QTest::newRow("hidden by Ctrl+Shift+H") << false << false << true;
    QTest::newRow("hidden at start") << true << false << true;
    // A panel starting a moment after the program, as at logon.
    QTest::newRow("hidden at start, the tray a second later") << true << true << true;
    // A tiling desktop: the message says the window stays.
    QTest::newRow("a desktop that keeps windows in view") << false << false << false;
}

void TestForm2::noTrayMinimisesInstead()
{
    // The tray option on and nothing on the desktop to show the icon:
    // hiding minimises to the task list and says why, once per run; the
    // toggle brings the window back; a tray host that comes later is used.
    QFETCH(bool, hiddenAtStart);
    QFETCH(bool, trayComesLate);
    QFETCH(bool, minimises);
    Rig rig;
    rig.fakes.windows->minimises = minimises;
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Tray"), QStringLiteral("True"));
    if (hiddenAtStart)
        rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), QStringLiteral("True"));
    FakeNotificationArea& area = *rig.fakes.notificationArea;
    area.host = false;
    Form2& f = rig.make();
    const bool show = rig.app->start();
    QCOMPARE(show, !hiddenAtStart);
    if (trayComesLate) {
        QTest::qWait(1000); // no tray host for a while: the case under test
        area.host = true;
        QTRY_VERIFY(area.shown);
        QVERIFY(f.isHidden());
        QCOMPARE(rig.fakes.windows->listed, QList<bool>{false});
        QVERIFY(rig.fakes.messages->shown.isEmpty());
        return;
    }
    if (show) {
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        emit f.commandRequested(Command::ToggleHidden);
    }
    QTRY_VERIFY(f.isMinimized());
    QVERIFY(f.outOfSight());
    QVERIFY(!rig.form->ShowMain());
    QVERIFY(!area.shown);
    QVERIFY(!rig.fakes.windows->listed.contains(false)); // still in the task list
    QCOMPARE(rig.fakes.messages->shown.size(), 1);
    QVERIFY2(rig.fakes.messages->shown.first().contains(minimises ? QLatin1String("minimised instead of hidden")
                                                                  : QLatin1String("window stays open")),
             qPrintable(rig.fakes.messages->shown.first()));

    emit f.commandRequested(Command::ToggleHidden);
    QVERIFY(f.isVisible() && !f.isMinimized());
    QVERIFY(rig.form->ShowMain());
    emit f.commandRequested(Command::ToggleHidden);
    QVERIFY(f.isMinimized());
    QCOMPARE(rig.fakes.messages->shown.size(), 1); // said once
    emit f.commandRequested(Command::Show);
    QVERIFY(!f.isMinimized());

    area.host = true;
    emit f.commandRequested(Command::Hide);
    QVERIFY(f.isHidden());
    QVERIFY(area.shown);
    // A window the user minimised goes to the tray on Hide.
    emit f.commandRequested(Command::Show);
    f.showMinimized();
    QVERIFY(!f.outOfSight());
    emit f.commandRequested(Command::Hide);
    QVERIFY(f.isHidden());
}

void TestForm2::trayMenuExitAndTip()
{
    // The tip field is always 64 characters long, whatever the text. "Vistrel" has 7 and is
    // padded, 63 characters come back whole, and 70 are cut to 64, so a full field has to be
    // readable without any padding at its end.
    QCOMPARE(APIStuff::tipField(QStringLiteral("Vistrel")).size(), 64);
    QCOMPARE(APIStuff::shownTip(APIStuff::tipField(QStringLiteral("Vistrel"))), QStringLiteral("Vistrel"));
    const QString longTip(70, QLatin1Char('x'));
    QCOMPARE(APIStuff::shownTip(APIStuff::tipField(longTip)), QString(64, QLatin1Char('x')));
    QCOMPARE(APIStuff::shownTip(APIStuff::tipField(QString(63, QLatin1Char('y')))), QString(63, QLatin1Char('y')));

    // "Exit" on the tray menu removes the icon, stores the toggles and ends.
    Rig rig;
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), QStringLiteral("True"));
    rig.make();
    QVERIFY(!rig.app->start()); // starts hidden, icon in the tray
    QVERIFY(rig.fakes.notificationArea->shown);
    // Starting hidden also takes the window out of the task list, though it was never shown in
    // this run.
    QCOMPARE(rig.fakes.windows->listed, QList<bool>{false});
    rig.box("ChkSave")->setChecked(true);
    rig.action("mExit2")->trigger();
    QVERIFY(!rig.fakes.notificationArea->shown);
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));
}

void TestForm2::everyWayToACommand_data()
{
    QTest::addColumn<QString>("how"); // "item" (a menu item or a button), "key", "word"
    QTest::addColumn<QString>("what");
    QTest::addColumn<QList<int>>("keysDown");
    QTest::addColumn<int>("command");
    const auto item = [](const char* name, Command c) {
        QTest::newRow(name) << "item" << QString::fromLatin1(name) << QList<int>{} << int(c);
    };
    item("mCapScr", Command::CaptureScreen);
    item("mCapWin", Command::CaptureWindow);
    item("mCapRgn", Command::CaptureRegion);
    item("mCapScr2", Command::CaptureScreen);
    item("mCapWin2", Command::CaptureWindow);
    item("mCapRgn2", Command::CaptureRegion);
    item("mSaveAs", Command::SaveDialog);
    item("mPrint", Command::PrintDialog);
    item("mExit", Command::Quit);
    item("mConv", Command::ConvertDialog);
    item("mHide", Command::Hide);
    item("mHelpDialog", Command::HelpContents);
    item("pPreview", Command::Preview);
    item("pSave", Command::SaveDialog);
    item("pConvert", Command::ConvertDialog);
    item("pPrint", Command::PrintNaturalSize);
    item("pPrintMax", Command::PrintMaxSize);
    item("mUnhide", Command::Show);
    item("mSave2", Command::SaveDialog);
    item("mConvert2", Command::ConvertDialog);
    item("mPrint2", Command::PrintDialog);
    item("mExit2", Command::Quit);
    item("SvBtn", Command::SaveDialog);
    item("PrntBtn", Command::PrintDialog);
    item("Command2", Command::PresetEditor);
    item("Command1", Command::OpenFolder);
    item("HelpCmd", Command::Help);
    item("mDesktopKeys", Command::DesktopKeys);
    const auto key = [](const char* name, QList<int> down, Command c) {
        QTest::newRow(name) << "key" << QString() << down << int(c);
    };
    const int ctrl = hotkeys::VK_CONTROL, shift = hotkeys::VK_SHIFT, print = hotkeys::VK_SNAPSHOT;
    key("Print Screen", {print}, Command::CaptureScreen);
    key("Alt+Print Screen", {hotkeys::VK_MENU, print}, Command::CaptureWindow);
    key("Shift+Print Screen", {shift, print}, Command::CaptureRegion);
    key("Ctrl+Shift+H", {ctrl, shift, 'H'}, Command::ToggleHidden);
    key("Ctrl+Shift+X", {ctrl, shift, 'X'}, Command::SaveDialog);
    key("Ctrl+Shift+C", {ctrl, shift, 'C'}, Command::ConvertDialog);
    key("Ctrl+Shift+I", {ctrl, shift, 'I'}, Command::PrintDialog);
    key("Ctrl+Shift+P", {ctrl, shift, 'P'}, Command::Print);
    key("Ctrl+Shift+Q", {ctrl, shift, 'Q'}, Command::Quit);
    const auto word = [](const char* w, Command c) {
        QTest::newRow(w) << "word" << QString::fromLatin1(w) << QList<int>{} << int(c);
    };
    word("capture screen", Command::CaptureScreen);
    word("capture window", Command::CaptureWindow);
    word("capture region", Command::CaptureRegion);
    word("show", Command::Show);
    word("hide", Command::Hide);
    word("quit", Command::Quit);
    word("toggle", Command::ToggleHidden);
    word("dialog save", Command::SaveDialog);
    word("dialog convert", Command::ConvertDialog);
    word("dialog print", Command::PrintDialog);
    word("print", Command::Print);
    QTest::newRow("no such word") << "word"
                                  << "format disk" << QList<int>{} << -1;
}

void TestForm2::everyWayToACommand()
{
    QFETCH(QString, how);
    QFETCH(QString, what);
    QFETCH(QList<int>, keysDown);
    QFETCH(int, command);
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    int got = -1;
    if (how == QLatin1String("item")) {
        // Only the request is looked at here; nothing is carried out.
        QObject::disconnect(&f, &Form2::commandRequested, nullptr, nullptr);
        // The application's own handlers have just been disconnected, so rows such as Quit or
        // SaveDialog can be triggered without ending the program or opening a window. This
        // connection has to come after the disconnect, which would remove it as well.
        connect(&f, &Form2::commandRequested, this, [&got](Command c) { got = int(c); });
        if (auto* b = f.findChild<QToolButton*>(what))
            b->click();
        else
            rig.action(qPrintable(what))->trigger();
    } else if (how == QLatin1String("key")) {
        // A separate keyboard is polled directly, using the bindings of the running poller. The
        // call returns the command without carrying it out, so the form is not touched.
        FakeKeyboard keys;
        keys.down = QSet<int>(keysDown.begin(), keysDown.end());
        if (const auto c = hotkeys::poll(keys, rig.app->poller().bindings()))
            got = int(*c);
    } else if (const auto c = commandForWord(what.toLatin1())) {
        got = int(*c);
    }
    QCOMPARE(got, command);
}

void TestForm2::desktopWatchesTheKeys()
{
    // Wayland: the desktop is asked, after start-up, for one shortcut per
    // command with a key, with the key [Keys] names; a press runs the
    // command as a polled key does, refused while a key's handler runs.
    Rig rig;
    auto fake = std::make_unique<FakeShortcuts>();
    FakeShortcuts& desktop = *fake;
    rig.fakes.services.shortcuts = std::move(fake);
    rig.store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("CaptureWindow"), QStringLiteral("Meta+F9"));
    rig.store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("ToggleHidden"), QString());
    Form2& f = rig.make();
    rig.app->start();
    QVERIFY(desktop.asked.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(desktop.asked.size(), 1, 2000);
    QStringList got;
    for (const auto& s : desktop.asked.first())
        got << s.id + QLatin1Char('|') + s.description + QLatin1Char('|') + s.trigger;
    QCOMPARE(got, (QStringList{"CaptureScreen|Capture the whole screen|Print",
                               "CaptureWindow|Capture the active window|LOGO+F9",
                               "CaptureRegion|Capture a region of the screen|SHIFT+Print",
                               "SaveDialog|Save the picture as a file|CTRL+SHIFT+x",
                               "ConvertDialog|Convert the picture's colours by a preset|CTRL+SHIFT+c",
                               "PrintDialog|Open the print dialog|CTRL+SHIFT+i", "Print|Print the picture|CTRL+SHIFT+p",
                               "Quit|Quit Vistrel|CTRL+SHIFT+q"}));
    desktop.answer(platform::DesktopShortcuts::State::Bound);

    const auto [screen, window] = rig.colouredScreens();
    desktop.press(QStringLiteral("CaptureScreen"));
    QCOMPARE(f.displayedPicture(), screen);
    QCOMPARE(rig.app->session().origin(), CaptureOrigin::PrintScreen);
    // A second press while the first one's handler runs is refused.
    bool nested = true;
    auto c = connect(&rig.app->poller(), &HotkeyPoller::command, this,
                     [&] { nested = rig.app->poller().press(Command::CaptureScreen); });
    desktop.press(QStringLiteral("CaptureWindow"));
    disconnect(c);
    QVERIFY(!nested);
    QCOMPARE(f.displayedPicture(), window);
    // The desktop's leave for the window a key opens to take the focus is
    // handed on before the window opens.
    QVERIFY(rig.fakes.windows->tokens.isEmpty());
    desktop.press(QStringLiteral("SaveDialog"), "kwin-token-1");
    QCOMPARE(rig.fakes.windows->tokens, QByteArrayList{"kwin-token-1"});
    QTRY_VERIFY(rig.app->saveDialog() && rig.app->saveDialog()->isVisible());
    rig.app->saveDialog()->close();
    // Only commands with a key come from the desktop.
    desktop.press(QStringLiteral("OpenFolder"));
    desktop.press(QStringLiteral("Nonsense"));
    QVERIFY(rig.fakes.shell->opened.isEmpty());
    desktop.press(QStringLiteral("CaptureRegion"));
    QCOMPARE(rig.app->session().origin(), CaptureOrigin::Crop);
}

namespace {
// "Keys on This Desktop" while it is shown.
QWidget* keysWindow()
{
    // The window is searched for among the top-level widgets by its object name. A closed one may
    // still exist, so visibility is part of the test, and null means that it is not on show.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("KeysDlg") && w->isVisible())
            return w;
    return nullptr;
}

QString keysText()
{
    // With no window the text is empty, so a comparison fails in the ordinary way and does not
    // crash on a null pointer.
    QWidget* w = keysWindow();
    return w ? w->findChild<QPlainTextEdit*>(QStringLiteral("KeysText"))->toPlainText() : QString();
}

// Sets an environment variable for the length of a scope.
struct ScopedEnv {
    QByteArray name, old;
    // qgetenv returns an empty array both for an unset and for an empty variable. This flag tells
    // them apart, so that the destructor can remove a variable that was not there before.
    bool had;
    ScopedEnv(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value);
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};
} // namespace

void TestForm2::keysMessageAtStart_data()
{
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("withoutKey");
    QTest::addColumn<QString>("stored"); // [Settings] ShowKeysMessage
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("textStart");   // of the window, shown at start or from Help
    QTest::addColumn<QString>("desktopName"); // XDG_CURRENT_DESKTOP
    QTest::addColumn<bool>("spectacle");      // Spectacle's shortcuts as Plasma ships them
    using S = platform::DesktopShortcuts::State;
    QTest::newRow("no desktop service") << true << int(S::Unavailable) << QStringList{} << "" << true
                                        << "# On Wayland no program"
                                        << "sway" << false;
    QTest::newRow("no service, turned off")
        << true << int(S::Unavailable) << QStringList{} << "False" << false << "# On Wayland no program"
        << "sway" << false;
    QTest::newRow("every key watched") << true << int(S::Bound) << QStringList{} << "" << false
                                       << "# This desktop watches Vistrel's keys itself"
                                       << "sway" << false;
    QTest::newRow("a capture without a key")
        << true << int(S::Bound) << QStringList{"CaptureScreen", "Quit"} << "" << true
        << "# This desktop watches Vistrel's keys, but gave no key to: Capture the whole\n# screen. Give"
        << "sway" << false;
    QTest::newRow("only others without a key")
        << true << int(S::Bound) << QStringList{"Quit"} << "" << false << "# This desktop watches Vistrel's keys itself"
        << "sway" << false;
    QTest::newRow("turned down by the user")
        << true << int(S::Declined) << QStringList{} << "" << false << "# On Wayland no program"
        << "sway" << false;
    QTest::newRow("X11") << false << -1 << QStringList{} << "" << false << "# This X11 session needs none of this"
                         << "sway" << false;
    // GNOME wants its screenshot keys freed and asks once about screenshots:
    // said at start even with every key watched.
    QTest::newRow("GNOME, every key watched")
        << true << int(S::Bound) << QStringList{} << "" << true << "GNOME watches Vistrel's keys itself"
        << "GNOME" << false;
    QTest::newRow("GNOME, turned off") << true << int(S::Bound) << QStringList{} << "False" << false
                                       << "GNOME watches Vistrel's keys itself"
                                       << "ubuntu:GNOME" << false;
    // A key another program of the desktop holds never reaches Vistrel:
    // said at start, on Wayland and on X11 (where both act on one press).
    QTest::newRow("Plasma, Spectacle's keys")
        << true << int(S::Bound) << QStringList{} << "" << true
        << "This desktop watches Vistrel's keys, but other programs of its own hold Print\nScreen (held by Spectacle "
           "(Launch Spectacle)), Shift+Print Screen (held by\nSpectacle (Capture Entire Desktop))"
        << "KDE" << true;
    QTest::newRow("Plasma on X11, Spectacle's keys")
        << false << -1 << QStringList{} << "" << true
        << "Vistrel sees its keys itself in this X11 session, but other programs of this\ndesktop take Print Screen "
           "(held by Spectacle (Launch Spectacle))"
        << "KDE" << true;
}

void TestForm2::keysMessageAtStart()
{
    QFETCH(bool, wayland);
    QFETCH(int, answer);
    QFETCH(QStringList, withoutKey);
    QFETCH(QString, stored);
    QFETCH(bool, message);
    QFETCH(QString, textStart);
    QFETCH(QString, desktopName);
    QFETCH(bool, spectacle);
    const ScopedEnv currentDesktop("XDG_CURRENT_DESKTOP", desktopName.toUtf8());
    Rig rig;
    if (spectacle) {
        auto holders = std::make_unique<FakeKeyHolders>();
        holders->uses = desktop_keys::defaultUses(desktop_keys::Desktop::Kde);
        rig.fakes.services.keyHolders = std::move(holders);
    }
    if (!stored.isEmpty())
        rig.store.WriteSetting(QStringLiteral("Settings"), QStringLiteral("ShowKeysMessage"), stored);
    FakeShortcuts* desktop = nullptr;
    if (wayland) {
        auto fake = std::make_unique<FakeShortcuts>();
        desktop = fake.get();
        desktop->unkeyed = withoutKey;
        rig.fakes.services.shortcuts = std::move(fake);
    }
    rig.make();
    rig.app->start();
    if (desktop) {
        QTRY_COMPARE_WITH_TIMEOUT(desktop->asked.size(), 1, 2000);
        QVERIFY(!keysWindow());
        desktop->answer(platform::DesktopShortcuts::State(answer));
    } else if (message) {
        QTRY_VERIFY(keysWindow());
    } else {
        QTest::qWait(700); // asserts that no message comes
    }
    QCOMPARE(keysWindow() != nullptr, message);
    if (!message)
        rig.action("mDesktopKeys")->trigger(); // the Help menu shows it whatever the desktop said
    QVERIFY2(keysText().startsWith(textStart), qPrintable(keysText()));
    keysWindow()->close();
}

void TestForm2::dontShowAgain()
{
    // Shown at start-up once per run; "Don't show again" is stored, and the
    // Help menu shows the window with the box ticked.
    const ScopedEnv desktopName("XDG_CURRENT_DESKTOP", "sway");
    Rig rig;
    auto fake = std::make_unique<FakeShortcuts>();
    FakeShortcuts& desktop = *fake;
    rig.fakes.services.shortcuts = std::move(fake);
    rig.make();
    rig.app->start();
    QTRY_COMPARE_WITH_TIMEOUT(desktop.asked.size(), 1, 2000);
    desktop.answer(platform::DesktopShortcuts::State::Unavailable);
    QWidget* w = keysWindow();
    QVERIFY(w);
    // The line break in front matters: it proves that the binding starts a line of its own and is
    // not part of a comment line beginning with a hash sign.
    QVERIFY(keysText().contains(QStringLiteral("\nbindsym Shift+Print exec ")));
    auto* dontShow = w->findChild<QCheckBox*>(QStringLiteral("DontShow"));
    QVERIFY(!dontShow->isChecked());
    dontShow->click();
    // The store is read before the window is closed, so the click itself must write the value.
    QCOMPARE(rig.store.ReadSetting(QStringLiteral("Settings"), QStringLiteral("ShowKeysMessage")),
             QStringLiteral("False"));
    w->close();
    // The portal coming and going later says nothing more.
    desktop.answer(platform::DesktopShortcuts::State::Unavailable);
    QVERIFY(!keysWindow());
    rig.action("mDesktopKeys")->trigger();
    QVERIFY(keysWindow());
    QVERIFY(keysWindow()->findChild<QCheckBox*>(QStringLiteral("DontShow"))->isChecked());
    keysWindow()->close();
}

// Creates a QApplication, which the widgets need, and runs the slots in the order of their
// declaration.
QTEST_MAIN(TestForm2)
#include "test_form2.moc"

void TestForm2::captureMenusShowTheKeysInForce()
{
    // Beside each capture, in the File menu and the tray menu, the key that
    // runs it now: [Keys] as it reads when the menu opens; nothing beside a
    // capture without a key. The key is shown, not set: the item never
    // takes it from the watch.
    Rig rig;
    rig.store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("CaptureWindow"), QStringLiteral("Ctrl+F9"));
    rig.make();
    rig.app->start();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.app->poller().bindings().empty(), 2000);
    auto* file = rig.form->findChild<QMenu*>(QStringLiteral("mFile"));
    auto* tray = rig.form->findChild<QMenu*>(QStringLiteral("mTray"));
    QMetaObject::invokeMethod(file, "aboutToShow");
    QCOMPARE(rig.action("mCapScr")->text(), QStringLiteral("&Capture Screen\tPrint Screen"));
    QCOMPARE(rig.action("mCapWin")->text(), QStringLiteral("Capture &Window\tCtrl+F9"));
    QCOMPARE(rig.action("mCapRgn")->text(), QStringLiteral("Capture Re&gion\tShift+Print Screen"));
    QVERIFY(rig.action("mCapScr")->shortcut().isEmpty());

    rig.store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("CaptureScreen"), QString());
    rig.store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("CaptureRegion"), QStringLiteral("Alt+F10"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.app->poller().bindings().front().command != Command::CaptureScreen, 3000);
    QMetaObject::invokeMethod(tray, "aboutToShow");
    QCOMPARE(rig.action("mCapScr2")->text(), QStringLiteral("Capture Screen"));
    QCOMPARE(rig.action("mCapWin2")->text(), QStringLiteral("Capture Window\tCtrl+F9"));
    QCOMPARE(rig.action("mCapRgn2")->text(), QStringLiteral("Capture Region\tAlt+F10"));

    // Where the desktop watches the keys, only the keys it took are in
    // force: none before it answers, none for a capture it took without one.
    Rig wayland;
    auto fake = std::make_unique<FakeShortcuts>();
    FakeShortcuts& desktop = *fake;
    wayland.fakes.services.shortcuts = std::move(fake);
    wayland.make();
    wayland.app->start();
    QTRY_COMPARE_WITH_TIMEOUT(desktop.asked.size(), 1, 2000);
    auto* waylandFile = wayland.form->findChild<QMenu*>(QStringLiteral("mFile"));
    QMetaObject::invokeMethod(waylandFile, "aboutToShow");
    QCOMPARE(wayland.action("mCapScr")->text(), QStringLiteral("&Capture Screen"));
    desktop.unkeyed = {QStringLiteral("CaptureRegion")};
    desktop.answer(platform::DesktopShortcuts::State::Bound);
    QMetaObject::invokeMethod(waylandFile, "aboutToShow");
    QCOMPARE(wayland.action("mCapScr")->text(), QStringLiteral("&Capture Screen\tPrint Screen"));
    QCOMPARE(wayland.action("mCapRgn")->text(), QStringLiteral("Capture Re&gion"));
}

void TestForm2::captureFromTheMenuAfterItHasGone()
{
    // Chosen from a menu, a capture waits until the menu has left the
    // screen, then runs as its key does.
    Rig rig;
    Form2& f = rig.make();
    rig.app->start();
    const auto [screen, window] = rig.colouredScreens();
    rig.action("mCapScr2")->trigger();
    QVERIFY(f.displayedPicture().isNull()); // the menu is still going
    QTRY_COMPARE_WITH_TIMEOUT(f.displayedPicture(), screen, 2000);
    QCOMPARE(rig.app->session().origin(), CaptureOrigin::PrintScreen);
    QCOMPARE(rig.fakes.clipboard->held, screen);
    rig.action("mCapWin")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.displayedPicture(), window, 2000);
    QCOMPARE(rig.app->session().origin(), CaptureOrigin::ActiveWindow);
}
