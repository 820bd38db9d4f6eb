// The tray on the test desktop: trayer is the host; the icon is found by
// the XEmbed window of our process and clicked with xdotool.
#include "core/settings.h"
#include "x11_session.h"

#include <QRegularExpression>

#include <csignal>

namespace {

// The share of the pixels in `r` that are the same in both pictures.
double sameShare(const QImage& a, const QImage& b, const QRect& r)
{
    const QRect in = r.intersected(a.rect()).intersected(b.rect());
    if (in.isEmpty())
        return 0;
    qint64 same = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            same += (a.pixel(x, y) & 0xFFFFFF) == (b.pixel(x, y) & 0xFFFFFF);
    return static_cast<double>(same) / (static_cast<double>(in.width()) * in.height());
}

// The process's tray icon as x, y, width, height and window id, once it is
// there (or gone, for `present` false); empty when it is not.
QList<qint64> waitForTrayIcon(qint64 pid, bool present, int timeoutMs = 5000)
{
    QList<qint64> icon;
    waitUntil([&] { return (icon = trayIcon(pid)).isEmpty() != present; }, timeoutMs);
    return icon;
}

void clickIcon(const QList<qint64>& icon, int button)
{
    xdotool(
        {QStringLiteral("mousemove"), QString::number(icon[0] + icon[2] / 2), QString::number(icon[1] + icon[3] / 2)});
    xdotool({QStringLiteral("click"), QString::number(button)});
}

// The window's _NET_WM_STATE as xprop prints it.
QByteArray netWmState(const QString& window)
{
    return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")}).out;
}

} // namespace

class TestTrayX11 : public QObject {
    Q_OBJECT
private slots:
    void hideToTheTrayAndBack();
    void menuDismissedKeepsTheIconAndExitEnds();
    void trayOptionOffLeavesNoIcon();
    void hiddenAtStartGoesToTheTray();
    void noTrayHost();
    void capturesFromTheMenus();
};

void TestTrayX11::hideToTheTrayAndBack()
{
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid());
    QVERIFY(!w.isEmpty());
    QVERIFY(app.waitReady());
    QVERIFY(trayIcon(app.pid()).isEmpty());
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    const QList<qint64> icon = waitForTrayIcon(app.pid(), true);
    QVERIFY2(!icon.isEmpty(), "no icon was embedded in the tray");
    QCOMPARE(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("0"));
    QVERIFY2(netWmState(w).contains("_NET_WM_STATE_SKIP_TASKBAR"), netWmState(w).constData());
    // A left click brings the window back and takes the icon away.
    clickIcon(icon, 1);
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("1"), 3000);
    QVERIFY(waitForTrayIcon(app.pid(), false).isEmpty());
    QVERIFY(!netWmState(w).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    QVERIFY(app.waitForExit());
}

void TestTrayX11::menuDismissedKeepsTheIconAndExitEnds()
{
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid());
    QVERIFY(!w.isEmpty());
    QVERIFY(app.waitReady());
    QVERIFY(activate(w));
    // Auto Save on, to see the toggles stored at the end.
    QVERIFY(chooseFromMenu(app.pid(), w, QStringLiteral("alt+f"), QStringLiteral("a")));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QList<qint64> icon = waitForTrayIcon(app.pid(), true);
    QVERIFY(!icon.isEmpty());
    // A right click opens the tray menu; Escape dismisses it; the icon stays.
    clickIcon(icon, 3);
    QString menu;
    QTRY_VERIFY_WITH_TIMEOUT(!(menu = popupOf(app.pid(), w)).isEmpty(), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // Gone: unmapped, or destroyed (then xhelper cannot look at it).
    QTRY_VERIFY_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), menu}).out != "1", 3000);
    QVERIFY(!trayIcon(app.pid()).isEmpty());
    QCOMPARE(app.proc.state(), QProcess::Running);
    // Again, and "Exit" (the last item): the program ends, toggles stored.
    QTest::qWait(500);
    icon = trayIcon(app.pid());
    clickIcon(icon, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!popupOf(app.pid(), w).isEmpty(), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Up"),
             QStringLiteral("Return")});
    QVERIFY(app.waitForExit(5000));
    QCOMPARE(app.proc.exitStatus(), QProcess::NormalExit);
    SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));
}

