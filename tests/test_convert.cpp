/*
 * Runs small in-memory pictures through the colour conversion and compares the resulting pixels,
 * then checks how presets are stored, read back and applied. Pixel tests build a ColourMap by hand
 * and go through run(), which converts a copy; preset tests go from stored text or editor controls
 * to a map and then to pixels. Tests that need stored settings make their own temporary store, and
 * nearly all of them call firstRunSetup before touching slots, because it fills in the stock
 * presets they start from. No state is shared between tests.
 */
#include "convert/conversion.h"
#include "convert/engine.h"
#include "convert/preset_controls.h"
#include "convert/preset_slot.h"
#include "convert/presets.h"
#include "core/settings.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace convert;

namespace {

// qRgb sets the top byte to 0xFF, so these constants compare equal to what pixelsOf returns.
const QRgb kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255), kSilver = qRgb(0xC0, 0xC0, 0xC0),
           kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kRed15 = qRgb(15, 0, 0);

// One row is enough for tests where only the colour of a pixel matters, not its position.
QImage row(const QList<QRgb>& pixels)
{
    QImage img(static_cast<int>(pixels.size()), 1, QImage::Format_RGB32);
    for (int x = 0; x < pixels.size(); ++x)
        img.setPixel(x, 0, pixels[x]);
    return img;
}

// Pixels come out row by row, so in a picture 3 wide index 4 is column 1 of row 1. The top byte is
// forced to 0xFF because a conversion may leave anything there in an RGB32 picture; a test about
// that byte must read the picture directly.
QList<QRgb> pixelsOf(const QImage& img)
{
    QList<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out << (img.pixel(x, y) | 0xFF000000u);
    return out;
}

// Drops the top byte: a map colour holds only red, green and blue.
Rgb rgb(QRgb c)
{
    return {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
            static_cast<std::uint8_t>(qBlue(c))};
}

// Pairs are stored in list order and count ends as their number. The order matters, since the
// lower of two pairs with the same source colour wins. The list must not be longer than the map
// has places for.
ColourMap pairs(const QList<std::pair<QRgb, QRgb>>& p)
{
    ColourMap m;
    for (const auto& [from, to] : p) {
        m.from[static_cast<std::size_t>(m.count)] = rgb(from);
        m.to[static_cast<std::size_t>(m.count)] = rgb(to);
        ++m.count;
    }
    return m;
}

// The picture is taken by value and bits() detaches it, so the caller's copy keeps its old pixels
// and can be used again. The row stride is passed along with the width because rows may be padded.
QList<QRgb> run(QImage img, const ColourMap& m)
{
    convertPixels(img.bits(), img.width(), img.height(), img.bytesPerLine(), m);
    return pixelsOf(img);
}

} // namespace

// addColumn and QFETCH carry values by metatype, so the map must be registered here, at global
// scope and ahead of the tests that use it.
Q_DECLARE_METATYPE(convert::ColourMap)

class TestConvert : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs the private slots by itself, and calls a slot ending in _data first to fill the
    // table for the test of the same name.
    void pixelPass_data();
    void pixelPass();
    void frame();
    void spareByteIsKept();
    void parseColour_data();
    void parseColour();
    void ch_data();
    void ch();
    void checkKeys_data();
    void checkKeys();
    void stockPresetsOnAFreshStore();
    void firstTimeIsCaseSensitive();
    void listEntries();
    void presetsConvert_data();
    void presetsConvert();
    void unreadableColoursAbandonThePass_data();
    void unreadableColoursAbandonThePass();
    void pairsWithGapsApplyAsEnabled();
    void existingStoresKeepTheirSlotFour();
    void modeKeyWrittenOnlyWhereItSaysSomething();
    void editorControlsAsAPass();
    void largePicturesConvert();
};

