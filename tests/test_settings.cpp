/*
 * Exercises the INI-backed settings store against real files: texts that must survive, damaged or
 * read-only files, killed and competing writers, and temporaries left behind. The usual path is to
 * write through one store, then open a second one on the same path, or read the bytes or
 * QSettings, so that what reached the disk is told apart from what the first store holds in
 * memory. Two tests start a separate writer program to get real concurrency and a real kill. Three
 * tests share the member folder under file names of their own; the others that need files make a
 * temporary folder inside the test.
 */
#include "core/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// QtTest runs the private slots as tests and calls a slot named with the suffix _data first, to
// supply the rows of its namesake. One object serves the whole run, so state kept in members
// carries over from test to test.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void sectionsNestAsLevels();
    void missingKeysReadAsDefault();
    void corruptFileIsKeptAside_data();
    void corruptFileIsKeptAside();
    void damagedFileKeepsWhatCanBeRead_data();
    void damagedFileKeepsWhatCanBeRead();
    void killDuringWritesLeavesParseableStore();
    void twoWritersLoseNothing();
    void homeFromThePasswordDatabase();
    void crashLeftoversAreRemoved();
    void leftoversOfAKilledWriterGoAtTheNextWrite();
    void failedWritesAreToldAndKept();
    void sameSizeRewritesAreSeen();
    void writesKeepLinksModesAndRepeatedKeys();

private:
    // Lives as long as the test object, so files made here stay between tests and between the rows
    // of one test. A new test that uses it needs a file name of its own, or it starts with another
    // test's settings.
    QTemporaryDir dir_;
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
};

// The rows pick texts that an INI file could alter: separators, quotes, leading and trailing
// blanks, a leading @ as QSettings uses for typed values, backslashes and control characters.
// Section and key pairs are distinct, because the rows write to one file.
void TestSettings::roundTrip_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("bool") << "Properties"
                          << "AutoSave"
                          << "True";
    QTest::newRow("colour") << "Settings\\1"
                            << "FrmCol1"
                            << "&H8000000F";
    // An empty text must come back as empty and not as the default, which is why the reads in
    // roundTrip() pass a default that no row uses as its text.
    QTest::newRow("empty name") << "Settings\\4"
                                << "savename"
                                << "";
    QTest::newRow("negative int") << "Settings\\Cmb"
                                  << "ListIndex"
                                  << "-1";
    QTest::newRow("comma") << "Settings\\5"
                           << "savename"
                           << "a, b";
    QTest::newRow("blanks kept") << "Settings\\6"
                                 << "savename"
                                 << "  two lead, one trail ";
    QTest::newRow("ini syntax") << "Settings\\7"
                                << "savename"
                                << "x=[y];z\"q\"#h";
    QTest::newRow("at sign") << "Settings\\8"
                             << "savename"
                             << "@Variant(bad)";
    QTest::newRow("unicode") << "Settings\\9"
                             << "savename" << QString::fromUtf8("Dös – 終");
    QTest::newRow("backslash") << "Properties"
                               << "Path"
                               << "C:\\x\\y";
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow:
    // joined up, \x011c would be read as one escape. As written, the text has seven characters: a,
    // tab, b, 0x01, 1, c and 0x7f.
    QTest::newRow("control characters") << "Settings\\11"
                                        << "savename"
                                        << QString::fromLatin1("a\tb\x01"
                                                               "1c\x7f");
    QTest::newRow("newline") << "Settings\\10"
                             << "savename"
                             << "two\nlines";
}

