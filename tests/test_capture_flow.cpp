// The capture flow without any window: each kind of request with each set of
// toggles and each main-window state goes through its states in order, runs
// the table's steps in their order, and is answered once; refusals, delays,
// a menu's wait and a window that waits for an answer.
#include "core/capture_flow.h"
#include "core/options.h"
#include "core/settings.h"
#include "fakes.h"
#include "red_preset.h"

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using What = CaptureRequest::What;

QImage picture(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

const char* stateName(CaptureState s)
{
    switch (s) {
    case CaptureState::Requested:
        return "requested";
    case CaptureState::Acquired:
        return "acquired";
    case CaptureState::Cropping:
        return "cropping";
    case CaptureState::Delivered:
        return "delivered";
    case CaptureState::StepsRunning:
        return "steps";
    case CaptureState::Done:
        return "done";
    case CaptureState::Failed:
        return "failed";
    }
    return "?";
}

// The clipboard, each picture put on it written in the rig's log as "c".
struct LoggingClipboard final : platform::Clipboard {
    QStringList& log;
    QImage held;
    explicit LoggingClipboard(QStringList& l) : log(l) {}
    void setImage(const QImage& image) override
    {
        held = image;
        log << QStringLiteral("c");
    }
};

// A flow over a session, fakes, a store of its own and windows that are
// only flags. Its log: "c" the clipboard, "d" the display, "p" a print; the
// trace: each state a request passed.
struct Rig {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("Vistrel.conf"))};
    FakeServices fakes;
    CaptureSession session{store, fakes.services};
    QString folder = dir.filePath(QStringLiteral("pictures"));
    bool overlayUp = false;
    bool pickerUp = false;
    bool busy = false;
    QString waitingWindow;
    int kickoffs = 0;
    QStringList log;
    QStringList trace;
    QStringList whys; // the reason of each failure
    QStringList tips;
    QList<int> held;
    LoggingClipboard* clipboard = nullptr;
    CaptureFlow flow{session, store, fakes.services,
                     CaptureWindows{[this] { return busy; }, [this] { return waitingWindow; },
                                    [this] { return overlayUp; }, [this] { return pickerUp; }}};
    std::shared_ptr<QList<CommandOutcome>> answers = std::make_shared<QList<CommandOutcome>>();

    Rig()
    {
        auto c = std::make_unique<LoggingClipboard>(log);
        clipboard = c.get();
        fakes.services.clipboard = std::move(c);
        fakes.screen->screen = picture(40, 30, qRgb(255, 0, 0));
        fakes.screen->window = picture(10, 8, qRgb(0, 255, 0));
        fakes.screen->can.oneWindow = true;
        fakes.printers->whileAsked = [this] { log << QStringLiteral("p"); };
        QDir().mkpath(folder);
        session.setFolder([this] { return folder; });
        writeRedToBlue(store);
        QObject::connect(&session, &CaptureSession::displayChanged, [this] { log << QStringLiteral("d"); });
        QObject::connect(&flow, &CaptureFlow::stateChanged, [this](CaptureState s, const QString& why) {
            trace << QString::fromLatin1(stateName(s));
            if (s == CaptureState::Failed)
                whys << why;
        });
        QObject::connect(&flow, &CaptureFlow::overlayWanted, [this] { overlayUp = true; });
        QObject::connect(&flow, &CaptureFlow::overlayDone, [this] { overlayUp = false; });
        // Kickoff, as the main window runs it when asked.
        QObject::connect(&flow, &CaptureFlow::kickoffWanted, [this] {
            ++kickoffs;
            flow.kickoff();
        });
        QObject::connect(&flow, &CaptureFlow::tipChanged, [this](const QString& t) { tips << t; });
        QObject::connect(&flow, &CaptureFlow::holdKeys, [this](int ms) { held << ms; });
    }
    void set(const QString& toggles)
    {
        session.setConvert(toggles.contains(QLatin1Char('v')));
        session.setSave(toggles.contains(QLatin1Char('s')));
        session.setPrint(toggles.contains(QLatin1Char('p')));
        session.setPreset(0, CaptureSession::Store::No);
    }
    // A request as the command line makes it, its answers collected.
    void ask(What what, Via via = Via::CommandLine, int delay = 0)
    {
        CaptureRequest r{what, via, false, delay, {}};
        if (via == Via::CommandLine)
            r.answer = [a = answers](const CommandOutcome& o) { a->append(o); };
        flow.request(std::move(r));
    }
    [[nodiscard]] QString savedColour() const
    {
        const QStringList files = QDir(folder).entryList(QDir::Files);
        if (files.isEmpty())
            return {};
        const QImage saved = QImageReader(folder + QLatin1Char('/') + files.first()).read();
        const QRgb p = saved.pixel(0, 0);
        // JPEG: the nearest of the three colours.
        return qRed(p) > 128    ? QStringLiteral("red")
               : qBlue(p) > 128 ? QStringLiteral("blue")
                                : QStringLiteral("green");
    }
};

