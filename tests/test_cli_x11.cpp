// The command line against the real binary: commands handed to a running
// Vistrel, a first start that runs its own command, and sockets that must
// not be trusted or waited on for long.
#include "core/settings.h"
#include "single_instance.h"
#include "x11_session.h"

#include <QElapsedTimer>
#include <QImage>
#include <QScopeGuard>

#include <memory>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

// Runs `vistrel ARGS` to its end; nullopt when it is still running after
// `timeoutMs` (then it is killed).
struct Finished {
    int status = -1;
    QByteArray err;
};
QProcessEnvironment environment(const QString& configHome, bool noDisplay = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // A first start there says when it is ready, in its settings folder.
    env.insert(QStringLiteral("VISTREL_TEST_READY_PATH"), configHome + QStringLiteral("/ready"));
    if (noDisplay) {
        // Any connection to the X server ends the client with status 99.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VISTREL_NO_DISPLAY));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    }
    return env;
}

std::optional<Finished> run(const QString& binary, const QString& configHome, const QStringList& args,
                            int timeoutMs = 5000, bool noDisplay = false)
{
    QProcess p;
    p.setProcessEnvironment(environment(configHome, noDisplay));
    p.start(binary, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    return Finished{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// A copy of the program in its own folder (its auto-saves land there), with
// Auto Save on.
struct Setup {
    QTemporaryDir home, bin{copyFolderTemplate()};
    QString binary;
    Setup()
    {
        binary = bin.filePath(QStringLiteral("vistrel"));
        copyVistrel(binary);
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    }
    QString saved(int n) const { return bin.filePath(QStringLiteral("Vistrel%1.jpg").arg(n)); }
};

// Holds a socket with `xhelper squat`: the instance's own socket file (a
// process of ours that hangs), or as another user the name the instance's
// socket had in the abstract namespace, where anybody could take it.
struct Squatter : QProcess {
    explicit Squatter(const QStringList& extra = {})
    {
        const QString display = qEnvironmentVariable("DISPLAY");
        const QString name = extra.isEmpty() ? platform::SingleInstance::socketPath(display)
                                             : platform::SingleInstance::socketName(display, ::getuid());
        start(QStringLiteral(VISTREL_XHELPER), QStringList{QStringLiteral("squat"), name} + extra);
        waitForReadyRead(5000);
    }
    ~Squatter() override
    {
        kill();
        waitForFinished();
    }
};

// Waits until the running Vistrel says a delayed capture counts down (it
// refuses --show with that reason meanwhile).
bool countingDown(const QString& binary, const QString& configHome, int waitMs = 10000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const auto r = run(binary, configHome, {QStringLiteral("--show")});
        if (r && r->status == 1 && r->err.contains("counting down"))
            return true;
        if (t.elapsed() >= waitMs)
            return false;
        QTest::qWait(50);
    }
}

// A window of two colour blocks, red and green, at (300, 400), shown.
struct RedGreen : QProcess {
    RedGreen()
    {
        start(QStringLiteral(VISTREL_XHELPER), {QStringLiteral("blocks"), QStringLiteral("300"), QStringLiteral("400"),
                                                QStringLiteral("0xFF0000"), QStringLiteral("0x00FF00")});
        waitForReadyRead(5000);
    }
    ~RedGreen() override
    {
        kill();
        waitForFinished();
    }
    static bool in(const QImage& picture)
    {
        return !picture.isNull() && (picture.pixel(350, 450) & 0xFFFFFF) == 0xFF0000 &&
               (picture.pixel(450, 450) & 0xFFFFFF) == 0x00FF00;
    }
};

} // namespace

class TestCliX11 : public QObject {
    Q_OBJECT
private slots:
    void commandsToTheRunningInstance();
    void firstStartRunsItsCommand();
    void silentSocketIsNotWaitedOn();
    void anotherUsersSocketIsNotTrusted();
    void forwardingClientsOpenNoDisplay();
    void printSaysWhyNothingWasPrinted_data();
    void printSaysWhyNothingWasPrinted();
    void regionAnswersWithItsOutcome_data();
    void regionAnswersWithItsOutcome();
    void overwriteQuestionHoldsOneCommand();
    void blockedFolderFailsTheCommand();
    void twoInstancesOnOneFolderLoseNothing();
    void delayedCaptureTakesWhatOpenedMeanwhile();
    void delayedCaptureIsCancelled_data();
    void delayedCaptureIsCancelled();
    void pointerIsDrawnWhereItIs();
};

void TestCliX11::commandsToTheRunningInstance()
{
    Setup s;
    VistrelProcess app(s.home.path(), s.binary);
    const QString main = waitForWindow(app.pid());
    QVERIFY(!main.isEmpty());
    QVERIFY(app.waitReady());
    resetClipboard();
    auto r = run(s.binary, s.home.path(), {QStringLiteral("--capture"), QStringLiteral("screen")});
    QVERIFY(r);
    QCOMPARE(r->status, 0);
    QCOMPARE(pastedImage().size(), QSize(1920, 1080));
    QTRY_VERIFY(QFile::exists(s.saved(1))); // the automatic steps ran

    r = run(s.binary, s.home.path(), {QStringLiteral("--hide")});
    QCOMPARE(r->status, 0);
    QVERIFY(noWindow(app.pid(), QStringLiteral("Vistrel")));
    r = run(s.binary, s.home.path(), {QStringLiteral("--show")});
    QCOMPARE(r->status, 0);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());

    // A crop answers once the overlay has closed: released where pressed,
    // no crop, and the command says it was cancelled.
    QProcess region;
    region.setProcessEnvironment(environment(s.home.path()));
    region.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("region")});
    QVERIFY(waitForOverlay(app));
    xdotool({QStringLiteral("click"), QStringLiteral("1")}); // released where pressed: no crop
    QVERIFY(waitForOverlay(app.pid(), false));
    // (It may have finished already, while the test waited for the overlay.)
    QVERIFY(region.state() == QProcess::NotRunning || region.waitForFinished(5000));
    QCOMPARE(region.exitCode(), 1);
    QVERIFY(region.readAllStandardError().contains("cancelled"));

    // A plain second start while the window is hidden: its message, then
    // the running window comes back; the options are left alone.
    r = run(s.binary, s.home.path(), {QStringLiteral("--hide")});
    QCOMPARE(r->status, 0);
    QVERIFY(noWindow(app.pid(), QStringLiteral("Vistrel")));
    QProcess second;
    second.setProcessEnvironment(environment(s.home.path()));
    second.start(s.binary, {});
    const QString box = waitForWindow(second.processId(), QStringLiteral("Vistrel"), 5000);
    QVERIFY2(!box.isEmpty(), "the second start showed no message");
    QVERIFY(answerBox(box, second));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    r = run(s.binary, s.home.path(), {QStringLiteral("--quit")});
    QCOMPARE(r->status, 0);
    QVERIFY(app.waitForExit(5000));
    const SettingsStore store(s.home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
    QCOMPARE(store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));

    // Nothing runs now: --quit says so.
    r = run(s.binary, s.home.path(), {QStringLiteral("--quit")});
    QCOMPARE(r->status, 1);
    QVERIFY(r->err.startsWith("vistrel: no Vistrel is running"));
}