void TestSettings::roundTrip()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, text);
    // The same file for all rows, so a later row also writes into a store that already holds the
    // awkward texts of the rows before it.
    const QString file = path("roundtrip.conf");
    {
        // The scope ends this store before the next one opens, so the second read can rest only on
        // the file.
        SettingsStore s(file);
        s.WriteSetting(section, key, text);
        QVERIFY(s.lastWriteOk());
        QCOMPARE(s.ReadSetting(section, key, QStringLiteral("default")), text);
    }
    SettingsStore again(file); // a new process would see the same
    QCOMPARE(again.ReadSetting(section, key, QStringLiteral("default")), text);
    // The file is QSettings' own INI format: QSettings reads the same text.
    QSettings qt(file, QSettings::IniFormat);
    // QSettings separates levels with a slash where the store's callers use a backslash:
    // "Settings\1" with "FrmCol1" becomes "Settings/1/FrmCol1".
    QString k = section + QLatin1Char('/') + key;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QVariant v = qt.value(k);
    // QSettings splits an unquoted value at its commas and returns a list. Joining with a comma
    // and a blank turns the list "a", "b" back into "a, b"; a value that comes back as one string
    // is compared as it is.
    QCOMPARE(v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString(), text);
}

// A backslash in a section name opens a level inside the first part's section, not a section of
// its own. The raw bytes are checked because a store that reads back its own writes would not show
// how they are laid out.
void TestSettings::sectionsNestAsLevels()
{
    const QString file = path("nest.conf");
    SettingsStore s(file);
    s.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkLs"), QStringLiteral("False"));
    s.WriteSetting(QStringLiteral("Settings"), QStringLiteral("FirstTime"), QStringLiteral("True"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // One [Settings] section holding the level "Printer" and the plain key.
    QCOMPARE(text.count("[Settings]"), 1);
    QVERIFY2(text.contains("Printer\\ChkLs=False"), text.constData());
    QVERIFY(text.contains("FirstTime=True"));
    // The level is not a key of "Settings", and the key is not in "Printer".
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings"), QStringLiteral("ChkLs")), QString());
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("FirstTime")), QString());
}

void TestSettings::missingKeysReadAsDefault()
{
    SettingsStore s(path("missing.conf"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Nope")), QString());
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Nope"), QStringLiteral("x")),
             QStringLiteral("x"));
    // A bool default comes back as the text "True" or "False", the same spelling that the toggles
    // are stored with.
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Nope"), true), QStringLiteral("True"));
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Nope"), false), QStringLiteral("False"));
    // A stored empty text is not missing.
    s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Empty"), QString());
    // A null and an empty QString compare equal, so this shows that the default "x" was not used,
    // not which of the two came back.
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Empty"), QStringLiteral("x")), QString());
}

void TestSettings::corruptFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // The length is given because the content holds zero bytes, at which a plain C string would
    // end: 27 bytes up to the second newline, then 4 control bytes and the 7 of "garbage" make 38.
    // Change the number along with the text.
    QTest::newRow("binary") << QByteArray("[Properties]\nAutoSave=True\n\0\0\x01\x02garbage", 38);
    QTest::newRow("not utf-8") << QByteArray("[Properties]\nAutoSave=\xff\xfe\xfd\n");
}

void TestSettings::corruptFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    SettingsStore s(file);
    // A path here means that the store found the file unusable and moved or copied its content to
    // that place.
    QVERIFY(!s.setAsidePath().isEmpty());
    QFile kept(s.setAsidePath());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content); // the user's bytes, untouched
    // The damaged file did say AutoSave=True in the binary row, so the default coming back shows
    // that nothing is salvaged from a file that was set aside.
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), false), QStringLiteral("False"));
    s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    QVERIFY(s.lastWriteOk());
    SettingsStore again(file);
    // The write after the damage must leave a file that opens normally, or the next start would
    // set it aside again.
    QVERIFY(again.setAsidePath().isEmpty());
    QCOMPARE(again.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));
}

void TestSettings::damagedFileKeepsWhatCanBeRead_data()
{
    // A store with the user's own preset name, then damaged: cut right
    // after a text, a stray line put first, or nothing but one line; and
    // whether anything of it can still be read.
    QTest::addColumn<QString>("damage");
    // True: the store reads on past the bad line and reports its number. False: the whole file is
    // set aside instead. The test expects exactly one of the two.
    QTest::addColumn<bool>("readable");
    QTest::newRow("cut inside a header") << "cut [Prop" << true;
    QTest::newRow("cut inside a key") << "cut AutoSa" << true;
    QTest::newRow("stray header") << "stray [Unclosed" << true;
    QTest::newRow("stray text") << "stray some words" << true;
    QTest::newRow("nothing readable") << "only [Unclosed" << false;
}

