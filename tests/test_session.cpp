// The capture session without any window, with the capture flow that runs
// its steps: a crop's hand-off for every combination of toggles and
// main-window state, the key filter of the automatic print, and the toggles
// in the store.
#include "core/capture_flow.h"
#include "core/capture_session.h"
#include "core/capture_steps.h"
#include "core/settings.h"
#include "fakes.h"
#include "red_preset.h"

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A session and its flow over fakes and a store of its own.
struct Rig {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("Vistrel.conf"))};
    FakeServices fakes;
    CaptureSession session{store, fakes.services};
    CaptureFlow flow{session, store, fakes.services};
    QString why; // the reason the last capture failed
    Rig()
    {
        QObject::connect(&flow, &CaptureFlow::stateChanged, [this](CaptureState s, const QString& w) {
            if (s == CaptureState::Failed)
                why = w;
        });
    }
    // Print Screen (with Alt: the active window) as the command line asks
    // for it, with `pointer` as --pointer asks for the pointer: true when a
    // picture came (`why` says why not).
    bool printScreen(bool alt, bool pointer = false)
    {
        why.clear();
        return flow
            .request({alt ? CaptureRequest::What::Window : CaptureRequest::What::Screen, Via::CommandLine, pointer})
            .ran;
    }
    // Shift+Print Screen: the crop's overlay is asked for.
    void cropRequested() { flow.request({CaptureRequest::What::Region, Via::Key}); }
    void set(const Toggles& t)
    {
        session.setConvert(t.convert);
        session.setSave(t.save);
        session.setPrint(t.print);
        session.setPreset(t.preset, CaptureSession::Store::No);
    }
};

QImage picture(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void cropHandOff_data();
    void cropHandOff();
    void cancelledCropPrintsOnlyWithoutAutoConvert();
    void printKeepsThePictureAskedFor();
    void aPrintUsesTheKeyUp();
    void togglesInTheStore();
    void captureWithoutPictureChangesNothing();
    void windowOnlyWhereTheSourceCan();
    void pointerOnlyWhereTheSourceCan();
    void stepsOfEachCapture_data();
    void stepsOfEachCapture();
    void failedAutoSavesAreTold();
    void failedPrintsAreToldOncePerCause();
};

void TestSession::cropHandOff_data()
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

void TestSession::cropHandOff()
{
    QFETCH(bool, convert);
    QFETCH(bool, save);
    QFETCH(bool, print);
    QFETCH(bool, visible);
    QFETCH(bool, minimized);
    QFETCH(int, kickoffs);
    Rig rig;
    writeRedToBlue(rig.store);
    FakeServices& fakes = rig.fakes;
    CaptureSession& session = rig.session;
    QTemporaryDir& dir = rig.dir;
    const QString folder = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(folder);
    session.setFolder([folder] { return folder; });
    rig.set({convert, save, print, 0});
    // Kickoff, as the main window runs it when asked.
    CaptureFlow& flow = rig.flow;
    QSignalSpy kick(&flow, &CaptureFlow::kickoffWanted);
    connect(&flow, &CaptureFlow::kickoffWanted, &flow, [&] { flow.kickoff(); });
    QSignalSpy shown(&session, &CaptureSession::displayChanged);

    rig.cropRequested();
    QCOMPARE(session.origin(), CaptureOrigin::Crop);
    flow.cut(picture(30, 20, qRgb(255, 0, 0)), {visible, minimized}); // the overlay then closes

    QCOMPARE(kick.count(), kickoffs);
    const bool stepsRan = !convert || kickoffs > 0;
    // The steps wait for Kickoff only with Auto Convert and a shown window.
    QCOMPARE(flow.stepsWaiting(), convert && kickoffs == 0);
    const QRgb expected = convert && kickoffs > 0 ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
    QCOMPARE(fakes.clipboard->held.size(), QSize(30, 20));
    QCOMPARE(fakes.clipboard->held.pixel(0, 0) | 0xFF000000u, expected);
    QCOMPARE(session.displayed(), fakes.clipboard->held);
    QCOMPARE(fakes.clipboard->sets, convert && kickoffs > 0 ? 2 : 1); // the cut, then its conversion
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.first().at(1).toRectF().isValid()); // placed fitted and centred
    QVERIFY(session.waitForSaves(5000));
    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/Vistrel1.jpg")), save && stepsRan);
    QCOMPARE(fakes.printers->jobs.size(), stepsRan ? 1 : 0);
}

