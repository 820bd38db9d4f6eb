#include "core/hotkeys.h"
#include "keymap.h"

#include <QSet>
#include <QVector>
#include <QtTest>

#include <X11/keysym.h>

using namespace hotkeys;

namespace {

// Keys held down or tapped (pressed and released since the last query).
struct Keys final : KeyboardState {
    QSet<int> down, tapped, atPrint;
    QVector<int> queries;
    bool asyncKeyState(int vk) override
    {
        queries << vk;
        const bool r = down.contains(vk) || tapped.contains(vk);
        tapped.remove(vk);
        return r;
    }
    bool keyState(int vk) override { return atPrint.contains(vk); }
};

} // namespace

class TestHotkeys : public QObject {
    Q_OBJECT
private slots:
    void dispatch_data();
    void dispatch();
    void bothModifiersAskedForEveryKeyFound();
    void shiftIsAskedTwiceForPrintScreen();
    void heldKeysActAgain();
    void keyWords_data();
    void keyWords();
    void keysymsToVirtualKeys_data();
    void keysymsToVirtualKeys();
};

void TestHotkeys::dispatch_data()
{
    QTest::addColumn<QList<int>>("down");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("word");
    const int ctrl = VK_CONTROL, shift = VK_SHIFT, print = VK_SNAPSHOT;
    QTest::newRow("nothing") << QList<int>{} << int(Kind::None) << "";
    QTest::newRow("Ctrl+Shift+H") << QList<int>{ctrl, shift, 'H'} << int(Kind::Letter) << "H";
    QTest::newRow("lowest code wins") << QList<int>{ctrl, shift, 'Q', 'C'} << int(Kind::Letter) << "C";
    // Keys whose codes read as letters are not letters.
    QTest::newRow("F1 does not print") << QList<int>{ctrl, shift, 0x70} << int(Kind::None) << "";
    QTest::newRow("F2 does not quit") << QList<int>{ctrl, shift, 0x71} << int(Kind::None) << "";
    QTest::newRow("F9 does not save") << QList<int>{ctrl, shift, 0x78} << int(Kind::None) << "";
    QTest::newRow("keypad 3, 8, 9 are not C, H, I")
        << QList<int>{ctrl, shift, 0x63, 0x68, 0x69} << int(Kind::None) << "";
    QTest::newRow("keypad 8 and the letter X") << QList<int>{ctrl, shift, 0x68, 'X'} << int(Kind::Letter) << "X";
    QTest::newRow("F1 and Shift+Print Screen")
        << QList<int>{ctrl, shift, 0x70, print} << int(Kind::Crop) << "CROP SCREEN";
    QTest::newRow("letter beats Print Screen") << QList<int>{ctrl, shift, 'I', print} << int(Kind::Letter) << "I";
    QTest::newRow("letter without Ctrl") << QList<int>{shift, 'H'} << int(Kind::None) << "";
    QTest::newRow("Print Screen") << QList<int>{print} << int(Kind::PrintScreen) << "PRINT SCREEN";
    QTest::newRow("Alt+Print Screen") << QList<int>{VK_MENU, print} << int(Kind::PrintScreen) << "PRINT SCREEN";
    QTest::newRow("Shift+Print Screen") << QList<int>{shift, print} << int(Kind::Crop) << "CROP SCREEN";
    QTest::newRow("Ctrl+Shift+Print Screen") << QList<int>{ctrl, shift, print} << int(Kind::Crop) << "CROP SCREEN";
    QTest::newRow("a letter held with Print Screen")
        << QList<int>{'A', print} << int(Kind::PrintScreen) << "PRINT SCREEN";
}

void TestHotkeys::dispatch()
{
    QFETCH(QList<int>, down);
    QFETCH(int, kind);
    QFETCH(QString, word);
    Keys k;
    k.down = QSet<int>(down.begin(), down.end());
    const Decision d = poll(k);
    QCOMPARE(int(d.kind), kind);
    if (d.kind != Kind::None)
        QCOMPARE(d.keyWord, word);
}

void TestHotkeys::bothModifiersAskedForEveryKeyFound()
{
    // Without Ctrl, both modifiers are still asked for every key found down.
    Keys k;
    k.down = {'A', 'H'};
    k.tapped = {VK_SHIFT};
    const Decision d = poll(k);
    QCOMPARE(int(d.kind), int(Kind::None));
    const auto firstA = k.queries.indexOf('A');
    QCOMPARE(k.queries.mid(firstA, 3), (QVector<int>{'A', VK_SHIFT, VK_CONTROL}));
    QCOMPARE(k.queries.count(VK_SHIFT), 2); // for 'A' and for 'H'; Print Screen is not down
}

