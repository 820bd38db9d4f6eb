/*
 * Checks printing without a real printer: where a picture lands on the page, which captures may
 * print, and which printer and orientation a job gets. layout and passesKeyFilter are tested alone
 * through tables of rows. The engine tests then join the parts, with settings in a temporary store
 * and FakePrinters keeping the jobs for inspection. Sizes and positions are in twips, 1440 to the
 * inch.
 */
#include "core/settings.h"
#include "fakes.h"
#include "print/layout.h"
#include "print/print_engine.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace printing;
// Lets Placement and Area be held in a QVariant, which the table columns need. The macro has to
// stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(printing::Placement)
Q_DECLARE_METATYPE(printing::Area)

namespace {
// 8 x 10.5 inches in twips (8 * 1440 = 11520); kLandscape swaps the two sides.
const Area kPortrait{11520, 15120, 0, 0};
const Area kLandscape{15120, 11520, 0, 0};
} // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void layoutTable_data();
    void layoutTable();
    void keyFilter_data();
    void keyFilter();
    void engineChoosesPrinterAndOrientation();
    void engineWithoutPicture();
    void engineWithoutPrinters();
};

void TestPrint::layoutTable_data()
{
    QTest::addColumn<double>("pw");
    QTest::addColumn<double>("ph");
    QTest::addColumn<Area>("area");
    QTest::addColumn<bool>("max");
    QTest::addColumn<QString>("ctr");
    QTest::addColumn<Placement>("want");
    // The width decides: 11520 / 12000 = 0.96, so the height becomes 8640 and the top margin
    // (15120 - 8640) / 2 = 3240.
    QTest::newRow("too wide, fitted, centred")
        << 12000.0 << 9000.0 << kPortrait << false << "True" << Placement{0, 3240, 11520, 8640};
    QTest::newRow("fits, centred") << 6000.0 << 3000.0 << kPortrait << false << "True"
                                   << Placement{2760, 6060, 6000, 3000};
    QTest::newRow("fits, not centred") << 6000.0 << 3000.0 << kPortrait << false << "False"
                                       << Placement{0, 0, 6000, 3000};
    // A missing centring option means the corner in normal mode, but the centre in max mode, as a
    // row below shows.
    QTest::newRow("fits, centring missing")
        << 6000.0 << 3000.0 << kPortrait << false << "" << Placement{0, 0, 6000, 3000};
    // Max mode also enlarges: 11520 / 6000 = 1.92 turns the height 3000 into 5760.
    QTest::newRow("max, centred") << 6000.0 << 3000.0 << kPortrait << true << "True" << Placement{0, 4680, 11520, 5760};
    QTest::newRow("max, centring missing centres")
        << 6000.0 << 3000.0 << kPortrait << true << "" << Placement{0, 4680, 11520, 5760};
    QTest::newRow("max, not centred") << 6000.0 << 3000.0 << kPortrait << true << "False"
                                      << Placement{0, 0, 11520, 5760};
    QTest::newRow("landscape fits") << 12000.0 << 9000.0 << kLandscape << false << "True"
                                    << Placement{1560, 1260, 12000, 9000};
    // 15120 / 12000 = 1.26 gives a height of 11340, which leaves 90 twips above and below.
    QTest::newRow("landscape max") << 12000.0 << 9000.0 << kLandscape << true << "True"
                                   << Placement{0, 90, 15120, 11340};
    QTest::newRow("equal ratios, max") << 5760.0 << 7560.0 << kPortrait << true << "True"
                                       << Placement{0, 0, 11520, 15120};
    QTest::newRow("exactly the area: unscaled")
        << 11520.0 << 15120.0 << kPortrait << false << "False" << Placement{0, 0, 11520, 15120};
    // The limit is inclusive, so the row above stays unscaled, while one twip more shrinks the
    // width to about 11519.24.
    QTest::newRow("one twip too tall: fitted")
        << 11520.0 << 15121.0 << kPortrait << false << "False" << Placement{0, 0, 15120.0 * 11520 / 15121, 15120};
    // Here the height decides: 15120 / 4000 = 3.78, so the width is 3780 and the left margin 3870.
    QTest::newRow("tall picture, max, centred")
        << 1000.0 << 4000.0 << kPortrait << true << "True" << Placement{3870, 0, 3780, 15120};
}

void TestPrint::layoutTable()
{
    QFETCH(double, pw);
    QFETCH(double, ph);
    QFETCH(Area, area);
    QFETCH(bool, max);
    QFETCH(QString, ctr);
    QFETCH(Placement, want);
    const Placement got = layout(pw, ph, area, max ? Mode::Max : Mode::Normal, ctr);
    // Scaling in doubles leaves rounding errors, so a hundredth of a twip is allowed.
    QVERIFY2(qAbs(got.x - want.x) < 0.01 && qAbs(got.y - want.y) < 0.01 && qAbs(got.w - want.w) < 0.01 &&
                 qAbs(got.h - want.h) < 0.01,
             qPrintable(QStringLiteral("got %1,%2 %3x%4").arg(got.x).arg(got.y).arg(got.w).arg(got.h)));
}

