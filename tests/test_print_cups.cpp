// Printing for real on the test command's private CUPS, whose queues "PDF"
// (the default) and "Other" write PDF files.
#include "core/settings.h"
#include "cups_printers.h"
#include "print/print_engine.h"
#include "x11_session.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTransform>

namespace {

// Completed job ids of a queue.
QStringList completedJobs(const QString& queue)
{
    // lpstat prints one line per job, beginning with the job id, so the part before the first
    // blank is the id. A queue without completed jobs gives empty output and an empty list.
    QStringList ids;
    const Ran r = runTool(QStringLiteral("lpstat"),
                          {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue});
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids << line.section(QLatin1Char(' '), 0, 0);
    return ids;
}

} // namespace

// The tests share the queues and the folder of written PDFs, and nothing is cleared between them.
// Each check therefore compares with a state read just before printing, never with an absolute
// count.
class TestPrintCups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagePlacement_data();
    void pagePlacement();
    void storedPrinterOrTheCurrentOne();
    void altPrintScreenFilteredOnTheRealBinary();
    void faultsOfThePrintServerAreNamed();
};

void TestPrintCups::initTestCase()
{
    // A skip in initTestCase skips the test functions as well, so none of them has to ask again
    // whether the private CUPS is there.
    if (pdfDir().isEmpty())
        QSKIP("needs the CUPS started by scripts/test.sh");
    QDir().mkpath(pdfDir());
    QVERIFY(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("PDF")));
}

void TestPrintCups::pagePlacement_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("portrait, natural size") << false << false;
    QTest::newRow("landscape, natural size") << true << false;
    QTest::newRow("portrait, fitted") << false << true;
    QTest::newRow("landscape, fitted") << true << true;
}

// Prints a red rectangle through the engine, finds it again on the rendered page and compares it
// with what printing::layout gives for the same input. This checks that the drawing follows the
// layout; the arithmetic of the layout itself is taken as given.
void TestPrintCups::pagePlacement()
{
    QFETCH(bool, landscape);
    QFETCH(bool, fitted);
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkLs"), boolText(landscape));
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkCtr"), QStringLiteral("True"));
    // The flag is stored the other way round: True goes with the natural size, False with the
    // fitted one.
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("PrntOpt"), boolText(!fitted));
    platform::QtPrinters printers;
    PrintEngine engine(store, printers);
    QImage pic(400, 300, QImage::Format_RGB32);
    pic.fill(Qt::red);

    // Must be read before printing, because the new file is found by comparison with this state.
    const auto before = pdfs();
    // 15 twips a pixel, the same factor as in the expected layout below: 400 x 300 pixels become
    // 6000 x 4500 twips, at natural size 300 x 225 points.
    engine.prnt(pic, 15, CaptureOrigin::None, true);
    QCOMPARE(engine.last(), PrintEngine::Last::Sent);
    const QString pdf = newPdf(before);
    QVERIFY2(!pdf.isEmpty(), "no single new PDF appeared");
    const Ran info = runTool(QStringLiteral("pdfinfo"), {pdf});
    // The line end in the pattern keeps 10 or 12 pages from passing as 1.
    QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(QString::fromUtf8(info.out)).hasMatch(),
             info.out.constData());

    // Expected: the layout on the queue's printable area, in points.
    const auto area = printers.printableArea(QStringLiteral("PDF"), landscape);
    QVERIFY(area);
    const printing::Placement where = printing::layout(
        400 * 15, 300 * 15, *area, fitted ? printing::Mode::Max : printing::Mode::Normal, QStringLiteral("True"));
    // The layout counts from the corner of the printable area, the rendered page from the corner
    // of the paper. The probe supplies the margins between the two, for the same orientation;
    // dividing by 20 turns twips into points.
    QPrinter probe(QPrinterInfo::printerInfo(QStringLiteral("PDF")));
    probe.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QPointF origin = probe.pageLayout().paintRect(QPageLayout::Point).topLeft();
    const QRectF want(origin.x() + where.x / 20, origin.y() + where.y / 20, where.w / 20, where.h / 20);

    // Found: the red pixels on the page rendered at 144 dpi (2 px a point).
    const QString png = d.filePath(QStringLiteral("page"));
    // With -singlefile no page number is added to the name, so the result is exactly page.png.
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                                QStringLiteral("-singlefile"), pdf, png}),
             0);
    QImage page(png + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // The PDF queue puts a landscape page on portrait paper, turned a
    // quarter: turn it back (either way round; the picture is centred).
    if (landscape && page.height() > page.width())
        page = page.transformed(QTransform().rotate(90));
    QCOMPARE(page.width() > page.height(), landscape);
    // The box starts inside out, so the first red pixel sets all four sides. Without one, right
    // stays -1, which is checked after the loop.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            // Pixels at the edge that are blended with the white paper may fall out: half covered
            // gives about 255, 128, 128, and that green is too high. The tolerance below absorbs
            // this.
            if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    QVERIFY(right >= 0);
    // Both end pixels belong to the picture, hence the + 1: columns 100 to 699 are 600 pixels, or
    // 300 points.
    const QRectF got(left / 2.0, top / 2.0, (right - left + 1) / 2.0, (bottom - top + 1) / 2.0);
    const auto near = [](double a, double b) { return qAbs(a - b) <= 1.0; };
    QVERIFY2(near(got.x(), want.x()) && near(got.y(), want.y()) && near(got.width(), want.width()) &&
                 near(got.height(), want.height()),
             qPrintable(QStringLiteral("drawn at %1,%2 %3x%4 pt, laid out at %5,%6 %7x%8 pt")
                            .arg(got.x())
                            .arg(got.y())
                            .arg(got.width())
                            .arg(got.height())
                            .arg(want.x())
                            .arg(want.y())
                            .arg(want.width())
                            .arg(want.height())));
}