void TestCliX11::firstStartRunsItsCommand()
{
    // The picture is the screen as it was: taken before the main window
    // maps (or, hidden at start, before its tray icon shows).
    for (const bool hidden : {false, true}) {
        Setup s;
        if (hidden) {
            SettingsStore store(s.home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
            store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), QStringLiteral("True"));
        }
        resetClipboard();
        const QImage before = screenNow();
        // --platform is ours: Qt, which reads an option of that name too,
        // must not take "x11" for a plugin of its own.
        VistrelProcess app(s.home.path(), s.binary,
                           {QStringLiteral("--platform"), QStringLiteral("x11"), QStringLiteral("--capture"),
                            QStringLiteral("screen")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(s.saved(1)), 5000);
        QVERIFY2(samePixels(pastedImage(), before), hidden ? "hidden at start" : "shown at start");
        if (hidden)
            QVERIFY(windowsOf(app.pid()).isEmpty());
        else
            QVERIFY(!waitForWindow(app.pid()).isEmpty());
        QCOMPARE(app.proc.state(), QProcess::Running); // it is the instance now
        QVERIFY(run(s.binary, s.home.path(), {QStringLiteral("--quit")}));
        QVERIFY(app.waitForExit(5000));
    }
}

void TestCliX11::silentSocketIsNotWaitedOn()
{
    Squatter squatter;
    Setup s;
    QElapsedTimer t;
    t.start();
    const auto r = run(s.binary, s.home.path(), {QStringLiteral("--capture"), QStringLiteral("screen")});
    QVERIFY(r);
    QCOMPARE(r->status, 1);
    QVERIFY2(r->err.contains("is busy"), r->err.constData());
    QVERIFY(t.elapsed() < 4000);
}

