#include "commands.h"

#include <algorithm>

#include "app.h"
#include "convert/Form4.h"
#include "core/Form2.h"
#include "core/app_folder.h"
#include "core/capture_session.h"
#include "core/hotkey_poller.h"
#include "core/secondary_windows.h"
#include "crop/Form1.h"
#include "services.h"

#include "core/options.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

Commands::Commands(App& app) : app_(app), context_(std::make_unique<QObject>())
{
    CaptureSession& session = app_.session();
    const auto notSaved = [](const char* how, const QString& why) {
        return CommandOutcome{false, QStringLiteral("the picture is on the clipboard but ") + QLatin1String(how) +
                                         QStringLiteral(": ") + why};
    };
    QObject::connect(&session, &CaptureSession::stepsSettled, context_.get(),
                     [this, notSaved](quint64 capture, bool saved, const QString& why) {
                         answerFor(capture, saved ? CommandOutcome{true, {}} : notSaved("was not saved", why));
                     });
    QObject::connect(
        &session, &CaptureSession::saveWaiting, context_.get(),
        [this, notSaved](quint64 capture, const QString& why) { answerFor(capture, notSaved("not saved yet", why)); });
}

namespace {
// How long a key that started a delayed capture is held off.
constexpr int kCountdownHoldMs = 600;

bool isCapture(Command c)
{
    return c == Command::CaptureScreen || c == Command::CaptureWindow || c == Command::CaptureRegion ||
           c == Command::CaptureMonitor;
}
} // namespace

struct Commands::Countdown {
    Command command;
    Via via;
    Answer answer;               // the command line's, or empty
    cli::CaptureOptions options; // the command line's, the delay left off
    QElapsedTimer since;
    int seconds = 0;
    int shown = -1; // the seconds the tip shows
    QTimer timer;
};

Commands::~Commands()
{
    if (countdown_ && countdown_->answer)
        countdown_->answer({false, QStringLiteral("Vistrel ended before the delayed capture")});
    countdown_.reset();
    const CommandOutcome ended{false, QStringLiteral("Vistrel ended before the picture was saved")};
    for (const Waiter& w : std::exchange(waiters_, {}))
        w.answer(ended);
    for (const Answer& a : std::exchange(cropWaiters_, {}))
        a({false, QStringLiteral("Vistrel ended before a picture was cut")});
}

void Commands::runFor(Command command, Answer answer, const cli::CaptureOptions& options)
{
    if (options.delaySeconds > 0) {
        if (!isCapture(command)) {
            answer({false, QStringLiteral("only a capture takes a delay")});
            return;
        }
        if (const QString why = inTheWay(command); !why.isEmpty()) {
            answer({false, why});
            return;
        }
        (void)startCountdown(command, Via::CommandLine, options.delaySeconds, std::move(answer));
        countdown_->options = options;
        countdown_->options.delaySeconds = 0;
        return;
    }
    if (options.pointer)
        app_.session().drawPointerOnce();
    const CommandOutcome o = run(command, Via::CommandLine);
    app_.session().drawPointerOnce(false); // taken, or not taken at all
    if (!o.ran) {
        answer(o);
        return;
    }
    switch (command) {
    case Command::CaptureScreen:
    case Command::CaptureWindow:
    case Command::CaptureMonitor:
        awaitSteps(lastCapture_, std::move(answer));
        return;
    case Command::CaptureRegion:
        // The answer waits for the user's drag (or Escape).
        if (app_.overlay().isVisible())
            cropWaiters_.push_back(std::move(answer));
        else
            answer({false, QStringLiteral("no picture was captured: the crop overlay did not open")});
        return;
    default:
        answer(o);
        return;
    }
}

bool Commands::keyWaits(Command command) const
{
    return countdown_ || (isCapture(command) && keyDelay() > 0);
}

int Commands::keyDelay() const
{
    bool ok = false;
    const int s = options::text(app_.context().store, options::CaptureDelay).trimmed().toInt(&ok);
    return ok ? std::clamp(s, 0, cli::CaptureOptions::kLongestDelay) : 0;
}

CommandOutcome Commands::startCountdown(Command command, Via via, int seconds, Answer answer)
{
    // A capture key held down acts again at the poll's pace: held off for
    // a moment, so that the press that started the wait does not end it.
    if (via == Via::Key)
        app_.poller().holdKeys(kCountdownHoldMs);
    auto c = std::make_unique<Countdown>();
    c->command = command;
    c->via = via;
    c->answer = std::move(answer);
    c->seconds = seconds;
    c->since.start();
    c->timer.setInterval(100);
    QObject::connect(&c->timer, &QTimer::timeout, context_.get(), [this] { tick(); });
    countdown_ = std::move(c);
    countdown_->timer.start();
    tick();
    return {true, {}};
}

