// The paper conversion, without a display: backgrounds found per region,
// ink by how far a colour stands out, hue kept, light pictures left nearly
// as they were, and how it combines with the pairs and the frame.
#include "convert/conversion.h"
#include "convert/engine.h"
#include "convert/paper.h"
#include "convert/presets.h"
#include "core/settings.h"
#include "ui_wait.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <future>
#include <numbers>

using namespace convert;

namespace {

Rgb rgb(QRgb c)
{
    return {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
            static_cast<std::uint8_t>(qBlue(c))};
}

QRgb qrgb(Rgb c)
{
    return qRgb(c.r, c.g, c.b);
}

float hueOf(const Oklab& c)
{
    return static_cast<float>(std::atan2(c.b, c.a) * 180.0 / std::numbers::pi);
}

float hueApart(float h1, float h2)
{
    const float d = std::fabs(h1 - h2);
    return std::min(d, 360.0f - d);
}

float chroma(const Oklab& c)
{
    return std::hypot(c.a, c.b);
}

QImage paper(QImage img)
{
    img = img.convertToFormat(QImage::Format_RGB32);
    paperPixels(img.bits(), img.width(), img.height(), img.bytesPerLine());
    return img;
}

// A "glyph": a filled box with a one-pixel anti-aliased rim halfway between
// the text colour and the background, as font rendering leaves it.
void glyph(QImage& img, int x, int y, int w, int h, QRgb text, QRgb bg)
{
    const QRgb rim = qRgb((qRed(text) + qRed(bg)) / 2, (qGreen(text) + qGreen(bg)) / 2, (qBlue(text) + qBlue(bg)) / 2);
    for (int j = y - 1; j <= y + h; ++j)
        for (int i = x - 1; i <= x + w; ++i) {
            const bool inside = i >= x && i < x + w && j >= y && j < y + h;
            img.setPixel(i, j, inside ? text : rim);
        }
}

// Rows of glyphs, 3 px strokes 4 px apart, over a rectangle of `img`.
void text(QImage& img, const QRect& r, QRgb colour, QRgb bg)
{
    for (int y = r.top() + 4; y + 10 < r.bottom(); y += 16)
        for (int x = r.left() + 4; x + 4 < r.right(); x += 8)
            glyph(img, x, y, 3, 9, colour, bg);
}

// Mean darkness (0 paper, 1 black) of the luma, as ink on a page.
double ink(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += 1.0 - qGray(img.pixel(x, y)) / 255.0;
    return sum / (static_cast<double>(img.width()) * img.height());
}

} // namespace

class TestPaper : public QObject {
    Q_OBJECT
private slots:
    void oklabRoundTrips();
    void colourAgainstBackground_data();
    void colourAgainstBackground();
    void colouredTextKeepsItsHue_data();
    void colouredTextKeepsItsHue();
    void antiAliasingStaysSmooth();
    void darkTerminalSavesInk();
    void lightPictureNearlyUnchanged();
    void darkAndLightWindowsSideBySide();
    void lightTitleBarOverADarkWindow();
    void denseTilesTakeTheirNeighboursBackground();
    void oddSizesAndTheSpareByte();
    void pairsFirstFrameLast();
    void paperPresetFromTheStore();
    void askingThreadServedMeanwhile();
};

void TestPaper::oklabRoundTrips()
{
    for (const QRgb c : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(18, 200, 77),
                         qRgb(192, 192, 192), qRgb(1, 2, 3)})
        QCOMPARE(qrgb(fromOklab(toOklab(rgb(c)))), c);
    // Out of gamut: lightness and hue kept, chroma cut until it fits.
    const Oklab wild{0.3f, 0.3f, 0.0f};
    const Oklab back = toOklab(fromOklab(wild));
    QVERIFY(std::fabs(back.L - 0.3f) < 0.02f);
    QVERIFY(hueApart(hueOf(back), 0) < 5);
    QVERIFY(chroma(back) < 0.3f && chroma(back) > 0.05f);
}

void TestPaper::colourAgainstBackground_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<int>("grayLow");
    QTest::addColumn<int>("grayHigh");
    QTest::newRow("the background is paper") << qRgb(30, 30, 30) << qRgb(30, 30, 30) << 255 << 255;
    QTest::newRow("white on black is black") << qRgb(255, 255, 255) << qRgb(0, 0, 0) << 0 << 0;
    QTest::newRow("black on white stays black") << qRgb(0, 0, 0) << qRgb(255, 255, 255) << 0 << 0;
    QTest::newRow("grey on white stays as grey") << qRgb(128, 128, 128) << qRgb(255, 255, 255) << 120 << 145;
    QTest::newRow("light grey on dark grey is dark ink") << qRgb(200, 200, 200) << qRgb(48, 48, 48) << 0 << 90;
    QTest::newRow("barely different is paper") << qRgb(33, 33, 33) << qRgb(30, 30, 30) << 255 << 255;
    QTest::newRow("darker than a dark background is faint") << qRgb(0, 0, 0) << qRgb(50, 50, 50) << 170 << 250;
    QTest::newRow("white on mid grey is black") << qRgb(255, 255, 255) << qRgb(99, 99, 99) << 0 << 10;
}