// Values in a row must follow the order of the columns: map, input, expected output.
void TestConvert::pixelPass_data()
{
    QTest::addColumn<ColourMap>("map");
    QTest::addColumn<QList<QRgb>>("in");
    QTest::addColumn<QList<QRgb>>("out");
    // A pixel is matched against its original colour only. If pairs were applied one after
    // another, black would turn white and then black again.
    QTest::newRow("swap, no chaining") << pairs({{kBlack, kWhite}, {kWhite, kBlack}})
                                       << QList<QRgb>{kBlack, kWhite, kRed} << QList<QRgb>{kWhite, kBlack, kRed};
    QTest::newRow("same from: lower pair wins")
        << pairs({{kRed, kGreen}, {kRed, kBlack}}) << QList<QRgb>{kRed} << QList<QRgb>{kGreen};
    // With no pairs nothing matches, so every pixel takes the other colour, white and black
    // included.
    ColourMap other;
    other.otherOn = true;
    other.other = rgb(kSilver);
    QTest::newRow("other colours, no pairs")
        << other << QList<QRgb>{kBlack, kWhite, kRed} << QList<QRgb>{kSilver, kSilver, kSilver};
    // The other colour reaches only pixels no pair has matched: silver becomes black and stays so,
    // while red and green become white.
    ColourMap dos = pairs({{kBlack, kWhite}, {kSilver, kBlack}});
    dos.otherOn = true;
    dos.other = rgb(kWhite);
    QTest::newRow("Dos") << dos << QList<QRgb>{kBlack, kSilver, kRed, kWhite, kGreen}
                         << QList<QRgb>{kWhite, kBlack, kWhite, kWhite, kWhite};
    // The blank swatch is stored as &H8000000F, whose low byte, the red one, is 15. Matching is
    // exact, so full red does not count as red 15.
    QTest::newRow("blank swatch is red 15")
        << pairs({{kRed15, kGreen}}) << QList<QRgb>{kRed15, kRed} << QList<QRgb>{kGreen, kRed};
    // A default map has no pairs and all switches off, and must leave the picture as it was.
    QTest::newRow("nothing enabled") << ColourMap{} << QList<QRgb>{kBlack, kRed} << QList<QRgb>{kBlack, kRed};
}

void TestConvert::pixelPass()
{
    QFETCH(ColourMap, map);
    QFETCH(QList<QRgb>, in);
    QFETCH(QList<QRgb>, out);
    QCOMPARE(run(row(in), map), out);
    // The same on every lane of a wide row (the vector path) and its tail.
    QList<QRgb> wideIn, wideOut;
    // 37 is odd and above 32, so blocks of 4, 8, 16 or 32 pixels all leave a remainder. The short
    // pattern repeats, so pixel 36 of a three-colour row is again its first colour.
    for (int i = 0; i < 37; ++i) {
        wideIn << in[i % in.size()];
        wideOut << out[i % out.size()];
    }
    QCOMPARE(run(row(wideIn), map), wideOut);
}

void TestConvert::frame()
{
    ColourMap m;
    m.frameOn = true;
    m.frame = rgb(kRed);
    // A single pixel is all edge, so it takes the frame colour though no pair matches white.
    QCOMPARE(run(row({kWhite}), m), QList<QRgb>{kRed});
    QImage two(2, 5, QImage::Format_RGB32);
    two.fill(kWhite);
    // In a picture two wide both columns are edges, so all 10 pixels are frame and there is no
    // inside.
    QCOMPARE(run(two, m), QList<QRgb>(10, kRed));
    // The frame overrides pairs and other colours; the inside keeps them.
    QImage three(3, 3, QImage::Format_RGB32);
    three.fill(kBlack);
    // The frame stays on in the same map, so both rules now compete for the edge pixels.
    m.otherOn = true;
    m.other = rgb(kGreen);
    const QList<QRgb> got = run(three, m);
    // Index 4 is the centre, the one pixel that does not touch an edge; the other 8 are frame.
    QCOMPARE(got[4], kGreen);
    QCOMPARE(got.count(kRed), 8);
}

// The pair is matched on red, green and blue alone, and only those bytes are replaced. The pixel
// is read directly because pixelsOf would hide the 0x7F.
void TestConvert::spareByteIsKept()
{
    QImage img(1, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(0, 0, 0, 0x7F));
    convertPixels(img.bits(), 1, 1, img.bytesPerLine(), pairs({{kBlack, kWhite}}));
    QCOMPARE(img.pixel(0, 0), qRgba(255, 255, 255, 0x7F));
}

