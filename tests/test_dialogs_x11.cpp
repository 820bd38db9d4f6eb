// The save, print and quick convert dialogs on the real binary, opened by
// their hot keys, with the private CUPS of the test command.
#include "core/settings.h"
#include "x11_session.h"

#include <QImageReader>
#include <QScopeGuard>

namespace {

// Builds a new store on the settings file under the given home for each call. That file is the
// test's view into the settings of the program, which runs as a separate process.
QString stored(const QTemporaryDir& home, const char* section, const char* key)
{
    const SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
    return s.ReadSetting(QString::fromLatin1(section), QString::fromLatin1(key));
}

} // namespace

class TestDialogsX11 : public QObject {
    Q_OBJECT
private slots:
    void saveFromTheHiddenWindow();
    void printDialogPrintsOnePage();
    void printDialogWithoutCups();
    void quickConvertWithDos();
    void keysGiveTheirDialogsTheFocus_data();
    void keysGiveTheirDialogsTheFocus();
    void helpAndKeysTakeTheFocus();
};

void TestDialogsX11::saveFromTheHiddenWindow()
{
    QTemporaryDir home, folder;
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), folder.path());
    }
    VistrelProcess app(home.path());
    const QString main = waitForWindow(app.pid());
    QVERIFY(!main.isEmpty());
    QVERIFY(app.waitReady());
    keys({QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(!pastedImage().isNull(), 5000);
    keys({QStringLiteral("ctrl+shift+h")});
    QVERIFY(noWindow(app.pid(), QStringLiteral("Vistrel")));

    keys({QStringLiteral("ctrl+shift+x")});
    const QString dlg = waitForWindow(app.pid(), QStringLiteral("Save"), 5000);
    QVERIFY(!dlg.isEmpty());
    QVERIFY(isActive(dlg)); // opened from a hidden window: it takes the focus
    const QRect f = windowRect(dlg, true);
    QVERIFY2(qAbs(f.center().x() - 960) <= 2 && qAbs(f.center().y() - 540) <= 30,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())));
    xdotool({QStringLiteral("type"), QStringLiteral("shot")});
    keys({QStringLiteral("Return")});
    QVERIFY(noWindow(app.pid(), QStringLiteral("Save")));
    QImageReader jpeg(folder.filePath(QStringLiteral("shot.jpg")));
    QCOMPARE(jpeg.format(), QByteArray("jpeg"));
    QCOMPARE(jpeg.size(), QSize(1920, 1080));
    QCOMPARE(stored(home, "Properties", "Path"), folder.path());
    QVERIFY(windowsOf(app.pid()).isEmpty()); // the main window stays hidden

    // The same name again: the overwrite question; No keeps the dialog.
    keys({QStringLiteral("ctrl+shift+x")});
    const QString again = waitForWindow(app.pid(), QStringLiteral("Save"), 5000);
    QVERIFY(!again.isEmpty());
    QVERIFY(isActive(again));
    xdotool({QStringLiteral("type"), QStringLiteral("shot")});
    keys({QStringLiteral("Return")});
    const QString question = waitForWindow(app.pid(), QStringLiteral("Overwrite File\\?"), 5000);
    QVERIFY(!question.isEmpty());
    activate(question);
    keys({QStringLiteral("alt+n")});
    QVERIFY(noWindow(app.pid(), QStringLiteral("Overwrite File\\?")));
    QCOMPARE(windowsOf(app.pid(), QStringLiteral("Save")).size(), 1);
}

