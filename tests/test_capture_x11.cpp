// Print Screen, Alt+Print Screen and the Ctrl+Shift keys, pressed with
// xdotool while the real binary runs; pictures read back with xclip.
#include "core/settings.h"
#include "x11_session.h"

#include <QDir>
#include <QImage>

#include <csignal>

namespace {

// The clipboard's picture in one format, once it offers it.
QImage pasted(const char* mime, int timeoutMs = 5000)
{
    if (!waitUntil([&] { return targets().contains(mime); }, timeoutMs))
        return {};
    return pastedImage(mime);
}
} // namespace

class TestCaptureX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void printScreenCopiesTheScreen();
    void shortPressesAreNotMissed();
    void altPrintScreenTakesTheActiveWindow();
    void autoConvertWithDos();
    void autoSaveBesideTheBinary();
    void ctrlShiftHHidesAndShows();
    void printScreenAfterAnotherProgramCopied();
    void clipboardOutlivesTheProgram();
    void ctrlShiftQQuits();

private:
    QTemporaryDir home_;
    std::unique_ptr<VistrelProcess> app_;
    QString window_;
};

void TestCaptureX11::initTestCase()
{
    app_ = std::make_unique<VistrelProcess>(home_.path());
    window_ = waitForWindow(app_->pid());
    QVERIFY(!window_.isEmpty());
    QVERIFY(app_->waitReady());
}

void TestCaptureX11::cleanupTestCase()
{
    app_.reset();
}

void TestCaptureX11::printScreenCopiesTheScreen()
{
    resetClipboard();
    const QImage before = screenNow();
    QVERIFY(!before.isNull());
    ClipboardOwners owners;
    const int settled = app_->announced("settled");
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    const QImage png = pasted("image/png");
    // One new clipboard content per capture, the steps after it included.
    QVERIFY(app_->waitReady("settled", settled + 1));
    QCOMPARE(owners.changes(), 1);
    QCOMPARE(png.size(), before.size());
    // The strip along the top does not change when Vistrel shows the capture.
    const QRect strip(0, 0, before.width(), 40);
    int differing = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            differing += qRgb(qRed(png.pixel(x, y)), qGreen(png.pixel(x, y)), qBlue(png.pixel(x, y))) !=
                         qRgb(qRed(before.pixel(x, y)), qGreen(before.pixel(x, y)), qBlue(before.pixel(x, y)));
    QCOMPARE(differing, 0);
    const QImage bmp = pasted("image/bmp");
    QCOMPARE(bmp.size(), png.size());
    QCOMPARE(bmp.pixel(960, 20), png.pixel(960, 20));
}

void TestCaptureX11::shortPressesAreNotMissed()
{
    for (int i = 0; i < 5; ++i) {
        // The previous capture's steps are over.
        const int settled = app_->announced("settled");
        resetClipboard();
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("Print")});
        QVERIFY2(!pasted("image/png", 3000).isNull(), qPrintable(QStringLiteral("press %1 was missed").arg(i + 1)));
        QVERIFY(app_->waitReady("settled", settled + 1));
    }
}

void TestCaptureX11::altPrintScreenTakesTheActiveWindow()
{
    QProcess other;
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), QStringLiteral("vistrel-alt"), QStringLiteral("a window to capture")});
    const QString w =
        QString::fromUtf8(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QStringLiteral("^vistrel-alt$")})
                              .out);
    QVERIFY(!w.isEmpty());
    QVERIFY(activate(w));
    const QByteArray frame = xhelper({QStringLiteral("frame"), w}).out;
    resetClipboard();
    xdotool({QStringLiteral("key"), QStringLiteral("alt+Print")});
    const QImage png = pasted("image/png");
    QCOMPARE(QStringLiteral("%1x%2").arg(png.width()).arg(png.height()).toLatin1(), frame);
    other.kill();
    other.waitForFinished();
}