void TestPaper::colourAgainstBackground()
{
    QFETCH(QRgb, colour);
    QFETCH(QRgb, background);
    QFETCH(int, grayLow);
    QFETCH(int, grayHigh);
    const int gray = qGray(qrgb(paperColour(rgb(colour), rgb(background))));
    QVERIFY2(gray >= grayLow && gray <= grayHigh, qPrintable(QString::number(gray)));
}

void TestPaper::colouredTextKeepsItsHue_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QRgb>("background");
    // The xterm's ANSI colours and true colours, on black and on dark grey.
    for (const QRgb bg : {qRgb(0, 0, 0), qRgb(40, 42, 54)})
        for (const QRgb c : {qRgb(205, 0, 0), qRgb(0, 205, 0), qRgb(205, 205, 0), qRgb(0, 0, 238), qRgb(205, 0, 205),
                             qRgb(0, 205, 205), qRgb(255, 120, 40), qRgb(80, 160, 255), qRgb(190, 90, 255)})
            QTest::addRow("%06x on %06x", c & 0xFFFFFF, bg & 0xFFFFFF) << c << bg;
}

void TestPaper::colouredTextKeepsItsHue()
{
    QFETCH(QRgb, colour);
    QFETCH(QRgb, background);
    const Oklab before = toOklab(rgb(colour));
    const Oklab after = toOklab(paperColour(rgb(colour), rgb(background)));
    QVERIFY2(hueApart(hueOf(before), hueOf(after)) <= 40, qPrintable(QString::number(hueOf(after))));
    QVERIFY2(chroma(after) >= 0.06f, qPrintable(QString::number(chroma(after)))); // still a colour
    QVERIFY2(after.L <= 0.65f, qPrintable(QString::number(after.L)));             // dark enough to read on white
}

void TestPaper::antiAliasingStaysSmooth()
{
    // A ramp from the background to white text: the ink grows darker step
    // by step, never jumping back.
    QImage img(256, 40, QImage::Format_RGB32);
    img.fill(qRgb(20, 20, 20));
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 8; ++y)
            img.setPixel(100 + x, 16 + y, qRgb(20 + x * 10, 20 + x * 10, 20 + x * 10));
    const QImage out = paper(img);
    int last = 256;
    for (int x = 0; x < 24; ++x) {
        const int gray = qGray(out.pixel(100 + x, 20));
        QVERIFY2(gray <= last, qPrintable(QStringLiteral("x %1: %2 after %3").arg(x).arg(gray).arg(last)));
        last = gray;
    }
    QVERIFY(last < 30);
}

void TestPaper::darkTerminalSavesInk()
{
    for (const auto& [fg, bg] :
         {std::pair{qRgb(255, 255, 255), qRgb(0, 0, 0)}, std::pair{qRgb(200, 200, 200), qRgb(48, 48, 48)}}) {
        QImage img(640, 400, QImage::Format_RGB32);
        img.fill(bg);
        text(img, img.rect(), fg, bg);
        const QImage out = paper(img);
        QCOMPARE(out.pixel(2, 2), qRgb(255, 255, 255));
        QVERIFY(qGray(out.pixel(5, 8)) < 100); // inside a stroke
        // No more ink than the same strokes printed black on white.
        QImage onWhite(img.size(), QImage::Format_RGB32);
        onWhite.fill(qRgb(255, 255, 255));
        text(onWhite, onWhite.rect(), qRgb(0, 0, 0), qRgb(255, 255, 255));
        QVERIFY2(ink(out) <= ink(onWhite) * 1.05, qPrintable(QStringLiteral("%1, %2").arg(ink(out)).arg(ink(onWhite))));
        QVERIFY(ink(out) < 0.6 * ink(img));
    }
}

void TestPaper::lightPictureNearlyUnchanged()
{
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    text(img, QRect(0, 0, 160, 200), qRgb(0, 0, 0), qRgb(255, 255, 255));
    text(img, QRect(160, 0, 160, 100), qRgb(200, 0, 0), qRgb(255, 255, 255));
    text(img, QRect(160, 100, 160, 100), qRgb(90, 90, 90), qRgb(255, 255, 255));
    const QImage out = paper(img);
    double diff = 0;
    int most = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int d = std::abs(qGray(out.pixel(x, y)) - qGray(img.pixel(x, y)));
            diff += d;
            most = std::max(most, d);
        }
    QVERIFY2(diff / (img.width() * img.height()) < 2.0, qPrintable(QString::number(diff)));
    QVERIFY2(most < 40, qPrintable(QString::number(most)));
    QCOMPARE(out.pixel(6, 10), qRgb(0, 0, 0));
}