void TestDialogsX11::printDialogPrintsOnePage()
{
    if (pdfDir().isEmpty())
        QSKIP("needs the CUPS started by scripts/test.sh");
    QTemporaryDir home;
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    keys({QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(!pastedImage().isNull(), 5000);
    keys({QStringLiteral("ctrl+shift+i")});
    const QString dlg = waitForWindow(app.pid(), QStringLiteral("Print"), 10000);
    QVERIFY(!dlg.isEmpty());
    // Opening stores the default queue of the private CUPS.
    QCOMPARE(stored(home, "Settings\\Printer", "Printer"), QStringLiteral("PDF"));
    const auto before = pdfs();
    activate(dlg);
    keys({QStringLiteral("alt+p")});
    QVERIFY(noWindow(app.pid(), QStringLiteral("Print"), 10000));
    QVERIFY(!newPdf(before).isEmpty());
    QVERIFY(newPdf(pdfs(), 2000).isEmpty()); // one job, no second
}

void TestDialogsX11::printDialogWithoutCups()
{
    // This process's print server is a socket nobody listens on.
    QTemporaryDir home, nowhere;
    const QByteArray server = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", nowhere.filePath(QStringLiteral("no-cups.sock")).toUtf8());
    VistrelProcess app(home.path());
    qputenv("CUPS_SERVER", server);
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    keys({QStringLiteral("ctrl+shift+i")});
    // The main window is titled "Vistrel" too: the box is the one owned by
    // another window.
    QStringList boxes;
    waitUntil([&] {
        for (const QString& w : windowsOf(app.pid(), QStringLiteral("Vistrel")))
            if (runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), w, QStringLiteral("WM_TRANSIENT_FOR")})
                    .out.contains("window id"))
                boxes << w;
        return !boxes.isEmpty();
    });
    QCOMPARE(boxes.size(), 1);
    QVERIFY(windowsOf(app.pid(), QStringLiteral("Print")).isEmpty());
    activate(boxes[0]);
    keys({QStringLiteral("Return")});
    QTest::qWait(1500);                                                  // asserts that nothing more happens
    QCOMPARE(windowsOf(app.pid(), QStringLiteral("Vistrel")).size(), 1); // no second message
    QVERIFY(windowsOf(app.pid(), QStringLiteral("Print")).isEmpty());
}

void TestDialogsX11::quickConvertWithDos()
{
    QProcess blocks;
    blocks.start(QStringLiteral(VISTREL_XHELPER),
                 {QStringLiteral("blocks"), QStringLiteral("1500"), QStringLiteral("700"), QStringLiteral("0x000000"),
                  QStringLiteral("0xC0C0C0"), QStringLiteral("0x3366CC")});
    QVERIFY(blocks.waitForReadyRead(5000));
    QTemporaryDir home;
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    keys({QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(!pastedImage().isNull(), 5000);
    QCOMPARE(pastedImage().pixel(1550, 750) & 0xFFFFFF, 0x000000u);
    keys({QStringLiteral("ctrl+shift+c")});
    const QString dlg = waitForWindow(app.pid(), QStringLiteral("Convert"), 5000);
    QVERIFY(!dlg.isEmpty());
    activate(dlg);
    keys({QStringLiteral("alt+c")}); // "&Convert" with slot 1, Dos
    QVERIFY(noWindow(app.pid(), QStringLiteral("Convert")));
    QImage pasted;
    QTRY_VERIFY_WITH_TIMEOUT(!(pasted = pastedImage()).isNull() && (pasted.pixel(1550, 750) & 0xFFFFFF) != 0, 5000);
    QCOMPARE(pasted.pixel(1550, 750) & 0xFFFFFF, 0xFFFFFFu); // black -> white
    QCOMPARE(pasted.pixel(1650, 750) & 0xFFFFFF, 0x000000u); // silver -> black
    QCOMPARE(pasted.pixel(1750, 750) & 0xFFFFFF, 0xFFFFFFu); // anything else -> white
    QCOMPARE(stored(home, "Settings\\Cmb", "ListIndex"), QStringLiteral("0"));
    blocks.kill();
    blocks.waitForFinished();
}

void TestDialogsX11::keysGiveTheirDialogsTheFocus_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("open"); // open already, behind the terminal
    const auto row = [](const char* name, const char* key, const char* title, bool hidden, bool open) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(title) << hidden << open;
    };
    row("save", "ctrl+shift+x", "Save", false, false);
    row("save, the window hidden", "ctrl+shift+x", "Save", true, false);
    row("save, open already", "ctrl+shift+x", "Save", false, true);
    row("convert", "ctrl+shift+c", "Convert", false, false);
    row("convert, open already, the window hidden", "ctrl+shift+c", "Convert", true, true);
    row("print", "ctrl+shift+i", "Print", false, false);
    row("print, the window hidden", "ctrl+shift+i", "Print", true, false);
}

