/*
 * Checks how key presses become commands and how the same key chords are written out for the
 * desktops. A scripted keyboard is handed to the poll together with a table of bindings, either
 * the defaults or ones read from a temporary settings file, and the resulting command is compared
 * with the expected one. The recorded order and number of key queries matter too, because asking
 * about a tapped key uses the tap up. Further tests take parsed chords to keysym names, to the
 * portal, sway, Hyprland and GNOME notations, and to the setup texts shown to the user. No display
 * is opened: keysyms are looked up by name and the desktops' own shortcuts are passed in as lists.
 */
#include "core/command_line.h"
#include "core/desktop_keys.h"
#include "core/hotkeys.h"
#include "core/settings.h"
#include "keymap.h"

#include <QSet>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

using namespace hotkeys;

namespace {

// Keys held down or tapped (pressed and released since the last query).
struct Keys final : KeyboardState {
    // A held key in down answers yes for as long as the test leaves it there, while one in tapped
    // answers yes once. atPrint feeds keyState alone, so a test can say that a modifier was down
    // together with Print Screen although asyncKeyState now denies it.
    QSet<int> down, tapped, atPrint;
    // Every asyncKeyState call is logged in order, repeats included; keyState calls are not
    // logged.
    QVector<int> queries;
    bool asyncKeyState(int vk) override
    {
        queries << vk;
        const bool r = down.contains(vk) || tapped.contains(vk);
        // The tap is cleared by the query itself, so a second question about the same key within
        // one poll already gets no. Several tests below depend on this.
        tapped.remove(vk);
        return r;
    }
    bool keyState(int vk) override { return atPrint.contains(vk); }
};

} // namespace

namespace {
// Stands for "no command" in the int columns of the data tables, where an empty optional cannot be
// written.
constexpr int kNone = -1;
// Runs a single poll and flattens its optional result to an int, so that a failing comparison
// prints plain numbers. The keyboard is taken by reference because a poll uses up its taps, and a
// second call must see what the first one left.
int polled(Keys& k, const Bindings& b = defaultBindings())
{
    const auto c = poll(k, b);
    return c ? int(*c) : kNone;
}
} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data: the data slot fills a table,
// then the test slot runs once per row and fetches the columns by name. The name and type in
// QFETCH must therefore match those in addColumn.
class TestHotkeys : public QObject {
    Q_OBJECT
private slots:
    void dispatch_data();
    void dispatch();
    void chordsTheUserSets_data();
    void chordsTheUserSets();
    void parseChords_data();
    void parseChords();
    void keysSectionInTheStore();
    void bothModifiersAskedForEveryKeyFound();
    void shiftIsAskedTwiceForPrintScreen();
    void heldKeysActAgain();
    void keysymsToVirtualKeys_data();
    void keysymsToVirtualKeys();
    void desktopChords_data();
    void desktopChords();
    void keysymNamesAreXkbs();
    void desktopsByName_data();
    void desktopsByName();
    void keyedCommandsRunFromTheirCommandLine();
    void desktopTexts();
    void heldKeysNamed();
    void desktopSpecificTexts();
    void gnomeAccelerators_data();
    void gnomeAccelerators();
    void alreadyRunningNamesTheWayBack_data();
    void alreadyRunningNamesTheWayBack();
    void programPaths_data();
    void programPaths();
};

// Each row is a set of keys held down and the command expected from the default bindings. Rows
// with more than one candidate pin down which one wins.
void TestHotkeys::dispatch_data()
{
    QTest::addColumn<QList<int>>("down");
    QTest::addColumn<int>("command");
    const int ctrl = VK_CONTROL, shift = VK_SHIFT, alt = VK_MENU, print = VK_SNAPSHOT;
    QTest::newRow("nothing") << QList<int>{} << kNone;
    QTest::newRow("Ctrl+Shift+H") << QList<int>{ctrl, shift, 'H'} << int(Command::ToggleHidden);
    QTest::newRow("Ctrl+Alt+Shift+H: Alt is not asked for")
        << QList<int>{ctrl, alt, shift, 'H'} << int(Command::ToggleHidden);
    // 'C' is 0x43 and 'Q' is 0x51, so with both held under Ctrl+Shift the convert dialog opens and
    // the program does not quit. The order in the row is irrelevant, as the keys go into a set.
    QTest::newRow("lowest code wins") << QList<int>{ctrl, shift, 'Q', 'C'} << int(Command::ConvertDialog);
    // Keys whose codes read as letters are not letters.
    QTest::newRow("F1 does not print") << QList<int>{ctrl, shift, 0x70} << kNone;
    // 0x71 is F2 as a virtual key but "q" in ASCII. A letter key's code is that of the capital,
    // 0x51 for Q, so a poll that folded case would quit here.
    QTest::newRow("F2 does not quit") << QList<int>{ctrl, shift, 0x71} << kNone;
    // The same clash for F9: 0x78 is also ASCII "x", and Ctrl+Shift+X is the save chord.
    QTest::newRow("F9 does not save") << QList<int>{ctrl, shift, 0x78} << kNone;
    // The codes 0x63, 0x68 and 0x69 are ASCII "c", "h" and "i", whereas the letter keys are 0x43,
    // 0x48 and 0x49.
    QTest::newRow("keypad 3, 8, 9 are not C, H, I") << QList<int>{ctrl, shift, 0x63, 0x68, 0x69} << kNone;
    // An unbound key must be passed over without ending the search: keypad 8 matches nothing, and
    // X is still found.
    QTest::newRow("keypad 8 and the letter X") << QList<int>{ctrl, shift, 0x68, 'X'} << int(Command::SaveDialog);
    QTest::newRow("F1 and Shift+Print Screen") << QList<int>{ctrl, shift, 0x70, print} << int(Command::CaptureRegion);
    // Print Screen has the lower code, 0x2C against 0x49 for 'I', and still loses, so the
    // lowest-code rule does not extend to it.
    QTest::newRow("letter beats Print Screen") << QList<int>{ctrl, shift, 'I', print} << int(Command::PrintDialog);
    QTest::newRow("letter without Ctrl") << QList<int>{shift, 'H'} << kNone;
    QTest::newRow("Print Screen") << QList<int>{print} << int(Command::CaptureScreen);
    // A modifier the chord does not name is no obstacle: no default chord has Ctrl with Print
    // Screen, so the plain one applies.
    QTest::newRow("Ctrl+Print Screen") << QList<int>{ctrl, print} << int(Command::CaptureScreen);
    QTest::newRow("Alt+Print Screen") << QList<int>{alt, print} << int(Command::CaptureWindow);
    QTest::newRow("Shift+Print Screen") << QList<int>{shift, print} << int(Command::CaptureRegion);
    // Alt+Print and Shift+Print both fit here with one modifier each, so the number of modifiers
    // cannot decide between them.
    QTest::newRow("Alt+Shift+Print Screen: Shift first")
        << QList<int>{alt, shift, print} << int(Command::CaptureRegion);
    QTest::newRow("Ctrl+Shift+Print Screen") << QList<int>{ctrl, shift, print} << int(Command::CaptureRegion);
    // 'A' belongs to no default chord, so holding it must not keep Print Screen from being
    // reached.
    QTest::newRow("a letter held with Print Screen") << QList<int>{'A', print} << int(Command::CaptureScreen);
}