void TestSession::cancelledCropPrintsOnlyWithoutAutoConvert()
{
    Rig rig;
    FakeServices& fakes = rig.fakes;
    CaptureFlow& flow = rig.flow;
    rig.cropRequested();
    rig.set({true, false, true, 0});
    flow.cancelled();
    QCOMPARE(fakes.printers->jobs.size(), 0); // nothing is shown yet: nothing to print
    rig.set({false, false, false, 0});
    flow.cut(picture(8, 8, qRgb(1, 2, 3)), {true, false});
    rig.cropRequested();
    rig.set({true, false, true, 0});
    flow.cancelled();
    QCOMPARE(fakes.printers->jobs.size(), 0);
    rig.set({false, false, true, 0});
    flow.cancelled();
    QCOMPARE(fakes.printers->jobs.size(), 1);
    QVERIFY(!flow.stepsWaiting());
}

void TestSession::printKeepsThePictureAskedFor()
{
    // Another capture lands while the print waits on its server: the page
    // is still the picture that was asked for.
    Rig rig;
    FakeServices& fakes = rig.fakes;
    CaptureSession& session = rig.session;
    rig.flow.cut(picture(10, 10, qRgb(1, 2, 3)), {true, false});
    fakes.printers->whileAsked = [&] { rig.flow.cut(picture(50, 40, qRgb(4, 5, 6)), {true, false}); };
    session.prnt(PrintRequest::Explicit);
    QCOMPARE(fakes.printers->jobs.size(), 1);
    QCOMPARE(fakes.printers->jobs.first().size, QSize(10, 10));
}

void TestSession::aPrintUsesTheKeyUp()
{
    // Crops are not to be printed automatically. The crop's automatic print
    // is stopped and uses the key up: a later automatic print of the same
    // picture has no key to filter by, and an explicit one always prints.
    Rig rig;
    rig.store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkShftPrtScr"),
                           QStringLiteral("False"));
    rig.set({false, false, true, 0});
    CaptureSession& session = rig.session;
    const auto& jobs = rig.fakes.printers->jobs;
    rig.cropRequested();
    rig.flow.cut(picture(8, 8, qRgb(1, 2, 3)), {true, false});
    QCOMPARE(jobs.size(), 0);
    QCOMPARE(session.origin(), CaptureOrigin::None);
    session.prnt(PrintRequest::Automatic);
    QCOMPARE(jobs.size(), 1);
    rig.cropRequested();
    session.Printit(false, PrintRequest::Explicit);
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(session.origin(), CaptureOrigin::None);
}

void TestSession::togglesInTheStore()
{
    // Auto Save and Auto Print come from the store at start-up (a text that
    // does not convert leaves the toggle) and go back on the way out; the
    // preset selection is stored when chosen, not when restored.
    Rig rig;
    CaptureSession& session = rig.session;
    const QString props = QStringLiteral("Properties");
    rig.store.WriteSetting(props, QStringLiteral("AutoSave"), QStringLiteral("True"));
    rig.store.WriteSetting(props, QStringLiteral("AutoPrint"), QStringLiteral("maybe"));
    session.setPrint(true);
    QSignalSpy changed(&session, &CaptureSession::togglesChanged);
    session.loadToggles();
    QVERIFY(session.toggles().save && session.toggles().print);
    QCOMPARE(changed.count(), 1);
    session.setSave(false);
    session.setPrint(false);
    session.storeToggles();
    QCOMPARE(rig.store.ReadSetting(props, QStringLiteral("AutoSave")), QStringLiteral("False"));
    QCOMPARE(rig.store.ReadSetting(props, QStringLiteral("AutoPrint")), QStringLiteral("False"));
    const QString cmb = QStringLiteral("Settings\\Cmb");
    session.setPreset(4, CaptureSession::Store::No);
    QCOMPARE(rig.store.ReadSetting(cmb, QStringLiteral("ListIndex")), QString());
    session.setPreset(2);
    QCOMPARE(rig.store.ReadSetting(cmb, QStringLiteral("ListIndex")), QStringLiteral("2"));
    QCOMPARE(session.toggles().preset, 2);
}

