// What each capture path saves and prints, by content: the auto-saved JPEG
// and the printed page are decoded and compared with the screen as it was
// converted, so a save or print of a stale or unconverted picture fails.
#include "core/settings.h"
#include "x11_session.h"

#include <QDir>
#include <QImage>

#include <csignal>

namespace {

constexpr QRgb kBlack = 0xFF000000, kSilver = 0xFFC0C0C0, kBlue = 0xFF3366CC, kWhite = 0xFFFFFFFF;

// The screen's three blocks, left to right, 100 x 100 at (1500, 700).
const QRect kBlocks(1500, 700, 300, 100);
// The crop dragged over them: a 300 x 80 strip.
const QPoint kCropFrom(1500, 710), kCropTo(1799, 789);

// What the stock preset "Dos" makes of a colour.
QRgb dos(QRgb c)
{
    if (c == kBlack)
        return kWhite;
    if (c == kSilver)
        return kBlack;
    return kWhite;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString colour(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The bounding box of the pixels that are not paper white.
QRect inked(const QImage& page)
{
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (!near(page.pixel(x, y), kWhite, 40)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class TestPipelineX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedAndPrintedPictures_data();
    void savedAndPrintedPictures();
    void pngAutoSaveIsTheClipboardPicture();

private:
    QProcess blocks_;
};

void TestPipelineX11::initTestCase()
{
    if (pdfDir().isEmpty())
        QSKIP("needs the CUPS started by scripts/test.sh");
    blocks_.start(QStringLiteral(VISTREL_XHELPER),
                  {QStringLiteral("blocks"), QString::number(kBlocks.x()), QString::number(kBlocks.y()),
                   QStringLiteral("0x000000"), QStringLiteral("0xC0C0C0"), QStringLiteral("0x3366CC")});
    QVERIFY(blocks_.waitForReadyRead(5000));
}

void TestPipelineX11::cleanupTestCase()
{
    blocks_.kill();
    blocks_.waitForFinished();
}

void TestPipelineX11::savedAndPrintedPictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("convert");
    QTest::newRow("Print Screen") << "print" << false;
    QTest::newRow("Print Screen, Auto Convert") << "print" << true;
    QTest::newRow("Alt+Print Screen on the desktop, Auto Convert") << "alt" << true;
    QTest::newRow("crop") << "crop" << false;
    QTest::newRow("crop, Auto Convert") << "crop" << true;
    QTest::newRow("crop cancelled") << "cancel" << true;
}

void TestPipelineX11::savedAndPrintedPictures()
{
    QFETCH(QString, path);
    QFETCH(bool, convert);
    // Hidden at start, so the crop's steps run at once and no window is
    // active (Alt+Print Screen then takes the desktop, the whole screen).
    QTemporaryDir home, bin(copyFolderTemplate()), pages;
    const QString copy = bin.filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(copy));
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        for (const char* key : {"AutoSave", "AutoPrint", "AutoHide"})
            s.WriteSetting(QStringLiteral("Properties"), QString::fromLatin1(key), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), boolText(convert));
        s.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QStringLiteral("0"));
        s.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkAltPrtScr"), QStringLiteral("True"));
    }
    VistrelProcess app(home.path(), copy);
    QVERIFY(app.waitReady()); // hidden: no window to wait for
    const auto before = pdfs();
    if (path == QLatin1String("print")) {
        xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    } else if (path == QLatin1String("alt")) {
        // The desktop has the focus: no window is active (as the window
        // manager says when the last window went away).
        xhelper({QStringLiteral("deactivate")});
        QCOMPARE(xhelper({QStringLiteral("active")}).out, QByteArray("0"));
        xdotool({QStringLiteral("key"), QStringLiteral("alt+Print")});
    } else {
        shiftPrint();
        QVERIFY(waitForOverlay(app));
        if (path == QLatin1String("crop"))
            drag(1, kCropFrom, {(kCropFrom + kCropTo) / 2, kCropTo});
        else
            xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(waitForOverlay(app.pid(), false));
    }
    const QString jpg = bin.filePath(QStringLiteral("Vistrel1.jpg"));
    if (path == QLatin1String("cancel")) {
        QTest::qWait(2000); // asserts that nothing is saved or printed
        QVERIFY(!QFile::exists(jpg));
        QCOMPARE(pdfs(), before);
        return;
    }

    // Where the three blocks are in the picture, and what they must be.
    const bool crop = path == QLatin1String("crop");
    const QPoint origin = crop ? kCropFrom : QPoint(0, 0);
    QList<QPoint> at;
    QList<QRgb> want;
    for (int i = 0; i < 3; ++i) {
        at << QPoint(kBlocks.x() + 50 + 100 * i, kBlocks.y() + 50) - origin;
        const QRgb c = QList<QRgb>{kBlack, kSilver, kBlue}[i];
        want << (convert ? dos(c) : c);
    }

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(jpg).size() > 0, 8000);
    QVERIFY(app.waitReady("settled")); // the save has ended
    const QImage saved(jpg);
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), crop ? QSize(300, 80) : screenNow().size());
    for (int i = 0; i < 3; ++i)
        QVERIFY2(near(saved.pixel(at[i]), want[i], 24),
                 qPrintable(QStringLiteral("saved block %1 is %2, expected %3")
                                .arg(i)
                                .arg(colour(saved.pixel(at[i])), colour(want[i]))));

    const QString pdf = newPdf(before);
    QVERIFY2(!pdf.isEmpty(), "no single page was printed");
    if (crop) {
        // A small picture prints at its natural size: at 96 dpi one picture
        // pixel is one page pixel, so its inked part can be read back.
        const QString png = pages.filePath(QStringLiteral("page"));
        QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                    QStringLiteral("-singlefile"), pdf, png}),
                 0);
        const QImage page(png + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        const QRect ink = inked(page);
        QVERIFY(ink.isValid());
        // Converted, only the middle block (silver made black) has ink;
        // unconverted, all three do.
        const QRect expected = convert ? QRect(100, 0, 100, 80) : QRect(0, 0, 300, 80);
        QVERIFY2(qAbs(ink.width() - expected.width()) <= 2 && qAbs(ink.height() - expected.height()) <= 2,
                 qPrintable(QStringLiteral("inked %1x%2").arg(ink.width()).arg(ink.height())));
        const QPoint pictureOrigin = ink.topLeft() - expected.topLeft();
        for (int i = 0; i < 3; ++i) {
            const QRgb got = page.pixel(pictureOrigin + at[i]);
            QVERIFY2(
                near(got, want[i], 24),
                qPrintable(
                    QStringLiteral("printed block %1 is %2, expected %3").arg(i).arg(colour(got), colour(want[i]))));
        }
    }
    ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    QVERIFY(app.waitForExit());
}