void TestTrayX11::trayOptionOffLeavesNoIcon()
{
    QTemporaryDir home;
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Tray"), QStringLiteral("False"));
    }
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid());
    QVERIFY(!w.isEmpty());
    QVERIFY(app.waitReady());
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("0"), 3000);
    QTest::qWait(500); // asserts that no icon comes
    QVERIFY(trayIcon(app.pid()).isEmpty());
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("1"), 3000);
    ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    QVERIFY(app.waitForExit());
}

void TestTrayX11::hiddenAtStartGoesToTheTray()
{
    QTemporaryDir home;
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), QStringLiteral("True"));
    }
    VistrelProcess app(home.path());
    const QList<qint64> icon = waitForTrayIcon(app.pid(), true);
    QVERIFY2(!icon.isEmpty(), "no icon at start");
    QVERIFY(windowsOf(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    clickIcon(icon, 1);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    QVERIFY(app.waitForExit());
}

void TestTrayX11::noTrayHost()
{
    // A desktop of our own with a window manager and no tray host (as
    // GNOME without an AppIndicator extension): with the tray option on,
    // Ctrl+Shift+H minimises the window to the task list and says why once;
    // the key brings it back.
    QProcess xvfb;
    QTemporaryFile displayFile;
    QVERIFY(displayFile.open());
    xvfb.setStandardOutputFile(displayFile.fileName());
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                // Without it the server resets when its last client leaves: an
                // xprop probe that ends before openbox connects would make
                // openbox's connection fail during the reset.
                QStringLiteral("-noreset")});
    QVERIFY(xvfb.waitForStarted());
    QByteArray number;
    waitUntil([&] { return !(number = readFile(displayFile.fileName()).trimmed()).isEmpty(); }, 5000);
    QVERIFY(!number.isEmpty());
    const QString display = QStringLiteral(":") + QString::fromLatin1(number);
    struct EndXvfb {
        QProcess& p;
        ~EndXvfb()
        {
            p.terminate();
            p.waitForFinished(3000);
        }
    } end{xvfb};

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    QTemporaryDir home;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const QString ready = home.filePath(QStringLiteral("ready"));
    env.insert(QStringLiteral("VISTREL_TEST_READY_PATH"), ready);
    // Openbox without its own key bindings (the stock ones take Print).
    const QString wmConfig = home.filePath(QStringLiteral("openbox.xml"));
    {
        QFile f(wmConfig);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                "<focus><focusNew>yes</focusNew></focus><keyboard></keyboard><mouse></mouse></openbox_config>");
    }
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.setProcessChannelMode(QProcess::MergedChannels);
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), wmConfig});
    QVERIFY(wm.waitForStarted());
    struct EndWm {
        QProcess& p;
        ~EndWm()
        {
            p.terminate();
            p.waitForFinished(3000);
        }
    } endWm{wm};
    // The window manager is up once it names itself on the root window.
    const auto wmUp = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        p.waitForFinished(5000);
        return p.readAllStandardOutput().contains("window id");
    };
    // A loaded machine (the sanitiser tree beside a Wayland desktop) has
    // seen openbox take more than ten seconds; if it never comes up, what it
    // said is the reason.
    QTRY_VERIFY2_WITH_TIMEOUT(
        wmUp(),
        qPrintable(QStringLiteral("openbox %1, said: %2")
                       .arg(wm.state() == QProcess::Running ? QStringLiteral("runs") : QStringLiteral("ended"),
                            QString::fromLocal8Bit(wm.readAll()))),
        30000);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VISTREL_BINARY), {});
    const auto onThatDisplay = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(args.first(), args.mid(1));
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed();
    };
    QString w;
    waitUntil([&] {
        w = QString::fromUtf8(
            onThatDisplay({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^Vistrel$")}));
        return !w.isEmpty();
    });
    QVERIFY2(!w.isEmpty(), "no window on the display without a tray");
    QVERIFY(waitUntil([&] { return readyLines(ready, "started") > 0; }, 20000));
    const QString viewable = QStringLiteral(VISTREL_XHELPER);
    const auto iconic = [&] {
        return onThatDisplay({QStringLiteral("xprop"), QStringLiteral("-id"), w, QStringLiteral("WM_STATE")})
            .contains("Iconic");
    };
    // The tray option is on by default.
    onThatDisplay({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QTRY_VERIFY_WITH_TIMEOUT(iconic(), 3000);
    QCOMPARE(onThatDisplay({viewable, QStringLiteral("viewable"), w}), QByteArray("0"));
    // The one word why: a box of our process, answered with Return.
    const auto boxes = [&] {
        return QString::fromUtf8(
                   onThatDisplay({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Vistrel$")}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, 3000);
    const QString box = boxes().first();
    QVERIFY(box != w);
    onThatDisplay({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
    onThatDisplay({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(boxes().isEmpty(), 3000);
    QCOMPARE(app.state(), QProcess::Running);
    onThatDisplay({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QTRY_COMPARE_WITH_TIMEOUT(onThatDisplay({viewable, QStringLiteral("viewable"), w}), QByteArray("1"), 3000);
    // Hidden again: minimised, and nothing more said.
    QTest::qWait(500);
    onThatDisplay({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QTRY_VERIFY_WITH_TIMEOUT(iconic(), 3000);
    QTest::qWait(500); // asserts that no box comes
    QVERIFY(boxes().isEmpty());
    app.terminate();
    QVERIFY(app.waitForFinished(5000));
}

void TestTrayX11::capturesFromTheMenus()
{
    // "Capture Screen" from the tray menu and from the File menu runs the
    // capture as Print Screen does: the screen on the clipboard, without
    // the menu, as the screen was before the menu opened.
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid());
    QVERIFY(!w.isEmpty());
    QVERIFY(app.waitReady());
    resetClipboard();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    const QList<qint64> icon = waitForTrayIcon(app.pid(), true);
    QVERIFY(!icon.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("0"), 3000);
    QImage before = screenNow();
    clickIcon(icon, 3);
    QString menu;
    QTRY_VERIFY_WITH_TIMEOUT(!(menu = popupOf(app.pid(), w)).isEmpty(), 3000);
    const QRect menuRect = windowRect(menu);
    QVERIFY(!menuRect.isEmpty());
    // The menu is on the screen, unlike what was there before.
    QImage withMenu;
    QTRY_VERIFY_WITH_TIMEOUT(sameShare(withMenu = screenNow(), before, menuRect) < 0.7, 3000);
    // Unhide, then Capture Screen.
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Down"),
             QStringLiteral("Down"), QStringLiteral("Return")});
    QImage pasted;
    QTRY_VERIFY_WITH_TIMEOUT(!(pasted = pastedImage()).isNull(), 5000);
    QCOMPARE(pasted.size(), QSize(1920, 1080));
    const double asBefore = sameShare(pasted, before, menuRect);
    QVERIFY2(asBefore > 0.99, qPrintable(QStringLiteral("%1% of the menu's place is as before the menu; "
                                                        "%2% as with the menu")
                                             .arg(asBefore * 100)
                                             .arg(sameShare(pasted, withMenu, menuRect) * 100)));
    QCOMPARE(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("0")); // still in the tray

    clickIcon(icon, 1);
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), w}).out, QByteArray("1"), 3000);
    QVERIFY(activate(w));
    resetClipboard();
    // Here the menu lies over Vistrel's own window, which must draw itself
    // again where the menu was before the picture is taken.
    QImage still = screenNow();
    QTRY_VERIFY_WITH_TIMEOUT(samePixels(still, before = screenNow()) || (still = before, false), 5000);
    xdotool({QStringLiteral("key"), QStringLiteral("alt+f")});
    QTRY_VERIFY_WITH_TIMEOUT(!(menu = popupOf(app.pid(), w)).isEmpty(), 3000);
    const QRect fileMenu = windowRect(menu);
    QTRY_VERIFY_WITH_TIMEOUT(sameShare(withMenu = screenNow(), before, fileMenu) < 0.7, 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("c")});
    QTRY_VERIFY_WITH_TIMEOUT(!(pasted = pastedImage()).isNull(), 5000);
    QCOMPARE(pasted.size(), QSize(1920, 1080));
    const double fileAsBefore = sameShare(pasted, before, fileMenu);
    QVERIFY2(fileAsBefore > 0.99, qPrintable(QStringLiteral("%1% of the File menu's place is as before the menu; "
                                                            "%2% as with the menu")
                                                 .arg(fileAsBefore * 100)
                                                 .arg(sameShare(pasted, withMenu, fileMenu) * 100)));
    ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    QVERIFY(app.waitForExit());
}

QTEST_GUILESS_MAIN(TestTrayX11)
#include "test_tray_x11.moc"
