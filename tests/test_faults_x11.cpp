// The real binary under faults a user's machine meets sooner or later: a
// stuck print server, odd things where the store's lock or a picture should
// be, a store that lost its tail, another spelling of the display's name.
#include "core/settings.h"
#include "output/save.h"
#include "x11_session.h"

#include <QStandardPaths>

#include <QDir>
#include <QImage>

#include <csignal>

namespace {

// The test command's print server, stopped for the length of a scope.
struct StoppedPrintServer {
    pid_t pid = static_cast<pid_t>(qEnvironmentVariableIntValue("VISTREL_TEST_CUPSD_PID"));
    StoppedPrintServer()
    {
        if (pid > 0)
            ::kill(pid, SIGSTOP);
    }
    ~StoppedPrintServer() { resume(); }
    void resume()
    {
        if (pid > 0)
            ::kill(pid, SIGCONT);
    }
};

void writeStore(const QString& home, const QList<QStringList>& rows)
{
    SettingsStore s(home + QStringLiteral("/Vistrel/Vistrel.conf"));
    for (const QStringList& r : rows)
        s.WriteSetting(r[0], r[1], r[2]);
}

QString readStore(const QString& home, const QString& section, const QString& key)
{
    return SettingsStore(home + QStringLiteral("/Vistrel/Vistrel.conf")).ReadSetting(section, key);
}

// Asks the program to end as a log-off does; true when it ended in time.
bool terminate(VistrelProcess& app, int withinMs)
{
    ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    return app.waitForExit(withinMs);
}

} // namespace

class TestFaultsX11 : public QObject {
    Q_OBJECT
private slots:
    void stuckPrintServerFreezesNothing();
    void oddThingsAtTheLockPath_data();
    void oddThingsAtTheLockPath();
    void truncatedStoreKeepsUserPresets();
    void anotherSpellingOfTheDisplayIsTheSameServer();
    void autoSaveMovesPastNamesThatAreTaken();
    void hungPicturesFolderFreezesNothing();
    void hungSaveDialogFolderFreezesNothing();
};

void TestFaultsX11::stuckPrintServerFreezesNothing()
{
    if (qEnvironmentVariableIntValue("VISTREL_TEST_CUPSD_PID") <= 0)
        QSKIP("needs the CUPS started by scripts/test.sh");
    QTemporaryDir home;
    writeStore(home.path(), {{"Properties", "AutoPrint", "True"}});
    {
        // While the server is stopped, a Print Screen with Auto Print on
        // leaves the capture pasteable and the program answering.
        auto app = std::make_unique<VistrelProcess>(home.path());
        QVERIFY(!waitForWindow(app->pid()).isEmpty());
        QVERIFY(app->waitReady());
        StoppedPrintServer stopped;
        resetClipboard();
        xdotool({QStringLiteral("key"), QStringLiteral("Print")});
        // The print is waiting on the server after this; the program tells
        // no test about a wait, so the test gives it this time.
        QTest::qWait(1000);
        QElapsedTimer t;
        t.start();
        QVERIFY(targets().contains("image/png"));
        QVERIFY(!pastedImage().isNull());
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        // Quitting while the print waits ends the program promptly.
        QVERIFY(terminate(*app, 2000));
        QCOMPARE(app->proc.exitStatus(), QProcess::NormalExit);
    }
    {
        // A short stall: the page reaches the queue once the server answers.
        auto app = std::make_unique<VistrelProcess>(home.path());
        QVERIFY(!waitForWindow(app->pid()).isEmpty());
        QVERIFY(app->waitReady());
        const auto before = pdfs();
        StoppedPrintServer stopped;
        xdotool({QStringLiteral("key"), QStringLiteral("Print")});
        QTest::qWait(1200); // the stall itself: the page waits this long on the server
        stopped.resume();
        QTRY_VERIFY_WITH_TIMEOUT(pdfs() != before, 30000);
        QVERIFY(terminate(*app, 5000));
    }
}

void TestFaultsX11::oddThingsAtTheLockPath_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("an empty file") << "empty";
    QTest::newRow("a stale lock of another program") << "stale";
}

void TestFaultsX11::oddThingsAtTheLockPath()
{
    QFETCH(QString, what);
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("Vistrel")));
    const QString lock = home.filePath(QStringLiteral("Vistrel/Vistrel.conf.lock"));
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));
    } else {
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (what == QLatin1String("stale"))
            f.write("999999\nvistrel\nnohost\n");
    }
    // The first run writes its presets at once: the window still appears
    // promptly, an option changes and is stored, and a signal ends it.
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid(), QStringLiteral("Vistrel"), 5000);
    QVERIFY2(!w.isEmpty(), "no window within 5 s");
    QVERIFY(app.waitReady());
    QVERIFY(activate(w));
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("alt+o"),
             QStringLiteral("t")}); // Hide On Startup
    QTRY_COMPARE_WITH_TIMEOUT(readStore(home.path(), QStringLiteral("Properties"), QStringLiteral("AutoHide")),
                              QStringLiteral("True"), 5000);
    QVERIFY(terminate(app, 3000));
    QCOMPARE(readStore(home.path(), QStringLiteral("Settings\\1"), QStringLiteral("savename")), QStringLiteral("Dos"));
    QCOMPARE(QFileInfo(lock).isDir(), what == QLatin1String("folder")); // left as it was
}