void Commands::tick()
{
    Countdown& c = *countdown_;
    const qint64 left = c.seconds * 1000LL - c.since.elapsed();
    if (left <= 0) {
        endCountdown(false);
        return;
    }
    const int shown = static_cast<int>((left + 999) / 1000);
    if (shown != c.shown) {
        c.shown = shown;
        app_.main().tray().SetTrayTip(QStringLiteral("Vistrel: capture in %1 s (a Vistrel key cancels)").arg(shown));
    }
}

void Commands::endCountdown(bool cancelled)
{
    const std::unique_ptr<Countdown> c = std::move(countdown_);
    c->timer.stop();
    app_.main().tray().SetTrayTip(QStringLiteral("Vistrel"));
    if (cancelled) {
        if (c->answer)
            c->answer({false, QStringLiteral("cancelled")});
        return;
    }
    if (c->via == Via::CommandLine) {
        runFor(
            c->command, c->answer ? c->answer : [](const CommandOutcome&) {}, c->options);
        return;
    }
    delayed_ = true;
    (void)run(c->command, c->via);
    delayed_ = false;
}

void Commands::cropEnded(const QString& failure)
{
    const std::vector<Answer> waiting = std::exchange(cropWaiters_, {});
    for (const Answer& a : waiting) {
        if (failure.isEmpty())
            awaitSteps(app_.session().capture(), a);
        else
            a({false, failure});
    }
}

void Commands::awaitSteps(quint64 capture, Answer answer)
{
    CaptureSession& session = app_.session();
    if (session.settled(capture)) {
        answer({true, {}});
        return;
    }
    waiters_.push_back({capture, std::move(answer)});
    // A crop's steps with Auto Convert wait for the main window to be
    // active; one that does not become active soon leaves them waiting.
    if (session.stepsWaiting() && session.capture() == capture)
        QTimer::singleShot(output::AutoSaver::kWaitingMs, context_.get(), [this, capture] {
            const CaptureSession& s = app_.session();
            if (s.stepsWaiting() && s.capture() == capture)
                answerFor(capture, {false, QStringLiteral("the picture is on the clipboard; its automatic steps run "
                                                          "when the main window is next active")});
        });
}

void Commands::answerFor(quint64 capture, const CommandOutcome& outcome)
{
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (it->capture != capture) {
            ++it;
            continue;
        }
        const Answer answer = std::move(it->answer);
        it = waiters_.erase(it);
        answer(outcome);
    }
}

namespace {
QString questionOpen()
{
    return QStringLiteral("the question \"Overwrite File?\" waits for an answer");
}

} // namespace

namespace {
// The pace at which a capture key held down captures again.
constexpr int kCaptureKeyRepeatMs = 250;
} // namespace

CommandOutcome Commands::captureFailed(const QString& why, Via via)
{
    // A key or a menu gets word each time (the desktop shows the latest in
    // place of the one before); the command line has the answer to print.
    platform::Notifications* notifications = app_.context().platform.notifications.get();
    if (via != Via::CommandLine && notifications)
        notifications->warn(QStringLiteral("No picture was captured"), why);
    return {false, QStringLiteral("no picture was captured: ") + why};
}

QString Commands::inTheWay(Command command) const
{
    if (app_.overlay().isVisible())
        return QStringLiteral("the crop overlay is open (a drag crops, Escape closes it)");
    if (app_.picker().isVisible())
        return QStringLiteral("the screen colour picker is open (a click picks a colour)");
    if (app_.poller().busy())
        return QStringLiteral("a capture or a print is under way");
    if (countdown_)
        return QStringLiteral("a delayed capture is counting down (a Vistrel key cancels it)");
    if (isCapture(command) && app_.session().asking())
        return questionOpen();
    // The overlay would cover a window that waits for an answer and could
    // not take the pointer or the keys while it waits.
    if (command == Command::CaptureRegion) {
        if (const QString modal = App::modalWindow(); !modal.isEmpty())
            return QStringLiteral("the window \"%1\" waits for an answer").arg(modal);
    }
    return {};
}