void TestConvert::parseColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("&H0") << "&H0" << true << 0;
    QTest::newRow("white") << "&HFFFFFF" << true << 16777215;
    // Eight hex digits are read as a 32-bit pattern and kept signed: 0x8000000F is 2147483663,
    // less 4294967296 gives -2147483633.
    QTest::newRow("blank swatch") << "&H8000000F" << true << -2147483633;
    QTest::newRow("lower case") << "&hc0c0c0" << true << 12632256;
    QTest::newRow("decimal with blanks") << "  12632256 " << true << 12632256;
    QTest::newRow("negative decimal") << "-1" << true << -1;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("bad hex") << "&HXYZ" << false << 0;
    // Nine digits give 2 to the power 32, one more than 32 bits hold, so the text is refused and
    // not cut down to 0.
    QTest::newRow("too wide") << "&H100000000" << false << 0;
    QTest::newRow("words") << "white" << false << 0;
}

void TestConvert::parseColour()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    const auto got = convert::parseColour(text);
    // Presence is compared first, so the value is only dereferenced when there is one. The 0 in
    // the failing rows is a filler that is never compared.
    QCOMPARE(got.has_value(), ok);
    if (ok)
        QCOMPARE(*got, value);
}

void TestConvert::ch_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "&H0";
    QTest::newRow("white") << 16777215 << "&HFFFFFF";
    QTest::newRow("silver") << 12632256 << "&HC0C0C0";
    // Red is the low byte and green the next, so yellow is 0xFFFF. Leading zeros are not written.
    QTest::newRow("yellow") << 65535 << "&HFFFF";
    QTest::newRow("button face") << -2147483633 << "&H8000000F";
    // Negative colours are written as their unsigned 32-bit pattern, which parseColour turns back
    // into the same negative number.
    QTest::newRow("-1") << -1 << "&HFFFFFFFF";
}

void TestConvert::ch()
{
    QFETCH(int, colour);
    QFETCH(QString, text);
    QCOMPARE(presets::Ch(colour), text);
    QCOMPARE(*convert::parseColour(text), colour); // and back
}

// Only "false" in any case and a zero number mean off. Empty or unreadable text means on, so a
// damaged check key enables its pair.
void TestConvert::checkKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("false any case") << "fAlSe" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("missing") << "" << true;
    QTest::newRow("unreadable") << "yes" << true;
}

void TestConvert::checkKeys()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(checkOn(text), on);
}

void TestConvert::stockPresetsOnAFreshStore()
{
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    QVERIFY(presets::firstRunSetup(s));
    // The first call leaves the mark that makes this second one return false without setting up
    // again.
    QVERIFY(!presets::firstRunSetup(s));
    const auto key = [&](int slot, const char* k) {
        return s.ReadSetting(presets::section(slot), QString::fromLatin1(k));
    };
    // slot, savename, Check1, FrmCol1, ToCol1, Check2, FrmCol2, ToCol2, CheckMsk, MskCol, CheckFrame, FrmCol
    const QStringList expected[] = {
        {"Dos", "True", "&H0", "&HFFFFFF", "True", "&HC0C0C0", "&H0", "True", "&HFFFFFF", "False", "&H0"},
        {"DosWnd", "True", "&H0", "&HFFFFFF", "True", "&HC0C0C0", "&H0", "False", "&HFFFFFF", "False", "&H0"},
        {"Frame", "False", "&H8000000F", "&H8000000F", "False", "&H8000000F", "&H8000000F", "False", "&HFFFFFF", "1",
         "&H0"},
        {"Dark to Paper", "False", "&H8000000F", "&H8000000F", "False", "&H8000000F", "&H8000000F", "False", "&HFFFFFF",
         "False", "&H0"},
        {"", "False", "&H8000000F", "&H8000000F", "False", "&H8000000F", "&H8000000F", "False", "&HFFFFFF", "False",
         "&H0"},
    };
    // The order must match the columns of the expected rows, as the two are walked with one index.
    // In the Frame row CheckFrame is "1" and not "True"; both read as on.
    const char* keys[] = {"savename", "Check1",   "FrmCol1", "ToCol1",     "Check2", "FrmCol2",
                          "ToCol2",   "CheckMsk", "MskCol",  "CheckFrame", "FrmCol"};
    for (int slot = 1; slot <= 15; ++slot) {
        // Slots 1 to 4 have a row each and slots 5 to 15 share the blank one: slot 12 gives
        // min(12, 5) - 1 = 4, the last row.
        const QStringList& want = expected[std::min(slot, 5) - 1];
        for (int i = 0; i < 11; ++i)
            QCOMPARE(key(slot, keys[i]), want[i]);
        // Only the paper preset has a mode; every other slot has the keys
        // it always had.
        QCOMPARE(s.ReadSetting(presets::section(slot), presets::kModeKey, QStringLiteral("none")),
                 slot == 4 ? QStringLiteral("Paper") : QStringLiteral("none"));
        // No stock preset uses pairs 3 to 8, so they are checked here once for all slots.
        for (int k = 3; k <= 8; ++k) {
            QCOMPARE(key(slot, qPrintable(QStringLiteral("Check%1").arg(k))), QStringLiteral("False"));
            QCOMPARE(key(slot, qPrintable(QStringLiteral("ToCol%1").arg(k))), QStringLiteral("&H8000000F"));
        }
    }
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkCtr")), QStringLiteral("False"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkLs")), QStringLiteral("False"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings"), QStringLiteral("FirstTime")), QStringLiteral("True"));
}

