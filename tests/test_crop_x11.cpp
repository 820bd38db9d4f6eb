// Shift+Print Screen on the real binary: the overlay, a drag with xdotool,
// the cut picture on the clipboard, and the pipeline after it.
#include "core/settings.h"
#include "x11_session.h"

#include <QDateTime>
#include <QDir>
#include <QImage>

class TestCropX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dragCopiesExactlyThatRegion_data();
    void dragCopiesExactlyThatRegion();
    void escapeOrAClickWithoutMovementCancels();
    void bandIsInvertedAndLeavesNoTrace();
    void pipelineAfterTheCrop_data();
    void pipelineAfterTheCrop();
    void scaledDesktopCropsScreenPixels_data();
    void scaledDesktopCropsScreenPixels();

private:
    QProcess blocks_;
    QTemporaryDir home_;
    std::unique_ptr<VistrelProcess> app_;
};

void TestCropX11::initTestCase()
{
    // Known content: red, green, blue and black blocks at (200, 200).
    blocks_.start(QStringLiteral(VISTREL_XHELPER),
                  {QStringLiteral("blocks"), QStringLiteral("200"), QStringLiteral("200"), QStringLiteral("0xFF0000"),
                   QStringLiteral("0x00FF00"), QStringLiteral("0x0000FF"), QStringLiteral("0x000000")});
    QVERIFY(blocks_.waitForReadyRead(5000));
    app_ = std::make_unique<VistrelProcess>(home_.path());
    QVERIFY(!waitForWindow(app_->pid()).isEmpty());
    QVERIFY(app_->waitReady());
}

void TestCropX11::cleanupTestCase()
{
    app_.reset();
    blocks_.kill();
    blocks_.waitForFinished();
}

void TestCropX11::dragCopiesExactlyThatRegion_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("left button, down-right") << 1 << QPoint(210, 210) << QPoint(309, 299);
    QTest::newRow("right button, up-left") << 3 << QPoint(420, 260) << QPoint(290, 230);
    QTest::newRow("middle button, 1-pixel strip") << 2 << QPoint(250, 250) << QPoint(450, 250);
}

void TestCropX11::dragCopiesExactlyThatRegion()
{
    QFETCH(int, button);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    const QImage before = screenNow();
    resetClipboard();
    ClipboardOwners owners;
    shiftPrint();
    QVERIFY(waitForOverlay(*app_));
    drag(button, from, {(from + to) / 2, to});
    QVERIFY(waitForOverlay(app_->pid(), false));
    QTRY_VERIFY_WITH_TIMEOUT(targets().contains("image/png"), 5000);
    QCOMPARE(owners.changes(), 1); // readers see one new picture
    const QImage got = pastedImage().convertToFormat(QImage::Format_RGB32);
    const QRect r(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                  QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
    QCOMPARE(got.size(), r.size());
    QVERIFY(samePixels(got, before.copy(r)));
}

void TestCropX11::escapeOrAClickWithoutMovementCancels()
{
    const QString main = waitForWindow(app_->pid());
    QVERIFY(!main.isEmpty());
    resetClipboard();
    // A quick combination, Shift up again before the poll asks for it the
    // second time, still crops: Shift was down when Print Screen went down.
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("shift+Print")});
    QVERIFY(waitForOverlay(*app_));
    QCOMPARE(xhelper({QStringLiteral("viewable"), main}).out, QByteArray("0")); // stepped aside
    // The overlay holds the keyboard: typed keys reach no other program.
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("grabbed")}).out, QByteArray("1"), 2000);
    // Typed keys do nothing, but Escape, which cancels as a click does.
    xdotool({QStringLiteral("key"), QStringLiteral("q"), QStringLiteral("Return")});
    QTest::qWait(300); // asserts that nothing happens: the overlay stays
    QVERIFY(waitForOverlay(app_->pid(), true, 100));
    const auto cancelledAndBack = [&] {
        QVERIFY(waitForOverlay(app_->pid(), false));
        QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("viewable"), main}).out, QByteArray("1"), 3000);
        QCOMPARE(xhelper({QStringLiteral("grabbed")}).out, QByteArray("0")); // the keyboard is free again
        // A cut would have set the clipboard before the overlay went.
        QVERIFY(!targets().contains("image/png")); // the clipboard is as it was
    };
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    cancelledAndBack();
    if (QTest::currentTestFailed())
        return;
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Print")});
    QVERIFY(waitForOverlay(*app_));
    QTRY_COMPARE_WITH_TIMEOUT(xhelper({QStringLiteral("grabbed")}).out, QByteArray("1"), 2000);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400")});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    cancelledAndBack();
}

void TestCropX11::bandIsInvertedAndLeavesNoTrace()
{
    // Whatever fails below, the button must not stay down for the next test.
    struct Release {
        ~Release() { xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); }
    } release;
    shiftPrint();
    QVERIFY(waitForOverlay(*app_));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("210"), QStringLiteral("210")});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("260"), QStringLiteral("240")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("350"), QStringLiteral("280")});
    QImage mid;
    waitUntil([&] { return (mid = screenNow()).pixel(350, 250) == qRgb(255, 0, 255); }, 3000);
    QCOMPARE(mid.pixel(210, 250), qRgb(0, 255, 255)); // red inverted on the left edge
    QCOMPARE(mid.pixel(350, 250), qRgb(255, 0, 255)); // green inverted on the right edge
    QCOMPARE(mid.pixel(260, 250), qRgb(255, 0, 0));   // inside untouched
    QCOMPARE(mid.pixel(260, 240), qRgb(255, 0, 0));   // the band drawn before is gone
    QCOMPARE(mid.pixel(260, 210), qRgb(0, 255, 255)); // the top edge of the new one
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY(waitForOverlay(app_->pid(), false));
    QImage after;
    waitUntil([&] { return (after = screenNow()).pixel(350, 250) == qRgb(0, 255, 0); }, 3000);
    for (const QPoint p : {QPoint(210, 250), QPoint(350, 250), QPoint(260, 210)})
        QVERIFY(after.pixel(p) != mid.pixel(p) || p == QPoint(260, 210));
    QCOMPARE(after.pixel(210, 250), qRgb(255, 0, 0));
    QCOMPARE(after.pixel(350, 250), qRgb(0, 255, 0));
}