void TestHotkeys::dispatch()
{
    QFETCH(QList<int>, down);
    QFETCH(int, command);
    Keys k;
    // The held keys are never released, so a row's result does not depend on how often the poll
    // asks for one of them.
    k.down = QSet<int>(down.begin(), down.end());
    QCOMPARE(polled(k), command);
}

// Each row changes one entry of the Keys section and leaves the others at their defaults, then
// holds some keys. Moving a chord takes two rows: the new one must work and the old one must be
// dead.
void TestHotkeys::chordsTheUserSets_data()
{
    QTest::addColumn<QString>("keys"); // [Keys] lines
    QTest::addColumn<QList<int>>("down");
    QTest::addColumn<int>("command");
    const int ctrl = VK_CONTROL, shift = VK_SHIFT, alt = VK_MENU, print = VK_SNAPSHOT;
    // Nothing after the equals sign means unbound, which differs from an entry that is absent and
    // so gets its default.
    QTest::newRow("Print off") << "Print=" << QList<int>{ctrl, shift, 'P'} << kNone;
    QTest::newRow("convert moved: the old chord does nothing")
        << "ConvertDialog=Ctrl+Alt+C" << QList<int>{ctrl, shift, 'C'} << kNone;
    QTest::newRow("convert moved: the new chord")
        << "ConvertDialog=Ctrl+Alt+C" << QList<int>{ctrl, alt, 'C'} << int(Command::ConvertDialog);
    // Digits appear in no default chord, so the poll has to take the keys it asks for from the
    // bindings it is given.
    QTest::newRow("a key outside the scan")
        << "CaptureScreen=Ctrl+Alt+0" << QList<int>{ctrl, alt, '0'} << int(Command::CaptureScreen);
    QTest::newRow("plain Print Screen no longer captures") << "CaptureScreen=Ctrl+Alt+0" << QList<int>{print} << kNone;
    QTest::newRow("Super and a function key")
        << "CaptureRegion=Super+F9" << QList<int>{VK_LWIN, 0x78} << int(Command::CaptureRegion);
    QTest::newRow("right Super counts as Super")
        << "CaptureRegion=Meta+F9" << QList<int>{VK_RWIN, 0x78} << int(Command::CaptureRegion);
    // The held keys satisfy both this Quit chord and the default Ctrl+Shift+H. Three modifiers
    // beat two, so Quit wins although ToggleHidden comes earlier in the table.
    QTest::newRow("more modifiers win") << "Quit=Ctrl+Shift+Alt+H" << QList<int>{ctrl, shift, alt, 'H'}
                                        << int(Command::Quit);
    // The counterpart without Alt: the three-modifier chord no longer fits, and H falls back to
    // ToggleHidden.
    QTest::newRow("fewer modifiers still match")
        << "Quit=Ctrl+Shift+Alt+H" << QList<int>{ctrl, shift, 'H'} << int(Command::ToggleHidden);
    // An unreadable chord leaves the default Ctrl+Shift+X in force, so a typing mistake does not
    // cost the user the key.
    QTest::newRow("a chord that is no chord keeps the default")
        << "SaveDialog=Ctrl+Shift+Frobnicate" << QList<int>{ctrl, shift, 'X'} << int(Command::SaveDialog);
}

void TestHotkeys::chordsTheUserSets()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, down);
    QFETCH(int, command);
    // A fresh folder for each row, so that an entry written by one row cannot leak into the next.
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    // Splits at the first equals sign. For "Print=" the index is 5, which leaves the name "Print"
    // and an empty value, the form that unbinds.
    const qsizetype eq = keys.indexOf(QLatin1Char('='));
    store.WriteSetting(QStringLiteral("Keys"), keys.left(eq), keys.mid(eq + 1));
    const KeysRead read = readBindings(store);
    Keys k;
    k.down = QSet<int>(down.begin(), down.end());
    QCOMPARE(polled(k, read.bindings), command);
}