void TestCliX11::anotherUsersSocketIsNotTrusted()
{
    if (::geteuid() != 0)
        QSKIP("needs root to hold a socket as another user");
    Squatter squatter({QStringLiteral("65534")}); // nobody
    Setup s;
    VistrelProcess app(s.home.path(), s.binary, {QStringLiteral("--capture"), QStringLiteral("screen")});
    // Not handed to the stranger: this start runs as the instance and captures.
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(s.saved(1)), 5000);
    // Every later command reaches it (none starts a copy of its own, which
    // would not end), and --quit ends it.
    for (int n = 2; n <= 4; ++n) {
        const auto r = run(s.binary, s.home.path(), {QStringLiteral("--capture"), QStringLiteral("screen")});
        QVERIFY(r);
        QVERIFY2(r->status == 0, r->err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(s.saved(n)), 5000);
    }
    const auto quit = run(s.binary, s.home.path(), {QStringLiteral("--quit")});
    QVERIFY(quit);
    QVERIFY2(quit->status == 0, quit->err.constData());
    QVERIFY(app.waitForExit());
}

void TestCliX11::forwardingClientsOpenNoDisplay()
{
    // A command for the running Vistrel goes over its socket alone: no X
    // connection, so that many at once neither reach the server's client
    // limit nor find the instance "not answering" while it is only busy.
    Setup s;
    VistrelProcess app(s.home.path(), s.binary);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    const auto one = run(s.binary, s.home.path(), {QStringLiteral("--hide")}, 5000, true);
    QVERIFY(one);
    QVERIFY2(one->status == 0, one->err.constData());
    QVERIFY(noWindow(app.pid(), QStringLiteral("Vistrel")));

    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < 60; ++i) {
        auto& p = clients.emplace_back(std::make_unique<QProcess>());
        p->setProcessEnvironment(environment(s.home.path(), true));
        p->start(s.binary, {i % 2 ? QStringLiteral("--show") : QStringLiteral("--hide")});
    }
    int ran = 0;
    for (auto& p : clients) {
        QVERIFY(p->waitForFinished(30000));
        const QByteArray err = p->readAllStandardError();
        // Ran, or said why not (busy, or refused while another command's
        // wait was under way); never a display connection (99), never a
        // second instance's "does not answer".
        QVERIFY2(p->exitCode() == 0 || (p->exitCode() == 1 && err.startsWith("vistrel: the running Vistrel")),
                 err.constData());
        ran += p->exitCode() == 0 ? 1 : 0;
    }
    QVERIFY2(ran > 0, "no client's command ran");
    QCOMPARE(app.proc.state(), QProcess::Running);
}

void TestCliX11::printSaysWhyNothingWasPrinted_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("why");
    QTest::newRow("no picture yet") << ""
                                    << "there is no picture yet";
    QTest::newRow("no print server") << "nowhere"
                                     << "could not be reached: No such file or directory";
    QTest::newRow("a queue that refuses jobs") << "reject"
                                               << "the queue \"PDF\" refused the job: Destination \"PDF\" is not "
                                                  "accepting jobs";
    QTest::newRow("a stopped print server") << "stop"
                                            << "does not answer";
}