void TestSettings::damagedFileKeepsWhatCanBeRead()
{
    QFETCH(QString, damage);
    QFETCH(bool, readable);
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
    {
        SettingsStore s(file);
        // Both cut rows end the file within the Properties section and still expect this preset,
        // so its section has to stand before [Properties] in the file.
        s.WriteSetting(QStringLiteral("Settings\\1"), QStringLiteral("savename"), QStringLiteral("MyOwnPreset"));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // Drops the first word, which names the kind of damage, and keeps the rest with its blanks:
    // "stray some words" gives "some words".
    const QByteArray what = damage.section(QLatin1Char(' '), 1, -1).toUtf8();
    if (damage.startsWith(QLatin1String("cut")))
        text.truncate(text.indexOf(what) + what.size());
    else if (damage.startsWith(QLatin1String("stray")))
        text.insert(0, what + "\n");
    else
        text = what + "\n";
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();

    SettingsStore s(file);
    QCOMPARE(s.setAsidePath().isEmpty(), readable);
    QCOMPARE(s.unreadLines().isEmpty(), !readable);
    // With nothing to salvage, the kept copy must match the damaged bytes exactly, and the checks
    // below on the preset do not apply.
    if (!readable) {
        QFile kept(s.setAsidePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), text);
        return;
    }
    QCOMPARE(s.unreadLines().first(), damage.startsWith(QLatin1String("stray")) ? 1 : text.count('\n') + 1);
    QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\1"), QStringLiteral("savename")), QStringLiteral("MyOwnPreset"));
    // The next write keeps the damaged file's other lines.
    s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), QStringLiteral("True"));
    QVERIFY(s.lastWriteOk());
    const SettingsStore again(file);
    QCOMPARE(again.ReadSetting(QStringLiteral("Settings\\1"), QStringLiteral("savename")),
             QStringLiteral("MyOwnPreset"));
    QCOMPARE(again.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint")), QStringLiteral("True"));
}

// Kills a writer with SIGKILL, which it cannot catch or clean up after, and expects a store that
// still opens with its older and its first new value. The moment of the kill is random, so one
// passing round proves little; five rounds sample several.
void TestSettings::killDuringWritesLeavesParseableStore()
{
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir d;
        const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
        {
            SettingsStore before(file);
            before.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Keep"), QStringLiteral("me"));
        }
        QProcess writer;
        // The count is far more than the writer is expected to finish before the kill, so that the
        // kill falls among the writes.
        writer.start(QStringLiteral(VISTREL_STORE_WRITER), {file, QStringLiteral("burst"), QStringLiteral("100000")});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(10000)); // "started": the first write landed
        // From 5 to 149 ms, as the upper bound is exclusive.
        QTest::qWait(QRandomGenerator::global()->bounded(5, 150));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // Waits until the process is really gone, so that no write of its can still change the
        // file while it is examined.
        QVERIFY(writer.waitForFinished());

        SettingsStore after(file);
        QVERIFY2(after.setAsidePath().isEmpty(), "the store was torn by the kill");
        QCOMPARE(after.ReadSetting(QStringLiteral("Properties"), QStringLiteral("Keep")), QStringLiteral("me"));
        // The first write landed before the writer reported itself started, so k0 must be there
        // however early the kill came.
        QCOMPARE(after.ReadSetting(QStringLiteral("Settings\\burst"), QStringLiteral("k0")),
                 QStringLiteral("value 0 of burst"));
    }
}

// Two processes write 150 keys each to one file at the same time, under different sections. A
// writer that read the file, lost its turn and then wrote back its old copy would drop the other's
// keys, so all 300 are read back.
void TestSettings::twoWritersLoseNothing()
{
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
    constexpr int kEach = 150;
    QProcess a, b;
    a.start(QStringLiteral(VISTREL_STORE_WRITER), {file, QStringLiteral("A"), QString::number(kEach)});
    b.start(QStringLiteral(VISTREL_STORE_WRITER), {file, QStringLiteral("B"), QString::number(kEach)});
    QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    SettingsStore s(file);
    for (const QString& prefix : {QStringLiteral("A"), QStringLiteral("B")})
        for (int i = 0; i < kEach; ++i)
            QCOMPARE(s.ReadSetting(QStringLiteral("Settings\\") + prefix, QStringLiteral("k%1").arg(i)),
                     QStringLiteral("value %1 of %2").arg(i).arg(prefix));
}