WindowState windowState(const QString& name)
{
    if (name == QLatin1String("hidden"))
        return {false, false};
    if (name == QLatin1String("minimised"))
        return {true, true};
    return {true, false};
}

} // namespace

class TestCaptureFlow : public QObject {
    Q_OBJECT
private slots:
    void eachRequest_data();
    void eachRequest();
    void refusedOrFailed_data();
    void refusedOrFailed();
    void delayedCaptures();
    void countdownCancelled_data();
    void countdownCancelled();
    void aMenuWaitsForItsMenu();
    void aCropWaitsForAWindowsAnswer();
    void oneOutcomePerAsker();
};

void TestCaptureFlow::eachRequest_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("toggles"); // of "vsp": Auto Convert, Save, Print
    QTest::addColumn<QString>("window");  // the main window at the cut
    QTest::addColumn<QString>("inputs");  // what follows the request, in order
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("log");   // "c" clipboard, "d" display, "p" print
    QTest::addColumn<QString>("saved"); // the saved picture's colour, or none
    QTest::addColumn<QString>("answer");
    const QString screen = QStringLiteral("requested acquired delivered steps done");
    const QString crop = QStringLiteral("requested acquired cropping delivered steps done");
    const QString ran = QStringLiteral("ran");
    const auto row = [](const char* name, What w, const char* toggles, const char* window, const char* inputs,
                        const QString& trace, const char* log, const char* saved, const QString& answer) {
        QTest::newRow(name) << int(w) << QString::fromLatin1(toggles) << QString::fromLatin1(window)
                            << QString::fromLatin1(inputs) << trace << QString::fromLatin1(log)
                            << QString::fromLatin1(saved) << answer;
    };
    // Print Screen and Alt+Print Screen: the clipboard, the display, then
    // convert (its picture shown and copied), save and print at once.
    row("screen", What::Screen, "", "shown", "", screen, "c d", "", ran);
    row("screen, convert", What::Screen, "v", "shown", "", screen, "c d d c", "", ran);
    row("screen, all", What::Screen, "vsp", "shown", "", screen, "c d d c p", "blue", ran);
    row("screen, save", What::Screen, "s", "hidden", "", screen, "c d", "red", ran);
    row("window, save and print", What::Window, "sp", "shown", "", screen, "c d p", "green", ran);
    row("monitor, print", What::Monitor, "p", "shown", "", screen, "c d p", "", ran);
    // A crop: the display, the clipboard; without Auto Convert the save at
    // once and the print when the overlay has closed.
    row("crop", What::Region, "", "shown", "cut", crop, "d c", "", ran);
    row("crop, save", What::Region, "s", "shown", "cut", crop, "d c", "red", ran);
    row("crop, print", What::Region, "p", "shown", "cut", crop, "d c p", "", ran);
    row("crop, save and print", What::Region, "sp", "hidden", "cut", crop, "d c p", "red", ran);
    // With Auto Convert the steps wait for Kickoff: the next activation of
    // a shown main window, at once for one hidden or minimised.
    row("crop, all, shown", What::Region, "vsp", "shown", "cut", "requested acquired cropping delivered", "d c", "",
        QString());
    row("crop, all, shown, kickoff", What::Region, "vsp", "shown", "cut kickoff", crop, "d c d c p", "blue", ran);
    row("crop, all, hidden", What::Region, "vsp", "hidden", "cut", crop, "d c d c p", "blue", ran);
    row("crop, convert and print, minimised", What::Region, "vp", "minimised", "cut", crop, "d c d c p", "", ran);
    row("crop, all, a window closed first", What::Region, "vsp", "shown", "cut closed kickoff",
        "requested acquired cropping delivered failed", "d c", "",
        QStringLiteral("the picture is on the clipboard but was not saved: its automatic steps were not run: a "
                       "window was opened before they ran"));
    row("crop, convert, another capture first", What::Region, "vs", "shown", "cut screen kickoff",
        "requested acquired cropping delivered requested acquired failed delivered steps done", "d c c d d c", "blue",
        QStringLiteral("the picture is on the clipboard but was not saved: its automatic steps were not run: another "
                       "capture came first"));
    // Cancelled: nothing cut; without Auto Convert, Auto Print prints the
    // picture in hand (none here).
    row("crop cancelled", What::Region, "p", "shown", "cancel", "requested acquired cropping failed", "", "",
        QStringLiteral("cancelled: the crop overlay was closed without a cut"));
}