void TestPaper::darkAndLightWindowsSideBySide()
{
    // A dark terminal beside a light window, the edge inside a tile, text
    // on both sides up to the edge; also black beside white, where the
    // light side's text has the dark side's background colour.
    for (const auto& [dark, light, darkText, lightText] :
         {std::tuple{qRgb(30, 30, 30), qRgb(240, 240, 240), qRgb(230, 230, 230), qRgb(20, 20, 20)},
          std::tuple{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)}})
        // The edge inside a tile's first half, and 2 pixels before the next
        // tile: the light strip there is paper through its neighbour.
        for (const int edge : {3 * kPaperTile + 13, 4 * kPaperTile - 2}) {
            QImage img(400, 200, QImage::Format_RGB32);
            img.fill(light);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < edge; ++x)
                    img.setPixel(x, y, dark);
            text(img, QRect(0, 0, edge, 200), darkText, dark);
            text(img, QRect(edge, 0, 400 - edge, 200), lightText, light);
            const QImage out = paper(img);
            int lostStrokes = 0, strokes = 0, inkedPaper = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb in = img.pixel(x, y);
                    const int gray = qGray(out.pixel(x, y));
                    const bool stroke = (x < edge) == (in == darkText) && (in == darkText || in == lightText);
                    if (stroke) {
                        ++strokes;
                        lostStrokes += gray > 80;
                    } else if (in == dark || in == light) {
                        inkedPaper += gray < 250;
                    }
                }
            QVERIFY2(inkedPaper == 0, qPrintable(QStringLiteral("edge %1: %2 inked").arg(edge).arg(inkedPaper)));
            QVERIFY2(lostStrokes == 0,
                     qPrintable(QStringLiteral("edge %1: %2 of %3").arg(edge).arg(lostStrokes).arg(strokes)));
        }
}

void TestPaper::lightTitleBarOverADarkWindow()
{
    // A window manager's title bar, a light gradient 21 pixels tall (no
    // tile's worth), over a dark window with light text: the bar is light,
    // so it is paper, not a dark band of ink.
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(qRgb(40, 40, 40));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(200 - 2 * y, 215 - 2 * y, 235 - 2 * y));
    // Its title: white strokes, dense enough that no colour makes up a
    // tile there.
    for (int x = 100; x < 200; x += 7)
        for (int y = 5; y < 17; ++y)
            for (int w = 0; w < 2; ++w)
                img.setPixel(x + w, y, qRgb(255, 255, 255));
    text(img, QRect(0, 24, 300, 176), qRgb(220, 220, 220), qRgb(40, 40, 40));
    const QImage out = paper(img);
    int darkest = 255;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                darkest = std::min(darkest, qGray(out.pixel(x, y)));
    QVERIFY2(darkest >= 200, qPrintable(QString::number(darkest)));
    QVERIFY(qGray(out.pixel(5, 24 + 8)) < 100);
    QCOMPARE(out.pixel(299, 199), qRgb(255, 255, 255));
}

void TestPaper::denseTilesTakeTheirNeighboursBackground()
{
    // A block of noise three tiles wide on a dark background: no colour of
    // its own covers its tiles, which take the background around them.
    const QRgb bg = qRgb(10, 20, 40);
    QImage img(8 * kPaperTile, 8 * kPaperTile, QImage::Format_RGB32);
    img.fill(bg);
    std::uint32_t seed = 1;
    for (int y = 2 * kPaperTile; y < 5 * kPaperTile; ++y)
        for (int x = 2 * kPaperTile; x < 5 * kPaperTile; ++x) {
            seed = seed * 1664525u + 1013904223u;
            img.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    const auto tiles = paperBackgrounds(img.constBits(), img.width(), img.height(), img.bytesPerLine());
    QCOMPARE(tiles.size(), std::size_t{64});
    for (const Rgb t : tiles)
        QCOMPARE(qrgb(t), bg);
    // A picture of noise alone is measured against white.
    QImage noise = img.copy(2 * kPaperTile, 2 * kPaperTile, 3 * kPaperTile, 3 * kPaperTile);
    for (const Rgb t : paperBackgrounds(noise.constBits(), noise.width(), noise.height(), noise.bytesPerLine()))
        QCOMPARE(qrgb(t), qRgb(255, 255, 255));
}

void TestPaper::oddSizesAndTheSpareByte()
{
    for (const QSize size : {QSize(1, 1), QSize(1, 77), QSize(33, 2), QSize(65, 65)}) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(qRgba(0, 0, 0, 0x7F));
        img.setPixel(size.width() - 1, size.height() - 1, qRgba(255, 255, 255, 0x7F));
        paperPixels(img.bits(), img.width(), img.height(), img.bytesPerLine());
        QCOMPARE(img.pixel(0, 0), qRgba(255, 255, 255, 0x7F)); // the only colour of a 1 x 1 one is its background
        if (size != QSize(1, 1))
            QCOMPARE(img.pixel(size.width() - 1, size.height() - 1), qRgba(0, 0, 0, 0x7F));
    }
}