// Covers the accepted spellings first, then texts that must be refused. Case and surrounding
// spaces do not matter, and Meta and Super give the same modifier bit.
void TestHotkeys::parseChords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("vk"); // 0: not a chord
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Print") << "Print" << VK_SNAPSHOT << 0;
    QTest::newRow("Alt+Print") << "Alt+Print" << VK_SNAPSHOT << int(Alt);
    QTest::newRow("Ctrl+Shift+H") << "Ctrl+Shift+H" << int('H') << int(Ctrl | Shift);
    QTest::newRow("lower case, spaces") << " ctrl+shift+q " << int('Q') << int(Ctrl | Shift);
    // F1 is 0x70 and the function keys follow in order, so F12 is 0x70 + 11 = 0x7B.
    QTest::newRow("Super") << "Super+Alt+F12" << 0x7B << int(Super | Alt);
    QTest::newRow("Meta") << "Meta+Space" << 0x20 << int(Super);
    QTest::newRow("Page Down") << "Ctrl+PgDown" << 0x22 << int(Ctrl);
    // A sequence of two chords is refused whole; taking its first half would bind a key the user
    // did not ask for alone.
    QTest::newRow("two chords") << "Ctrl+X, Ctrl+S" << 0 << 0;
    // Modifiers need a key to go with them, since a chord is looked up by its key.
    QTest::newRow("a modifier alone") << "Ctrl+Shift" << 0 << 0;
    QTest::newRow("a key no chord names") << "Ctrl+Ö" << 0 << 0;
    QTest::newRow("nonsense") << "Frobnicate" << 0 << 0;
}

void TestHotkeys::parseChords()
{
    QFETCH(QString, text);
    QFETCH(int, vk);
    QFETCH(int, modifiers);
    const auto c = parseChord(text);
    // Zero can mark a refused text because no accepted row expects the code 0. A refusal must come
    // back as an empty optional, not as a chord with key 0.
    QCOMPARE(c.has_value(), vk != 0);
    if (c)
        QCOMPARE(*c, (Chord{vk, unsigned(modifiers)}));
}

// Follows one settings file through successive reads, so the steps depend on each other: the
// second and third parts start from the entries the first read left behind.
void TestHotkeys::keysSectionInTheStore()
{
    // A first start writes every default; an empty entry unbinds; one that
    // does not read keeps the default and is named.
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    // Reading also writes: the file is still empty here, and the loop below finds the defaults
    // stored in it afterwards.
    const KeysRead first = readBindings(store);
    QVERIFY(first.unreadable.isEmpty());
    QCOMPARE(first.bindings.size(), defaultBindings().size());
    const QStringList names{"CaptureScreen", "CaptureWindow", "CaptureRegion", "ToggleHidden", "SaveDialog",
                            "ConvertDialog", "PrintDialog",   "Print",         "Quit"};
    const QStringList values{"Print",        "Alt+Print",    "Shift+Print",  "Ctrl+Shift+H", "Ctrl+Shift+X",
                             "Ctrl+Shift+C", "Ctrl+Shift+I", "Ctrl+Shift+P", "Ctrl+Shift+Q"};
    // names and values run in parallel. The fallback "missing" makes an entry that was never
    // written show up as a mismatch.
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(store.ReadSetting(QStringLiteral("Keys"), names[i], QStringLiteral("missing")), values[i]);
    store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("Print"), QString());
    store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("Quit"), QStringLiteral("Ctrl+Shift+Nope"));
    const KeysRead changed = readBindings(store);
    QCOMPARE(changed.unreadable, QStringList{QStringLiteral("Quit=Ctrl+Shift+Nope")});
    // One less than the defaults: Print is unbound and drops out, while the unreadable Quit stays
    // with its default chord.
    QCOMPARE(changed.bindings.size(), defaultBindings().size() - 1);
    // The emptied entry must survive the read. If the default were written back over it, an
    // unbound key would return at the next start.
    QCOMPARE(store.ReadSetting(QStringLiteral("Keys"), QStringLiteral("Print"), QStringLiteral("missing")), QString());
    const auto quit = std::find_if(changed.bindings.begin(), changed.bindings.end(),
                                   [](const Binding& b) { return b.command == Command::Quit; });
    // The iterator is dereferenced on the next line, so a missing Quit has to end the test here.
    QVERIFY(quit != changed.bindings.end());
    QCOMPARE(quit->chord, (Chord{'Q', Ctrl | Shift}));

    // One chord for two commands: the first in the
    // table keeps it, the later one is named and has no key.
    store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("Quit"), QStringLiteral("Print"));
    const KeysRead twice = readBindings(store);
    // Quit now asks for the chord CaptureScreen already has. It is reported apart from unreadable
    // chords, with the name of the command that keeps the key. The command named Print is still
    // unbound and takes no part.
    QCOMPARE(twice.shared, QStringList{QStringLiteral("Quit=Print, the key of CaptureScreen")});
    QVERIFY(std::none_of(twice.bindings.begin(), twice.bindings.end(),
                         [](const Binding& b) { return b.command == Command::Quit; }));
    // Print Screen itself must go on working for the command that kept it.
    Keys k;
    k.down = {VK_SNAPSHOT};
    QCOMPARE(poll(k, twice.bindings), std::optional<Command>(Command::CaptureScreen));
}

// Fixes the order and number of queries, not just the result. Since a query uses up a tap,
// skipping one modifier question would change what a later key sees.
void TestHotkeys::bothModifiersAskedForEveryKeyFound()
{
    // Without Ctrl, both modifiers are still asked for every key found down.
    Keys k;
    // 'A' is unbound and comes first. Its Shift question consumes the tap, so by the time 'H' is
    // reached Shift reads as up, and Ctrl was never down.
    k.down = {'A', 'H'};
    k.tapped = {VK_SHIFT};
    QCOMPARE(polled(k), kNone);
    const auto firstA = k.queries.indexOf('A');
    // Shift is asked before Ctrl, and Ctrl is asked although 'A' has no command at all.
    QCOMPARE(k.queries.mid(firstA, 3), (QVector<int>{'A', VK_SHIFT, VK_CONTROL}));
    QCOMPARE(k.queries.count(VK_SHIFT), 2); // for 'A' and for 'H'; Print Screen is not down
}