void TestFaultsX11::truncatedStoreKeepsUserPresets()
{
    // A store whose tail was lost: the user's first slot survived, the
    // first-run mark and the other slots did not.
    QTemporaryDir home;
    writeStore(home.path(), {{"Settings\\1", "savename", "MyOwnPreset"},
                             {"Settings\\1", "FrmCol1", "&HFF"},
                             {"Settings\\1", "ToCol1", "&HFF00"},
                             {"Settings\\1", "Check1", "True"}});
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(terminate(app, 3000));
    const auto slot1 = [&](const char* key) {
        return readStore(home.path(), QStringLiteral("Settings\\1"), QString::fromLatin1(key));
    };
    QCOMPARE(slot1("savename"), QStringLiteral("MyOwnPreset"));
    QCOMPARE(slot1("FrmCol1"), QStringLiteral("&HFF"));
    QCOMPARE(slot1("ToCol1"), QStringLiteral("&HFF00"));
    // The lost slots were filled with the stock presets.
    QCOMPARE(readStore(home.path(), QStringLiteral("Settings\\2"), QStringLiteral("savename")),
             QStringLiteral("DosWnd"));
}

void TestFaultsX11::anotherSpellingOfTheDisplayIsTheSameServer()
{
    QTemporaryDir home;
    VistrelProcess first(home.path());
    QVERIFY(!waitForWindow(first.pid()).isEmpty());
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral("unix") + env.value(QStringLiteral("DISPLAY")));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VISTREL_BINARY), {});
    const QString box = waitForWindow(second.processId(), QStringLiteral("Vistrel"), 5000);
    QVERIFY2(!box.isEmpty(), "the second start under unix:N showed no message");
    QVERIFY(answerBox(box, second));
    QCOMPARE(first.proc.state(), QProcess::Running);
    QVERIFY(terminate(first, 3000));
}

void TestFaultsX11::autoSaveMovesPastNamesThatAreTaken()
{
    QTemporaryDir home, bin(copyFolderTemplate());
    const QString copy = bin.filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(copy));
    writeStore(home.path(), {{"Properties", "AutoSave", "True"}});
    QVERIFY(QDir(bin.path()).mkdir(QStringLiteral("Vistrel1.jpg")));
    QVERIFY(QFile::link(bin.filePath(QStringLiteral("gone")), bin.filePath(QStringLiteral("Vistrel2.jpg"))));
    // A hidden temporary that a crash left an hour ago goes at start-up.
    const QString stale = bin.filePath(QStringLiteral(".vistrel-AbC123"));
    {
        QFile f(stale);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("left by a crash");
        f.flush();
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    VistrelProcess app(home.path(), copy);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(stale), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(bin.filePath(QStringLiteral("Vistrel3.jpg"))).size() > 0, 5000);
    QVERIFY(QFileInfo(bin.filePath(QStringLiteral("Vistrel1.jpg"))).isDir());
    QVERIFY(terminate(app, 3000));
}

namespace {

// The pictures folder on a FUSE pass-through (bindfs) whose server can be
// stopped, as a network share that went away: every look into it waits.
struct StoppableFolder {
    QTemporaryDir base;
    QString under = base.filePath(QStringLiteral("under")), mount = base.filePath(QStringLiteral("mount"));
    QProcess server;
    bool stopped = false;
    static bool possible()
    {
        return QFileInfo::exists(QStringLiteral("/dev/fuse")) &&
               !QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty();
    }
    bool mounted()
    {
        return readFile(QStringLiteral("/proc/self/mountinfo")).contains(' ' + QFile::encodeName(mount) + ' ');
    }
    bool start()
    {
        QDir().mkpath(under);
        QDir().mkpath(mount);
        server.start(QStringLiteral("bindfs"), {QStringLiteral("-f"), under, mount});
        return waitUntil([&] { return mounted(); }, 5000);
    }
    void stop(bool on)
    {
        ::kill(static_cast<pid_t>(server.processId()), on ? SIGSTOP : SIGCONT);
        stopped = on;
    }
    ~StoppableFolder()
    {
        if (stopped)
            stop(false);
        runTool(QStringLiteral("fusermount"), {QStringLiteral("-u"), mount});
        server.kill();
        server.waitForFinished();
    }
};

} // namespace

