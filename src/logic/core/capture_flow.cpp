#include "core/capture_flow.h"

#include "core/capture_steps.h"
#include "core/command_line.h"
#include "core/options.h"
#include "crop/crop_geometry.h"
#include "output/save.h"
#include "services.h"
#include "test_ready.h"

#include <algorithm>
#include <utility>

namespace {
// The whole display area of the main window, in twips: a screen capture is
// stretched over it.
const QRectF kDisplayArea(45, 600, 3910, 3010);

using What = CaptureRequest::What;

capturesteps::Kind kindOf(What what)
{
    switch (what) {
    case What::Window:
        return capturesteps::Kind::Window;
    case What::Region:
        return capturesteps::Kind::Region;
    case What::Screen:
    case What::Monitor:
        break;
    }
    return capturesteps::Kind::Screen;
}

QString questionOpen()
{
    return QStringLiteral("the question \"Overwrite File?\" waits for an answer");
}

QString notSaved(const char* how, const QString& why)
{
    return QStringLiteral("the picture is on the clipboard but ") + QLatin1String(how) + QStringLiteral(": ") + why;
}

const QString kAnotherCapture = QStringLiteral("its automatic steps were not run: another capture came first");
} // namespace

std::optional<CaptureRequest::What> captureOf(Command command)
{
    switch (command) {
    case Command::CaptureScreen:
        return What::Screen;
    case Command::CaptureWindow:
        return What::Window;
    case Command::CaptureMonitor:
        return What::Monitor;
    case Command::CaptureRegion:
        return What::Region;
    default:
        return std::nullopt;
    }
}

struct CaptureFlow::Countdown {
    RunPtr run;
    QElapsedTimer since;
    int seconds = 0;
    int shown = -1; // the seconds the tip shows
    QTimer timer;
};

CaptureFlow::CaptureFlow(CaptureSession& session, SettingsStore& store, platform::Services& services,
                         CaptureWindows windows)
    : session_(session), store_(store), services_(services), windows_(std::move(windows))
{
    windowWatch_.setInterval(100);
    connect(&windowWatch_, &QTimer::timeout, this, &CaptureFlow::watchWindow);
    connect(&session_, &CaptureSession::saveEnded, this, &CaptureFlow::saveEnded);
    connect(&session_, &CaptureSession::saveWaiting, this, &CaptureFlow::saveWaiting);
}

CaptureFlow::~CaptureFlow()
{
    if (countdown_)
        answer(*countdown_->run, {false, QStringLiteral("Vistrel ended before the delayed capture")});
    for (const RunPtr& run : std::exchange(runs_, {})) {
        const bool cutting = run->request.what == What::Region && run->state < CaptureState::Delivered;
        answer(*run, {false, cutting ? QStringLiteral("Vistrel ended before a picture was cut")
                                     : QStringLiteral("Vistrel ended before the picture was saved")});
    }
}

// --- The request: refused, delayed, or begun ---------------------------------

