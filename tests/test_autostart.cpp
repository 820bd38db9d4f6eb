// The logon start: the freedesktop autostart entry written, read back and
// removed, for program paths that need quoting; entries written by hand or
// switched off in the desktop's settings, and an entry of an earlier
// Vistrel, read as they are; one at the name earlier Vistrels used moves to
// the application id's.
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using platform::XdgAutostart;

class TestAutostart : public QObject {
    Q_OBJECT
private slots:
    void entryRoundTrip_data();
    void entryRoundTrip();
    void entriesWrittenElsewhere_data();
    void entriesWrittenElsewhere();
};

void TestAutostart::entryRoundTrip_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/bin/vistrel";
    QTest::newRow("spaces") << "/home/a b/My Apps/vistrel";
    QTest::newRow("percent") << "/opt/100%/vistrel";
    QTest::newRow("quotes and dollars") << "/opt/\"q\" $HOME `x`/vistrel";
    QTest::newRow("backslash") << "/opt/back\\slash/vistrel";
    QTest::newRow("leading blank dir") << "/opt/ x/vistrel";
}

void TestAutostart::entryRoundTrip()
{
    QFETCH(QString, program);
    QTemporaryDir dir;
    XdgAutostart autostart(dir.filePath(QStringLiteral("autostart"))); // made when needed
    QCOMPARE(autostart.program(), QString());
    QVERIFY(autostart.enable(program));
    const QString file = autostart.entryFile();
    QVERIFY(file.endsWith(QStringLiteral("/autostart/org.vistrel.Vistrel.desktop")));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess v;
        v.start(validator, {file});
        QVERIFY(v.waitForFinished());
        const QByteArray said = v.readAll().trimmed();
        QVERIFY2(v.exitCode() == 0 && said.isEmpty(), said.constData());
    }
    QCOMPARE(autostart.program(), program);
    QVERIFY(autostart.enable(QStringLiteral("/usr/bin/vistrel"))); // replaced, not added to
    QCOMPARE(autostart.program(), QStringLiteral("/usr/bin/vistrel"));
    QVERIFY(autostart.disable());
    QVERIFY(!QFile::exists(file));
    QVERIFY(!autostart.disable());
    QCOMPARE(autostart.program(), QString());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("autostart"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestAutostart::entriesWrittenElsewhere_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("program"); // empty: no logon start
    // What an earlier Vistrel wrote keeps the user's choice.
    QTest::newRow("earlier Vistrel") << QByteArray("[Desktop Entry]\nType=Application\nName=Vistrel\nComment=Start at "
                                                   "logon\nExec=\"/home/a b/vistrel\"\nIcon=vistrel\nTerminal=false\n"
                                                   "X-GNOME-Autostart-enabled=true\n")
                                     << "/home/a b/vistrel";
    QTest::newRow("by hand, for another program")
        << QByteArray("[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/other --flag\n") << "/usr/bin/other";
    QTest::newRow("switched off") << QByteArray("[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/other\n"
                                                "Hidden=true\n")
                                  << "";
    QTest::newRow("Exec in another group")
        << QByteArray("[Desktop Action x]\nExec=/bin/x\n[Desktop Entry]\nName=X\n") << "";
}

void TestAutostart::entriesWrittenElsewhere()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, program);
    // At the application id's name, and at the name earlier Vistrels used,
    // from where it moves to the id's name as it is.
    for (const bool legacy : {false, true}) {
        QTemporaryDir dir;
        XdgAutostart autostart(dir.path());
        QFile f(legacy ? autostart.legacyEntryFile() : autostart.entryFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(entry);
        f.close();
        QCOMPARE(autostart.program(), program);
        QVERIFY(!QFile::exists(autostart.legacyEntryFile()));
        QFile moved(autostart.entryFile());
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), entry);
        QCOMPARE(autostart.program(), program);
    }
    // Both names there (an earlier Vistrel's entry and the id's): the id's
    // holds; turning the start off removes both.
    QTemporaryDir dir;
    XdgAutostart autostart(dir.path());
    QVERIFY(autostart.enable(QStringLiteral("/usr/bin/vistrel")));
    QFile old(autostart.legacyEntryFile());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(entry);
    old.close();
    QCOMPARE(autostart.program(), QStringLiteral("/usr/bin/vistrel"));
    QVERIFY(autostart.disable());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "test_autostart.moc"