// The mark must be exactly "True". With "true" stored, setup runs again and then writes the exact
// form.
void TestConvert::firstTimeIsCaseSensitive()
{
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    s.WriteSetting(QStringLiteral("Settings"), QStringLiteral("FirstTime"), QStringLiteral("true"));
    s.WriteSetting(QStringLiteral("Settings\\1"), QStringLiteral("savename"), QStringLiteral("Mine"));
    QVERIFY(presets::firstRunSetup(s));
    // It ran, but only where nothing was stored: a slot holding any key is
    // the user's (a store whose tail, first-run mark included, was lost).
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\1"), QStringLiteral("savename")), QStringLiteral("Mine"));
    // Slot 1 holds nothing but its name, and setup does not fill in the rest: a slot is either
    // filled whole or left alone.
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\1"), QStringLiteral("Check1"), QStringLiteral("absent")),
             QStringLiteral("absent"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\2"), QStringLiteral("savename")), QStringLiteral("DosWnd"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings"), QStringLiteral("FirstTime")), QStringLiteral("True"));
}

// An entry is the slot number, a dash and the name. A name may itself contain dashes and is kept
// as it is, and an unnamed slot still gets its entry, so the position in the list gives the slot.
void TestConvert::listEntries()
{
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    presets::firstRunSetup(s);
    s.WriteSetting(QStringLiteral("Settings\\5"), QStringLiteral("savename"), QStringLiteral("my - preset"));
    const QStringList e = presets::listEntries(s);
    QCOMPARE(e.size(), 15);
    QCOMPARE(e.mid(0, 6), (QStringList{"1-Dos", "2-DosWnd", "3-Frame", "4-Dark to Paper", "5-my - preset", "6-"}));
    QCOMPARE(e.last(), QStringLiteral("15-"));
}

void TestConvert::presetsConvert_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QList<QRgb>>("out");
    // Input: black, silver, red, white.
    QTest::newRow("1 Dos") << 1 << QList<QRgb>{kWhite, kBlack, kWhite, kWhite};
    // DosWnd has the same pairs as Dos but its other colour is off, so red stays red.
    QTest::newRow("2 DosWnd") << 2 << QList<QRgb>{kWhite, kBlack, kRed, kWhite};
    QTest::newRow("5 nothing enabled") << 5 << QList<QRgb>{kBlack, kSilver, kRed, kWhite};
}

void TestConvert::presetsConvert()
{
    QFETCH(int, slot);
    QFETCH(QList<QRgb>, out);
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    presets::firstRunSetup(s);
    ActiveColourMap map;
    QList<bool> priority;
    const auto got =
        convertWithPreset(s, slot, row({kBlack, kSilver, kRed, kWhite}), map, [&](bool raised) { priority << raised; });
    QVERIFY(got);
    QCOMPARE(pixelsOf(*got), out);
    // The callback is called once with true before the pass and once with false after it.
    QCOMPARE(priority, (QList<bool>{true, false}));
    // The map reports how many pairs were in use. The cast gives both sides of QCOMPARE the same
    // type.
    QCOMPARE(map.ColCnt, std::int16_t(slot <= 2 ? 2 : 0));
}

// Each row damages one key of slot 2, which otherwise converts normally.
void TestConvert::unreadableColoursAbandonThePass_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("pair colour") << "FrmCol2"
                                 << "silver";
    QTest::newRow("other colour, even when off") << "MskCol"
                                                 << "";
    // REMOVE is a marker for this test, not a text that gets stored.
    QTest::newRow("missing check key enables a blank pair") << "Check3"
                                                            << "REMOVE";
}

