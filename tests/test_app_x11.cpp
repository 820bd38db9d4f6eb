// The real binary on the test X server.
#include "core/settings.h"
#include "x11_session.h"

#include <csignal>

class TestAppX11 : public QObject {
    Q_OBJECT
private slots:
    void noDisplayIsAClearError();
    void firstStartShowsTheWindow();
    void secondInstanceHandsOver();
    void everyCloseRouteStoresTheToggles_data();
    void everyCloseRouteStoresTheToggles();
    void keysThatAreNotLettersDoNothing();
    void keysTheUserChanged();
};

void TestAppX11::noDisplayIsAClearError()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VISTREL_BINARY), {});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit); // no abort, no core
    QVERIFY(p.exitCode() != 0);
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.contains("needs an X11 display"), err.constData());
    QCOMPARE(err.count('\n'), 1);

    for (const char* flag : {"--help", "--version"}) {
        p.start(QStringLiteral(VISTREL_BINARY), {QString::fromLatin1(flag)});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("vistrel"));
    }
}

void TestAppX11::firstStartShowsTheWindow()
{
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid());
    QVERIFY2(!w.isEmpty(), "no Vistrel window was mapped");
    QCOMPARE(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("1"));
    xhelper({QStringLiteral("close"), w});
    QVERIFY(app.waitForExit());
    QCOMPARE(app.proc.exitCode(), 0);
    SettingsStore store(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
    QCOMPARE(store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("False"));
    QCOMPARE(store.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint")), QStringLiteral("False"));
}

void TestAppX11::keysThatAreNotLettersDoNothing()
{
    // Function and keypad keys have codes that read as letters (F2 as "q",
    // keypad 3 as "c"); with Ctrl+Shift they must not quit or open the
    // quick convert dialog. The letter itself still does.
    QTemporaryDir home;
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    keys({QStringLiteral("ctrl+shift+F2"), QStringLiteral("ctrl+shift+KP_3"), QStringLiteral("ctrl+shift+KP_Next")});
    QTest::qWait(800); // asserts that nothing happens
    QVERIFY(windowsOf(app.pid(), QStringLiteral("Convert")).isEmpty());
    QCOMPARE(windowsOf(app.pid()).size(), 1); // no "Quiting!!!" box
    QCOMPARE(app.proc.state(), QProcess::Running);
    keys({QStringLiteral("ctrl+shift+c")});
    QVERIFY(!waitForWindow(app.pid(), QStringLiteral("Convert"), 5000).isEmpty());
}

void TestAppX11::keysTheUserChanged()
{
    // [Keys] moves the quick convert dialog to Ctrl+Alt+C and takes Print's
    // key away; a change of the file while Vistrel runs gives it one again.
    QTemporaryDir home;
    const QString conf = home.filePath(QStringLiteral("Vistrel/Vistrel.conf"));
    {
        SettingsStore s(conf);
        s.WriteSetting(QStringLiteral("Keys"), QStringLiteral("Print"), QString());
        s.WriteSetting(QStringLiteral("Keys"), QStringLiteral("ConvertDialog"), QStringLiteral("Ctrl+Alt+C"));
    }
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    keys({QStringLiteral("Print")}); // a picture to print
    QVERIFY(app.waitReady("settled"));
    const auto before = pdfs();
    keys({QStringLiteral("ctrl+shift+p"), QStringLiteral("ctrl+shift+c")});
    QTest::qWait(1500); // asserts that nothing happens: no page, no dialog
    QCOMPARE(pdfs(), before);
    QVERIFY(windowsOf(app.pid(), QStringLiteral("Convert")).isEmpty());
    keys({QStringLiteral("ctrl+alt+c")});
    QVERIFY(!waitForWindow(app.pid(), QStringLiteral("Convert"), 5000).isEmpty());
    {
        SettingsStore s(conf);
        s.WriteSetting(QStringLiteral("Keys"), QStringLiteral("Print"), QStringLiteral("Ctrl+Alt+P"));
    }
    // The program reads its keys again at most once a second: no sign of
    // the reading reaches a test, so this one waits that second out.
    QTest::qWait(1100);
    keys({QStringLiteral("ctrl+alt+p")});
    QVERIFY(!newPdf(before).isEmpty());
    // Every default the user left alone is written at the first start.
    SettingsStore s(conf);
    QCOMPARE(s.ReadSetting(QStringLiteral("Keys"), QStringLiteral("CaptureRegion")), QStringLiteral("Shift+Print"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Keys"), QStringLiteral("Print")), QStringLiteral("Ctrl+Alt+P"));
}

void TestAppX11::secondInstanceHandsOver()
{
    QTemporaryDir home;
    const QString conf = home.filePath(QStringLiteral("Vistrel/Vistrel.conf"));
    {
        SettingsStore s(conf);
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), QStringLiteral("True"));
    }
    VistrelProcess first(home.path());
    const QString w = waitForWindow(first.pid());
    QVERIFY(!w.isEmpty());

    // Another client takes the focus.
    QProcess other;
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), QStringLiteral("vistrel-other"), QStringLiteral("other")});
    const QString otherWin =
        QString::fromUtf8(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QStringLiteral("^vistrel-other$")})
                              .out);
    QVERIFY(!otherWin.isEmpty());

    // Twelve in a row, more than the socket's backlog: each is answered,
    // shows its box, brings the first window forward and ends.
    for (int round = 1; round <= 12; ++round) {
        QVERIFY(activate(otherWin));
        VistrelProcess second(home.path());
        const QString box = waitForWindow(second.pid(), QStringLiteral("Vistrel"), 3000);
        QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("start %1 showed no message").arg(round)));
        const Ran title = xdotool({QStringLiteral("getwindowname"), box});
        QCOMPARE(title.out, QByteArray("Vistrel"));
        QVERIFY(answerBox(box, second.proc));
        QCOMPARE(second.proc.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(xhelper({QStringLiteral("active")}).out), w, 5000);
    }
    QCOMPARE(first.proc.state(), QProcess::Running);
    SettingsStore s(conf);
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint")), QStringLiteral("True"));
    other.kill();
    other.waitForFinished();
}

void TestAppX11::everyCloseRouteStoresTheToggles_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("File > Exit") << "menu";
    QTest::newRow("close button") << "wm";
    QTest::newRow("log-off signal") << "sigterm";
}

void TestAppX11::everyCloseRouteStoresTheToggles()
{
    QFETCH(QString, route);
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid());
    QVERIFY(!w.isEmpty());
    QVERIFY(activate(w));
    // Auto Save on through its menu item; Auto Print stays off.
    QVERIFY(chooseFromMenu(app.pid(), w, QStringLiteral("alt+f"), QStringLiteral("a")));
    if (route == QLatin1String("menu")) {
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("alt+f"),
                 QStringLiteral("e")});
    } else if (route == QLatin1String("wm")) {
        xhelper({QStringLiteral("close"), w});
    } else {
        ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    }
    QVERIFY(app.waitForExit());
    QCOMPARE(app.proc.exitStatus(), QProcess::NormalExit);
    SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint")), QStringLiteral("False"));
}

QTEST_GUILESS_MAIN(TestAppX11)
#include "test_app_x11.moc"