// Three keyboards take the Print Screen path, where Shift is queried twice and keyState can stand
// in for a Shift that has since come up.
void TestHotkeys::shiftIsAskedTwiceForPrintScreen()
{
    // Shift tapped, not held: the first question sees it, the second does
    // not, so no crop happens and nothing else either.
    Keys k;
    // The first Shift query returns true and clears the tap, the second returns false, and atPrint
    // is empty. The two answers disagree, so neither the region nor the full-screen capture is
    // chosen.
    k.down = {VK_SNAPSHOT};
    k.tapped = {VK_SHIFT};
    QCOMPARE(polled(k), kNone);
    QCOMPARE(k.queries.count(VK_SHIFT), 2);
    // Plain Print Screen asks Shift twice too.
    Keys p;
    // Both answers are no, so they agree and the whole screen is captured.
    p.down = {VK_SNAPSHOT};
    QCOMPARE(polled(p), int(Command::CaptureScreen));
    QCOMPARE(p.queries.count(VK_SHIFT), 2);
    // Shift went down with Print Screen but is up again before the poll
    // asks: the keyboard saw the combination, so it is a crop.
    Keys quick;
    // The async answers about Shift are the same as in the first case, yes then no. What differs
    // is atPrint, which records Shift as down with the key and turns the result into a region
    // capture.
    quick.tapped = {VK_SNAPSHOT, VK_SHIFT};
    quick.atPrint = {VK_SHIFT};
    QCOMPARE(polled(quick), int(Command::CaptureRegion));
    QCOMPARE(quick.queries.count(VK_SHIFT), 2);
}

// The poll keeps no memory of what it has already acted on: holding a chord fires it on every
// call, and guarding against repeats is left to the caller.
void TestHotkeys::heldKeysActAgain()
{
    Keys k;
    k.down = {VK_CONTROL, VK_SHIFT, 'H'};
    QCOMPARE(polled(k), int(Command::ToggleHidden));
    QCOMPARE(polled(k), int(Command::ToggleHidden));
    // A tap acts once.
    Keys t;
    // All three taps are used up by the first poll, so the second finds nothing. The first one
    // works because no other key is down to consume the Shift and Ctrl taps before 'H' asks for
    // them.
    t.tapped = {VK_CONTROL, VK_SHIFT, 'H'};
    QCOMPARE(polled(t), int(Command::ToggleHidden));
    QCOMPARE(polled(t), kNone);
}

// A key is described by its keysym without and with Shift, and the expected list is everything it
// should count as. An empty list means the key is ignored.
void TestHotkeys::keysymsToVirtualKeys_data()
{
    QTest::addColumn<qulonglong>("sym");
    QTest::addColumn<qulonglong>("shifted");
    QTest::addColumn<QList<int>>("vks");
    QTest::newRow("a") << qulonglong(XK_a) << qulonglong(XK_A) << QList<int>{0x41};
    QTest::newRow("z") << qulonglong(XK_z) << qulonglong(XK_Z) << QList<int>{0x5A};
    QTest::newRow("7") << qulonglong(XK_7) << qulonglong(XK_ampersand) << QList<int>{0x37};
    QTest::newRow("F1") << qulonglong(XK_F1) << qulonglong(XK_F1) << QList<int>{0x70};
    // The run of function keys goes on past F12: 0x70 + 16 = 0x80.
    QTest::newRow("F17") << qulonglong(XK_F17) << qulonglong(XK_F17) << QList<int>{0x80};
    // The digit shows up in the shifted symbol alone, while the plain one is an arrow. Both have
    // to be looked at to get keypad 8 and not the cursor key.
    QTest::newRow("keypad 8") << qulonglong(XK_KP_Up) << qulonglong(XK_KP_8) << QList<int>{0x68};
    QTest::newRow("Print") << qulonglong(XK_Print) << qulonglong(XK_Sys_Req) << QList<int>{0x2C};
    // A modifier yields two codes, the general one and the one for its side, so a query for either
    // finds it.
    QTest::newRow("right Shift") << qulonglong(XK_Shift_R) << qulonglong(XK_Shift_R) << QList<int>{0x10, 0xA1};
    QTest::newRow("left Ctrl") << qulonglong(XK_Control_L) << qulonglong(XK_Control_L) << QList<int>{0x11, 0xA2};
    // The shifted symbol here is Meta, and it must not add a further code to the list.
    QTest::newRow("Alt") << qulonglong(XK_Alt_L) << qulonglong(XK_Meta_L) << QList<int>{0x12, 0xA4};
    QTest::newRow("Page Down") << qulonglong(XK_Next) << qulonglong(XK_Next) << QList<int>{0x22};
    QTest::newRow("unmapped") << qulonglong(XK_udiaeresis) << qulonglong(XK_Udiaeresis) << QList<int>{};
}

void TestHotkeys::keysymsToVirtualKeys()
{
    QFETCH(qulonglong, sym);
    QFETCH(qulonglong, shifted);
    QFETCH(QList<int>, vks);
    const std::vector<int> got = platform::virtualKeysForKeysym(sym, shifted);
    // Compares the order as well: the general modifier code comes before the sided one.
    QCOMPARE(QList<int>(got.begin(), got.end()), vks);
}

// One chord in three notations, which differ in the case of the modifiers, the name for Super and
// the separators.
void TestHotkeys::desktopChords_data()
{
    QTest::addColumn<QString>("chord");
    QTest::addColumn<QString>("portal");
    QTest::addColumn<QString>("sway");
    QTest::addColumn<QString>("hyprland");
    // Without modifiers Hyprland's form still begins with the comma, because the modifier field is
    // there but empty.
    QTest::newRow("Print") << "Print"
                           << "Print"
                           << "Print"
                           << ", Print";
    QTest::newRow("Alt+Print") << "Alt+Print"
                               << "ALT+Print"
                               << "Alt+Print"
                               << "ALT, Print";
    // Letters are written in lower case in all three notations. Shift is already listed as a
    // modifier, so the keysym is the unshifted one.
    QTest::newRow("a letter with two modifiers") << "Ctrl+Shift+H"
                                                 << "CTRL+SHIFT+h"
                                                 << "Ctrl+Shift+h"
                                                 << "CTRL SHIFT, h";
    // The same modifier is LOGO for the portal and Super or SUPER for the two compositors.
    QTest::newRow("Super") << "Super+F9"
                           << "LOGO+F9"
                           << "Super+F9"
                           << "SUPER, F9";
    QTest::newRow("every modifier, a named key") << "Ctrl+Shift+Alt+Meta+PgDown"
                                                 << "CTRL+SHIFT+ALT+LOGO+Page_Down"
                                                 << "Ctrl+Shift+Alt+Super+Page_Down"
                                                 << "CTRL SHIFT ALT SUPER, Page_Down";
    QTest::newRow("space") << "Shift+Space"
                           << "SHIFT+space"
                           << "Shift+space"
                           << "SHIFT, space";
}