void TestHotkeys::shiftIsAskedTwiceForPrintScreen()
{
    // Shift tapped, not held: the first question sees it, the second does
    // not, so no crop happens and nothing else either.
    Keys k;
    k.down = {VK_SNAPSHOT};
    k.tapped = {VK_SHIFT};
    QCOMPARE(int(poll(k).kind), int(Kind::None));
    QCOMPARE(k.queries.count(VK_SHIFT), 2);
    // Plain Print Screen asks Shift twice too.
    Keys p;
    p.down = {VK_SNAPSHOT};
    QCOMPARE(int(poll(p).kind), int(Kind::PrintScreen));
    QCOMPARE(p.queries.count(VK_SHIFT), 2);
    // Shift went down with Print Screen but is up again before the poll
    // asks: the keyboard saw the combination, so it is a crop.
    Keys quick;
    quick.tapped = {VK_SNAPSHOT, VK_SHIFT};
    quick.atPrint = {VK_SHIFT};
    QCOMPARE(int(poll(quick).kind), int(Kind::Crop));
    QCOMPARE(quick.queries.count(VK_SHIFT), 2);
}

void TestHotkeys::heldKeysActAgain()
{
    Keys k;
    k.down = {VK_CONTROL, VK_SHIFT, 'H'};
    QCOMPARE(poll(k).keyWord, QStringLiteral("H"));
    QCOMPARE(poll(k).keyWord, QStringLiteral("H"));
    // A tap acts once.
    Keys t;
    t.tapped = {VK_CONTROL, VK_SHIFT, 'H'};
    QCOMPARE(poll(t).keyWord, QStringLiteral("H"));
    QCOMPARE(int(poll(t).kind), int(Kind::None));
}

void TestHotkeys::keyWords_data()
{
    QTest::addColumn<int>("vk");
    QTest::addColumn<QString>("word");
    QTest::newRow("A") << 0x41 << "A";
    QTest::newRow("F1") << 0x70 << "P";
    QTest::newRow("F12") << 0x7B << "{";
    QTest::newRow("numpad 1") << 0x61 << "A";
    QTest::newRow("F17") << 0x80 << QString::fromUtf8("€");
}

void TestHotkeys::keyWords()
{
    QFETCH(int, vk);
    QFETCH(QString, word);
    QCOMPARE(keyWordForCode(vk), word);
}

void TestHotkeys::keysymsToVirtualKeys_data()
{
    QTest::addColumn<qulonglong>("sym");
    QTest::addColumn<qulonglong>("shifted");
    QTest::addColumn<QList<int>>("vks");
    QTest::newRow("a") << qulonglong(XK_a) << qulonglong(XK_A) << QList<int>{0x41};
    QTest::newRow("z") << qulonglong(XK_z) << qulonglong(XK_Z) << QList<int>{0x5A};
    QTest::newRow("7") << qulonglong(XK_7) << qulonglong(XK_ampersand) << QList<int>{0x37};
    QTest::newRow("F1") << qulonglong(XK_F1) << qulonglong(XK_F1) << QList<int>{0x70};
    QTest::newRow("F17") << qulonglong(XK_F17) << qulonglong(XK_F17) << QList<int>{0x80};
    QTest::newRow("keypad 8") << qulonglong(XK_KP_Up) << qulonglong(XK_KP_8) << QList<int>{0x68};
    QTest::newRow("Print") << qulonglong(XK_Print) << qulonglong(XK_Sys_Req) << QList<int>{0x2C};
    QTest::newRow("right Shift") << qulonglong(XK_Shift_R) << qulonglong(XK_Shift_R) << QList<int>{0x10, 0xA1};
    QTest::newRow("left Ctrl") << qulonglong(XK_Control_L) << qulonglong(XK_Control_L) << QList<int>{0x11, 0xA2};
    QTest::newRow("Alt") << qulonglong(XK_Alt_L) << qulonglong(XK_Meta_L) << QList<int>{0x12, 0xA4};
    QTest::newRow("unmapped") << qulonglong(XK_udiaeresis) << qulonglong(XK_Udiaeresis) << QList<int>{};
}

void TestHotkeys::keysymsToVirtualKeys()
{
    QFETCH(qulonglong, sym);
    QFETCH(qulonglong, shifted);
    QFETCH(QList<int>, vks);
    const std::vector<int> got = platform::virtualKeysForKeysym(sym, shifted);
    QCOMPARE(QList<int>(got.begin(), got.end()), vks);
}

QTEST_GUILESS_MAIN(TestHotkeys)
#include "test_hotkeys.moc"