// With HOME and XDG_CONFIG_HOME both unset, the home folder must come from the user's entry in the
// password database, and the configuration folder must be built on it.
void TestSettings::homeFromThePasswordDatabase()
{
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const passwd* pw = ::getpwuid(::getuid());
    const QString expected = pw ? QFile::decodeName(pw->pw_dir) : QString();
    const QString got = SettingsStore::homeFolder(), conf = SettingsStore::configHome();
    // Put back before the first check: a failed QCOMPARE returns from the test at once and would
    // leave the later tests without their environment.
    qputenv("HOME", home);
    // A null result from qgetenv means the variable was not set, so it stays unset; one that was
    // set to an empty text is restored as such.
    if (!config.isNull())
        qputenv("XDG_CONFIG_HOME", config);
    QCOMPARE(got, expected);
    // An empty home joined to "/.config" would point at the root of the file system.
    QVERIFY(!conf.startsWith(QStringLiteral("/.config")));
    if (!expected.isEmpty())
        QCOMPARE(conf, expected + QStringLiteral("/.config"));
}

void TestSettings::crashLeftoversAreRemoved()
{
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
    // Makes a file that looks ageSeconds old. The flush comes before the time is set, because a
    // byte written out later would renew the modification time.
    const auto make = [](const QString& path, int ageSeconds) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    make(file + QStringLiteral(".tmp-Ab12Cd"), 3600); // a crash's leftover
    make(file + QStringLiteral(".tmp-Xy98Zw"), 0);    // a live writer's, maybe
    make(file + QStringLiteral(".backup"), 3600);     // the user's own copy
    make(file + QStringLiteral(".corrupt-1"), 3600);  // the user's kept store
    SettingsStore s(file);
    s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    // The whole folder is compared, hidden files included, so a leftover of any other name would
    // fail the test too. Only the old temporary may go: the fresh one could belong to a writer
    // still at work, and the other two names are not temporaries.
    QStringList left = QDir(d.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral("Vistrel.conf"), QStringLiteral("Vistrel.conf.backup"),
                                QStringLiteral("Vistrel.conf.corrupt-1"), QStringLiteral("Vistrel.conf.tmp-Xy98Zw")}));
}

void TestSettings::leftoversOfAKilledWriterGoAtTheNextWrite()
{
    // A Vistrel that runs for weeks: another writer killed between its
    // link and its rename leaves its temporary after this store opened.
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
    // Opened before the leftover exists, so a clean-up done only on opening could not remove it.
    SettingsStore s(file);
    s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Tray"), QStringLiteral("True"));
    const QString leftover = file + QStringLiteral(".tmp-Qw34Er");
    {
        QFile f(leftover);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Properties]\nTray=False\n");
        f.flush();
        // Twenty seconds is already old enough to be removed, while crashLeftoversAreRemoved()
        // expects a temporary of age zero to stay; the store's age limit has to lie between the
        // two.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-20), QFileDevice::FileModificationTime));
    }
    s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    QVERIFY(s.lastWriteOk());
    QVERIFY(!QFileInfo::exists(leftover));
}