void TestConvert::unreadableColoursAbandonThePass()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("v.conf"));
    {
        // The inner block ends this store before the file is edited directly, and a new store is
        // opened afterwards to read the edited file.
        SettingsStore s(file);
        presets::firstRunSetup(s);
        s.WriteSetting(QStringLiteral("Settings\\2"), QStringLiteral("MskCol"), QStringLiteral("&HFFFFFF"));
        if (value != QLatin1String("REMOVE"))
            s.WriteSetting(QStringLiteral("Settings\\2"), key, value);
    }
    if (value == QLatin1String("REMOVE")) {
        // A key removed by hand: the pair counts as on, with the stock
        // pairs' texts, and its colours "&H8000000F" do read, so make its
        // colour unreadable to show that a missing check key means on.
        QSettings raw(file, QSettings::IniFormat);
        // QSettings separates groups with a forward slash where the store's section names use a
        // backslash; both lead to the same key.
        raw.remove(QStringLiteral("Settings/2/Check3"));
        raw.setValue(QStringLiteral("Settings/2/FrmCol3"), QString());
    }
    SettingsStore s(file);
    ActiveColourMap map;
    QList<bool> priority;
    QVERIFY(!convertWithPreset(s, 2, row({kBlack}), map, [&](bool r) { priority << r; }));
    QCOMPARE(priority, (QList<bool>{true, false})); // lowered again after the abandoned pass
    // Slot 0 does not exist: every check key is missing, so on, and no
    // colour reads: nothing is converted.
    QVERIFY(!convertWithPreset(s, 0, row({kBlack}), map));
}

// Pairs 1 and 2 are off and only pair 3 is on. It still applies, and the count is 1, the number of
// enabled pairs, not 3, the position of the last one.
void TestConvert::pairsWithGapsApplyAsEnabled()
{
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    presets::firstRunSetup(s);
    s.WriteSetting(QStringLiteral("Settings\\5"), QStringLiteral("Check3"), QStringLiteral("True"));
    s.WriteSetting(QStringLiteral("Settings\\5"), QStringLiteral("FrmCol3"), presets::Ch(0x0000FF)); // red
    s.WriteSetting(QStringLiteral("Settings\\5"), QStringLiteral("ToCol3"), presets::Ch(0x00FF00));  // green
    ActiveColourMap map;
    const auto got = convertWithPreset(s, 5, row({kRed, kBlack}), map);
    QVERIFY(got);
    QCOMPARE(pixelsOf(*got), (QList<QRgb>{kGreen, kBlack}));
    QCOMPARE(map.ColCnt, std::int16_t(1));
}

void TestConvert::existingStoresKeepTheirSlotFour()
{
    // A store made before the paper preset: slot 4 blank, first run done.
    // It keeps its slot 4, which still converts nothing; so does a store
    // whose first-run mark was lost but whose slot 4 is there.
    QTemporaryDir d;
    for (const bool markLost : {false, true}) {
        // The file name differs per round, so the second round does not start from the first one's
        // store.
        SettingsStore s(d.filePath(QStringLiteral("old%1.conf").arg(markLost)));
        presets::firstRunSetup(s);
        // Overwrites the paper preset that setup has just stored, to get a slot 4 as an older
        // store has it. The keys are present though blank, which is what makes the slot count as
        // the user's.
        slotFrom(PresetControls::blank()).write(s, 4);
        s.WriteSetting(presets::section(4), presets::kModeKey, QString());
        if (markLost)
            s.WriteSetting(QStringLiteral("Settings"), QStringLiteral("FirstTime"), QString());
        // With the mark in place this call does nothing; with the mark lost it runs and must pass
        // over slot 4 because keys are stored there.
        presets::firstRunSetup(s);
        QCOMPARE(s.ReadSetting(presets::section(4), QStringLiteral("savename")), QString());
        ActiveColourMap map;
        const auto got = convertWithPreset(s, 4, row({kBlack, kSilver, kRed, kWhite}), map);
        // A preset that enables nothing still returns a picture. An empty result is kept for a
        // pass that was abandoned.
        QVERIFY(got);
        QCOMPARE(pixelsOf(*got), (QList<QRgb>{kBlack, kSilver, kRed, kWhite}));
    }
}