void TestHotkeys::desktopChords()
{
    QFETCH(QString, chord);
    QFETCH(QString, portal);
    QFETCH(QString, sway);
    QFETCH(QString, hyprland);
    const auto c = parseChord(chord);
    // Stops the row before the dereferences below if the chord does not parse.
    QVERIFY(c);
    QCOMPARE(desktop_keys::portalTrigger(*c), portal);
    QCOMPARE(desktop_keys::swayChord(*c), sway);
    QCOMPARE(desktop_keys::hyprlandChord(*c), hyprland);
}

void TestHotkeys::keysymNamesAreXkbs()
{
    // Every key a chord can name is written as a keysym name the desktops
    // know, and that keysym is the same key again for the X11 poll.
    int named = 0;
    for (int vk = 1; vk < 256; ++vk) {
        const QString name = desktop_keys::keysymName(vk);
        // An empty name marks a code that no chord can use; such codes are skipped and not
        // counted.
        if (name.isEmpty())
            continue;
        ++named;
        // XStringToKeysym is a lookup by name and needs no connection to an X server.
        const KeySym sym = XStringToKeysym(name.toLatin1().constData());
        QVERIFY2(sym != NoSymbol, qPrintable(name));
        // The same keysym serves for both levels, since a name carries no shifted partner.
        const std::vector<int> vks = platform::virtualKeysForKeysym(sym, sym);
        // Looks for membership, not equality, because one keysym may stand for more than one code.
        QVERIFY2(std::find(vks.begin(), vks.end(), vk) != vks.end(), qPrintable(name));
    }
    // The sum is 77. Without this count the loop would also pass if keysymName returned nothing
    // for every code; a key that gains a name must be added here.
    QCOMPARE(named, 26 + 10 + 24 + 17);
    for (const Binding& b : defaultBindings())
        QVERIFY(!desktop_keys::keysymName(b.chord.vk).isEmpty());
}

void TestHotkeys::desktopsByName_data()
{
    QTest::addColumn<QString>("xdgCurrentDesktop");
    QTest::addColumn<int>("desktop");
    using desktop_keys::Desktop;
    // The variable holds a colon-separated list, and a desktop's name may stand after a
    // distribution's.
    QTest::newRow("GNOME in a list") << "ubuntu:GNOME" << int(Desktop::Gnome);
    QTest::newRow("Plasma") << "KDE" << int(Desktop::Kde);
    QTest::newRow("sway") << "sway" << int(Desktop::Sway);
    QTest::newRow("Hyprland") << "Hyprland" << int(Desktop::Hyprland);
    QTest::newRow("unknown") << "X-Cinnamon" << int(Desktop::Other);
    // An unset variable arrives as empty text and is treated like a desktop that is not
    // recognised.
    QTest::newRow("unset") << "" << int(Desktop::Other);
}

void TestHotkeys::desktopsByName()
{
    QFETCH(QString, xdgCurrentDesktop);
    QFETCH(int, desktop);
    QCOMPARE(int(desktop_keys::desktopOf(xdgCurrentDesktop)), desktop);
}

void TestHotkeys::keyedCommandsRunFromTheirCommandLine()
{
    // Every command with a key runs from a command line the parser reads
    // back as that command.
    for (const CommandInfo& c : commandTable()) {
        // Commands without a default key are left out of this round trip.
        if (!c.defaultKey)
            continue;
        const QString args = desktop_keys::commandArguments(c.command);
        // The program's name takes the first place, as in a real argument list. Splitting at
        // single spaces requires that no argument contains a space itself.
        const cli::Parsed p = cli::parse(QStringList{QStringLiteral("vistrel")} + args.split(QLatin1Char(' ')));
        QCOMPARE(p.action, cli::Parsed::Action::Start);
        QCOMPARE(commandForWord(p.command), std::optional<Command>(c.command));
    }
}

// The message should name a way back that works: the user's own key if there is one and it is
// being watched, otherwise the command line.
void TestHotkeys::alreadyRunningNamesTheWayBack_data()
{
    QTest::addColumn<QString>("toggle"); // [Keys] ToggleHidden; "default": as it comes
    QTest::addColumn<bool>("watchesKeys");
    QTest::addColumn<QString>("said");
    QTest::newRow("default key") << "default" << true << "Already Running press (CTRL + Shift + H) to Unhide";
    QTest::newRow("changed key") << "Ctrl+Alt+F9" << true << "Already Running press (CTRL + Alt + F9) to Unhide";
    QTest::newRow("key off") << "" << true << "Already Running run (vistrel --show) to Unhide";
    // ToggleHidden still has its key here, but nobody listens for it, so the message must not
    // offer it.
    QTest::newRow("Wayland") << "default" << false << "Already Running run (vistrel --show) to Unhide";
}

void TestHotkeys::alreadyRunningNamesTheWayBack()
{
    QFETCH(QString, toggle);
    QFETCH(bool, watchesKeys);
    QFETCH(QString, said);
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    // "default" leaves the entry unwritten, whereas an empty toggle is written and unbinds the
    // key. Treating the two alike would lose the "key off" case.
    if (toggle != QLatin1String("default"))
        store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("ToggleHidden"), toggle);
    QCOMPARE(desktop_keys::alreadyRunning(hotkeys::readBindings(store, false).bindings, watchesKeys), said);
}