void TestCaptureX11::autoConvertWithDos()
{
    // A second program with its own store: Auto Convert on, preset "Dos".
    app_.reset();
    QTemporaryDir home;
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QStringLiteral("0"));
    }
    QProcess blocks;
    blocks.start(QStringLiteral(VISTREL_XHELPER),
                 {QStringLiteral("blocks"), QStringLiteral("1500"), QStringLiteral("700"), QStringLiteral("0x000000"),
                  QStringLiteral("0xC0C0C0"), QStringLiteral("0x3366CC")});
    QVERIFY(blocks.waitForReadyRead(5000));
    auto app = std::make_unique<VistrelProcess>(home.path());
    QVERIFY(!waitForWindow(app->pid()).isEmpty());
    QVERIFY(app->waitReady());
    resetClipboard();
    ClipboardOwners owners;
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    // The capture is pasteable at once; the converted one replaces it once
    // the steps have run: two clipboard contents, no more.
    QVERIFY(app->waitReady("settled"));
    QCOMPARE(owners.changes(), 2);
    const QImage png = pasted("image/png");
    QVERIFY(!png.isNull());
    const auto at = [&](int x, int y) { return png.pixel(x, y) | 0xFF000000u; };
    QCOMPARE(at(1550, 750), qRgb(255, 255, 255)); // black became white
    QCOMPARE(at(1650, 750), qRgb(0, 0, 0));       // silver became black
    QCOMPARE(at(1750, 750), qRgb(255, 255, 255)); // every other colour white
    blocks.kill();
    blocks.waitForFinished();
    app.reset(); // one Vistrel per display: end this one first
    // The remaining tests use the first program again.
    app_ = std::make_unique<VistrelProcess>(home_.path());
    window_ = waitForWindow(app_->pid());
    QVERIFY(!window_.isEmpty());
    QVERIFY(app_->waitReady());
}

void TestCaptureX11::autoSaveBesideTheBinary()
{
    app_.reset();
    // A copy in the user's home folder keeps its pictures beside it.
    QTemporaryDir home, bin(copyFolderTemplate());
    const QString copy = bin.filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(copy));
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    }
    auto app = std::make_unique<VistrelProcess>(home.path(), copy);
    QVERIFY(!waitForWindow(app->pid()).isEmpty());
    QVERIFY(app->waitReady());
    const QSize screen = screenNow().size();
    for (int n = 1; n <= 2; ++n) {
        xdotool({QStringLiteral("key"), QStringLiteral("Print")});
        const QString jpg = bin.filePath(QStringLiteral("Vistrel%1.jpg").arg(n));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(jpg).size() > 0, 5000);
        const Ran id = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"), jpg});
        QCOMPARE(id.out, QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toLatin1());
        QVERIFY(app->waitReady("settled", n));
    }
    app.reset();
    app_ = std::make_unique<VistrelProcess>(home_.path());
    window_ = waitForWindow(app_->pid());
    QVERIFY(!window_.isEmpty());
    QVERIFY(app_->waitReady());
}

void TestCaptureX11::ctrlShiftHHidesAndShows()
{
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), window_}).out, QByteArray("0"), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")});
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), window_}).out, QByteArray("1"), 3000);
}

void TestCaptureX11::printScreenAfterAnotherProgramCopied()
{
    // Another program copies and Print Screen goes down at once, before
    // Vistrel has heard of the copy: the capture must still take the
    // clipboard over, which the server refuses to a program that names a
    // moment before the copy. Several rounds, since it is a race.
    for (int round = 0; round < 5; ++round) {
        const int settled = app_->announced("settled");
        xhelper({QStringLiteral("copythenkey"), QStringLiteral("Print")});
        QVERIFY2(!pasted("image/png", 3000).isNull(), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(app_->waitReady("settled", settled + 1));
    }
}

void TestCaptureX11::clipboardOutlivesTheProgram()
{
    // With a clipboard manager running, a capture can be pasted after
    // Vistrel has ended.
    QProcess manager;
    manager.start(QStringLiteral(VISTREL_XHELPER), {QStringLiteral("clipmanager")});
    QVERIFY(manager.waitForReadyRead(5000));
    app_.reset();
    QTemporaryDir home;
    auto app = std::make_unique<VistrelProcess>(home.path());
    QVERIFY(!waitForWindow(app->pid()).isEmpty());
    QVERIFY(app->waitReady());
    resetClipboard();
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QVERIFY(!pasted("image/png").isNull());
    QVERIFY(app->waitReady("settled"));
    ::kill(static_cast<pid_t>(app->pid()), SIGTERM);
    QVERIFY(app->waitForExit());
    const QImage after = pasted("image/png", 3000);
    QCOMPARE(after.size(), screenNow().size());
    manager.kill();
    manager.waitForFinished();
    app_ = std::make_unique<VistrelProcess>(home_.path());
    window_ = waitForWindow(app_->pid());
    QVERIFY(!window_.isEmpty());
    QVERIFY(app_->waitReady());
}

void TestCaptureX11::ctrlShiftQQuits()
{
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+q")});
    QString box;
    waitUntil(
        [&] {
            for (const QString& w : windowsOf(app_->pid()))
                if (w != window_)
                    box = w;
            return !box.isEmpty();
        },
        5000);
    QVERIFY2(!box.isEmpty(), "no Quiting!!! box");
    QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), box}).out, QByteArray("Vistrel"));
    QVERIFY(answerBox(box, app_->proc));
    QCOMPARE(app_->proc.exitCode(), 0);
    SettingsStore s(home_.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("False"));
}

QTEST_GUILESS_MAIN(TestCaptureX11)
#include "test_capture_x11.moc"
