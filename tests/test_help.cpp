/*
 * Compares the whole help text with a literal copy and looks up the help file in a folder on disk.
 * The two tests share nothing: one passes in a fixed directory name, the other asks again after
 * each change to its own temporary folder.
 */
#include "help/help_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void textByteForByte();
    void helpFileInAnyLetterCase();
};

void TestHelp::textByteForByte()
{
    // The space at the end of the "Autosave" line and the absence of a line break after the last
    // line both count; tidying either here fails the comparison.
    const QByteArray want = "Auto-Save image directory: [/opt/tools]\r\n"
                            "\r\n"
                            "Options:\r\n"
                            "\r\n"
                            "(PrintScreen) captures desktop\r\n"
                            "(Alt + PrintScreen) captures active window\r\n"
                            "(Shift + PrintScreen) crops desktop\r\n"
                            "(CTRL + Shift + H) hides/unhides the utility\r\n"
                            "(CTRL + Shift + C) converts a copied Image\r\n"
                            "(CTRL + Shift + X) saves an image to a file specified\r\n"
                            "(CTRL + Shift + I) brings up print dialog\r\n"
                            "(CTRL + Shift + P) prints image to default printer\r\n"
                            "(CTRL + Shift + Q) quits apps\r\n"
                            "Color Conversion converts image colors to another color,\r\n"
                            "useful pasting images in documentation for printing.\r\n"
                            "Right Click on an Image in the Preview pane to save or convert\r\n"
                            "\r\n"
                            "(Changing colored background i.e. DOS Box, E-term, Client Access to white saves ink)\r\n"
                            "Autosave automatically saves files to Vistrel(n).jpeg in the \r\n"
                            " directory where this application is executed from.\r\n"
                            "  ** n = being the next consecutive number available\r\n"
                            "Autoprint automatically prints the image to the default printer.";
    const QString text = help::HelpText(QStringLiteral("/opt/tools"));
    QCOMPARE(text.toUtf8(), want);
    // 21 CRLF pairs cut the text into 22 pieces, blank lines included.
    QCOMPARE(text.split(QStringLiteral("\r\n")).size(), 22);
}

void TestHelp::helpFileInAnyLetterCase()
{
    QTemporaryDir dir;
    QCOMPARE(help::helpFile(dir.path()), QString());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("vistrel.chm"))); // a folder is not the file
    QCOMPARE(help::helpFile(dir.path()), QString());
    // The folder vistrel.chm is still there, so the lookup has to pass over it and return this
    // name as spelled on disk. That takes a file system that tells letter case apart; elsewhere
    // the open would hit the folder and fail.
    QFile f(dir.filePath(QStringLiteral("VISTREL.CHM")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(help::helpFile(dir.path()), dir.filePath(QStringLiteral("VISTREL.CHM")));
}

QTEST_MAIN(TestHelp)
#include "test_help.moc"