void TestCaptureFlow::eachRequest()
{
    QFETCH(int, what);
    QFETCH(QString, toggles);
    QFETCH(QString, window);
    QFETCH(QString, inputs);
    QFETCH(QString, trace);
    QFETCH(QString, log);
    QFETCH(QString, saved);
    QFETCH(QString, answer);
    Rig rig;
    rig.set(toggles);
    rig.ask(What(what));
    for (const QString& input : inputs.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (input == QLatin1String("cut")) {
            QVERIFY(rig.overlayUp);
            rig.flow.cut(picture(30, 20, qRgb(255, 0, 0)), windowState(window));
            QVERIFY(!rig.overlayUp);
        } else if (input == QLatin1String("cancel")) {
            rig.flow.cancelled();
        } else if (input == QLatin1String("kickoff")) {
            rig.flow.kickoff();
        } else if (input == QLatin1String("closed")) {
            rig.flow.windowClosed();
        } else if (input == QLatin1String("screen")) {
            rig.flow.request({What::Screen, Via::Key, false, 0, {}});
        }
    }
    QVERIFY(rig.session.waitForSaves(5000));
    QTRY_COMPARE(rig.trace.join(QLatin1Char(' ')), trace);
    QCOMPARE(rig.log.join(QLatin1Char(' ')), log);
    QCOMPARE(rig.savedColour(), saved);
    if (answer.isEmpty()) {
        QVERIFY(rig.flow.stepsWaiting());
        QVERIFY(rig.answers->isEmpty()); // not yet: the steps wait
        return;
    }
    QVERIFY(!rig.flow.stepsWaiting());
    QCOMPARE(rig.answers->size(), 1); // once
    QCOMPARE(rig.answers->first().ran, answer == QLatin1String("ran"));
    if (answer != QLatin1String("ran"))
        QCOMPARE(rig.answers->first().why, answer);
    // The clipboard holds what the display shows, converted or not.
    if (!rig.session.displayed().isNull())
        QCOMPARE(rig.clipboard->held, rig.session.displayed());
    QVERIFY(rig.fakes.notifications->warned.isEmpty());
}

void TestCaptureFlow::refusedOrFailed_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<int>("via");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("why");
    const auto row = [](const char* name, What w, Via via, const char* setup, const char* why) {
        QTest::newRow(name) << int(w) << int(via) << QString::fromLatin1(setup) << QString::fromLatin1(why);
    };
    const char* noWindow = "this compositor does not say which window is active";
    row("window where the source cannot, key", What::Window, Via::Key, "no window", noWindow);
    row("window where the source cannot, command line", What::Window, Via::CommandLine, "no window", noWindow);
    row("window where the source says nothing", What::Window, Via::Key, "no window, no reason",
        "this desktop cannot capture one window");
    row("no picture, key", What::Screen, Via::Key, "no picture", "the desktop refused");
    row("no picture, command line", What::Monitor, Via::CommandLine, "no picture", "the desktop refused");
    row("no picture and no reason", What::Screen, Via::Key, "no picture, no reason", "the screen gave no picture");
    row("overlay up", What::Screen, Via::CommandLine, "overlay",
        "the crop overlay is open (a drag crops, Escape closes it)");
    row("picker up", What::Region, Via::CommandLine, "picker",
        "the screen colour picker is open (a click picks a colour)");
    row("busy", What::Window, Via::CommandLine, "busy", "a capture or a print is under way");
    row("crop under a message", What::Region, Via::CommandLine, "window waits",
        "the window \"Overwrite File?\" waits for an answer");
}