CommandOutcome Commands::run(Command command, Via via)
{
    Form2& main = app_.main();
    CaptureSession& session = app_.session();
    SecondaryWindows& secondary = app_.secondary();
    // Keys and clicks cannot come while a capture, a print or a message is
    // being waited on, or while a frozen screen is up; the command line can,
    // and waits for nothing: it is told what is in the way.
    if (via == Via::CommandLine) {
        if (const QString why = inTheWay(command); !why.isEmpty())
            return {false, why};
    }
    // A key pressed while a delayed capture counts down cancels it, and
    // does nothing else.
    if (countdown_ && via == Via::Key) {
        endCountdown(true);
        return {true, {}};
    }
    // A capture key with a "Delay" waits first.
    if (via == Via::Key && isCapture(command) && !delayed_) {
        if (const int seconds = keyDelay(); seconds > 0)
            return startCountdown(command, via, seconds, {});
    }
    // One overwrite question at a time: a capture key pressed meanwhile is
    // dropped, with word why (a crop waits for the answer instead).
    if ((command == Command::CaptureScreen || command == Command::CaptureWindow ||
         command == Command::CaptureMonitor) &&
        session.asking())
        return captureFailed(questionOpen(), via);
    // A capture from a menu waits for the menu to leave the screen and the
    // windows under it to be drawn again, or the picture would show them
    // half drawn. A quarter second: the time the platform's own Print
    // Screen is given to put its picture on the clipboard.
    if (via == Via::Menu && !menuGone_ && isCapture(command)) {
        QTimer::singleShot(kMenuGoneMs, &main, [this, command] {
            menuGone_ = true;
            run(command, Via::Menu);
            menuGone_ = false;
        });
        return {true, {}};
    }
    switch (command) {
    case Command::CaptureScreen:
    case Command::CaptureWindow:
    case Command::CaptureMonitor: {
        // The picture and its steps are not held up; a capture key held
        // down captures again each quarter second, and a press captures
        // once however long it lasts below that.
        if (via == Via::Key)
            app_.poller().holdKeys(kCaptureKeyRepeatMs);
        const CaptureResult r = command == Command::CaptureMonitor
                                    ? app_.printMonitor()
                                    : app_.printScreen(command == Command::CaptureWindow);
        if (!r.taken)
            return captureFailed(r.failure, via);
        lastCapture_ = r.capture;
        break;
    }
    case Command::CaptureRegion:
        session.cropRequested();
        app_.onCropWanted();
        break;
    case Command::ToggleHidden:
        if (via == Via::Key)
            QThread::msleep(100);
        if (main.outOfSight())
            main.unhideSequence();
        else
            main.hideSequence();
        break;
    case Command::SaveDialog:
        // The key centres it; the menus and the toolbar put it 250 twips
        // from the main window.
        if (via == Via::Key)
            secondary.open(Secondary::SaveDialog, SecondaryRules::Place::Centred);
        else
            secondary.open(Secondary::SaveDialog);
        break;
    case Command::ConvertDialog:
        secondary.open(Secondary::QuickConvert);
        break;
    case Command::PrintDialog:
        secondary.open(Secondary::PrintDialog);
        break;
    case Command::Print:
    case Command::PrintNaturalSize:
    case Command::PrintMaxSize:
        // The user hears why nothing was printed from the session; the
        // command line gets the reason too, and a status that says so.
        if (const PrintResult r = command == Command::Print
                                      ? session.prnt(PrintRequest::Explicit)
                                      : session.Printit(command == Command::PrintNaturalSize, PrintRequest::Explicit);
            r.failed)
            return {false, QStringLiteral("nothing was printed: ") + r.failure};
        break;
    case Command::Quit:
        // Every way out stores the toggles (the main window's close does).
        if (via == Via::Key)
            app_.context().platform.messages->inform(main.isVisible() ? &main : nullptr, QStringLiteral("Quiting!!!"),
                                                     QStringLiteral("Vistrel"));
        if (via == Via::CommandLine) // the answer goes out first
            QMetaObject::invokeMethod(&main, &QWidget::close, Qt::QueuedConnection);
        else
            main.close();
        break;
    case Command::Show:
        if (main.outOfSight())
            main.unhideSequence();
        main.raise();
        main.activateWindow();
        break;
    case Command::Hide:
        if (!main.outOfSight())
            main.hideSequence();
        break;
    case Command::Preview:
        secondary.open(Secondary::Preview);
        break;
    case Command::PresetEditor:
        app_.openPresetEditor(session.toggles().preset);
        break;
    case Command::Help:
        secondary.open(Secondary::Help);
        break;
    case Command::HelpContents:
        app_.helpContents();
        break;
    case Command::DesktopKeys:
        app_.showDesktopKeys();
        break;
    case Command::OpenFolder:
        // Made on the save worker, where a folder that hangs holds nothing
        // else up; opened once it is there.
        session.onSaveWorker([folder = appFolderPath()] { (void)output::AutoSaver::makeFolder(folder); },
                             [this] { app_.context().platform.shell->openFolder(appFolderPath()); });
        break;
    }
    return {true, {}};
}