void TestSession::captureWithoutPictureChangesNothing()
{
    // A screen that gives no picture (no way to capture on this desktop):
    // the failure says why, and the picture in hand, another program's
    // clipboard and the automatic steps are left alone. The steps always
    // take the session's own picture, whatever the clipboard holds.
    Rig rig;
    FakeServices& fakes = rig.fakes;
    CaptureSession& session = rig.session;
    const QString folder = rig.dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(folder);
    session.setFolder([folder] { return folder; });
    rig.set({false, true, true, 0});
    fakes.screen->screen = picture(40, 30, qRgb(255, 0, 0));
    QVERIFY(rig.printScreen(false));
    QVERIFY(session.waitForSaves(5000));
    QCOMPARE(fakes.printers->jobs.size(), 1);

    const QImage theirs = picture(5, 5, qRgb(0, 255, 0)); // another program copies
    fakes.clipboard->held = theirs;
    fakes.screen->screen = QImage();
    fakes.screen->why = QStringLiteral("the desktop refused");
    QSignalSpy shown(&session, &CaptureSession::displayChanged);
    QVERIFY(!rig.printScreen(false));
    QCOMPARE(rig.why, QStringLiteral("the desktop refused"));
    QVERIFY(session.waitForSaves(5000));
    QCOMPARE(fakes.clipboard->held, theirs);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(session.displayed().size(), QSize(40, 30));
    QCOMPARE(fakes.printers->jobs.size(), 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Vistrel1.jpg")});

    session.AutoSaveImage();
    QVERIFY(session.waitForSaves(5000));
    QCOMPARE(QImageReader(folder + QStringLiteral("/Vistrel2.jpg")).size(), QSize(40, 30));
    fakes.screen->why.clear();
    QVERIFY(!rig.printScreen(true));
    QVERIFY(!rig.why.isEmpty()); // a reason even where the screen gives none
}

void TestSession::windowOnlyWhereTheSourceCan()
{
    // Alt+Print on a source that cannot take one window fails with the
    // source's reason and leaves the clipboard, the display and the steps
    // alone; Print Screen still works. Where the source can, a desktop with
    // no active window gives the whole screen, as before.
    Rig rig;
    FakeServices& fakes = rig.fakes;
    CaptureSession& session = rig.session;
    rig.set({false, false, true, 0});
    const QImage whole = picture(40, 30, qRgb(255, 0, 0));
    fakes.screen->screen = whole;
    fakes.screen->window = picture(10, 8, qRgb(0, 0, 255));
    fakes.screen->can.oneWindow = false;
    fakes.screen->can.whyNoWindow = QStringLiteral("this compositor does not say which window is active");
    QSignalSpy shown(&session, &CaptureSession::displayChanged);
    QVERIFY(!rig.printScreen(true));
    QCOMPARE(rig.why, fakes.screen->can.whyNoWindow);
    QVERIFY(fakes.clipboard->held.isNull());
    QCOMPARE(shown.count(), 0);
    QVERIFY(fakes.printers->jobs.isEmpty());
    fakes.screen->can.whyNoWindow.clear();
    QVERIFY(!rig.printScreen(true));
    QVERIFY(!rig.why.isEmpty()); // a reason even where the source gives none
    QVERIFY(rig.printScreen(false));
    QCOMPARE(fakes.clipboard->held, whole);

    fakes.screen->can.oneWindow = true;
    QVERIFY(rig.printScreen(true));
    QCOMPARE(fakes.clipboard->held, fakes.screen->window);
    fakes.screen->window = QImage(); // the desktop has the focus
    QVERIFY(rig.printScreen(true));
    QCOMPARE(fakes.clipboard->held, whole);
}

void TestSession::pointerOnlyWhereTheSourceCan()
{
    // The pointer asked for (by --pointer, or by "Pointer") where the
    // source cannot draw it: refused with the source's reason, nothing
    // taken; the next capture without it is taken. Where the source can, it
    // is told.
    Rig rig;
    FakeServices& fakes = rig.fakes;
    fakes.screen->screen = picture(40, 30, qRgb(255, 0, 0));
    fakes.screen->can.pointer = false;
    fakes.screen->can.whyNoPointer = QStringLiteral("the desktop portal's screenshot has no way to ask for it");
    QVERIFY(!rig.printScreen(false, true));
    QCOMPARE(rig.why, fakes.screen->can.whyNoPointer);
    QVERIFY(fakes.clipboard->held.isNull());
    QVERIFY(rig.printScreen(false));
    QVERIFY(!fakes.screen->pointer);
    fakes.screen->can.whyNoPointer.clear();
    QVERIFY(!rig.printScreen(false, true));
    QCOMPARE(rig.why, QStringLiteral("this desktop cannot draw the mouse pointer in"));

    fakes.clipboard->held = QImage();
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Pointer"), QStringLiteral("True"));
    QVERIFY(!rig.printScreen(false));
    QVERIFY(!rig.why.isEmpty());
    QVERIFY(fakes.clipboard->held.isNull());

    fakes.screen->can.pointer = true;
    QVERIFY(rig.printScreen(false));
    QVERIFY(fakes.screen->pointer);
    rig.store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Pointer"), QStringLiteral("False"));
    QVERIFY(rig.printScreen(true, true));
    QVERIFY(fakes.screen->pointer);
    QVERIFY(rig.printScreen(false));
    QVERIFY(!fakes.screen->pointer);
}

void TestSession::stepsOfEachCapture_data()
{
    // Each kind of capture with each set of toggles: the steps in order,
    // and when each runs. "c" clipboard, "d" display, "v" convert, "s"
    // save, "p" print; after each "." at once, "k" at Kickoff, "o" once the
    // overlay has closed.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("toggles"); // of "vsp": Auto Convert, Save, Print
    QTest::addColumn<QString>("steps");
    using capturesteps::Kind;
    for (const Kind k : {Kind::Screen, Kind::Window}) {
        const char* name = k == Kind::Screen ? "screen" : "window";
        QTest::addRow("%s, no toggles", name) << int(k) << ""
                                              << "c. d.";
        QTest::addRow("%s, convert", name) << int(k) << "v"
                                           << "c. d. v.";
        QTest::addRow("%s, save", name) << int(k) << "s"
                                        << "c. d. s.";
        QTest::addRow("%s, print", name) << int(k) << "p"
                                         << "c. d. p.";
        QTest::addRow("%s, all", name) << int(k) << "vsp"
                                       << "c. d. v. s. p.";
    }
    QTest::newRow("region, no toggles") << int(Kind::Region) << ""
                                        << "d. c.";
    QTest::newRow("region, convert") << int(Kind::Region) << "v"
                                     << "d. c. vk";
    QTest::newRow("region, convert and save") << int(Kind::Region) << "vs"
                                              << "d. c. vk sk";
    QTest::newRow("region, convert and print") << int(Kind::Region) << "vp"
                                               << "d. c. vk pk";
    QTest::newRow("region, all") << int(Kind::Region) << "vsp"
                                 << "d. c. vk sk pk";
    QTest::newRow("region, save") << int(Kind::Region) << "s"
                                  << "d. c. s.";
    QTest::newRow("region, print") << int(Kind::Region) << "p"
                                   << "d. c. po";
    QTest::newRow("region, save and print") << int(Kind::Region) << "sp"
                                            << "d. c. s. po";
}

void TestSession::stepsOfEachCapture()
{
    QFETCH(int, kind);
    QFETCH(QString, toggles);
    QFETCH(QString, steps);
    using namespace capturesteps;
    const Plan plan = capturesteps::plan(Kind(kind), toggles.contains(QLatin1Char('v')),
                                         toggles.contains(QLatin1Char('s')), toggles.contains(QLatin1Char('p')));
    QStringList got;
    for (const Planned& p : plan) {
        const char step = "cdvsp"[int(p.step)];
        const char when = ".ko"[int(p.when)];
        got << QString(QLatin1Char(step)) + QLatin1Char(when);
    }
    QCOMPARE(got.join(QLatin1Char(' ')), steps);
}

void TestSession::failedAutoSavesAreTold()
{
    // Auto Save where a file stands in the folder's place: the user hears of
    // it at once, once for the cause, and again only after a save that
    // worked; each capture settles with its outcome.
    Rig rig;
    CaptureSession& session = rig.session;
    const QString folder = rig.dir.filePath(QStringLiteral("pictures"));
    const auto blockFolder = [&] {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    blockFolder();
    session.setFolder([folder] { return folder; });
    rig.set({false, true, false, 0});
    rig.fakes.screen->screen = picture(40, 30, qRgb(1, 2, 3));
    QSignalSpy settled(&rig.flow, &CaptureFlow::stepsSettled);
    const QStringList& told = rig.fakes.notifications->shown;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(rig.printScreen(false));
        QVERIFY(!rig.flow.settled(session.capture()));
    }
    QTRY_COMPARE(settled.size(), 3);
    const QString why = QStringLiteral("Auto Save cannot make the folder %1: a file is there.").arg(folder);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(settled.at(i), (QVariantList{quint64(i + 1), false, why}));
    QCOMPARE(told, QStringList{QStringLiteral("Auto Save failed|") + why});
    // Word of a lost capture, shown even over a full-screen window.
    QCOMPARE(rig.fakes.notifications->warned, QStringList{QStringLiteral("Auto Save failed")});
    QVERIFY(QFile::remove(folder));
    QVERIFY(rig.printScreen(false));
    QTRY_COMPARE(settled.size(), 4);
    QCOMPARE(settled.last(), (QVariantList{quint64(4), true, QString()}));
    QVERIFY(QDir(folder).removeRecursively());
    blockFolder();
    QVERIFY(rig.printScreen(false));
    QTRY_COMPARE(settled.size(), 5);
    QCOMPARE(told.size(), 2);
    // Without Auto Save a capture is settled at once.
    session.setSave(false);
    QVERIFY(rig.printScreen(false));
    QVERIFY(rig.flow.settled(session.capture()));
}

void TestSession::failedPrintsAreToldOncePerCause()
{
    Rig r;
    QStringList& told = r.fakes.notifications->shown;
    // No picture yet.
    PrintResult p = r.session.prnt(PrintRequest::Explicit);
    QVERIFY(p.failed);
    QCOMPARE(p.failure, QStringLiteral("there is no picture yet: capture one first"));
    QCOMPARE(told, QStringList{QStringLiteral("Nothing was printed|There is no picture yet: capture one first.")});
    r.session.Printit(false, PrintRequest::Explicit);
    QCOMPARE(told.size(), 1); // the same cause again: told once

    // No print server: what the printers say, on each kind of request.
    r.fakes.screen->screen = picture(8, 8, qRgb(1, 2, 3));
    r.set({false, false, true, 0});
    r.fakes.printers->names.clear();
    r.fakes.printers->why = QStringLiteral("the print server (CUPS at /nowhere) could not be reached: No such file");
    QVERIFY(r.printScreen(false)); // Auto Print
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.last(), QStringLiteral("Nothing was printed|The print server (CUPS at /nowhere) could not be "
                                         "reached: No such file."));
    p = r.session.prnt(PrintRequest::Explicit);
    QVERIFY(p.failed);
    QCOMPARE(p.failure, r.fakes.printers->why);
    QCOMPARE(told.size(), 2);

    // A queue that refuses the job; then one that takes it, after which
    // the same failure is told again.
    r.fakes.printers->names = {QStringLiteral("PDF")};
    r.fakes.printers->refuse = true;
    r.fakes.printers->why = QStringLiteral("the queue \"PDF\" refused the job: not accepting jobs");
    QCOMPARE(r.session.prnt(PrintRequest::Explicit).failure, r.fakes.printers->why);
    QCOMPARE(told.size(), 3);
    r.fakes.printers->refuse = false;
    r.fakes.printers->why.clear();
    QVERIFY(!r.session.prnt(PrintRequest::Explicit).failed);
    QCOMPARE(r.fakes.printers->jobs.size(), 1);
    r.fakes.printers->refuse = true;
    r.fakes.printers->why = QStringLiteral("the queue \"PDF\" refused the job: not accepting jobs");
    r.session.prnt(PrintRequest::Explicit);
    QCOMPARE(told.size(), 4);

    // An automatic print its key's option stops is no failure.
    told.clear();
    r.store.WriteSetting(QStringLiteral("Settings\\Printer"), QStringLiteral("ChkPrtScr"), QStringLiteral("False"));
    QVERIFY(r.printScreen(false));
    QVERIFY(told.isEmpty());
}

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