void TestCropX11::pipelineAfterTheCrop_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::newRow("main window hidden: at once") << true;
    QTest::newRow("main window shown: at its activation") << false;
}

void TestCropX11::pipelineAfterTheCrop()
{
    QFETCH(bool, hidden);
    if (qEnvironmentVariable("VISTREL_TEST_PDF_DIR").isEmpty())
        QSKIP("needs the CUPS started by scripts/test.sh");
    app_.reset(); // one Vistrel per display
    const auto again = qScopeGuard([&] {
        if (!app_) {
            app_ = std::make_unique<VistrelProcess>(home_.path());
            waitForWindow(app_->pid());
            app_->waitReady();
        }
    });
    QTemporaryDir home, bin(copyFolderTemplate());
    const QString copy = bin.filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(copy));
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QStringLiteral("0"));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), boolText(hidden));
    }
    auto app = std::make_unique<VistrelProcess>(home.path(), copy);
    if (!hidden) // hidden, there is no window to wait for
        QVERIFY(!waitForWindow(app->pid()).isEmpty());
    QVERIFY(app->waitReady());
    const auto before = pdfs();
    resetClipboard();
    shiftPrint();
    QVERIFY(waitForOverlay(*app));
    // Black and part of blue: black turns white, every other colour white.
    drag(1, QPoint(480, 220), {QPoint(520, 250), QPoint(560, 260)});
    QVERIFY(waitForOverlay(app->pid(), false));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(bin.filePath(QStringLiteral("Vistrel1.jpg"))).size() > 0, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(targets().contains("image/png"), 5000);
    const QImage got = pastedImage();
    QCOMPARE(got.size(), QSize(81, 41));
    QCOMPARE(got.pixel(5, 5) | 0xFF000000u, qRgb(255, 255, 255));  // was blue
    QCOMPARE(got.pixel(60, 5) | 0xFF000000u, qRgb(255, 255, 255)); // was black
    QCOMPARE(QString::fromUtf8(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"),
                                                                    bin.filePath(QStringLiteral("Vistrel1.jpg"))})
                                   .out),
             QStringLiteral("81x41"));
    // One page printed.
    QTRY_VERIFY_WITH_TIMEOUT(pdfs() != before, 30000);
    QCOMPARE(windowsOf(app->pid()).isEmpty(), hidden); // a hidden window stays hidden
}

void TestCropX11::scaledDesktopCropsScreenPixels_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("QT_SCALE_FACTOR=2") << "env";
    QTest::newRow("Xft.dpi 192") << "xft";
}

void TestCropX11::scaledDesktopCropsScreenPixels()
{
    QFETCH(QString, how);
    const QRect plain = windowRect(waitForWindow(app_->pid()));
    app_.reset(); // one Vistrel per display
    const auto again = qScopeGuard([&] {
        if (!app_) {
            app_ = std::make_unique<VistrelProcess>(home_.path());
            waitForWindow(app_->pid());
            app_->waitReady();
        }
    });
    // The desktop's scale: Qt's own variable, or the font resolution in the
    // X resources as desktops set it (put back afterwards).
    const QByteArray resources = runTool(QStringLiteral("xrdb"), {QStringLiteral("-query")}).out;
    const auto restore = qScopeGuard([&] {
        if (how == QLatin1String("xft")) {
            QProcess load;
            load.start(QStringLiteral("xrdb"), {QStringLiteral("-load")});
            load.write(resources);
            load.closeWriteChannel();
            load.waitForFinished();
        }
        qunsetenv("QT_SCALE_FACTOR");
    });
    if (how == QLatin1String("env")) {
        qputenv("QT_SCALE_FACTOR", "2");
    } else {
        QProcess merge;
        merge.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
        merge.write("Xft.dpi: 192\n");
        merge.closeWriteChannel();
        QVERIFY(merge.waitForFinished());
    }
    QTemporaryDir home;
    auto app = std::make_unique<VistrelProcess>(home.path());
    qunsetenv("QT_SCALE_FACTOR");
    const QString main = waitForWindow(app->pid());
    QVERIFY(!main.isEmpty());
    // The window and its controls scale with the desktop.
    const QRect scaled = windowRect(main);
    QCOMPARE(scaled.width(), 2 * plain.width());
    QVERIFY2(std::abs(scaled.height() - 2 * plain.height()) <= 4,
             qPrintable(QStringLiteral("%1 against %2").arg(scaled.height()).arg(plain.height())));
    QVERIFY(app->waitReady());

    // A drag between two screen pixels cuts exactly those pixels.
    const QPoint from(211, 207), to(311, 297);
    const QImage before = screenNow();
    resetClipboard();
    shiftPrint();
    QVERIFY(waitForOverlay(*app));
    drag(1, from, {(from + to) / 2, to});
    QVERIFY(waitForOverlay(app->pid(), false));
    QTRY_VERIFY_WITH_TIMEOUT(targets().contains("image/png"), 5000);
    const QImage got = pastedImage().convertToFormat(QImage::Format_RGB32);
    const QRect r(from, to);
    QCOMPARE(got.size(), r.size());
    QVERIFY(samePixels(got, before.copy(r)));
}

QTEST_GUILESS_MAIN(TestCropX11)
#include "test_crop_x11.moc"