CommandOutcome CaptureFlow::request(CaptureRequest request)
{
    // The capture that counts down asked again from the command line (on
    // Wayland its key runs that command again): the wait ends, no picture.
    if (request.via == Via::CommandLine && countdown_ && countdown_->run->request.what == request.what) {
        (void)cancelCountdown();
        const CommandOutcome cancelled{true, {}};
        if (request.answer)
            request.answer(cancelled);
        return cancelled;
    }
    auto run = std::make_shared<Run>();
    if (request.answer)
        run->answers.push_back(request.answer);
    run->request = std::move(request);
    runs_.push_back(run);
    move(*run, CaptureState::Requested);
    const Via via = run->request.via;
    // Keys and clicks cannot come while a frozen screen is up or something
    // is waited on; the command line can, and is told what is in the way.
    if (via == Via::CommandLine) {
        if (const QString why = inTheWay(run->request.what); !why.isEmpty()) {
            finish(run, CaptureState::Failed, {false, why}, why);
            return run->outcome;
        }
    }
    // A delay: counted down in the tray icon's tip; a key of Vistrel's
    // pressed meanwhile cancels it. A key held down acts again at the
    // poll's pace: held off for a moment, so the press that started the
    // wait does not end it.
    const int seconds = via == Via::CommandLine ? run->request.delaySeconds : via == Via::Key ? keyDelay() : 0;
    if (seconds > 0) {
        if (via == Via::Key)
            emit holdKeys(kCountdownHoldMs);
        emit countdownRunning(true);
        countdown_ = std::make_unique<Countdown>();
        countdown_->run = run;
        countdown_->seconds = seconds;
        countdown_->since.start();
        countdown_->timer.setInterval(100);
        connect(&countdown_->timer, &QTimer::timeout, this, &CaptureFlow::countdownTick);
        countdown_->timer.start();
        countdownTick();
        return {true, {}};
    }
    proceed(run, false);
    if (run->state == CaptureState::Failed)
        return run->outcome;
    return {true, {}};
}

void CaptureFlow::countdownTick()
{
    Countdown& c = *countdown_;
    const qint64 left = c.seconds * 1000LL - c.since.elapsed();
    if (left > 0) {
        if (const int shown = static_cast<int>((left + 999) / 1000); shown != c.shown) {
            c.shown = shown;
            emit tipChanged(QStringLiteral("Vistrel: capture in %1 s (%2)").arg(shown).arg(cancelledBy(true)));
        }
        return;
    }
    const std::unique_ptr<Countdown> ended = endCountdown();
    // The command line is asked again what is in the way after the wait.
    if (ended->run->request.via == Via::CommandLine) {
        if (const QString why = inTheWay(ended->run->request.what); !why.isEmpty()) {
            finish(ended->run, CaptureState::Failed, {false, why}, why);
            return;
        }
    }
    proceed(ended->run, false);
}

std::unique_ptr<CaptureFlow::Countdown> CaptureFlow::endCountdown()
{
    std::unique_ptr<Countdown> c = std::move(countdown_);
    c->timer.stop();
    emit countdownRunning(false);
    emit tipChanged(QStringLiteral("Vistrel"));
    return c;
}

bool CaptureFlow::cancelCountdown()
{
    if (!countdown_)
        return false;
    const std::unique_ptr<Countdown> c = endCountdown();
    finish(c->run, CaptureState::Failed, {false, QStringLiteral("cancelled")}, QStringLiteral("cancelled"));
    return true;
}

int CaptureFlow::keyDelay() const
{
    bool ok = false;
    const int s = options::text(store_, options::CaptureDelay).trimmed().toInt(&ok);
    return ok ? std::clamp(s, 0, cli::CaptureOptions::kLongestDelay) : 0;
}

QString CaptureFlow::inTheWay(std::optional<What> what) const
{
    if (windows_.overlayOpen && windows_.overlayOpen())
        return QStringLiteral("the crop overlay is open (a drag crops, Escape closes it)");
    if (windows_.pickerOpen && windows_.pickerOpen())
        return QStringLiteral("the screen colour picker is open (a click picks a colour)");
    if (windows_.busy && windows_.busy())
        return QStringLiteral("a capture or a print is under way");
    if (countdown_)
        return QStringLiteral("a delayed capture is counting down (%1)").arg(cancelledBy());
    if (what && session_.asking())
        return questionOpen();
    // The overlay would cover a window that waits for an answer and could
    // not take the pointer or the keys while it waits.
    if (what == What::Region && windows_.waitingWindow) {
        if (const QString window = windows_.waitingWindow(); !window.isEmpty())
            return QStringLiteral("the window \"%1\" waits for an answer").arg(window);
    }
    return {};
}