void TestCaptureFlow::refusedOrFailed()
{
    // Nothing changes: the picture in hand, the clipboard and the steps
    // stay. A key hears of it by a notification, the command line by its
    // answer, each once.
    QFETCH(int, what);
    QFETCH(int, via);
    QFETCH(QString, setup);
    QFETCH(QString, why);
    Rig rig;
    rig.set(QStringLiteral("sp"));
    FakeScreen& screen = *rig.fakes.screen;
    if (setup.startsWith(QLatin1String("no window"))) {
        screen.can.oneWindow = false;
        if (!setup.contains(QLatin1String("no reason")))
            screen.can.whyNoWindow = QString::fromLatin1("this compositor does not say which window is active");
    } else if (setup.startsWith(QLatin1String("no picture"))) {
        screen.screen = QImage();
        if (!setup.contains(QLatin1String("no reason")))
            screen.why = QStringLiteral("the desktop refused");
    }
    rig.overlayUp = setup == QLatin1String("overlay");
    rig.pickerUp = setup == QLatin1String("picker");
    rig.busy = setup == QLatin1String("busy");
    if (setup == QLatin1String("window waits"))
        rig.waitingWindow = QStringLiteral("Overwrite File?");
    rig.ask(What(what), Via(via));
    QCOMPARE(rig.trace.join(QLatin1Char(' ')), QStringLiteral("requested failed"));
    QCOMPARE(rig.whys, QStringList{why});
    QVERIFY(rig.log.isEmpty());
    QVERIFY(rig.session.displayed().isNull());
    QVERIFY(QDir(rig.folder).isEmpty());
    const bool picture = setup.startsWith(QLatin1String("no"));
    if (Via(via) == Via::CommandLine) {
        QCOMPARE(rig.answers->size(), 1);
        QVERIFY(!rig.answers->first().ran);
        QCOMPARE(rig.answers->first().why, picture ? QStringLiteral("no picture was captured: ") + why : why);
        QVERIFY(rig.fakes.notifications->shown.isEmpty());
    } else {
        QCOMPARE(rig.fakes.notifications->shown, QStringList{QStringLiteral("No picture was captured|") + why});
        QCOMPARE(rig.fakes.notifications->warned.size(), 1);
    }
}

void TestCaptureFlow::delayedCaptures()
{
    // A command line's --delay and a key's "Delay" count down in the tip;
    // a key of Vistrel's ends the wait and nothing is taken; the command
    // line is refused meanwhile.
    Rig rig;
    rig.ask(What::Screen, Via::CommandLine, 1);
    QCOMPARE(rig.trace, QStringList{QStringLiteral("requested")});
    QCOMPARE(rig.tips, QStringList{QStringLiteral("Vistrel: capture in 1 s (Escape cancels)")});
    QVERIFY(rig.flow.countingDown());
    QCOMPARE(rig.flow.inTheWay(std::nullopt), QStringLiteral("a delayed capture is counting down (Escape, a "
                                                             "Vistrel key or vistrel --cancel cancels)"));
    QTRY_COMPARE(rig.answers->size(), 1);
    QVERIFY(rig.answers->first().ran);
    QCOMPARE(rig.tips.last(), QStringLiteral("Vistrel"));
    QCOMPARE(rig.clipboard->held, rig.fakes.screen->screen);

    rig.answers->clear();
    rig.trace.clear();
    rig.clipboard->held = QImage();
    options::write(rig.store, options::CaptureDelay, QStringLiteral("5"));
    rig.ask(What::Window, Via::Key);
    QCOMPARE(rig.held, QList<int>{CaptureFlow::kCountdownHoldMs});
    QVERIFY(rig.tips.last().startsWith(QLatin1String("Vistrel: capture in 5 s")));
    QVERIFY(rig.flow.cancelCountdown());
    QVERIFY(!rig.flow.cancelCountdown());
    QCOMPARE(rig.trace.join(QLatin1Char(' ')), QStringLiteral("requested failed"));
    QCOMPARE(rig.whys.last(), QStringLiteral("cancelled"));
    QCOMPARE(rig.tips.last(), QStringLiteral("Vistrel"));
    QVERIFY(rig.clipboard->held.isNull());
    QVERIFY(rig.fakes.notifications->shown.isEmpty());
    // A menu's capture takes no "Delay".
    rig.trace.clear();
    rig.ask(What::Screen, Via::Menu);
    QVERIFY(!rig.flow.countingDown());
    QTRY_COMPARE(rig.trace.last(), QStringLiteral("done"));
}

