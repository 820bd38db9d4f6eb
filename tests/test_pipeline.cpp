// The capture pipeline without any window: a crop's hand-off for every
// combination of toggles and main-window state, and the secondary windows'
// placement arithmetic.
#include "convert/preset_slot.h"
#include "core/app_flags.h"
#include "core/capture_pipeline.h"
#include "core/settings.h"
#include "fakes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A pipeline over fakes and a store of its own.
struct Rig {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("Vistrel.conf"))};
    AppFlags flags;
    FakeServices fakes;
    CapturePipeline pipeline{store, flags, fakes.services};
};

QImage picture(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

class TestPipeline : public QObject {
    Q_OBJECT
private slots:
    void cropHandOff_data();
    void cropHandOff();
    void cancelledCropPrintsOnlyWithoutAutoConvert();
    void printKeepsThePictureAskedFor();
};

void TestPipeline::cropHandOff_data()
{
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<int>("kickoffs");
    for (const bool convert : {false, true})
        for (const bool save : {false, true})
            for (const auto& [state, visible, minimized, kickoffs] :
                 {std::tuple{"shown", true, false, 0}, std::tuple{"hidden", false, false, 1},
                  std::tuple{"minimised", true, true, 1}}) {
                const QString name =
                    QStringLiteral("%1 %2, %3")
                        .arg(convert ? QStringLiteral("convert") : QStringLiteral("no convert"),
                             save ? QStringLiteral("save") : QStringLiteral("no save"), QString::fromLatin1(state));
                QTest::newRow(qPrintable(name)) << convert << save << true << visible << minimized << kickoffs;
            }
}

void TestPipeline::cropHandOff()
{
    QFETCH(bool, convert);
    QFETCH(bool, save);
    QFETCH(bool, print);
    QFETCH(bool, visible);
    QFETCH(bool, minimized);
    QFETCH(int, kickoffs);
    Rig rig;
    // Preset 1: red to blue, nothing else.
    PresetSlot red;
    red.check.fill(QStringLiteral("False")); // a missing check key counts as on
    red.check[0] = QStringLiteral("True");
    red.from[0] = QStringLiteral("&HFF");   // red
    red.to[0] = QStringLiteral("&HFF0000"); // blue
    red.otherCheck = QStringLiteral("False");
    red.other = QStringLiteral("&H0");
    red.frameCheck = QStringLiteral("False");
    red.write(rig.store, 1);
    AppFlags& flags = rig.flags;
    FakeServices& fakes = rig.fakes;
    CapturePipeline& pipeline = rig.pipeline;
    QTemporaryDir& dir = rig.dir;
    const QString folder = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(folder);
    pipeline.setFolder([folder] { return folder; });
    const Toggles toggles{convert, save, print, 0};
    // Kickoff, as the main window runs it when asked.
    QSignalSpy kick(&pipeline, &CapturePipeline::kickoffWanted);
    connect(&pipeline, &CapturePipeline::kickoffWanted, &pipeline, [&] { pipeline.runWaitingSteps(toggles); });
    QSignalSpy shown(&pipeline, &CapturePipeline::displayChanged);

    pipeline.cropRequested();
    QVERIFY(flags.KeyShftPrtScr && !flags.KeyPrtScr && !flags.KeyAltPrtScr);
    pipeline.takeCrop(picture(30, 20, qRgb(255, 0, 0)), toggles, {visible, minimized});
    pipeline.overlayClosed(toggles);

    QCOMPARE(kick.count(), kickoffs);
    const bool stepsRan = !convert || kickoffs > 0;
    // The steps wait for Kickoff only with Auto Convert and a shown window.
    QCOMPARE(pipeline.runit, convert && kickoffs == 0);
    const QRgb expected = convert && kickoffs > 0 ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
    QCOMPARE(fakes.clipboard->held.size(), QSize(30, 20));
    QCOMPARE(fakes.clipboard->held.pixel(0, 0) | 0xFF000000u, expected);
    QCOMPARE(pipeline.displayed(), fakes.clipboard->held);
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.first().at(1).toRectF().isValid()); // placed fitted and centred
    QVERIFY(pipeline.waitForSaves(5000));
    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/Vistrel1.jpg")), save && stepsRan);
    QCOMPARE(fakes.printers->jobs.size(), stepsRan ? 1 : 0);
}

void TestPipeline::cancelledCropPrintsOnlyWithoutAutoConvert()
{
    Rig rig;
    FakeServices& fakes = rig.fakes;
    CapturePipeline& pipeline = rig.pipeline;
    pipeline.cropRequested();
    pipeline.overlayClosed({true, false, true, 0});
    QCOMPARE(fakes.printers->jobs.size(), 0); // nothing is shown yet: nothing to print
    pipeline.takeCrop(picture(8, 8, qRgb(1, 2, 3)), {false, false, false, 0}, {true, false});
    pipeline.cropRequested();
    pipeline.overlayClosed({true, false, true, 0});
    QCOMPARE(fakes.printers->jobs.size(), 0);
    pipeline.overlayClosed({false, false, true, 0});
    QCOMPARE(fakes.printers->jobs.size(), 1);
    QVERIFY(!pipeline.runit);
}

void TestPipeline::printKeepsThePictureAskedFor()
{
    // Another capture lands while the print waits on its server: the page
    // is still the picture that was asked for.
    Rig rig;
    AppFlags& flags = rig.flags;
    FakeServices& fakes = rig.fakes;
    CapturePipeline& pipeline = rig.pipeline;
    pipeline.takeCrop(picture(10, 10, qRgb(1, 2, 3)), {}, {true, false});
    fakes.printers->whileAsked = [&] { pipeline.takeCrop(picture(50, 40, qRgb(4, 5, 6)), {}, {true, false}); };
    flags.PrntReq = true;
    pipeline.prnt();
    QCOMPARE(fakes.printers->jobs.size(), 1);
    QCOMPARE(fakes.printers->jobs.first().size, QSize(10, 10));
}

QTEST_GUILESS_MAIN(TestPipeline)
#include "test_pipeline.moc"