QString CaptureFlow::cancelledBy(bool brief) const
{
    // The tray's tip holds 63 characters: it names the keys alone.
    const bool keysOfTheDesktop = services_.shortcuts != nullptr;
    if (brief)
        return keysOfTheDesktop ? QStringLiteral("its key again cancels") : QStringLiteral("Escape cancels");
    return keysOfTheDesktop ? QStringLiteral("its key again or vistrel --cancel cancels")
                            : QStringLiteral("Escape, a Vistrel key or vistrel --cancel cancels");
}

void CaptureFlow::proceed(const RunPtr& run, bool menuGone)
{
    // One overwrite question at a time: a capture key pressed meanwhile is
    // dropped, with word why (a crop waits for the answer instead).
    if (run->request.what != What::Region && session_.asking()) {
        fail(run, questionOpen());
        return;
    }
    // A capture from a menu waits for the menu to leave the screen and the
    // windows under it to be drawn again, or the picture would show the
    // menu, or them half drawn. Qt hid the menu before it ran the item; the
    // windowing system says when the screen shows that, at most a quarter
    // second later (the time the platform's own Print Screen is given to
    // put its picture on the clipboard).
    if (run->request.via == Via::Menu && !menuGone) {
        services_.windows->whenRedrawn(this, kMenuGoneMs, [this, run] { proceed(run, true); });
        return;
    }
    begin(run);
}

void CaptureFlow::begin(const RunPtr& run)
{
    if (run->request.what == What::Region) {
        freezeForCrop(run);
        return;
    }
    // The picture and its steps are not held up; a capture key held down
    // captures again each quarter second, and a press captures once
    // however long it lasts below that.
    if (run->request.via == Via::Key)
        emit holdKeys(kCaptureKeyRepeatMs);
    takeScreen(run);
}

// --- Print Screen, Alt+Print Screen, the monitor ----------------------------

void CaptureFlow::takeScreen(const RunPtr& run)
{
    const What what = run->request.what;
    platform::ScreenSource& screen = *services_.screen;
    // A source that cannot take one window alone says so; the whole screen
    // is not passed off as the window. Nor is the pointer left out quietly
    // where it was asked for (--pointer, or "Pointer").
    const platform::ScreenCapabilities can = screen.capabilities();
    const bool pointer = run->request.pointer || options::on(store_, options::Pointer).value_or(false);
    QString refused;
    if (what == What::Window && !can.oneWindow)
        refused =
            can.whyNoWindow.isEmpty() ? QStringLiteral("this desktop cannot capture one window") : can.whyNoWindow;
    else if (pointer && !can.pointer)
        refused = can.whyNoPointer.isEmpty() ? QStringLiteral("this desktop cannot draw the mouse pointer in")
                                             : can.whyNoPointer;
    if (!refused.isEmpty()) {
        emit screenTaken();
        fail(run, refused);
        return;
    }
    screen.setPointerDrawn(pointer);
    QImage shot = what == What::Monitor  ? screen.monitorUnderPointer()
                  : what == What::Window ? screen.activeWindow()
                                         : screen.wholeScreen();
    // No active window means the desktop has the focus: the desktop is then
    // the active window, so the whole screen is taken.
    if (what == What::Window && shot.isNull())
        shot = screen.wholeScreen();
    emit screenTaken();
    if (shot.isNull()) {
        // Nothing to show, save or print: the picture in hand, the clipboard
        // and the steps stay as they were.
        const QString why = screen.failure();
        fail(run, why.isEmpty() ? QStringLiteral("the screen gave no picture") : why);
        return;
    }
    move(*run, CaptureState::Acquired);
    dropWaiting(kAnotherCapture);
    run->capture = session_.newCapture();
    // Desktops here have no built-in Print Screen copy: the picture goes
    // onto the clipboard now, as the key would put it, and the steps follow
    // at once (the picture is ours already: nothing is left to settle).
    const Toggles t = session_.toggles();
    using capturesteps::Step;
    const capturesteps::Plan plan = capturesteps::plan(kindOf(what), t.convert, t.save, t.print);
    // Delivered once on the clipboard and in the display; the steps follow.
    const auto delivered = [&] {
        if (run->state != CaptureState::Acquired)
            return;
        move(*run, CaptureState::Delivered);
        move(*run, CaptureState::StepsRunning);
    };
    for (const capturesteps::Planned& s : plan) {
        if (s.step != Step::Clipboard && s.step != Step::Display)
            delivered();
        switch (s.step) {
        case Step::Clipboard:
            session_.copy(shot);
            session_.setOrigin(what == What::Window ? CaptureOrigin::ActiveWindow : CaptureOrigin::PrintScreen);
            break;
        case Step::Display:
            session_.show(shot, kDisplayArea); // stretched over the whole display area
            break;
        case Step::Convert:
            session_.Rtrn(t.preset + 1); // puts the converted picture on the clipboard
            break;
        case Step::Save:
            session_.autoSave(run->capture); // settles the capture when it ends
            break;
        case Step::Print:
            session_.prnt(PrintRequest::Automatic);
            break;
        }
    }
    delivered();
    if (!t.save)
        settle(run, true);
}