void TestSettings::failedWritesAreToldAndKept()
{
    // A store file the user made read-only is respected although its
    // folder would let a rename replace it: the write is refused, told with
    // the file and the cause, kept, and written once the file may be.
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Properties]\nAutoHide=False\n");
    }
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
    SettingsStore s(file);
    QStringList told;
    // Collects one entry per failed try, as "file: cause"; the counts below rely on a retry that
    // fails being told again.
    s.setFailureHandler([&](const QString& f, const QString& cause) { told << f + QStringLiteral(": ") + cause; });
    s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide"), QStringLiteral("True"));
    QVERIFY(!s.lastWriteOk());
    QCOMPARE(told, QStringList{file + QStringLiteral(": the file is read-only")});
    QCOMPARE(s.lastWriteFailure(), QStringLiteral("the file is read-only"));
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
    // Writing a temporary and renaming it over the store would put another inode under this name,
    // so an equal number shows that the read-only mode was not bypassed that way.
    QCOMPARE(after.st_ino, before.st_ino); // not replaced
    QCOMPARE(SettingsStore(file).ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")),
             QStringLiteral("False"));
    // What is in the file, and what is kept for it.
    QCOMPARE(s.storedSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")), QStringLiteral("False"));
    // The two reads part here on purpose: storedSetting() gives what the file holds, while
    // ReadSetting() puts the kept value first, so the running program goes on with the user's
    // choice.
    QCOMPARE(s.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")), QStringLiteral("True"));
    QVERIFY(s.hasPending());
    // Still read-only, so the retry fails, keeps the value for the next try and calls the handler
    // a second time.
    QVERIFY(!s.retryPending());
    QCOMPARE(told.size(), 2);
    // Writable again: the next try writes what was kept.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(s.retryPending());
    QVERIFY(s.lastWriteOk());
    QVERIFY(s.lastWriteFailure().isEmpty());
    QCOMPARE(SettingsStore(file).ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")),
             QStringLiteral("True"));
    QCOMPARE(s.storedSetting(QStringLiteral("Properties"), QStringLiteral("AutoHide")), QStringLiteral("True"));
}

void TestSettings::sameSizeRewritesAreSeen()
{
    // Values of one length written in quick succession, by this store and by
    // another process's: every read gives the last one.
    QTemporaryDir d;
    const QString file = d.filePath(QStringLiteral("Vistrel.conf"));
    // Two stores in one process on one file stand for two processes; neither is told of the
    // other's writes, so each has to notice them in the file.
    SettingsStore mine(file), theirs(file);
    for (int i = 0; i < 50; ++i) {
        SettingsStore& writer = i % 2 ? theirs : mine;
        // One digit each time, so the file keeps its size, and the writes may come too close for
        // its time stamp to differ. At i = 3 theirs writes "3", and mine, which last wrote "2",
        // must read "3".
        writer.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QString::number(i % 10));
        QCOMPARE(mine.ReadSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex")),
                 QString::number(i % 10));
        QCOMPARE(theirs.ReadSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex")),
                 QString::number(i % 10));
    }
}

// A write has to go to the linked file and leave the link, the file's mode and the meaning of a
// repeated key as they were.
void TestSettings::writesKeepLinksModesAndRepeatedKeys()
{
    QTemporaryDir d;
    // A store kept elsewhere and linked into place, readable by the group.
    QDir().mkpath(d.filePath(QStringLiteral("dotfiles")));
    const QString real = d.filePath(QStringLiteral("dotfiles/Vistrel.conf"));
    {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A key repeated by hand: readers take the last copy.
        f.write("[Properties]\nAutoSave=False\nAutoSave=False\n");
    }
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString link = d.filePath(QStringLiteral("Vistrel.conf"));
    QVERIFY(QFile::link(real, link));
    {
        SettingsStore s(link);
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
        QVERIFY(s.lastWriteOk());
    }
    // A rename onto the link's own path would have put a plain file in its place and left the real
    // store with the old value.
    QVERIFY(QFileInfo(link).isSymLink());
    // Only the group and other read bits are compared: the group must keep its access, and others
    // must not gain any.
    QCOMPARE(QFileInfo(real).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFileDevice::Permissions(QFile::ReadGroup));
    SettingsStore again(link);
    QCOMPARE(again.ReadSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave")), QStringLiteral("True"));
    // QSettings is an independent reader that takes the last copy of a key. Had the write changed
    // only the first AutoSave line, it would still read "False" here.
    QSettings qt(real, QSettings::IniFormat);
    QCOMPARE(qt.value(QStringLiteral("Properties/AutoSave")).toString(), QStringLiteral("True"));
}

// Runs the tests under a QCoreApplication, so no display is needed; the application object is what
// QProcess and qWait rely on.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
