/*
 * Checks a registry kept in files: typed values live in a configuration file, while values under
 * kRunKey become desktop entries in an autostart directory. Most tests put a value with
 * RegPutValue, read it back with RegFetchValue and compare both content and type. A fetch without
 * a result to give still returns a filled optional, holding the caller's default or
 * std::monostate. Each test gets its own empty temporary directory, so no value carries over from
 * one to the next. The byte swap and the expansion of environment references are tested as free
 * functions.
 */
#include "core/registry.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace reg;
// Lets Qt Test carry the variant in data columns, as addColumn and QFETCH need a registered
// metatype. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(reg::Value)

namespace {
const QString kPath = QStringLiteral("Software\\Vistrel\\Test");
}

// Qt Test calls init() before each test function and again for each data row, so every row starts
// with an empty registry.
class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void typedValues_data();
    void typedValues();
    void longTextNeedsSecondQuery();
    void expandableTextExpands();
    void missingKeyOrValueGivesDefault();
    void dropValue();
    void onlyCurrentUser();
    void swapLongBytes();
    void expandEnvText_data();
    void expandEnvText();
    void autostartEntry_data();
    void autostartEntry();
    void autostartSwitchedOffOrForeign();

private:
    // Declared before reg_ and therefore destroyed after it, so the directory outlives the
    // registry that uses it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Registry> reg_;
};

void TestRegistry::init()
{
    // Neither the "Vistrel" nor the "autostart" directory exists yet, so the first successful
    // write has to create the one it needs.
    dir_ = std::make_unique<QTemporaryDir>();
    reg_ = std::make_unique<Registry>(dir_->filePath(QStringLiteral("Vistrel/registry.conf")),
                                      dir_->filePath(QStringLiteral("autostart")));
}

// Kind 0 lets the type follow from the value and kind 2 marks a multi-string; kind 1, expandable
// text, has a test of its own.
void TestRegistry::typedValues_data()
{
    QTest::addColumn<Value>("put");
    QTest::addColumn<int>("kind");
    QTest::addColumn<Value>("fetched");
    QTest::newRow("text") << Value(QStringLiteral("C:\\a b\\c.exe")) << 0 << Value(QStringLiteral("C:\\a b\\c.exe"));
    // Empty text must come back as text, which is different from the std::monostate of a missing
    // value.
    QTest::newRow("empty text") << Value(QString()) << 0 << Value(QString());
    // Small integers come back as 32 bits with their sign kept: the byte 0xFF is -1 and must not
    // turn into 255.
    QTest::newRow("8-bit widened") << Value(std::int8_t(-1)) << 0 << Value(std::int32_t(-1));
    QTest::newRow("16-bit widened") << Value(std::int16_t(-300)) << 0 << Value(std::int32_t(-300));
    QTest::newRow("32-bit") << Value(std::int32_t(0x12345678)) << 0 << Value(std::int32_t(0x12345678));
    // The length is given because the array starts with a NUL, at which a plain C string would end
    // with no bytes at all.
    QTest::newRow("bytes") << Value(QByteArray("\x00\x01\xff", 3)) << 0 << Value(QByteArray("\x00\x01\xff", 3));
    // A multi-string keeps the NULs between its strings; the closing double
    // NUL is dropped.
    QTest::newRow("multi") << Value(QString::fromLatin1("a\0bc\0", 5)) << 2 << Value(QString::fromLatin1("a\0bc", 4));
    QTest::newRow("unicode text") << Value(QString::fromUtf8("é ✓")) << 0 << Value(QString::fromUtf8("é ✓"));
}