// --- Shift+Print Screen: the frozen screen, the overlay, the cut ------------

void CaptureFlow::freezeForCrop(const RunPtr& run)
{
    // Nothing waits any more: the hand-over decides.
    dropWaiting(kAnotherCapture);
    session_.setOrigin(CaptureOrigin::Crop);
    // A crop asked again while one is open takes over its asker.
    if (const RunPtr open = openCrop(); open && open != run) {
        for (Answer& a : std::exchange(open->answers, {}))
            run->answers.push_back(std::move(a));
        finish(open, CaptureState::Failed, {}, QStringLiteral("another crop came first"));
    }
    const QImage frozen = services_.screen->snapshot();
    move(*run, CaptureState::Acquired);
    // A window waiting for an answer takes every other window's input: an
    // overlay over it could be neither used nor closed. The screen as it was
    // when asked is frozen once the user has answered.
    if (windows_.waitingWindow && !windows_.waitingWindow().isEmpty()) {
        frozenForLater_ = frozen;
        if (!windowWatch_.isActive())
            windowWatch_.start();
        return;
    }
    windowWatch_.stop();
    frozenForLater_ = QImage();
    openOverlay(run, frozen);
}

void CaptureFlow::watchWindow()
{
    if ((windows_.waitingWindow && !windows_.waitingWindow().isEmpty()) || (windows_.busy && windows_.busy()))
        return;
    windowWatch_.stop();
    const QImage frozen = std::exchange(frozenForLater_, QImage());
    const RunPtr run = openCrop();
    if (!run)
        return;
    // The answer may have opened a frozen screen of its own (the colour
    // picker after its message): the crop gives way to it.
    if ((windows_.overlayOpen && windows_.overlayOpen()) || (windows_.pickerOpen && windows_.pickerOpen())) {
        const QString why = QStringLiteral("no picture was captured: another frozen screen opened first");
        finish(run, CaptureState::Failed, {false, why}, why);
        return;
    }
    openOverlay(run, frozen);
}

void CaptureFlow::end()
{
    windowWatch_.stop();
    frozenForLater_ = QImage();
}

void CaptureFlow::openOverlay(const RunPtr& run, const QImage& frozen)
{
    emit overlayWanted(frozen);
    if (windows_.overlayOpen && !windows_.overlayOpen()) {
        const QString why = QStringLiteral("no picture was captured: the crop overlay did not open");
        finish(run, CaptureState::Failed, {false, why}, why);
        return;
    }
    move(*run, CaptureState::Cropping);
}