void TestCaptureFlow::countdownCancelled_data()
{
    QTest::addColumn<bool>("wayland"); // the desktop watches the keys: Escape never reaches Vistrel
    // "again": the same capture from the command line (a Wayland key runs
    // that command); "cancel": a Vistrel key, Escape where it is polled, or
    // --cancel; "other": another capture from the command line.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("refusal");
    const char* x11Tip = "Vistrel: capture in 5 s (Escape cancels)";
    const char* x11Refusal = "a delayed capture is counting down (Escape, a Vistrel key or vistrel --cancel cancels)";
    const char* wlTip = "Vistrel: capture in 5 s (its key again cancels)";
    const char* wlRefusal = "a delayed capture is counting down (its key again or vistrel --cancel cancels)";
    const auto row = [](const char* name, bool wayland, const char* how, const char* tip, const char* refusal) {
        QTest::newRow(name) << wayland << QString::fromLatin1(how) << QString::fromLatin1(tip)
                            << QString::fromLatin1(refusal);
    };
    row("X11, asked again", false, "again", x11Tip, x11Refusal);
    row("X11, Escape, a key or --cancel", false, "cancel", x11Tip, x11Refusal);
    row("X11, another capture", false, "other", x11Tip, x11Refusal);
    row("Wayland, its key again", true, "again", wlTip, wlRefusal);
    row("Wayland, --cancel", true, "cancel", wlTip, wlRefusal);
    row("Wayland, another capture", true, "other", wlTip, wlRefusal);
}

void TestCaptureFlow::countdownCancelled()
{
    // A command line's delayed capture: the tip and the refusal say what
    // cancels it on this desktop; Escape is polled only while it counts
    // down. Cancelled, nothing is taken, its asker hears "cancelled" and
    // the one who cancelled that it ran; another capture is refused and
    // the countdown goes on.
    QFETCH(bool, wayland);
    QFETCH(QString, how);
    QFETCH(QString, tip);
    QFETCH(QString, refusal);
    Rig rig;
    if (wayland)
        rig.fakes.services.shortcuts = std::make_unique<FakeShortcuts>();
    QSignalSpy escapePolled(&rig.flow, &CaptureFlow::countdownRunning);
    rig.ask(What::Screen, Via::CommandLine, 5);
    QCOMPARE(rig.tips, QStringList{tip});
    QVERIFY(rig.tips.first().size() <= 63); // the tray's tip holds no more
    QCOMPARE(escapePolled.count(), 1);
    QVERIFY(escapePolled.first().first().toBool());
    QCOMPARE(rig.flow.inTheWay(std::nullopt), refusal);
    auto mine = std::make_shared<QList<CommandOutcome>>();
    if (how == QLatin1String("cancel")) {
        QVERIFY(rig.flow.cancelCountdown());
    } else {
        const What what = how == QLatin1String("again") ? What::Screen : What::Window;
        const CommandOutcome now =
            rig.flow.request({what, Via::CommandLine, false, 0, [mine](const CommandOutcome& o) { mine->append(o); }});
        QCOMPARE(mine->size(), 1);
        QCOMPARE(mine->first().ran, now.ran);
    }
    if (how == QLatin1String("other")) {
        QVERIFY(!mine->first().ran);
        QCOMPARE(mine->first().why, refusal);
        QVERIFY(rig.flow.countingDown());
        QVERIFY(rig.answers->isEmpty());
        QCOMPARE(escapePolled.count(), 1);
        QVERIFY(rig.flow.cancelCountdown());
    } else if (how == QLatin1String("again")) {
        QVERIFY(mine->first().ran);
        QCOMPARE(rig.trace.join(QLatin1Char(' ')), QStringLiteral("requested failed"));
    }
    QVERIFY(!rig.flow.countingDown());
    QVERIFY(!rig.flow.cancelCountdown());
    QCOMPARE(rig.answers->size(), 1);
    QVERIFY(!rig.answers->first().ran);
    QCOMPARE(rig.answers->first().why, QStringLiteral("cancelled"));
    QCOMPARE(rig.whys.last(), QStringLiteral("cancelled"));
    QCOMPARE(escapePolled.count(), 2);
    QVERIFY(!escapePolled.last().first().toBool());
    QCOMPARE(rig.tips.last(), QStringLiteral("Vistrel"));
    QVERIFY(rig.log.isEmpty());
    QVERIFY(rig.fakes.notifications->shown.isEmpty());
}