void TestHotkeys::desktopTexts()
{
    // The user's own keys; an unbound command is left out; the captures are
    // bound, the others offered commented out; prose within 78 columns.
    using desktop_keys::Desktop;
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    // Moving this command to Meta+F9 also leaves plain Print Screen unused, which the checks on
    // GNOME's and Plasma's texts below rely on.
    store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("CaptureScreen"), QStringLiteral("Meta+F9"));
    store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("Print"), QString());
    const Bindings b = readBindings(store).bindings;
    // At 87 characters the note is longer than the 78 columns allowed, so the width checks
    // exercise the wrapping.
    const QString note = QStringLiteral("A note that comes first, long enough to be wrapped over more than one line "
                                        "of the text.");
    const QString sway = desktop_keys::text(Desktop::Sway, b, QStringLiteral("vistrel"), note);
    QVERIFY(sway.startsWith(QStringLiteral("# A note that comes first")));
    // Blank lines are dropped, as they would fail the prefix check in the loop below.
    const QStringList lines = sway.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("bindsym Super+F9 exec vistrel --capture screen")));
    QVERIFY(lines.contains(QStringLiteral("bindsym Alt+Print exec vistrel --capture window")));
    QVERIFY(lines.contains(QStringLiteral("#bindsym Ctrl+Shift+q exec vistrel --quit")));
    // Finds both active and commented-out lines, so an unbound command may not even be offered.
    QVERIFY(!sway.contains(QStringLiteral("--print")));
    for (const QString& l : lines) {
        // Every line must be a binding or a comment; a wrapped piece of prose without its "#"
        // would be read by sway as a command.
        QVERIFY2(l.startsWith(QStringLiteral("bindsym ")) || l.startsWith(QLatin1Char('#')), qPrintable(l));
        // Binding lines may exceed the width, since breaking one would change its meaning.
        QVERIFY2(l.contains(QStringLiteral(" exec ")) || l.size() <= 78, qPrintable(l));
    }
    const QString hypr = desktop_keys::text(Desktop::Hyprland, b, QStringLiteral("vistrel"));
    // The line breaks on both sides make this a match of the whole line and show that the binding
    // is not commented out.
    QVERIFY(hypr.contains(QStringLiteral("\nbind = SHIFT, Print, exec, vistrel --capture region\n")));
    QVERIFY(hypr.contains(QStringLiteral("\n#bind = CTRL SHIFT, h, exec, vistrel --toggle\n")));
    const QString gnome = desktop_keys::text(Desktop::Gnome, b, QStringLiteral("vistrel"), note);
    QVERIFY(gnome.startsWith(QStringLiteral("A note that comes first")));
    // The columns are padded, so the pattern accepts any number of spaces between them. The plus
    // sign and the brackets are escaped because they belong to the text.
    QVERIFY(gnome.contains(QRegularExpression(QStringLiteral("\n  Super\\+F9 +vistrel --capture screen +\\(Vistrel: "
                                                             "Capture the whole screen\\)\n"))));
    QVERIFY(gnome.contains(QRegularExpression(QStringLiteral("\n  Alt\\+Print Screen +vistrel --capture window"))));
    // Each of GNOME's screenshot keys bound here is freed by its own
    // setting; Print itself is not bound, so its setting is left alone.
    QVERIFY2(gnome.contains(QStringLiteral("\ngsettings set org.gnome.shell.keybindings screenshot \"[]\"\n")),
             qPrintable(gnome));
    QVERIFY(gnome.contains(QStringLiteral("\ngsettings set org.gnome.shell.keybindings screenshot-window \"[]\"\n")));
    QVERIFY(gnome.contains(QStringLiteral("Alt+Print Screen is held by GNOME's screenshot tool")));
    QVERIFY(!gnome.contains(QStringLiteral("show-screenshot-ui")));
    QVERIFY(!gnome.contains(QStringLiteral("already watches")));
    // The note depends on whether any wanted key is held: with GNOME's own uses it points to the
    // freeing commands, and with an empty list it must not mention freeing.
    const QString watching = desktop_keys::gnomeWatchesNote(
        desktop_keys::heldKeys(b, desktop_keys::defaultUses(Desktop::Gnome), QStringLiteral("org.vistrel.Vistrel")));
    QVERIFY2(watching.contains(QStringLiteral("free them as said at the end")), qPrintable(watching));
    QVERIFY(watching.contains(QStringLiteral("asks once")));
    QVERIFY(!desktop_keys::gnomeWatchesNote({}).contains(QStringLiteral("free")));
    // Indented table rows and gsettings commands are meant to be copied whole, so the width limit
    // applies to the prose alone.
    for (const QString& l : gnome.split(QLatin1Char('\n')))
        QVERIFY2(l.startsWith(QStringLiteral("  ")) || l.startsWith(QStringLiteral("gsettings")) || l.size() <= 78,
                 qPrintable(l));
    // simplified() turns line breaks and runs of spaces into single spaces, so the phrases are
    // found wherever the text was wrapped.
    const QString kde = desktop_keys::text(Desktop::Kde, b, QStringLiteral("vistrel")).simplified();
    QVERIFY(kde.contains(QStringLiteral("Add New > Command or Script")));
    // Print is no key here: Spectacle's Shift+Print is the one in the way.
    QVERIFY2(kde.contains(QStringLiteral("Shift+Print Screen is held by Spectacle (Capture Entire Desktop); free it "
                                         "in System Settings > Keyboard > Shortcuts > Spectacle > Capture Entire "
                                         "Desktop")),
             qPrintable(kde));
    QVERIFY(!kde.contains(QStringLiteral("Launch Spectacle")));
}

