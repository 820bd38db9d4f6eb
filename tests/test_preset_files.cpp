/*
 * Checks how a preset's colours, tick boxes and name pass between the editor's controls, the text
 * slots of the settings store and the lines of a preset file, and adds checks of the palette and
 * the drive list. File tests build PresetControls with the helpers below, turn them into bytes
 * with setfile::write and compare what setfile::read gives back, either as controls or as lines
 * written again. Slot tests go through applySlot and slotFrom instead. Tests that touch the disk
 * make their own temporary folder, so no test depends on another having run.
 */
#include "convert/ChgPicFrm.h"
#include "convert/preset_controls.h"
#include "convert/preset_slot.h"
#include "convert/presets.h"
#include "convert/set_file.h"
#include "core/drives.h"
#include "core/settings.h"

#include <QTemporaryDir>

#include <QtTest>
#include <unistd.h>

namespace {

constexpr std::int32_t kBlank = presets::kBlank;

// The stock "Dos" preset as the editor shows it.
PresetControls dos(QTemporaryDir& dir)
{
    // AddKeys has to run before slot 1 is read: the store sits in the caller's temporary folder
    // and starts with no presets of its own.
    SettingsStore store(dir.filePath(QStringLiteral("Vistrel.conf")));
    presets::AddKeys(store);
    // applySlot leaves a control alone when its text does not convert, so the controls need a
    // known starting state.
    PresetControls c = PresetControls::blank();
    applySlot(PresetSlot::read(store, 1), c);
    return c;
}

// Every control set to something different from the blank preset.
PresetControls everyControl(const QString& name)
{
    PresetControls c;
    for (std::size_t k = 0; k < 8; ++k) {
        // Each entry gets its own number, from 0x010203 for k = 0 up to 0x081018 for k = 7, so
        // entries that changed places would not compare equal.
        c.to[k] = static_cast<std::int32_t>(0x010203 * (k + 1));
        // The from colours alternate: from[0] is 0xFFFFFF, from[1] is kBlank, from[2] is 0xFFFFFD.
        c.from[k] = k % 2 ? kBlank : static_cast<std::int32_t>(0xFFFFFF - k);
        c.check[k] = k < 5;
    }
    c.other = 0x00C0FFEE;
    c.frame = -1;
    // The two single boxes hold opposite values, so a reader or writer that swapped them would
    // fail the comparison.
    c.otherCheck = false;
    c.frameCheck = true;
    c.name = name;
    return c;
}

// Ends the last line with CR LF too, which is how setfile::write finishes a file.
QByteArray lines(const QList<QByteArray>& l)
{
    QByteArray out;
    for (const QByteArray& s : l)
        out += s + "\r\n";
    return out;
}

// Reads exactly eight characters, so s must hold at least that many; anything other than '1'
// counts as unticked.
std::array<bool, 8> bits(const char* s)
{
    std::array<bool, 8> out{};
    for (std::size_t k = 0; k < 8; ++k)
        out[k] = s[k] == '1';
    return out;
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot whose name ends in _data is
// not a test itself: it fills the table for its namesake, which then runs once per row and picks
// up its values with QFETCH.
class TestPresetFiles : public QObject {
    Q_OBJECT
private slots:
    void dosExportsByteForByte();
    void roundTrips_data();
    void roundTrips();
    void namesInEitherEncoding();
    void commaCutsTheName();
    void paperModeLine();
    void fieldsEndAtCommasAndLineEnds();
    void unusableFilesGiveNothing_data();
    void unusableFilesGiveNothing();
    void fieldsThatDoNotConvertKeepTheirControl_data();
    void fieldsThatDoNotConvertKeepTheirControl();
    void filesThatAreNotPresets();
    void chckClick_data();
    void chckClick();
    void slotLoadKeepsWhatDoesNotRead();
    void deleteWritesABlankSlot();
    void palette();
    void driveList();
};

void TestPresetFiles::dosExportsByteForByte()
{
    QTemporaryDir dir;
    QList<QByteArray> l;
    // The order of fields is eight to colours, eight from colours, the other colour, the frame
    // colour, eight pair boxes, the frame box, the other-colours box and the name: 29 lines. A
    // number ends in a space and starts with a space or its minus sign. Dos uses two pairs,
    // 16777215 from 0 and 0 from 12632256; its remaining six are blank.
    l << " 16777215 "
      << " 0 ";
    for (int i = 0; i < 6; ++i)
        l << "-2147483633 ";
    l << " 0 "
      << " 12632256 ";
    for (int i = 0; i < 6; ++i)
        l << "-2147483633 ";
    l << " 16777215 "
      << " 0 "
      << "True"
      << "True";
    for (int i = 0; i < 6; ++i)
        l << "False";
    // The frame box is written before the other-colours box, the reverse of the order of their two
    // colours.
    l << "False"
      << "True"
      << "Dos";
    QCOMPARE(setfile::write(dos(dir)), lines(l));
}

void TestPresetFiles::roundTrips_data()
{
    QTest::addColumn<PresetControls>("controls");
    QTest::newRow("every control") << everyControl(QStringLiteral("Mine"));
    // An empty name still takes a line, a bare CR LF, and that line end is what lets the file
    // count as complete.
    QTest::newRow("blank, empty name (.set)") << PresetControls::blank();
    QTest::newRow("Windows-1252 letters") << everyControl(QStringLiteral("Café Überdruck €"));
    QTest::newRow("beyond Windows-1252") << everyControl(QStringLiteral("Ж печать 印刷"));
    QTest::newRow("spaces kept") << everyControl(QStringLiteral("  two  words "));
    PresetControls extremes = everyControl(QStringLiteral("x"));
    extremes.to[0] = INT32_MIN;
    extremes.to[1] = INT32_MAX;
    QTest::newRow("extreme numbers") << extremes;
    PresetControls paper = everyControl(QStringLiteral("Dark, to Paper"));
    // Reading cuts a name at its first comma, so this row needs a name without one to come back
    // equal.
    paper.name = QStringLiteral("Dark to Paper");
    paper.paper = true;
    QTest::newRow("paper") << paper;
}

void TestPresetFiles::roundTrips()
{
    QFETCH(PresetControls, controls);
    const auto back = setfile::read(setfile::write(controls));
    // Must precede the dereference below; when nothing was read, QVERIFY leaves the test here.
    QVERIFY(back);
    QCOMPARE(*back, controls);
}

void TestPresetFiles::namesInEitherEncoding()
{
    PresetControls c = everyControl(QStringLiteral("Café"));
    // Written in Windows-1252 when it fits: one byte for é.
    QVERIFY(setfile::write(c).endsWith(QByteArray("Caf\xE9\r\n")));
    c.name = QStringLiteral("Печать");
    QVERIFY(setfile::write(c).endsWith(QStringLiteral("Печать\r\n").toUtf8()));
    // Bytes that are not UTF-8 read as Windows-1252 (0x80 is the euro sign).
    QByteArray bytes = setfile::write(everyControl(QString()));
    // Drops the CR LF of the empty name so that the bytes added next land on the name's own line.
    // A lone 0x80 cannot begin a UTF-8 character, which forces the fallback.
    bytes.chop(2);
    bytes += "\x80 5\r\n";
    QCOMPARE(setfile::read(bytes)->name, QStringLiteral("€ 5"));
}

void TestPresetFiles::commaCutsTheName()
{
    const auto back = setfile::read(setfile::write(everyControl(QStringLiteral("Black, white"))));
    QVERIFY(back);
    QCOMPARE(back->name, QStringLiteral("Black"));
}

void TestPresetFiles::paperModeLine()
{
    // A paper preset's file is the 29 lines a pairs preset's is, and a
    // 30th: what a reader of 29 lines reads is the same preset's pairs.
    PresetControls c = everyControl(QStringLiteral("Mine"));
    const QByteArray pairs = setfile::write(c);
    c.paper = true;
    QCOMPARE(setfile::write(c), pairs + "Paper\r\n");
    PresetControls base = PresetControls::blank();
    base.paper = true;
    // A file of 29 lines is a pairs preset, whatever the editor showed.
    QCOMPARE(setfile::read(pairs, base)->paper, false);
    // The mode line follows the name's line: a name's text after a comma
    // is not a mode; letter case and blanks do not matter; no line end.
    QByteArray named = pairs.left(pairs.lastIndexOf("Mine")) + "x,Paper\r\n";
    QCOMPARE(setfile::read(named)->paper, false);
    QCOMPARE(setfile::read(named + " paper ")->paper, true);
    QCOMPARE(setfile::read(named + "Pairs\r\n")->paper, false);
    QCOMPARE(setfile::read(named + "Paper")->name, QStringLiteral("x"));
}

void TestPresetFiles::fieldsEndAtCommasAndLineEnds()
{
    // All on one line with commas, "&H" colours and numbers for the boxes,
    // lone LF line ends, no line end after the name.
    QByteArray bytes = "&HFFFFFF,&H0,1,2,3,4,5,6\n";
    // This group ends in a lone CR, which also closes a field. The groups hold 8, 8, 2, 10 and 1
    // fields, adding up to 29.
    bytes += "7,8,9,10,11,12,13,14\r";
    bytes += " -5 , 255\n";
    bytes += "True,true,0,1,False,FALSE,-1,0,1,0\nName";
    const auto c = setfile::read(bytes);
    QVERIFY(c);
    QCOMPARE(c->to[0], 0xFFFFFF);
    QCOMPARE(c->to[7], 6);
    QCOMPARE(c->from[0], 7);
    QCOMPARE(c->other, -5);
    QCOMPARE(c->frame, 255);
    // Of the ten boxes, the first eight read as 1,1,0,1,0,0,1,0: -1 and 1 both tick, and letter
    // case does not matter. The ninth is the frame box and the tenth the other-colours box.
    QCOMPARE(c->check, bits("11010010"));
    QCOMPARE(c->frameCheck, true);
    QCOMPARE(c->otherCheck, false);
    QCOMPARE(c->name, QStringLiteral("Name"));
}

void TestPresetFiles::unusableFilesGiveNothing_data()
{
    const QByteArray good = setfile::write(everyControl(QStringLiteral("n")));
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("28 lines") << good.left(good.lastIndexOf("n\r\n"));
    // The blank preset's file ends in an empty name line; without its CR LF nothing shows that the
    // line was there.
    QTest::newRow("28 lines, empty name line missing") << setfile::write(PresetControls::blank()).chopped(2);
    // Has lines enough, so it is refused because none of its colours or boxes converts.
    QTest::newRow("30 lines of prose") << QByteArray("Some words on a line\r\n").repeated(30);
    // The literal is split after \x7f because a hex escape swallows every hex digit that follows,
    // and E is one. The explicit length of 16 keeps the zero bytes, at which a plain C string
    // would end.
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                          16)
                                   .repeated(40);
    QByteArray huge = good;
    huge.chop(2);
    // The fields before the name all stay valid, so size alone is the reason for refusal: the name
    // by itself takes up kMaxBytes.
    huge += QByteArray(setfile::kMaxBytes, 'x') + "\r\n";
    QTest::newRow("larger than a preset can be") << huge;
}

void TestPresetFiles::unusableFilesGiveNothing()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!setfile::read(bytes));
}