void TestConvert::modeKeyWrittenOnlyWhereItSaysSomething()
{
    QTemporaryDir d;
    SettingsStore s(d.filePath(QStringLiteral("v.conf")));
    presets::firstRunSetup(s);
    // Gives "none" for no key, empty text for a key that was cleared, and "Paper" for a paper
    // preset.
    const auto mode = [&](int slot) {
        return s.ReadSetting(presets::section(slot), presets::kModeKey, QStringLiteral("none"));
    };
    // A pairs preset saved: no mode key, as before.
    PresetControls c = PresetControls::blank();
    applySlot(PresetSlot::read(s, 2), c);
    slotFrom(c).write(s, 2);
    QCOMPARE(mode(2), QStringLiteral("none"));
    // Made paper, then pairs again: the key says so, and reads as pairs.
    c.paper = true;
    slotFrom(c).write(s, 7);
    QCOMPARE(mode(7), QStringLiteral("Paper"));
    QVERIFY(PresetSlot::read(s, 7).paper());
    c.paper = false;
    // The slot already says "Paper", so the key must be overwritten with empty text. Leaving it
    // out of the write would keep the old value and the slot would still read as paper.
    slotFrom(c).write(s, 7);
    QCOMPARE(mode(7), QString());
    QVERIFY(!PresetSlot::read(s, 7).paper());
    // Default: slot 4 paper again after the user made it pairs, a user's
    // paper slot back to pairs.
    c.paper = true;
    slotFrom(c).write(s, 9);
    c.paper = false;
    slotFrom(c).write(s, 4);
    // AddKeys puts the stock presets back over whatever is stored, where firstRunSetup spares
    // slots in use. Slot 9 loses its paper mode and slot 1 still gets no mode key.
    presets::AddKeys(s);
    QVERIFY(PresetSlot::read(s, 4).paper());
    QCOMPARE(s.ReadSetting(presets::section(4), QStringLiteral("savename")), QStringLiteral("Dark to Paper"));
    QVERIFY(!PresetSlot::read(s, 9).paper());
    QCOMPARE(mode(1), QStringLiteral("none"));
}

void TestConvert::editorControlsAsAPass()
{
    // The editor's preview converts what its controls show, unsaved: the
    // run of ticked pairs from the first, the other colour, the frame and
    // the mode, as a slot saved from them would.
    PresetControls c = PresetControls::blank();
    // The run of ticked pairs stops at the first gap: pairs 1 and 2 are taken, pair 3 is off, and
    // so pair 4 is left out although it is ticked.
    c.check = {true, true, false, true, false, false, false, false};
    c.from[0] = 0x000000, c.to[0] = 0xFFFFFF;
    c.from[1] = 0xC0C0C0, c.to[1] = 0x000000;
    c.from[3] = 0x0000FF, c.to[3] = 0x00FF00; // after a gap: not a pair of the pass
    c.otherCheck = true;
    c.other = 0x00FF00; // green
    c.paper = true;
    const ColourMap m = colourMapFrom(c);
    QCOMPARE(m.count, 2);
    QCOMPARE(m.from[1], rgb(kSilver));
    QCOMPARE(m.to[1], rgb(kBlack));
    QVERIFY(m.otherOn && m.paper && !m.frameOn);
    QCOMPARE(m.other, rgb(kGreen));
    // Paper mode is switched off before pixels are converted, so the result follows from the pairs
    // and the other colour. Red turns green here through the other colour.
    c.paper = false;
    QCOMPARE(run(row({kBlack, kSilver, kRed}), colourMapFrom(c)), (QList<QRgb>{kWhite, kBlack, kGreen}));
}

// 40000 is above 32767, the largest signed 16-bit value. The pixel checked is the last one of the
// last row, which is reached only if both the column count and the row stride are right.
void TestConvert::largePicturesConvert()
{
    // Wider than a 16-bit counter reaches.
    QImage wide(40000, 2, QImage::Format_RGB32);
    wide.fill(kBlack);
    ColourMap m = pairs({{kBlack, kWhite}});
    convertPixels(wide.bits(), wide.width(), wide.height(), wide.bytesPerLine(), m);
    QCOMPARE(wide.pixel(39999, 1) | 0xFF000000u, kWhite);
}

// Runs the tests on a core application, so no display is needed; QImage works without one. The moc
// output is included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestConvert)
#include "test_convert.moc"