void TestCliX11::printSaysWhyNothingWasPrinted()
{
    QFETCH(QString, fault);
    QFETCH(QString, why);
    const pid_t cupsd = static_cast<pid_t>(qEnvironmentVariableIntValue("VISTREL_TEST_CUPSD_PID"));
    if (cupsd <= 0)
        QSKIP("needs the CUPS started by scripts/test.sh");
    QTemporaryDir home, nowhere;
    QProcess app;
    QProcessEnvironment env = environment(home.path());
    if (fault == QLatin1String("nowhere"))
        env.insert(QStringLiteral("CUPS_SERVER"), nowhere.filePath(QStringLiteral("no-cups.sock")));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VISTREL_BINARY), {});
    const auto end = qScopeGuard([&] {
        ::kill(cupsd, SIGCONT);
        runTool(QStringLiteral("cupsaccept"), {QStringLiteral("PDF")});
        app.kill();
        app.waitForFinished();
    });
    QVERIFY(!waitForWindow(app.processId()).isEmpty());
    if (!fault.isEmpty()) {
        const auto shot =
            run(QStringLiteral(VISTREL_BINARY), home.path(), {QStringLiteral("--capture"), QStringLiteral("screen")});
        QVERIFY(shot);
        QCOMPARE(shot->status, 0);
    }
    if (fault == QLatin1String("reject"))
        QCOMPARE(runTool(QStringLiteral("cupsreject"), {QStringLiteral("PDF")}).code, 0);
    if (fault == QLatin1String("stop"))
        ::kill(cupsd, SIGSTOP);
    // Jobs of the test's own print server (the PDF folder is shared with
    // whatever else prints on this machine).
    const auto jobs = [] {
        return runTool(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")})
            .out.count('\n');
    };
    const auto before = fault == QLatin1String("stop") ? -1 : jobs();
    // Twice: the command says why each time, the user is told once.
    for (int i = 0; i < 2; ++i) {
        const auto r = run(QStringLiteral(VISTREL_BINARY), home.path(), {QStringLiteral("--print")}, 20000);
        QVERIFY(r);
        QCOMPARE(r->status, 1);
        QVERIFY2(r->err.startsWith("vistrel: 'print' failed: nothing was printed: ") && r->err.contains(why.toUtf8()),
                 r->err.constData());
    }
    ::kill(cupsd, SIGCONT);
    if (before >= 0)
        QCOMPARE(jobs(), before); // no job was made
    QVERIFY(run(QStringLiteral(VISTREL_BINARY), home.path(), {QStringLiteral("--quit")}));
    QVERIFY(app.waitForFinished(5000));
    const QByteArray err = app.readAllStandardError();
    QCOMPARE(err.count("vistrel: Nothing was printed: "), 1);
}

void TestCliX11::regionAnswersWithItsOutcome_data()
{
    QTest::addColumn<QString>("how"); // "Escape", "drag"
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("a drag") << "drag";
}

void TestCliX11::regionAnswersWithItsOutcome()
{
    // `--capture region` answers when the user is done: 0 once the cut is
    // saved, 1 with "cancelled" for Escape.
    QFETCH(QString, how);
    Setup s;
    VistrelProcess app(s.home.path(), s.binary);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    QProcess region;
    region.setProcessEnvironment(environment(s.home.path()));
    region.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("region")});
    QVERIFY(waitForOverlay(app));
    QVERIFY(!region.waitForFinished(300)); // it waits for the user
    if (how == QLatin1String("Escape"))
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    else
        drag(1, {100, 100}, {{200, 150}, {300, 260}});
    QVERIFY(region.waitForFinished(5000));
    const QByteArray err = region.readAllStandardError();
    if (how == QLatin1String("Escape")) {
        QCOMPARE(region.exitCode(), 1);
        QVERIFY2(err.contains("cancelled"), err.constData());
        QVERIFY(!QFile::exists(s.saved(1)));
    } else {
        QVERIFY2(region.exitCode() == 0, err.constData());
        QCOMPARE(QImage(s.saved(1)).size(), QSize(201, 161)); // both corners inside, saved before the answer
    }
}