void TestPresetFiles::fieldsThatDoNotConvertKeepTheirControl_data()
{
    // Line numbers count from 0: 0 to 7 are the to colours, 8 to 15 the from colours, 16 other, 17
    // frame, 18 to 25 the pair boxes, 26 the frame box, 27 the other-colours box and 28 the name.
    // So 9 is from[1].
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("first colour not a number") << 0 << QByteArray("blue");
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold.
    QTest::newRow("a from colour out of range") << 9 << QByteArray(" 4294967296 ");
    QTest::newRow("frame colour empty") << 17 << QByteArray();
    QTest::newRow("pair box not a boolean") << 18 << QByteArray("Yes");
    QTest::newRow("other-colours box not a boolean") << 27 << QByteArray("maybe");
}

void TestPresetFiles::fieldsThatDoNotConvertKeepTheirControl()
{
    // The file differs from the editor's controls in every field; the one
    // field that does not convert keeps the editor's value, the rest are
    // taken. Compared as written lines, one line per field.
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    const PresetControls base = everyControl(QStringLiteral("editor"));
    PresetControls file;
    for (std::size_t k = 0; k < 8; ++k) {
        file.to[k] = static_cast<std::int32_t>(0x0A0B0C + k);
        file.from[k] = static_cast<std::int32_t>(0x0D0E0F + k);
        file.check[k] = !base.check[k];
    }
    file.other = 0x123456;
    file.frame = 0x654321;
    file.otherCheck = !base.otherCheck;
    file.frameCheck = !base.frameCheck;
    file.name = QStringLiteral("file");
    const QList<QByteArray> baseLines = setfile::write(base).split('\n');
    QList<QByteArray> fileLines = setfile::write(file).split('\n');
    // Guards the test itself: if a field were equal in both, keeping and taking it would look the
    // same. Splitting also yields an empty piece after the last line end, equal in both, so the
    // loop stops at 29.
    for (int k = 0; k < 29; ++k)
        QVERIFY2(fileLines[k] != baseLines[k], "the file must differ from the editor in every field");
    // Splitting at LF left each line its CR, so the replacement needs one as well.
    fileLines[line] = text + '\r';
    const auto read = setfile::read(fileLines.join('\n'), base);
    QVERIFY(read);
    QList<QByteArray> want = setfile::write(file).split('\n');
    want[line] = baseLines[line];
    QCOMPARE(setfile::write(*read).split('\n'), want);
}