void TestPrintCups::storedPrinterOrTheCurrentOne()
{
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    platform::QtPrinters printers;
    PrintEngine engine(store, printers);
    QImage pic(40, 30, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    // The engine exists before the setting is written, so these prints also show that it looks at
    // the stored name when printing, not just when it is made.
    const auto printTo = [&](const QString& stored) {
        store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("Printer"), stored);
        const auto before = pdfs();
        engine.prnt(pic, 15, CaptureOrigin::None, true);
        QVERIFY(!newPdf(before).isEmpty());
    };
    // Earlier tests have already left jobs on the queues, so only the growth from here counts.
    const int other = static_cast<int>(completedJobs(QStringLiteral("Other")).size());
    const int pdf = static_cast<int>(completedJobs(QStringLiteral("PDF")).size());
    printTo(QStringLiteral("Other"));
    // The PDF can be there a moment before CUPS lists its job as completed, so the count is
    // polled.
    QTRY_COMPARE(completedJobs(QStringLiteral("Other")).size(), other + 1);
    // Gone from the system: the printer chosen before stays in force.
    printTo(QStringLiteral("Gone"));
    QTRY_COMPARE(completedJobs(QStringLiteral("Other")).size(), other + 2);
    QCOMPARE(completedJobs(QStringLiteral("PDF")).size(), pdf);
    // A fresh program with the same store: the default printer.
    PrintEngine fresh(store, printers);
    const auto before = pdfs();
    // The store still says "Gone", but this engine has no earlier printer to stay with.
    fresh.prnt(pic, 15, CaptureOrigin::None, true);
    QVERIFY(!newPdf(before).isEmpty());
    QTRY_COMPARE(completedJobs(QStringLiteral("PDF")).size(), pdf + 1);
}

void TestPrintCups::altPrintScreenFilteredOnTheRealBinary()
{
    QTemporaryDir home;
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkAltPrtScr"), QStringLiteral("False"));
    }
    VistrelProcess app(home.path());
    const QString w = waitForWindow(app.pid());
    QVERIFY(!w.isEmpty());
    // The next check expects that nothing is printed. A key sent before the program listens would
    // satisfy it for the wrong reason.
    QVERIFY(app.waitReady());
    QVERIFY(activate(w));
    auto before = pdfs();
    xdotool({QStringLiteral("key"), QStringLiteral("alt+Print")});
    QVERIFY2(newPdf(before, 5000).isEmpty(), "an Alt+Print Screen capture printed");
    // The plain Print Screen option was never stored: that capture prints.
    before = pdfs();
    // This print also proves that automatic printing works at all, which gives the silence after
    // Alt+Print Screen its meaning.
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QVERIFY(!newPdf(before).isEmpty());
}

void TestPrintCups::faultsOfThePrintServerAreNamed()
{
    // What the print dialog and a print that printed nothing say: the
    // server that could not be reached, a printer that is not there.
    const QByteArray server = qgetenv("CUPS_SERVER");
    QTemporaryDir nowhere;
    const QString socket = nowhere.filePath(QStringLiteral("no-cups.sock"));
    // The folder is new and empty, so the socket does not exist and connecting fails with the
    // system's "No such file or directory".
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    {
        platform::QtPrinters printers; // a thread of its own reads CUPS_SERVER afresh
        QCOMPARE(printers.deviceNames(), QStringList());
        QCOMPARE(printers.failure(),
                 QStringLiteral("the print server (CUPS at %1) could not be reached: No such file or directory")
                     .arg(socket));
    }
    // Put back before the next printers object is made, and for whatever runs later in this
    // process.
    qputenv("CUPS_SERVER", server);
    platform::QtPrinters printers;
    QVERIFY(printers.deviceNames().contains(QStringLiteral("PDF")));
    QCOMPARE(printers.failure(), QString());
    QVERIFY(!printers.printableArea(QStringLiteral("Gone"), false));
    QCOMPARE(printers.failure(), QStringLiteral("the printer \"Gone\" is not installed on the print server (CUPS "
                                                "at %1)")
                                     .arg(QString::fromLocal8Bit(server)));
    // A call that succeeds clears the message left by the failed one before it.
    QVERIFY(printers.printableArea(QStringLiteral("PDF"), false));
    QCOMPARE(printers.failure(), QString());
}

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when the platform plugin is
    // chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestPrintCups t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_print_cups.moc"