void TestPipelineX11::pngAutoSaveIsTheClipboardPicture()
{
    // Auto-Save format PNG: the next free VistrelN.png (numbered among the
    // PNGs: a Vistrel1.png is there, a JPEG's number does not count),
    // lossless, so it decodes to exactly what the clipboard offers.
    QTemporaryDir home, bin(copyFolderTemplate());
    const QString copy = bin.filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(copy));
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        for (const char* key : {"AutoSave", "AutoHide"})
            s.WriteSetting(QStringLiteral("Properties"), QString::fromLatin1(key), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSaveFormat"), QStringLiteral("png"));
        s.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QStringLiteral("0"));
    }
    const QString first = bin.filePath(QStringLiteral("Vistrel1.png"));
    {
        QFile f(first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an older file");
    }
    VistrelProcess app(home.path(), copy);
    QVERIFY(app.waitReady()); // hidden: no window to wait for
    resetClipboard();
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    const QString png = bin.filePath(QStringLiteral("Vistrel2.png"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(png).size() > 0, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(targets().contains("image/png"), 5000);
    const QImage saved(png, "png");
    QVERIFY(!saved.isNull());
    const QImage pasted = pastedImage();
    QVERIFY(!pasted.isNull());
    QCOMPARE(saved.size(), screenNow().size());
    QVERIFY(samePixels(saved, pasted));
    // Converted by "Dos": the silver block is black in both.
    QCOMPARE(saved.pixel(kBlocks.x() + 150, kBlocks.y() + 50) | 0xFF000000u, kBlack);
    QCOMPARE(readFile(first), QByteArray("an older file"));
    QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("Vistrel1.jpg"))));
    QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("Vistrel2.jpg"))));
    ::kill(static_cast<pid_t>(app.pid()), SIGTERM);
    QVERIFY(app.waitForExit());
}

QTEST_GUILESS_MAIN(TestPipelineX11)
#include "test_pipeline_x11.moc"