void TestHotkeys::heldKeysNamed()
{
    // The default keys on each desktop as it comes: every key another
    // program holds is named with its holder and what frees it.
    using desktop_keys::Desktop;
    const Bindings b = defaultBindings();
    const QString kde = desktop_keys::text(Desktop::Kde, b, QStringLiteral("vistrel")).simplified();
    // Plain Print is bound in the defaults, so both of Spectacle's entries are in the way here.
    for (const char* expected : {"Print Screen is held by Spectacle (Launch Spectacle); free it in System Settings > "
                                 "Keyboard > Shortcuts > Spectacle > Launch Spectacle",
                                 "Shift+Print Screen is held by Spectacle (Capture Entire Desktop)"})
        QVERIFY2(kde.contains(QString::fromLatin1(expected)), qPrintable(kde));
    const QString gnome = desktop_keys::text(Desktop::Gnome, b, QStringLiteral("vistrel"));
    // Print, Shift+Print and Alt+Print each meet a different setting. The quoted empty list after
    // the name keeps "screenshot" from being satisfied by the "screenshot-window" line.
    for (const char* setting : {"show-screenshot-ui", "screenshot", "screenshot-window"})
        QVERIFY2(gnome.contains(QStringLiteral("\ngsettings set org.gnome.shell.keybindings %1 \"[]\"\n")
                                    .arg(QString::fromLatin1(setting))),
                 qPrintable(gnome));

    // As the desktop answers: a setting with two keys keeps the other one;
    // Vistrel's own shortcuts (Plasma keeps them under its id) are no
    // other program's; a key held twice is named once.
    using Use = platform::DesktopKeyUse;
    // Four uses are given and two should remain: the second repeats the key of the first, and the
    // third belongs to Vistrel itself.
    const QList<Use> uses{
        {Use::Store::GSettings,
         QStringLiteral("<Shift>Print"),
         QStringLiteral("org.gnome.shell.keybindings"),
         {},
         QStringLiteral("screenshot"),
         {},
         {QStringLiteral("<Super>s")}},
        {Use::Store::GSettings,
         QStringLiteral("<Shift>Print"),
         QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
         {},
         QStringLiteral("area-screenshot"),
         {},
         {}},
        {Use::Store::KGlobalAccel,
         QStringLiteral("Print"),
         QStringLiteral("org.vistrel.Vistrel"),
         QStringLiteral("Vistrel"),
         QStringLiteral("CaptureScreen"),
         QStringLiteral("Capture the whole screen"),
         {}},
        {Use::Store::GSettings,
         QStringLiteral("<Control><Shift>q"),
         QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
         {},
         QStringLiteral("logout"),
         {},
         {}},
    };
    const desktop_keys::HeldKeys held = desktop_keys::heldKeys(b, uses, QStringLiteral("org.vistrel.Vistrel"));
    QCOMPARE(held.size(), 2);
    QCOMPARE(desktop_keys::readable(held[0].chord), QStringLiteral("Shift+Print Screen"));
    // Of the two settings on Shift+Print, the one listed first gives the name.
    QCOMPARE(held[0].holder, QStringLiteral("GNOME's screenshot tool (screenshot)"));
    // Freeing removes the one key in conflict. The setting also had <Super>s, so the command
    // writes that back instead of an empty list, which would take the user's other shortcut away.
    QCOMPARE(held[0].freeing, QStringLiteral("gsettings set org.gnome.shell.keybindings screenshot \"['<Super>s']\""));
    QCOMPARE(held[1].holder, QStringLiteral("GNOME's media keys (logout)"));

    // The keys' status: never a held key said to be Vistrel's alone; a
    // shortcut the desktop gave no key says who holds the key it asked for.
    const QList<platform::DesktopShortcuts::Taken> taken{
        {QStringLiteral("CaptureScreen"), QStringLiteral("Print")},
        {QStringLiteral("CaptureRegion"), QStringLiteral("Shift+Print")},
        {QStringLiteral("Quit"), {}}};
    // Print has no holder because its only use in the list was Vistrel's own. Quit received no
    // key, so the holder is looked up through the chord it is bound to, Ctrl+Shift+Q.
    QCOMPARE(desktop_keys::keysStatus(taken, b, held),
             QStringLiteral("CaptureScreen: Print, CaptureRegion: Shift+Print, held by GNOME's screenshot tool "
                            "(screenshot), Quit: no key, held by GNOME's media keys (logout)"));
    const desktop_keys::HeldKeys spectacle =
        desktop_keys::heldKeys(b, desktop_keys::defaultUses(Desktop::Kde), QStringLiteral("org.vistrel.Vistrel"));
    // The same granted shortcuts measured against Plasma's defaults: now Print has a holder as
    // well. The check ends before Quit, whose status is not part of this case.
    QVERIFY(desktop_keys::keysStatus(taken, b, spectacle)
                .startsWith(QStringLiteral("CaptureScreen: Print, held by Spectacle (Launch Spectacle), "
                                           "CaptureRegion: Shift+Print, held by Spectacle (Capture Entire Desktop)")));
    // With nothing held there is no text at all, not a heading over an empty list.
    QVERIFY(desktop_keys::heldKeysText({}).isEmpty());
}