void TestCliX11::overwriteQuestionHoldsOneCommand()
{
    // Vistrel1 to Vistrel200 taken: a capture asks whether to replace
    // Vistrel200.jpg, and its command waits for the answer. Meanwhile a
    // second command is refused at once, naming the question, and a Print
    // press is dropped: never a second box.
    Setup s;
    for (int n = 1; n <= 200; ++n) {
        QFile f(s.saved(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QProcess app;
    app.setProcessEnvironment(environment(s.home.path()));
    app.start(s.binary, {});
    QVERIFY(!waitForWindow(app.processId()).isEmpty());
    QVERIFY(waitUntil([&] { return readyLines(s.home.filePath(QStringLiteral("ready")), "started") > 0; }, 20000));
    QProcess first;
    first.setProcessEnvironment(environment(s.home.path()));
    first.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("screen")});
    const QString title = QStringLiteral("Overwrite File\\?"); // a pattern
    const QString box = waitForWindow(app.processId(), title);
    QVERIFY2(!box.isEmpty(), "no overwrite question");
    QVERIFY(!first.waitForFinished(300)); // it waits for the answer

    const auto second = run(s.binary, s.home.path(), {QStringLiteral("--capture"), QStringLiteral("screen")});
    QVERIFY(second);
    QCOMPARE(second->status, 1);
    QVERIFY2(second->err.contains("Overwrite File?"), second->err.constData());
    app.readAllStandardError();
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += app.readAllStandardError()).contains("No picture was captured"), 5000);
    QVERIFY2(said.contains("Overwrite File?"), said.constData());
    QCOMPARE(windowsOf(app.processId(), title).size(), 1);

    QVERIFY(answerBox(box, first)); // Return: Yes
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    QCOMPARE(QImage(s.saved(200)).size(), QSize(1920, 1080));
    QCOMPARE(readFile(s.saved(199)), QByteArray("old"));
    app.kill();
    app.waitForFinished();
}

void TestCliX11::blockedFolderFailsTheCommand()
{
    // A file where the pictures folder should be: the capture's command
    // fails, naming the folder.
    QTemporaryDir home, pictures;
    SettingsStore(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")))
        .WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    const QString folder = pictures.filePath(QStringLiteral("Vistrel"));
    {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_PICTURES_DIR", QFile::encodeName(pictures.path()));
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    const auto r =
        run(QStringLiteral(VISTREL_BINARY), home.path(), {QStringLiteral("--capture"), QStringLiteral("screen")});
    qunsetenv("XDG_PICTURES_DIR");
    QVERIFY(r);
    QCOMPARE(r->status, 1);
    QVERIFY2(r->err.contains("the folder " + QFile::encodeName(folder) + ": a file is there"), r->err.constData());
    QVERIFY(!r->err.contains("Vistrel200.jpg"));
}

void TestCliX11::twoInstancesOnOneFolderLoseNothing()
{
    // Two Vistrels of one user (two X servers, one home) saving into one
    // folder, a command to each at once, ten times: twenty pictures, and a
    // command exits 0 only for a picture that was saved.
    Setup s;
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(server.waitForReadyRead(10000)); // its number, once it takes clients
    const QString other = QLatin1Char(':') + QString::fromLatin1(server.readAllStandardOutput().trimmed());
    const auto onDisplay = [&](const QString& display) {
        QProcessEnvironment env = environment(s.home.path());
        env.insert(QStringLiteral("DISPLAY"), display);
        return env;
    };
    VistrelProcess here(s.home.path(), s.binary);
    QProcess there;
    there.setProcessEnvironment(onDisplay(other));
    there.start(s.binary, {});
    QVERIFY(!waitForWindow(here.pid()).isEmpty());
    // The second one is up once it answers a command of its own.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QProcess p;
            p.setProcessEnvironment(onDisplay(other));
            p.start(s.binary, {QStringLiteral("--show")});
            return p.waitForFinished(5000) && p.exitCode() == 0;
        }(),
        10000);
    int ok = 0;
    for (int round = 0; round < 10; ++round) {
        QProcess a, b;
        a.setProcessEnvironment(environment(s.home.path()));
        b.setProcessEnvironment(onDisplay(other));
        a.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("screen")});
        b.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("screen")});
        for (QProcess* p : {&a, &b}) {
            QVERIFY(p->waitForFinished(15000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            ++ok;
        }
    }
    QCOMPARE(ok, 20);
    QStringList pictures;
    for (int n = 1; n <= 20; ++n)
        if (!QImage(s.saved(n)).isNull())
            pictures << s.saved(n);
    QCOMPARE(pictures.size(), 20);
    there.kill();
    there.waitForFinished();
    server.kill();
    server.waitForFinished();
}