void TestCaptureFlow::aMenuWaitsForItsMenu()
{
    // Taken once the menu has left the screen; a key's at once, the keys
    // then held off a quarter second.
    Rig rig;
    rig.ask(What::Screen, Via::Menu);
    QCOMPARE(rig.trace, QStringList{QStringLiteral("requested")});
    QVERIFY(rig.log.isEmpty());
    QCOMPARE(rig.fakes.windows->redrawWaits, 1); // the windowing system says when the screen is drawn
    QTRY_COMPARE(rig.trace.last(), QStringLiteral("done"));
    QCOMPARE(rig.log.join(QLatin1Char(' ')), QStringLiteral("c d"));
    QVERIFY(rig.held.isEmpty());
    rig.ask(What::Screen, Via::Key);
    QCOMPARE(rig.trace.last(), QStringLiteral("done"));
    QCOMPARE(rig.held, QList<int>{CaptureFlow::kCaptureKeyRepeatMs});
}

void TestCaptureFlow::aCropWaitsForAWindowsAnswer()
{
    // A key's crop under a message box: frozen at once, the overlay opened
    // once the box is answered, on the screen as it was asked.
    Rig rig;
    rig.waitingWindow = QStringLiteral("Vistrel");
    QImage shownLater;
    QObject::connect(&rig.flow, &CaptureFlow::overlayWanted, [&](const QImage& frozen) { shownLater = frozen; });
    const QImage asked = rig.fakes.screen->screen;
    rig.ask(What::Region, Via::Key);
    QCOMPARE(rig.trace.join(QLatin1Char(' ')), QStringLiteral("requested acquired"));
    QVERIFY(rig.flow.cropWaitsForWindow());
    QVERIFY(!rig.overlayUp);
    rig.fakes.screen->screen = picture(40, 30, qRgb(9, 9, 9)); // the screen changes meanwhile
    rig.waitingWindow.clear();
    QTRY_VERIFY(rig.overlayUp);
    QVERIFY(!rig.flow.cropWaitsForWindow());
    QCOMPARE(shownLater, asked);
    QCOMPARE(rig.trace.last(), QStringLiteral("cropping"));
}

void TestCaptureFlow::oneOutcomePerAsker()
{
    // A crop asked again while its overlay is up takes over the first
    // asker, who hears once, at the cut; one still waiting when Vistrel
    // ends hears that.
    auto answers = std::make_shared<QList<CommandOutcome>>();
    {
        Rig rig;
        rig.answers = answers;
        rig.ask(What::Region);
        rig.ask(What::Region, Via::Key);
        QCOMPARE(rig.whys, QStringList{QStringLiteral("another crop came first")});
        QVERIFY(answers->isEmpty());
        rig.flow.cut(picture(5, 5, qRgb(1, 2, 3)), {true, false});
        QCOMPARE(answers->size(), 1);
        QVERIFY(answers->first().ran);
        rig.flow.cut(picture(5, 5, qRgb(1, 2, 3)), {true, false}); // a cut without an asker
        QCOMPARE(answers->size(), 1);
        answers->clear();
        rig.ask(What::Region);
    }
    QCOMPARE(answers->size(), 1);
    QCOMPARE(answers->first().why, QStringLiteral("Vistrel ended before a picture was cut"));
}

QTEST_GUILESS_MAIN(TestCaptureFlow)
#include "test_capture_flow.moc"