void TestFaultsX11::hungPicturesFolderFreezesNothing()
{
    if (!StoppableFolder::possible())
        QSKIP("needs /dev/fuse and bindfs");
    StoppableFolder pictures;
    QVERIFY(pictures.start());
    QTemporaryDir home;
    writeStore(home.path(), {{"Properties", "AutoSave", "True"}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_PICTURES_DIR"), pictures.mount);
    const auto command = [&](const QString& option, const QString& value = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VISTREL_BINARY), value.isEmpty() ? QStringList{option} : QStringList{option, value});
        return p;
    };
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VISTREL_BINARY), {});
    QVERIFY(!waitForWindow(app.processId()).isEmpty());
    auto first = command(QStringLiteral("--capture"), QStringLiteral("screen"));
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);
    const QString saved1 = pictures.under + QStringLiteral("/Vistrel/Vistrel1.jpg");
    QVERIFY(QFileInfo(saved1).size() > 0);

    // The share stops answering: a capture is taken and pasteable, the
    // window and the commands answer, and the capture's command says that
    // its picture is not saved yet.
    pictures.stop(true);
    resetClipboard();
    app.readAllStandardError();
    auto held = command(QStringLiteral("--capture"), QStringLiteral("screen"));
    QVERIFY(!held->waitForFinished(1000)); // its save waits on the folder
    QElapsedTimer t;
    t.start();
    auto toggle = command(QStringLiteral("--toggle"));
    QVERIFY(toggle->waitForFinished(3000));
    QCOMPARE(toggle->exitCode(), 0);
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(noWindow(app.processId(), QStringLiteral("Vistrel")));
    t.restart();
    QCOMPARE(pastedImage().size(), QSize(1920, 1080));
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(held->waitForFinished(output::AutoSaver::kWaitingMs + 5000));
    QCOMPARE(held->exitCode(), 1);
    QVERIFY2(held->readAllStandardError().contains("not saved yet"), "no word of the wait");
    // Said once, for the user too.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += app.readAllStandardError()).contains("Auto Save is waiting"), 5000);
    auto another = command(QStringLiteral("--capture"), QStringLiteral("screen"));
    QVERIFY(another->waitForFinished(output::AutoSaver::kWaitingMs + 5000));
    QCOMPARE(another->exitCode(), 1);

    // The share answers again: both pictures are saved.
    pictures.stop(false);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pictures.under + QStringLiteral("/Vistrel/Vistrel3.jpg")).size() > 0, 10000);
    QVERIFY(QFileInfo(pictures.under + QStringLiteral("/Vistrel/Vistrel2.jpg")).size() > 0);
    said += app.readAllStandardError();
    QCOMPARE(said.count("Auto Save is waiting"), 1);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(5000));
}

void TestFaultsX11::hungSaveDialogFolderFreezesNothing()
{
    if (!StoppableFolder::possible())
        QSKIP("needs /dev/fuse and bindfs");
    StoppableFolder share;
    QVERIFY(share.start());
    QTemporaryDir home;
    writeStore(home.path(), {{"Properties", "Path", share.mount}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const auto command = [&](const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VISTREL_BINARY), args);
        return p;
    };
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VISTREL_BINARY), {});
    QVERIFY(!waitForWindow(app.processId()).isEmpty());
    auto shot = command({QStringLiteral("--capture"), QStringLiteral("screen")});
    QVERIFY(shot->waitForFinished(10000));
    QCOMPARE(shot->exitCode(), 0);
    // The main window out of the way: the box to come is then the one
    // window titled Vistrel.
    QVERIFY(command({QStringLiteral("--hide")})->waitForFinished(5000));
    QVERIFY(noWindow(app.processId(), QStringLiteral("Vistrel")));

    // The dialog opens on the share, then the share stops answering and the
    // user saves: the window, the dialog and the commands keep answering.
    auto open = command({QStringLiteral("--dialog"), QStringLiteral("save")});
    QVERIFY(open->waitForFinished(5000));
    const QString dialog = waitForWindow(app.processId(), QStringLiteral("Save"));
    QVERIFY(!dialog.isEmpty());
    QVERIFY(activate(dialog));
    share.stop(true);
    xdotool({QStringLiteral("type"), QStringLiteral("held")});
    keys({QStringLiteral("Return")});
    QElapsedTimer t;
    t.start();
    QCOMPARE(pastedImage().size(), QSize(1920, 1080));
    auto capture = command({QStringLiteral("--capture"), QStringLiteral("screen")});
    QVERIFY(capture->waitForFinished(3000));
    QCOMPARE(capture->exitCode(), 0);
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));

    // Told once the folder has not answered for a while; after OK the
    // dialog closes, and the file is written when the share answers again.
    const QString box = waitForWindow(app.processId(), QStringLiteral("Vistrel"), output::AutoSaver::kWaitingMs + 5000);
    QVERIFY(!box.isEmpty());
    QVERIFY(activate(box));
    keys({QStringLiteral("Return")});
    QVERIFY(noWindow(app.processId(), QStringLiteral("Vistrel")));
    QVERIFY(noWindow(app.processId(), QStringLiteral("Save")));
    QVERIFY(!QFileInfo::exists(share.under + QStringLiteral("/held.jpg")));
    share.stop(false);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(share.under + QStringLiteral("/held.jpg")).size() > 0, 10000);
    QCOMPARE(QImage(share.under + QStringLiteral("/held.jpg")).size(), QSize(1920, 1080));
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestFaultsX11)
#include "test_faults_x11.moc"
