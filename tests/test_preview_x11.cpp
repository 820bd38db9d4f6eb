// The preview and the help on the real binary: a left click on a cropped
// picture opens the preview (measured on the screen as it zooms), and
// "&Help Contents" starts a CHM viewer on the help file beside the program.
#include "x11_session.h"

#include <QDir>

namespace {

// The width of the longest run of `colour` across the middle row of a window.
int runOf(const QString& window, QRgb colour)
{
    const QImage shot = QImage::fromData(
        runTool(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")}).out);
    int best = 0, run = 0;
    for (int x = 0; x < shot.width(); ++x) {
        run = (shot.pixel(x, shot.height() / 2 - 40) & 0xFFFFFF) == (colour & 0xFFFFFF) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Clicks a point given in a window's inside.
void clickIn(const QString& window, QPoint at, int button = 1)
{
    const QRect c = windowRect(window);
    xdotool({QStringLiteral("mousemove"), QString::number(c.x() + at.x()), QString::number(c.y() + at.y())});
    xdotool({QStringLiteral("click"), QString::number(button)});
}

} // namespace

class TestPreviewX11 : public QObject {
    Q_OBJECT
private slots:
    void leftClickOpensAZoomingPreview();
    void helpContentsStartsTheViewer();
};

void TestPreviewX11::leftClickOpensAZoomingPreview()
{
    struct Blocks : QProcess {
        ~Blocks() override
        {
            kill();
            waitForFinished();
        }
    } blocks;
    blocks.start(QStringLiteral(VISTREL_XHELPER),
                 {QStringLiteral("blocks"), QStringLiteral("1500"), QStringLiteral("700"), QStringLiteral("0x3366CC")});
    QVERIFY(blocks.waitForReadyRead(5000));
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString main = waitForWindow(app.pid());
    QVERIFY(!main.isEmpty());
    QVERIFY(app.waitReady());
    // An 80 x 60 crop of the blue block.
    shiftPrint();
    QVERIFY(waitForOverlay(app));
    drag(1, {1510, 710}, {{1550, 740}, {1590, 770}});
    QVERIFY(waitForOverlay(app.pid(), false));
    QVERIFY(!waitForWindow(app.pid()).isEmpty());

    // The picture sits centred in the display below the toolbar: the
    // display's middle is 2005 x 2105 twips into the window's body.
    const QRect c = windowRect(main);
    const int menu = c.height() - 244;
    activate(main);
    clickIn(main, {134, menu + 140});
    const QString preview = waitForWindow(app.pid(), QStringLiteral("Preview"), 5000);
    QVERIFY(!preview.isEmpty());
    QVERIFY(isActive(preview)); // it comes with the focus
    // The main window is disabled: activating it hands the focus on.
    activate(main);
    QVERIFY(isActive(preview));

    // An 81 x 61 crop (both corners included) in a holder with a 2-pixel
    // frame: 85 pixels, 1275 twips, the picture drawn 1:1 inside. Zoom in
    // three times, then out: the second step out is refused below 2000
    // twips. The picture's share of the holder stays 81/85.
    const QRgb blue = 0x3366CC;
    const auto near = [&](double outerTwips) {
        const int want = qRound(outerTwips / 15 * 81 / 85);
        if (waitUntil([&] { return std::abs(runOf(preview, blue) - want) <= 1; }, 5000))
            return true;
        qWarning("blue run %d, want %d", runOf(preview, blue), want);
        return false;
    };
    QTRY_COMPARE(runOf(preview, blue), 81);
    keys({QStringLiteral("alt+i")});
    QVERIFY(near(1530));
    keys({QStringLiteral("alt+i")});
    QVERIFY(near(1836));
    keys({QStringLiteral("alt+i")});
    QVERIFY(near(2203.2));
    keys({QStringLiteral("alt+o")});
    QVERIFY(near(1836));
    keys({QStringLiteral("alt+o")});
    QTest::qWait(300); // asserts that the size stays
    QVERIFY(near(1836));

    // Closing gives the main window back.
    xhelper({QStringLiteral("close"), preview});
    QVERIFY(noWindow(app.pid(), QStringLiteral("Preview")));
    activate(main);
    QVERIFY(isActive(main));
}

void TestPreviewX11::helpContentsStartsTheViewer()
{
    // The program in a folder of its own with the help file, its name in
    // upper case; a stand-in CHM viewer that writes down what it was asked.
    QTemporaryDir home, bin(copyFolderTemplate()), tools;
    const QString copy = bin.filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(copy));
    QFile chm(bin.filePath(QStringLiteral("VISTREL.CHM")));
    QVERIFY(chm.open(QIODevice::WriteOnly));
    chm.close();
    const QString asked = tools.filePath(QStringLiteral("asked"));
    QFile viewer(tools.filePath(QStringLiteral("xchm")));
    QVERIFY(viewer.open(QIODevice::WriteOnly));
    viewer.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked.toUtf8() + "'\n");
    viewer.close();
    viewer.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tools.path().toUtf8() + ':' + path);
    VistrelProcess app(home.path(), copy);
    qputenv("PATH", path);
    const QString main = waitForWindow(app.pid());
    QVERIFY(!main.isEmpty());
    activate(main);
    keys({QStringLiteral("alt+h"), QStringLiteral("h")});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(asked), 5000);
    QTRY_COMPARE(readFile(asked), QByteArray("file:" + chm.fileName().toUtf8() + "#xchm:/Features.mht\n"));
    QVERIFY(windowsOf(app.pid(), QStringLiteral("Help")).isEmpty()); // no built-in help
}

QTEST_MAIN(TestPreviewX11)
#include "test_preview_x11.moc"