void TestPaper::pairsFirstFrameLast()
{
    // Black background, white text, a red pixel a pair sends to green;
    // the frame over all of it; the other colour is not used.
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    img.setPixel(10, 10, qRgb(255, 255, 255));
    img.setPixel(20, 20, qRgb(255, 0, 0));
    ColourMap m;
    m.paper = true;
    m.count = 1;
    m.from[0] = rgb(qRgb(255, 0, 0));
    m.to[0] = rgb(qRgb(0, 255, 0));
    m.otherOn = true;
    m.other = rgb(qRgb(0, 0, 255));
    m.frameOn = true;
    m.frame = rgb(qRgb(255, 0, 255));
    convertPixels(img.bits(), img.width(), img.height(), img.bytesPerLine(), m);
    QCOMPARE(img.pixel(30, 30), qRgb(255, 255, 255));
    QCOMPARE(img.pixel(10, 10), qRgb(0, 0, 0));
    QCOMPARE(img.pixel(20, 20), qRgb(0, 255, 0));
    QCOMPARE(img.pixel(0, 40), qRgb(255, 0, 255));
    QCOMPARE(img.pixel(63, 63), qRgb(255, 0, 255));
}

void TestPaper::paperPresetFromTheStore()
{
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    presets::firstRunSetup(s);
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    img.setPixel(5, 5, qRgb(192, 192, 192));
    img.setPixel(6, 6, qRgb(255, 0, 0));
    ActiveColourMap map;
    // Paper does not use the other colour, so an unreadable one does not stop it.
    s.WriteSetting(presets::section(presets::kPaperSlot), QStringLiteral("MskCol"), QString());
    const auto got = convertWithPreset(s, presets::kPaperSlot, img, map);
    QVERIFY(got);
    QCOMPARE(got->pixel(0, 0), qRgb(255, 255, 255));
    QVERIFY(qGray(got->pixel(5, 5)) < 60);
    const Oklab red = toOklab(rgb(got->pixel(6, 6)));
    QVERIFY(hueApart(hueOf(red), hueOf(toOklab(rgb(qRgb(255, 0, 0))))) < 40);
    // A pair colour that does not read still abandons the pass.
    s.WriteSetting(presets::section(presets::kPaperSlot), QStringLiteral("Check1"), QStringLiteral("True"));
    s.WriteSetting(presets::section(presets::kPaperSlot), QStringLiteral("FrmCol1"), QStringLiteral("red"));
    QVERIFY(!convertWithPreset(s, presets::kPaperSlot, img, map));
    // "Mode" in any letter case; anything else is the pairs.
    s.WriteSetting(presets::section(presets::kPaperSlot), QStringLiteral("Check1"), QStringLiteral("False"));
    s.WriteSetting(presets::section(presets::kPaperSlot), QStringLiteral("MskCol"), QStringLiteral("&HFFFFFF"));
    for (const auto& [mode, paperOut] : {std::pair{" paper ", true}, std::pair{"Pairs", false}, std::pair{"", false}}) {
        s.WriteSetting(presets::section(presets::kPaperSlot), presets::kModeKey, QString::fromLatin1(mode));
        const auto out = convertWithPreset(s, presets::kPaperSlot, img, map);
        QVERIFY(out);
        QCOMPARE(out->pixel(0, 0), paperOut ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
}

void TestPaper::askingThreadServedMeanwhile()
{
    // A photo-like picture takes the paper pass a while: the UI thread that
    // asked serves its events meanwhile, as in a capture's waits (a wait is
    // under way, so no key acts), and gets the same picture as a thread
    // that converts by itself.
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    presets::firstRunSetup(s);
    QImage img(1920, 1080, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    ActiveColourMap elsewhere;
    const auto expected =
        std::async(std::launch::async, [&] { return convertWithPreset(s, presets::kPaperSlot, img, elsewhere); }).get();
    QVERIFY(expected);
    bool served = false, waiting = false;
    QTimer::singleShot(0, [&] {
        served = true;
        waiting = UiWait::active();
    });
    ActiveColourMap map;
    const auto got = convertWithPreset(s, presets::kPaperSlot, img, map);
    QVERIFY(served);
    QVERIFY(waiting);
    QVERIFY(!UiWait::active());
    QVERIFY(got);
    QVERIFY(*got == *expected);
}

QTEST_GUILESS_MAIN(TestPaper)
#include "test_paper.moc"