void TestHotkeys::desktopSpecificTexts()
{
    using desktop_keys::Desktop;
    // The held keys passed for GNOME are an explicitly empty list. That is different from leaving
    // the argument out, which makes the text name the desktop's usual holders, as the tests above
    // show.
    const Bindings b = defaultBindings();
    // GNOME's portal holds the keys already: binding them by hand too would
    // make two of each.
    const QString gnome = desktop_keys::text(Desktop::Gnome, b, QStringLiteral("vistrel"), {}, desktop_keys::HeldKeys{},
                                             /*portalHolds=*/true)
                              .replace(QLatin1Char('\n'), ' ');
    // Line breaks were replaced by spaces above, so the sentence is matched even if it is wrapped.
    QVERIFY2(gnome.startsWith(QStringLiteral("GNOME already watches Vistrel's keys")), qPrintable(gnome));
    QVERIFY(!gnome.contains(QStringLiteral("gsettings set"))); // nothing held, as asked
    // sway: a new configuration file starts from the system's.
    const QString sway = desktop_keys::text(Desktop::Sway, b, QStringLiteral("vistrel"))
                             .replace(QStringLiteral("\n# "), QStringLiteral(" "));
    // A wrapped comment in sway's text continues with "# " on the next line; those joints were
    // replaced by spaces so that the command can be found in one piece.
    QVERIFY2(sway.contains(QStringLiteral("cp /etc/sway/config ~/.config/sway/config")), qPrintable(sway));
    QVERIFY(sway.contains(QStringLiteral("include /etc/sway/config")));
}

// Reads GNOME's accelerator notation. Rows with an empty chord are ones that must be refused, not
// read in part.
void TestHotkeys::gnomeAccelerators_data()
{
    QTest::addColumn<QString>("accelerator");
    QTest::addColumn<QString>("chord"); // Qt's key text; empty: none
    QTest::newRow("plain") << "Print"
                           << "Print";
    QTest::newRow("shift") << "<Shift>Print"
                           << "Shift+Print";
    // Primary is read as Ctrl, and the lower-case letter gives the same key as the capital in the
    // next row.
    QTest::newRow("primary") << "<Primary><Alt>t"
                             << "Ctrl+Alt+T";
    QTest::newRow("control, upper") << "<Control><Shift>H"
                                    << "Ctrl+Shift+H";
    QTest::newRow("super") << "<Super>Page_Up"
                           << "Meta+PgUp";
    QTest::newRow("function") << "<Ctrl><Shift>F9"
                              << "Ctrl+Shift+F9";
    // Dropping the unknown modifier would leave a plain L, which would then look like a conflict
    // with a key GNOME does not hold.
    QTest::newRow("hyper") << "<Hyper>l"
                           << "";
    QTest::newRow("media key") << "XF86Calculator"
                               << "";
    QTest::newRow("unclosed") << "<Shift Print"
                              << "";
    QTest::newRow("modifier alone") << "<Shift>"
                                    << "";
}

void TestHotkeys::gnomeAccelerators()
{
    QFETCH(QString, accelerator);
    QFETCH(QString, chord);
    const auto c = desktop_keys::gnomeAccelerator(accelerator);
    // An accelerator that was refused becomes an empty string, which is how the table writes
    // "none".
    QCOMPARE(c ? desktop_keys::qtKeyText(*c) : QString(), chord);
    // Qt's key text reads back as the same chord, as KGlobalAccel is asked.
    if (c)
        QCOMPARE(hotkeys::parseChord(desktop_keys::qtKeyText(*c)), c);
}

// A program path passes through the shell's quoting and then through sway's line. The two are
// expected separately, because a path can be quoted correctly for a shell and still be unfit for
// the configuration file.
void TestHotkeys::programPaths_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("quoted");   // as a shell reads it
    QTest::addColumn<QString>("swayLine"); // the Print Screen line for sway
    QTest::newRow("on the PATH") << "vistrel"
                                 << "vistrel"
                                 << "bindsym Print exec vistrel --capture screen";
    QTest::newRow("a plain path") << "/usr/local/bin/vistrel"
                                  << "/usr/local/bin/vistrel"
                                  << "bindsym Print exec /usr/local/bin/vistrel --capture screen";
    // Two layers of quotes: single ones for the shell around the path, and double ones for sway
    // around the whole command. A path that needs no quoting gets neither.
    QTest::newRow("a space") << "/opt/my apps/vistrel"
                             << "'/opt/my apps/vistrel'"
                             << "bindsym Print exec \"'/opt/my apps/vistrel' --capture screen\"";
    QTest::newRow("an equals sign") << "/opt/a=b/vistrel"
                                    << "'/opt/a=b/vistrel'"
                                    << "bindsym Print exec \"'/opt/a=b/vistrel' --capture screen\"";
    // What sway or Hyprland read before the shell does: the name on the
    // PATH instead.
    QTest::newRow("a comma") << "/opt/a,b/vistrel"
                             << "'/opt/a,b/vistrel'"
                             << "bindsym Print exec vistrel --capture screen";
    // Inside single quotes a quote cannot be escaped, so the string is closed, an escaped quote is
    // added and the string is opened again: it's becomes 'it'\''s'.
    QTest::newRow("a quote") << "/opt/it's/vistrel"
                             << "'/opt/it'\\''s/vistrel'"
                             << "bindsym Print exec vistrel --capture screen";
    QTest::newRow("a dollar") << "/opt/$HOME/vistrel"
                              << "'/opt/$HOME/vistrel'"
                              << "bindsym Print exec vistrel --capture screen";
    QTest::newRow("a hash") << "/opt/#1/vistrel"
                            << "'/opt/#1/vistrel'"
                            << "bindsym Print exec vistrel --capture screen";
}

void TestHotkeys::programPaths()
{
    QFETCH(QString, program);
    QFETCH(QString, quoted);
    QFETCH(QString, swayLine);
    QCOMPARE(desktop_keys::shellQuoted(program), quoted);
    // Split into lines so that the binding must match from start to end; a commented-out or longer
    // line would not count.
    const QStringList lines =
        desktop_keys::text(desktop_keys::Desktop::Sway, defaultBindings(), program).split(QLatin1Char('\n'));
    // On failure the whole text is printed, which shows what was written in place of the expected
    // line.
    QVERIFY2(lines.contains(swayLine), qPrintable(lines.join(QLatin1Char('\n'))));
}

// Runs with a QCoreApplication, so no display is needed. The class with Q_OBJECT lives in this
// source file, which is why moc's output is included after it.
QTEST_GUILESS_MAIN(TestHotkeys)
#include "test_hotkeys.moc"