void TestDialogsX11::keysGiveTheirDialogsTheFocus()
{
    // The user clicks into a terminal and types there, and then presses a
    // dialog's key. Openbox focuses a window on a click, as a desktop's
    // does, and so knows when the user last worked in the terminal: its
    // focus-stealing prevention weighs that against the dialog's request.
    // The dialog must come with the focus, so that what is typed next goes
    // into it.
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(bool, hidden);
    QFETCH(bool, open);
    if (title == QLatin1String("Print") && pdfDir().isEmpty())
        QSKIP("needs the CUPS started by scripts/test.sh");
    const OwnXServer desktop(QStringLiteral("1280x1024x24"),
                             QStringLiteral("<context name=\"Client\"><mousebind button=\"Left\" action=\"Press\">"
                                            "<action name=\"Focus\"/><action name=\"Raise\"/></mousebind></context>"));
    QVERIFY(desktop.running());
    QTemporaryDir home;
    {
        // Hidden without a tray icon: this desktop has no tray.
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Tray"), QStringLiteral("False"));
    }
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    if (hidden) {
        keys({QStringLiteral("ctrl+shift+h")});
        QVERIFY(noWindow(app.pid(), QStringLiteral("Vistrel")));
    }
    if (open) {
        keys({key});
        QVERIFY(!waitForWindow(app.pid(), title, 10000).isEmpty());
    }
    QProcess terminal;
    terminal.start(QStringLiteral(VISTREL_XHELPER), {QStringLiteral("terminal")});
    QVERIFY(terminal.waitForReadyRead(5000));
    const QString term = QString::fromLatin1(terminal.readLine().trimmed());
    const auto stop = qScopeGuard([&terminal] {
        terminal.kill();
        terminal.waitForFinished();
    });
    const QRect t = windowRect(term);
    xdotool({QStringLiteral("mousemove"), QString::number(t.center().x()), QString::number(t.center().y()),
             QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY(isActive(term));
    QByteArray typed;
    keys({QStringLiteral("l"), QStringLiteral("s")});
    QTRY_VERIFY_WITH_TIMEOUT((typed += terminal.readAll()).count("key") == 2, 5000);
    keys({key});
    const QString dlg = waitForWindow(app.pid(), title, 10000);
    QVERIFY(!dlg.isEmpty());
    QVERIFY2(isActive(dlg), qPrintable(title + QStringLiteral(" is not the active window")));
    // The next key typed goes to the dialog, not the terminal: Escape
    // closes it.
    keys({QStringLiteral("Escape")});
    QVERIFY2(noWindow(app.pid(), title), qPrintable(title + QStringLiteral(" stays after Escape")));
    typed += terminal.readAll();
    QCOMPARE(typed.count("key"), 2);
}

void TestDialogsX11::helpAndKeysTakeTheFocus()
{
    // Opened from the menus, the help and the keys' windows take the focus:
    // Escape closes them at once.
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString main = waitForWindow(app.pid());
    QVERIFY(!main.isEmpty());
    for (const auto& [item, title] : {std::pair{QStringLiteral("Return"), QStringLiteral("Help")},
                                      std::pair{QStringLiteral("k"), QStringLiteral("Keys on This Desktop")}}) {
        QVERIFY(activate(main));
        keys({QStringLiteral("alt+h")});
        keys({item});
        const QString w = waitForWindow(app.pid(), title, 5000);
        QVERIFY2(!w.isEmpty(), qPrintable(title));
        QVERIFY2(isActive(w), qPrintable(title + QStringLiteral(" is not the active window")));
        keys({QStringLiteral("Escape")});
        QVERIFY2(noWindow(app.pid(), title), qPrintable(title + QStringLiteral(" stays after Escape")));
    }
}

QTEST_MAIN(TestDialogsX11)
#include "test_dialogs_x11.moc"