void TestCliX11::delayedCaptureTakesWhatOpenedMeanwhile()
{
    Setup s;
    {
        SettingsStore store(s.home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Delay"), QStringLiteral("2"));
    }
    VistrelProcess app(s.home.path(), s.binary);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());

    // --delay: the capture waits; a window opened meanwhile is in it.
    resetClipboard();
    QProcess delayed;
    delayed.setProcessEnvironment(environment(s.home.path()));
    delayed.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("screen"), QStringLiteral("--delay"),
                             QStringLiteral("3")});
    QVERIFY(countingDown(s.binary, s.home.path()));
    QVERIFY(!QFile::exists(s.saved(1)));
    {
        RedGreen blocks;
        QVERIFY(delayed.waitForFinished(10000));
        QCOMPARE(delayed.exitCode(), 0);
    }
    QVERIFY(RedGreen::in(pastedImage()));
    QVERIFY(QFile::exists(s.saved(1)));

    // One of Vistrel's keys pressed meanwhile cancels it: nothing is taken.
    resetClipboard();
    delayed.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("window"), QStringLiteral("--delay"),
                             QStringLiteral("30")});
    QVERIFY(countingDown(s.binary, s.home.path()));
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QVERIFY(delayed.waitForFinished(5000));
    QCOMPARE(delayed.exitCode(), 1);
    QVERIFY2(delayed.readAllStandardError().contains("cancelled"), "not told it was cancelled");
    QVERIFY(!targets().contains("image/png"));
    QVERIFY(!QFile::exists(s.saved(2)));

    // The keys' "Delay" (2 s here): Shift+Print's overlay freezes the
    // screen as it is after the wait, with the window opened meanwhile.
    shiftPrint();
    QVERIFY(countingDown(s.binary, s.home.path()));
    RedGreen blocks;
    QVERIFY(waitForOverlay(app.pid(), true, 10000));
    drag(1, QPoint(320, 420), {QPoint(400, 460), QPoint(479, 479)});
    QVERIFY(waitForOverlay(app.pid(), false));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(s.saved(2)).size() > 0, 8000);
    const QImage cut = pastedImage();
    QCOMPARE(cut.size(), QSize(160, 60));
    QCOMPARE(cut.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    QCOMPARE(cut.pixel(150, 10) & 0xFFFFFF, 0x00FF00u);
}

void TestCliX11::delayedCaptureIsCancelled_data()
{
    // What counts down (a command's --delay, or a key's "Delay") and what
    // ends the wait: Escape, the same capture again, --cancel.
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QStringList>("cancel"); // xdotool's key, or a command's options
    QTest::newRow("command, Escape") << false << QStringList{QStringLiteral("Escape")};
    QTest::newRow("command, asked again")
        << false << QStringList{QStringLiteral("--capture"), QStringLiteral("screen")};
    QTest::newRow("command, --cancel") << false << QStringList{QStringLiteral("--cancel")};
    QTest::newRow("key, Escape") << true << QStringList{QStringLiteral("Escape")};
    QTest::newRow("key, --cancel") << true << QStringList{QStringLiteral("--cancel")};
}