void CaptureFlow::cut(const QImage& picture, WindowState window)
{
    RunPtr run = openCrop();
    if (!run) { // a cut handed over without a request
        run = std::make_shared<Run>();
        run->request.what = What::Region;
        runs_.push_back(run);
        move(*run, CaptureState::Cropping);
    }
    // The asker hears once the overlay has closed, whatever the hand-over
    // ran meanwhile.
    std::vector<Answer> askers = std::exchange(run->answers, {});
    if (picture.isNull()) {
        services_.messages->inform(session_.owner(), QStringLiteral("Out of memory: Error number 7"),
                                   QStringLiteral("Vistrel"));
        emit overlayDone();
        overlayClosed();
        run->answers = std::move(askers);
        const QString why = QStringLiteral("no picture was cut: out of memory");
        finish(run, CaptureState::Failed, {false, why}, why);
        return;
    }
    deliverCut(run, picture, window);
    emit overlayDone();
    overlayClosed();
    if (run->state >= CaptureState::Done) {
        for (const Answer& a : askers)
            a(run->outcome);
        return;
    }
    run->answers = std::move(askers);
    // The steps wait for the main window to be active; one that does not
    // become active soon leaves them waiting, and the asker hears so.
    if (run->state == CaptureState::Delivered && !run->answers.empty())
        QTimer::singleShot(output::AutoSaver::kWaitingMs, this, [this, run] {
            if (run->state == CaptureState::Delivered)
                answer(*run, {false, QStringLiteral("the picture is on the clipboard; its automatic steps run when "
                                                    "the main window is next active")});
        });
}

void CaptureFlow::deliverCut(const RunPtr& run, const QImage& cut, WindowState window)
{
    dropWaiting(kAnotherCapture);
    run->capture = session_.newCapture();
    // The display gets the holder's outer size (the picture and a 2-pixel
    // frame on each side), shrunk to fit and centred on the display frame.
    const double k = session_.twipsPerPixel();
    const Toggles t = session_.toggles();
    using capturesteps::Step;
    using capturesteps::When;
    const capturesteps::Plan plan = capturesteps::plan(capturesteps::Kind::Region, t.convert, t.save, t.print);
    for (const capturesteps::Planned& s : plan) {
        if (s.when != When::AtOnce)
            continue;
        switch (s.step) {
        case Step::Display:
            session_.show(cut, crop::fitAndCentre((cut.width() + 4) * k, (cut.height() + 4) * k));
            break;
        case Step::Clipboard: // the cut is on the clipboard at once; a conversion replaces it
            session_.copy(session_.displayed());
            move(*run, CaptureState::Delivered);
            break;
        case Step::Save:
            move(*run, CaptureState::StepsRunning);
            session_.autoSave(run->capture);
            break;
        case Step::Convert:
        case Step::Print:
            break;
        }
    }
    const bool waits = plan.any(When::AtKickoff); // convert, save and print wait for Kickoff
    if (!waits && run->state == CaptureState::Delivered) {
        // Nothing to wait for: the steps are over (an automatic print
        // comes when the overlay has closed).
        run->outcome = {true, {}};
        move(*run, CaptureState::StepsRunning);
        move(*run, CaptureState::Done);
        runs_.remove(run);
    }
    // Kickoff runs the waiting steps at once where the main window is away.
    if (!window.visible)
        emit kickoffWanted();
    if (window.minimized)
        emit kickoffWanted();
}

void CaptureFlow::overlayClosed()
{
    const Toggles t = session_.toggles();
    for (const capturesteps::Planned& s : capturesteps::plan(capturesteps::Kind::Region, t.convert, t.save, t.print))
        if (s.when == capturesteps::When::AtOverlayClose && s.step == capturesteps::Step::Print)
            session_.prnt(PrintRequest::Automatic);
}

void CaptureFlow::cancelled()
{
    emit overlayDone();
    overlayClosed();
    if (const RunPtr run = openCrop()) {
        const QString why = QStringLiteral("cancelled: the crop overlay was closed without a cut");
        finish(run, CaptureState::Failed, {false, why}, why);
    }
}

// --- Kickoff and the windows that drop the steps ----------------------------

void CaptureFlow::kickoff()
{
    if (const RunPtr run = waiting())
        runKickoffSteps(run);
}