void TestRegistry::typedValues()
{
    QFETCH(Value, put);
    QFETCH(int, kind);
    QFETCH(Value, fetched);
    QVERIFY(reg_->RegPutValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v"), put, kind));
    const auto got = reg_->RegFetchValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v"));
    QVERIFY(got.has_value());
    // Variants are equal only if they hold the same alternative, so this checks the type as well
    // as the content.
    QVERIFY(*got == fetched);
}

void TestRegistry::longTextNeedsSecondQuery()
{
    // The text is 3003 characters long, and the distinct ending makes a cut at the tail show up.
    const QString big = QString(3000, QLatin1Char('x')) + QStringLiteral("end");
    QVERIFY(reg_->RegPutValue(HKEY_CURRENT_USER, kPath, QStringLiteral("big"), big));
    const auto got = reg_->RegFetchValue(HKEY_CURRENT_USER, kPath, QStringLiteral("big"));
    QVERIFY(got && std::get<QString>(*got) == big);
}

void TestRegistry::expandableTextExpands()
{
    // Set in this process's own environment, where the reference in the stored text is looked up.
    qputenv("VISTREL_TEST_DIR", "/opt/pictures");
    QVERIFY(reg_->RegPutValue(HKEY_CURRENT_USER, kPath, QStringLiteral("e"),
                              QStringLiteral("%VISTREL_TEST_DIR%/shot.jpg"), 1));
    const auto got = reg_->RegFetchValue(HKEY_CURRENT_USER, kPath, QStringLiteral("e"));
    QCOMPARE(std::get<QString>(*got), QStringLiteral("/opt/pictures/shot.jpg"));
    // The same text stored plain is not expanded.
    QVERIFY(reg_->RegPutValue(HKEY_CURRENT_USER, kPath, QStringLiteral("p"),
                              QStringLiteral("%VISTREL_TEST_DIR%/shot.jpg"), 0));
    // The only difference from the value above is kind 0 in place of 1, so the kind decides about
    // expansion, not the percent signs.
    QCOMPARE(std::get<QString>(*reg_->RegFetchValue(HKEY_CURRENT_USER, kPath, QStringLiteral("p"))),
             QStringLiteral("%VISTREL_TEST_DIR%/shot.jpg"));
}

void TestRegistry::missingKeyOrValueGivesDefault()
{
    // Covers a missing key and a missing value in an existing key separately; both must give the
    // default.
    const Value def(QStringLiteral("dflt"));
    auto got = reg_->RegFetchValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Nope"), QStringLiteral("v"), def);
    QVERIFY(got && *got == def);
    got = reg_->RegFetchValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Nope"), QStringLiteral("v"));
    // Without a default the optional is still filled, so callers have to look for std::monostate
    // and not just test the optional.
    QVERIFY(got && std::holds_alternative<std::monostate>(*got));
    QVERIFY(reg_->RegPutValue(HKEY_CURRENT_USER, kPath, QStringLiteral("other"), std::int32_t(1)));
    got = reg_->RegFetchValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v"), def);
    QVERIFY(got && *got == def);
    // Key paths are case-insensitive, as the names of the levels are.
    got = reg_->RegFetchValue(HKEY_CURRENT_USER, kPath.toUpper(), QStringLiteral("other"));
    QVERIFY(got && std::get<std::int32_t>(*got) == 1);
}

// RegDropValue returns true only when it removed something: a missing key, another value's name
// and a second drop all give false.
void TestRegistry::dropValue()
{
    QVERIFY(!reg_->RegDropValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v"))); // no key
    QVERIFY(reg_->RegPutValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v"), QStringLiteral("x")));
    QVERIFY(!reg_->RegDropValue(HKEY_CURRENT_USER, kPath, QStringLiteral("w"))); // no value
    QVERIFY(reg_->RegDropValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v")));
    QVERIFY(!reg_->RegDropValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v")));
    const auto got = reg_->RegFetchValue(HKEY_CURRENT_USER, kPath, QStringLiteral("v"), std::int32_t(7));
    QVERIFY(got && std::get<std::int32_t>(*got) == 7);
}

void TestRegistry::onlyCurrentUser()
{
    // The Windows handle of the machine-wide root, defined here to show that writes and drops
    // outside HKEY_CURRENT_USER are refused.
    constexpr Root HKEY_LOCAL_MACHINE = 0x80000002u;
    QVERIFY(!reg_->RegPutValue(HKEY_LOCAL_MACHINE, kPath, QStringLiteral("v"), QStringLiteral("x")));
    QVERIFY(!reg_->RegDropValue(HKEY_LOCAL_MACHINE, kPath, QStringLiteral("v")));
}

void TestRegistry::swapLongBytes()
{
    // Being a static_assert, this also requires SwapLongBytes to be usable at compile time.
    static_assert(SwapLongBytes(0x04030201) == 0x01020304);
    // The bytes 80 00 00 01 become 01 00 00 80. With the sign bit set, the top byte must reach the
    // bottom without dragging copies of the sign along.
    QCOMPARE(SwapLongBytes(static_cast<std::int32_t>(0x80000001u)), static_cast<std::int32_t>(0x01000080u));
    // Swapping twice restores the number, negative ones included.
    QCOMPARE(SwapLongBytes(SwapLongBytes(-123456)), -123456);
}

void TestRegistry::expandEnvText_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("one") << "%VT_A%/f"
                         << "alpha/f";
    QTest::newRow("two") << "%VT_A%%VT_B%"
                         << "alphabeta";
    QTest::newRow("unknown stays") << "%VT_NONE%/f"
                                   << "%VT_NONE%/f";
    // The second percent sign closes the unknown reference and does not open a new one; otherwise
    // the result would be "%VT_NONEalpha".
    QTest::newRow("unknown then known") << "%VT_NONE%VT_A%"
                                        << "%VT_NONE%VT_A%";
    // A percent sign without a partner is ordinary text, even before the name of a variable that
    // is set.
    QTest::newRow("unterminated") << "x%VT_A"
                                  << "x%VT_A";
    QTest::newRow("no refs") << "plain"
                             << "plain";
}

void TestRegistry::expandEnvText()
{
    // VT_NONE is left unset on purpose; the rows about unknown references depend on it.
    qputenv("VT_A", "alpha");
    qputenv("VT_B", "beta");
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(ExpandEnvText(in), out);
}

// These paths hold characters with a meaning in a desktop entry's Exec line: blanks separate
// arguments, a percent sign starts a field code, and quotes, dollars, backticks and backslashes
// need escaping.
void TestRegistry::autostartEntry_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/bin/vistrel";
    QTest::newRow("spaces") << "/home/a b/My Apps/vistrel";
    QTest::newRow("percent") << "/opt/100%/vistrel";
    QTest::newRow("quotes and dollars") << "/opt/\"q\" $HOME `x`/vistrel";
    QTest::newRow("backslash") << "/opt/back\\slash/vistrel";
    QTest::newRow("leading blank dir") << "/opt/ x/vistrel";
}

// Follows one entry through its life: the put creates the desktop file, the fetch reads the
// unescaped program path back from it, and the drop deletes it.
void TestRegistry::autostartEntry()
{
    QFETCH(QString, program);
    QVERIFY(reg_->RegPutValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel"), program));
    const QString file = reg_->autostartFile(QStringLiteral("Vistrel"));
    // The value name is lowered for the file name: "Vistrel" gives vistrel.desktop.
    QVERIFY(file.endsWith(QStringLiteral("/autostart/vistrel.desktop")));
    QVERIFY(QFile::exists(file));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The validator is optional, so the test still runs where it is not installed.
    if (!validator.isEmpty()) {
        QProcess v;
        v.start(validator, {file});
        QVERIFY(v.waitForFinished());
        QVERIFY2(v.exitCode() == 0 && v.readAll().trimmed().isEmpty(), qPrintable(QString::fromUtf8(v.readAll())));
    }
    const auto got = reg_->RegFetchValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel"));
    QVERIFY(got);
    QCOMPARE(std::get<QString>(*got), program);

    QVERIFY(reg_->RegDropValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel")));
    QVERIFY(!QFile::exists(file));
    // With the file gone, a second drop has nothing to remove and a fetch finds no value.
    QVERIFY(!reg_->RegDropValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel")));
    const auto gone = reg_->RegFetchValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel"));
    QVERIFY(gone && std::holds_alternative<std::monostate>(*gone));
}

void TestRegistry::autostartSwitchedOffOrForeign()
{
    // This test writes the entry itself, and QFile does not create missing directories.
    QDir().mkpath(reg_->autostartDir());
    // Truncating lets the second text replace the first completely, and the file is closed on
    // return, so the fetch that follows reads all of it.
    const auto write = [&](const QByteArray& text) {
        QFile f(reg_->autostartFile(QStringLiteral("Vistrel")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // An entry written by hand for another program still counts.
    write("[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/other --flag\n");
    auto got = reg_->RegFetchValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel"));
    // Only the program is returned; its argument "--flag" is left out.
    QCOMPARE(std::get<QString>(*got), QStringLiteral("/usr/bin/other"));
    // Switched off in the desktop's settings: no logon start.
    write("[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/other\nHidden=true\n");
    // The file and its Exec line still exist, but Hidden=true makes the value read as missing.
    got = reg_->RegFetchValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel"));
    QVERIFY(got && std::holds_alternative<std::monostate>(*got));
    // A value name that cannot be a file name is refused.
    QVERIFY(!reg_->RegPutValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("../evil"), QStringLiteral("/bin/x")));
    // An autostart value has to be text, since it names the program to start; a number is refused.
    QVERIFY(!reg_->RegPutValue(HKEY_CURRENT_USER, kRunKey, QStringLiteral("Vistrel"), std::int32_t(1)));
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