void TestCliX11::delayedCaptureIsCancelled()
{
    QFETCH(bool, byKey);
    QFETCH(QStringList, cancel);
    Setup s;
    if (byKey) {
        SettingsStore store(s.home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Delay"), QStringLiteral("30"));
    }
    VistrelProcess app(s.home.path(), s.binary);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    // Nothing to cancel yet: said so.
    const auto none = run(s.binary, s.home.path(), {QStringLiteral("--cancel")});
    QVERIFY(none && none->status == 1);
    QVERIFY2(none->err.contains("no delayed capture is counting down"), none->err.constData());

    resetClipboard();
    QProcess delayed;
    delayed.setProcessEnvironment(environment(s.home.path()));
    if (byKey)
        xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    else
        delayed.start(s.binary, {QStringLiteral("--capture"), QStringLiteral("screen"), QStringLiteral("--delay"),
                                 QStringLiteral("30")});
    QVERIFY(countingDown(s.binary, s.home.path()));
    if (cancel.first().startsWith(QLatin1String("--"))) {
        const auto r = run(s.binary, s.home.path(), cancel);
        QVERIFY(r);
        QVERIFY2(r->status == 0, r->err.constData());
    } else {
        xdotool({QStringLiteral("key"), cancel.first()});
    }
    if (!byKey) {
        QVERIFY(delayed.waitForFinished(5000));
        QCOMPARE(delayed.exitCode(), 1);
        QVERIFY2(delayed.readAllStandardError().contains("cancelled"), "not told it was cancelled");
    }
    // Over: the next command is not refused for a countdown, and nothing
    // was taken or saved.
    QTRY_VERIFY_WITH_TIMEOUT(!countingDown(s.binary, s.home.path(), 0), 5000);
    QVERIFY(!targets().contains("image/png"));
    QVERIFY(!QFile::exists(s.saved(1)));
}

void TestCliX11::pointerIsDrawnWhereItIs()
{
    Setup s;
    VistrelProcess app(s.home.path(), s.binary);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    RedGreen blocks;
    // The pixels of the red block that are not red: where a pointer was drawn.
    const auto drawn = [](const QImage& picture) {
        QRect box;
        for (int y = 400; y < 500; ++y)
            for (int x = 300; x < 400; ++x)
                if ((picture.pixel(x, y) & 0xFFFFFF) != 0xFF0000)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const auto capture = [&](QPoint at, bool pointer) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        resetClipboard();
        QStringList args{QStringLiteral("--capture"), QStringLiteral("screen")};
        if (pointer)
            args << QStringLiteral("--pointer");
        const auto r = run(s.binary, s.home.path(), args);
        return r && r->status == 0 ? pastedImage().convertToFormat(QImage::Format_RGB32) : QImage();
    };
    // Off by default: the block is red throughout under the pointer.
    const QImage plain = capture(QPoint(340, 440), false);
    QVERIFY(RedGreen::in(plain));
    QCOMPARE(drawn(plain), QRect());
    // With --pointer: drawn around the pointer, and moved exactly as it moved.
    const QRect first = drawn(capture(QPoint(340, 440), true));
    QVERIFY(first.isValid());
    QVERIFY2(first.width() <= 64 && first.height() <= 64,
             qPrintable(QStringLiteral("%1x%2").arg(first.width()).arg(first.height())));
    QVERIFY(first.adjusted(-2, -2, 2, 2).contains(QPoint(340, 440)));
    QCOMPARE(drawn(capture(QPoint(357, 449), true)), first.translated(17, 9));
    // Only that capture: the next one without it has none.
    QCOMPARE(drawn(capture(QPoint(340, 440), false)), QRect());
}

QTEST_MAIN(TestCliX11)
#include "test_cli_x11.moc"