void TestPrint::keyFilter_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<bool>("explicitRequest");
    QTest::addColumn<QString>("alt"); // the stored options, "" when never stored
    QTest::addColumn<QString>("shft");
    QTest::addColumn<QString>("prt");
    QTest::addColumn<bool>("passes");
    const int none = int(CaptureOrigin::None), screen = int(CaptureOrigin::PrintScreen),
              window = int(CaptureOrigin::ActiveWindow), crop = int(CaptureOrigin::Crop);
    // An active-window capture obeys the Alt option, a crop the Shift option and a full screen the
    // plain one. The rows set the other two options the opposite way, so reading the wrong key
    // would fail.
    QTest::newRow("Alt capture, Alt off") << window << false << "False"
                                          << "True"
                                          << "True" << false;
    QTest::newRow("Alt capture, others off") << window << false << "True"
                                             << "False"
                                             << "False" << true;
    QTest::newRow("crop, Shift off") << crop << false << "True"
                                     << "False"
                                     << "True" << false;
    QTest::newRow("crop, Shift on") << crop << false << "False"
                                    << "True"
                                    << "False" << true;
    QTest::newRow("Print Screen, off") << screen << false << "True"
                                       << "True"
                                       << "False" << false;
    QTest::newRow("Print Screen, on") << screen << false << "False"
                                      << "False"
                                      << "True" << true;
    QTest::newRow("never stored lets it through") << window << false << ""
                                                  << ""
                                                  << "" << true;
    // The same capture with Alt off is refused in the first row; the explicit request alone makes
    // the difference.
    QTest::newRow("explicit request skips options") << window << true << "False"
                                                    << "False"
                                                    << "False" << true;
    QTest::newRow("no key: nothing to check") << none << false << "False"
                                              << "False"
                                              << "False" << true;
}

void TestPrint::keyFilter()
{
    QFETCH(int, origin);
    QFETCH(bool, explicitRequest);
    QFETCH(QString, alt);
    QFETCH(QString, shft);
    QFETCH(QString, prt);
    QFETCH(bool, passes);
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    const QHash<QString, QString> stored{{"ChkAltPrtScr", alt}, {"ChkShftPrtScr", shft}, {"ChkPrtScr", prt}};
    // An empty string is not written at all, so PrinterOptions::read meets a store without that
    // key.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!it.value().isEmpty())
            store.WriteSetting(QStringLiteral("Settings\\Printer"), it.key(), it.value());
    QCOMPARE(passesKeyFilter(CaptureOrigin(origin), explicitRequest, PrinterOptions::read(store)), passes);
}

void TestPrint::engineChoosesPrinterAndOrientation()
{
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    FakePrinters printers;
    PrintEngine engine(store, printers);
    // The size alone matters, so the pixels stay unset. At 15 twips per pixel it is 12000 x 9000
    // twips.
    const QImage pic(800, 600, QImage::Format_RGB32);
    // defaultMode is asked again on each call, so a changed PrntOpt takes effect at the next
    // print.
    const auto prnt = [&] { engine.Printit(engine.defaultMode(), pic, 15, CaptureOrigin::None, false); };

    // Nothing stored: the default printer, portrait, normal mode.
    prnt();
    QCOMPARE(printers.jobs.size(), 1);
    QCOMPARE(printers.jobs[0].printer, QStringLiteral("PDF"));
    QVERIFY(!printers.jobs[0].landscape);
    // "PrntOpt" "False": fitted; stored printer; landscape.
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("PrntOpt"), QStringLiteral("False"));
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("Printer"), QStringLiteral("Office"));
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkLs"), QStringLiteral("True"));
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkCtr"), QStringLiteral("True"));
    prnt();
    QCOMPARE(printers.jobs[1].printer, QStringLiteral("Office"));
    QVERIFY(printers.jobs[1].landscape);
    // The same result as the "landscape max" row. In normal mode the picture would fit unscaled at
    // 1560, 1260, so this proves that the stored mode was used.
    QCOMPARE(printers.jobs[1].where, (Placement{0, 90, 15120, 11340}));
    // A stored printer that is gone: the one chosen before stays.
    store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("Printer"), QStringLiteral("Gone"));
    engine.Printit(true, pic, 15, CaptureOrigin::None, false);
    // The default printer, PDF, must not take over again.
    QCOMPARE(printers.jobs[2].printer, QStringLiteral("Office"));
}

void TestPrint::engineWithoutPicture()
{
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    FakePrinters printers;
    PrintEngine engine(store, printers);
    // The request is explicit, so the key options cannot be what stops the job; the null image has
    // to be.
    engine.Printit(true, QImage(), 15, CaptureOrigin::PrintScreen, true);
    QVERIFY(printers.jobs.isEmpty());
    QCOMPARE(engine.last(), PrintEngine::Last::NoPicture);
}

void TestPrint::engineWithoutPrinters()
{
    QTemporaryDir d;
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    FakePrinters printers;
    printers.names.clear();
    printers.defaultName.clear();
    PrintEngine engine(store, printers);
    // The picture is valid and no option is stored, which lets an Alt capture through, so the
    // missing printer is the one reason left for not printing.
    engine.Printit(true, QImage(10, 10, QImage::Format_RGB32), 15, CaptureOrigin::ActiveWindow, false);
    QCOMPARE(engine.last(), PrintEngine::Last::NoPrinter);
    QVERIFY(printers.jobs.isEmpty());
}

// Creates a QCoreApplication, so the test needs no display; QImage works without a GUI
// application. The moc output is included below because the Q_OBJECT class is declared in this
// .cpp.
QTEST_GUILESS_MAIN(TestPrint)
#include "test_print.moc"