void TestPresetFiles::filesThatAreNotPresets()
{
    QTemporaryDir dir;
    // Expects no controls and a problem text that begins with the path and contains the given
    // reason. QVERIFY2 returns only from the lambda, so after a failure the remaining cases still
    // run.
    const auto refused = [](const QString& path, const char* why) {
        const setfile::FileRead r = setfile::readFile(path);
        QVERIFY2(!r.controls, qPrintable(path));
        QVERIFY2(r.problem.startsWith(path) && r.problem.contains(QLatin1String(why)), qPrintable(r.problem));
    };
    const QString folder = dir.filePath(QStringLiteral("folder.set"));
    QVERIFY(QDir().mkpath(folder));
    refused(folder, "not a file");
    refused(dir.filePath(QStringLiteral("missing.set")), "no such file");
    const QString dangling = dir.filePath(QStringLiteral("dangling.set"));
    // The link's target is never created. The link itself exists, so the reason differs from that
    // of a missing file.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));
    refused(dangling, "not a file");
    const QString shortFile = dir.filePath(QStringLiteral("short.set"));
    QFile s(shortFile);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write(" 1 \r\n 2 \r\nshort\r\n");
    s.close();
    refused(shortFile, "fewer than 29 values");
    const QString prose = dir.filePath(QStringLiteral("prose.set"));
    QFile p(prose);
    QVERIFY(p.open(QIODevice::WriteOnly));
    p.write(QByteArray("Some words on a line\r\n").repeated(30));
    p.close();
    refused(prose, "none of its colours or boxes");
    const QString big = dir.filePath(QStringLiteral("big.set"));
    QFile b(big);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // One byte over the limit. Nothing but line ends would also convert to no colour or box, yet
    // size is the reason reported.
    b.write(QByteArray(setfile::kMaxBytes + 1, '\n'));
    b.close();
    refused(big, "larger than a preset file");

    const QString locked = dir.filePath(QStringLiteral("locked.set"));
    QFile f(locked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(setfile::write(everyControl(QStringLiteral("x"))));
    f.close();
    // Shows that the contents are readable before access is taken away, so the refusal below can
    // only come from the permissions.
    QVERIFY(setfile::readFile(locked).controls);
    QVERIFY(setfile::readFile(locked).problem.isEmpty());
    if (::geteuid() != 0) { // root reads anything
        QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
        // Leaves out the first letter so that both "Permission" and "permission" match.
        refused(locked, "ermission");
    }
}

void TestPresetFiles::chckClick_data()
{
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("wantTicked");
    QTest::addColumn<QString>("wantEnabled");
    // Only the unbroken run of ticks from the first box survives, and the enabled boxes are that
    // run plus the next one. Here the run is 2 long, so the ticks at the fourth and fifth boxes
    // are dropped and three boxes are enabled.
    QTest::newRow("Check3 unticked in a run of five") << "11011000"
                                                      << "11000000"
                                                      << "11100000";
    QTest::newRow("Check1 off, Check2 on") << "01000000"
                                           << "00000000"
                                           << "10000000";
    QTest::newRow("nothing ticked") << "00000000"
                                    << "00000000"
                                    << "10000000";
    // The run already fills all eight boxes, so there is no next one to enable.
    QTest::newRow("all ticked") << "11111111"
                                << "11111111"
                                << "11111111";
    QTest::newRow("run of seven") << "11111110"
                                  << "11111110"
                                  << "11111111";
    QTest::newRow("gap at the end kept out") << "11110101"
                                             << "11110000"
                                             << "11111000";
}

void TestPresetFiles::chckClick()
{
    QFETCH(QString, ticked);
    QFETCH(QString, wantTicked);
    QFETCH(QString, wantEnabled);
    const PairBoxes b = ChckClick(bits(qPrintable(ticked)));
    QCOMPARE(b.ticked, bits(qPrintable(wantTicked)));
    QCOMPARE(b.enabled, bits(qPrintable(wantEnabled)));
}

void TestPresetFiles::slotLoadKeepsWhatDoesNotRead()
{
    PresetControls c = everyControl(QStringLiteral("before"));
    // Fields not set here stay empty strings, which do not convert either; that is why c.other is
    // expected to keep its value.
    PresetSlot s;
    s.name = QStringLiteral("After");
    s.to[0] = QStringLiteral("&HFF");
    s.from[0] = QStringLiteral("not a colour");
    s.check[0] = QStringLiteral("False");
    s.check[1] = QStringLiteral("maybe");
    const PresetControls before = c;
    applySlot(s, c);
    QCOMPARE(c.name, QStringLiteral("After"));
    QCOMPARE(c.to[0], 0xFF);
    QCOMPARE(c.from[0], before.from[0]);
    QCOMPARE(c.check[0], false);
    QCOMPARE(c.check[1], before.check[1]);
    QCOMPARE(c.other, before.other);
}

void TestPresetFiles::deleteWritesABlankSlot()
{
    const PresetSlot s = slotFrom(PresetControls::blank());
    QCOMPARE(s.name, QString());
    // Slots hold colours as &H hex, where files use signed decimals. The 32 bits of 0x8000000F are
    // the -2147483633 seen in the file of the Dos preset.
    QCOMPARE(s.other, QStringLiteral("&H8000000F"));
    QCOMPARE(s.frame, QStringLiteral("&H0"));
    for (std::size_t k = 0; k < 8; ++k) {
        QCOMPARE(s.to[k], QStringLiteral("&H8000000F"));
        QCOMPARE(s.from[k], QStringLiteral("&H8000000F"));
        QCOMPARE(s.check[k], QStringLiteral("False"));
    }
    QCOMPARE(s.otherCheck, QStringLiteral("False"));
    QCOMPARE(s.frameCheck, QStringLiteral("False"));
}

void TestPresetFiles::palette()
{
    const auto& cells = paletteCells();
    // A set drops duplicates, so a size of 56 proves that many distinct picture numbers.
    QSet<int> pictures;
    for (const PaletteCell& c : cells)
        pictures << c.picture;
    QCOMPARE(pictures.size(), 56);
    // Row 5 holds Picture49 ... Picture56, between Picture25's and Picture33's rows.
    const auto at = [&](int row, int column) { return cells[static_cast<std::size_t>((row - 1) * 8 + column - 1)]; };
    QCOMPARE(at(5, 1).picture, 49);
    QCOMPARE(at(5, 8).picture, 56);
    QCOMPARE(at(4, 1).picture, 25);
    QCOMPARE(at(6, 1).picture, 33);
    QCOMPARE(at(7, 8).picture, 48);
    QCOMPARE(at(1, 1).colour, 0xFFFFFF);
    QCOMPARE(at(3, 2).colour, 0x0739FD);
    QCOMPARE(at(4, 7).colour, 0xFE0001);
    QCOMPARE(at(5, 7).colour, 0xFF1723);
    QCOMPARE(at(6, 8).colour, 0x39075F);
    QCOMPARE(at(7, 7).colour, 0x990000);
}

void TestPresetFiles::driveList()
{
    using drives::Volume;
    const std::vector<Volume> volumes = {
        {QStringLiteral("/"), QStringLiteral("overlay"), QString(), true},
        {QStringLiteral("/proc"), QStringLiteral("proc"), QString(), true},
        {QStringLiteral("/run/user/1000"), QStringLiteral("tmpfs"), QString(), true},
        {QStringLiteral("/run/media/ann/USB"), QStringLiteral("vfat"), QStringLiteral("USB"), true},
        {QStringLiteral("/snap/core/1"), QStringLiteral("squashfs"), QString(), true},
        {QStringLiteral("/mnt/cd"), QStringLiteral("iso9660"), QString(), false},
        {QStringLiteral("/home"), QStringLiteral("ext4"), QStringLiteral("Data"), true},
        {QStringLiteral("/sys/fs/cgroup"), QStringLiteral("cgroup2"), QString(), true},
    };
    const auto list = drives::driveList(volumes, QStringLiteral("/home/ann/"));
    // The home folder comes first, without its trailing slash, then the kept volumes in the order
    // they were given. A label is added to the shown text in brackets, while the path stays bare.
    // "/" is listed even though its type is overlay; the proc, tmpfs, squashfs and cgroup2 entries
    // and /mnt/cd are not.
    const std::vector<drives::Drive> want = {
        {QStringLiteral("/home/ann"), QStringLiteral("/home/ann")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("/run/media/ann/USB  [USB]"), QStringLiteral("/run/media/ann/USB")},
        {QStringLiteral("/home  [Data]"), QStringLiteral("/home")},
    };
    QCOMPARE(list, want);
    // The deepest matching folder wins: /home/ann, /home and "/" all contain this path, and the
    // answer is index 0, /home/ann.
    QCOMPARE(drives::driveOf(list, QStringLiteral("/home/ann/presets")), 0);
    QCOMPARE(drives::driveOf(list, QStringLiteral("/home/bob")), 3);
    // A match has to end at a whole path component: USB2 is not inside USB, so the path falls to
    // "/", index 1.
    QCOMPARE(drives::driveOf(list, QStringLiteral("/run/media/ann/USB2")), 1);
    // No volume list at all (it timed out): still the home folder and "/".
    QCOMPARE(drives::driveList({}, QStringLiteral("/root")).size(), std::size_t(2));
}

// Supplies main(). Because a class with Q_OBJECT is defined in this .cpp, moc's output has to be
// included after it, or the class's meta-object code would be missing at link time.
QTEST_MAIN(TestPresetFiles)
#include "test_preset_files.moc"