void CaptureFlow::runKickoffSteps(const RunPtr& run)
{
    move(*run, CaptureState::StepsRunning);
    // The steps wait because Auto Convert was on at the crop: they run as
    // a converting crop's do, with Auto Save and Auto Print as they are now.
    const Toggles t = session_.toggles();
    using capturesteps::Step;
    for (const capturesteps::Planned& s :
         capturesteps::plan(capturesteps::Kind::Region, /*convert=*/true, t.save, t.print)) {
        if (s.when != capturesteps::When::AtKickoff)
            continue;
        switch (s.step) {
        case Step::Convert:
            session_.Rtrn(t.preset + 1);
            break;
        case Step::Save:
            session_.autoSave(run->capture);
            break;
        case Step::Print:
            session_.prnt(PrintRequest::Automatic);
            break;
        case Step::Clipboard:
        case Step::Display:
            break;
        }
    }
    if (!t.save)
        settle(run, true);
}

void CaptureFlow::windowClosed()
{
    dropWaiting(QStringLiteral("its automatic steps were not run: a window was opened before they ran"));
}

void CaptureFlow::dropWaiting(const QString& why)
{
    if (const RunPtr run = waiting())
        settle(run, false, why);
}

// --- Outcomes ----------------------------------------------------------------

void CaptureFlow::saveEnded(quint64 capture, bool saved, const QString& why)
{
    if (const RunPtr run = ofCapture(capture)) {
        settle(run, saved, why);
        return;
    }
    testready::announce("settled"); // a save asked outside a capture's steps
}

void CaptureFlow::saveWaiting(quint64 capture, const QString& why)
{
    // Told now; the picture is saved when the folder answers.
    if (const RunPtr run = ofCapture(capture))
        answer(*run, {false, notSaved("not saved yet", why)});
}

void CaptureFlow::settle(const RunPtr& run, bool saved, const QString& why)
{
    testready::announce("settled");
    finish(run, saved ? CaptureState::Done : CaptureState::Failed,
           saved ? CommandOutcome{true, {}} : CommandOutcome{false, notSaved("was not saved", why)}, why);
    emit stepsSettled(run->capture, saved, why);
}

void CaptureFlow::fail(const RunPtr& run, const QString& why)
{
    // A key or a menu gets word each time (the desktop shows the latest in
    // place of the one before); the command line has the answer to print.
    if (run->request.via != Via::CommandLine && services_.notifications)
        services_.notifications->warn(QStringLiteral("No picture was captured"), why);
    finish(run, CaptureState::Failed, {false, QStringLiteral("no picture was captured: ") + why}, why);
}

void CaptureFlow::finish(const RunPtr& run, CaptureState state, const CommandOutcome& outcome, const QString& why)
{
    run->outcome = outcome;
    move(*run, state, why);
    runs_.remove(run);
    answer(*run, outcome);
}

void CaptureFlow::answer(Run& run, const CommandOutcome& outcome)
{
    for (const Answer& a : std::exchange(run.answers, {}))
        a(outcome);
}

void CaptureFlow::move(Run& run, CaptureState state, const QString& why)
{
    run.state = state;
    emit stateChanged(state, why);
}

bool CaptureFlow::settled(quint64 capture) const
{
    return !ofCapture(capture);
}

CaptureFlow::RunPtr CaptureFlow::waiting() const
{
    for (const RunPtr& run : runs_)
        if (run->request.what == What::Region && run->state == CaptureState::Delivered)
            return run;
    return {};
}

CaptureFlow::RunPtr CaptureFlow::openCrop() const
{
    for (const RunPtr& run : runs_)
        if (run->request.what == What::Region &&
            (run->state == CaptureState::Acquired || run->state == CaptureState::Cropping))
            return run;
    return {};
}

CaptureFlow::RunPtr CaptureFlow::ofCapture(quint64 capture) const
{
    for (const RunPtr& run : runs_)
        if (run->capture == capture && capture != 0)
            return run;
    return {};
}
