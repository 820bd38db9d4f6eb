#pragma once

#include "core/capture_session.h"
#include "core/commands.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class SettingsStore;
namespace platform {
struct Services;
}

// A capture as it is asked for: what to take, who asked, and how.
struct CaptureRequest {
    enum class What {
        Screen,  // Print Screen: every monitor
        Window,  // Alt+Print Screen: the active window
        Monitor, // the monitor under the pointer, taken as the screen is
        Region,  // Shift+Print Screen: a cut of the frozen screen
    };
    using Answer = std::function<void(const CommandOutcome&)>;
    CaptureRequest() = default;
    CaptureRequest(What w, Via v, bool withPointer = false, int delay = 0, Answer reply = {})
        : what(w), via(v), pointer(withPointer), delaySeconds(delay), answer(std::move(reply))
    {
    }
    What what = What::Screen;
    Via via = Via::Key;
    bool pointer = false; // the mouse pointer drawn into the picture (--pointer)
    int delaySeconds = 0; // the command line's --delay; a key's comes from "Delay"
    // The command line's reply, given once the outcome is known; empty for
    // a key or a menu, which hear of a lost capture by a notification.
    Answer answer;
};

// The capture a command asks for; none for a command that is no capture.
[[nodiscard]] std::optional<CaptureRequest::What> captureOf(Command command);

// Where one capture is. Each request moves forward through these, never
// back, and ends done or failed.
enum class CaptureState {
    Requested,    // asked for; may wait (a delay, a menu leaving the screen, a window's answer)
    Acquired,     // the picture taken (for a crop: the frozen screen)
    Cropping,     // the crop overlay is up on the frozen screen
    Delivered,    // on the clipboard and in the display; a crop with Auto Convert waits here for Kickoff
    StepsRunning, // convert, save and print under way (a save on its worker)
    Done,         // the steps are over, the picture saved where Auto Save is on
    Failed,       // no picture, refused, cancelled, steps dropped or not saved: the reason says which
};

// What the flow asks of the windows; the program's windows answer, a test
// answers for them.
struct CaptureWindows {
    // A key's handler runs, or the thread waits serving events.
    std::function<bool()> busy;
    // The title of a window that waits for an answer (a message box, which
    // takes every other window's input), or empty.
    std::function<QString()> waitingWindow;
    // The crop overlay is open.
    std::function<bool()> overlayOpen;
    // The screen colour picker is open.
    std::function<bool()> pickerOpen;
};

// What Print Screen, Alt+Print Screen, Shift+Print Screen and the capture
// commands do, from the request to its one outcome. Keys, menus and the
// command line hand a request over (`request`); the crop overlay (`cut`,
// `cancelled`), the main window (`kickoff`) and the secondary windows
// (`windowClosed`) tell it what happened. The picture and the steps'
// work belong to the session; the order of the steps is the table in
// capture_steps.h, run here.
//
//   requested --> acquired --> delivered --> steps running --> done
//                    |             ^    |            ^
//            a crop: v    the cut  |    '------------'  a crop with Auto
//                 cropping --------'                    Convert: at Kickoff
//   on the way: failed, with the reason
//
// The outcome goes once to the one who asked: the command line's answer,
// or for a key or a menu a notification where no picture came.
class CaptureFlow final : public QObject {
    Q_OBJECT
public:
    using What = CaptureRequest::What;
    using Answer = std::function<void(const CommandOutcome&)>;

    CaptureFlow(CaptureSession& session, SettingsStore& store, platform::Services& services,
                CaptureWindows windows = {});
    // Requests still waiting for their outcome hear that Vistrel ended.
    ~CaptureFlow() override;

    // A capture is asked for. What it came to so far: not run, and why, when
    // it was refused or got no picture at once; the command line's answer
    // comes when the whole outcome is known.
    CommandOutcome request(CaptureRequest request);

    // The crop overlay's cut (null: no memory for it), with the main window
    // as the cut finds it; also a cut handed over without a request.
    void cut(const QImage& picture, WindowState window);
    // The crop overlay closed without a cut.
    void cancelled();
    // Kickoff: the main window is active; a crop's waiting steps run.
    void kickoff();
    // A secondary window closed: a crop's waiting steps will not run.
    void windowClosed();

    // A key of Vistrel's pressed while a delayed capture counts down ends
    // the wait (the key does nothing else), as do Escape where the keys are
    // polled, --cancel and the same capture asked again from the command
    // line: true when there was one.
    bool cancelCountdown();
    [[nodiscard]] bool countingDown() const { return countdown_ != nullptr; }
    // What keeps a command asked from the command line from running now
    // (`what`: the capture it asks for, if it is one), or empty.
    [[nodiscard]] QString inTheWay(std::optional<What> what) const;
    // What cancels a countdown here, for the user (`brief`: for the tray's
    // tip). Where the desktop watches the keys (Wayland), only the keys it
    // was asked for reach Vistrel: Escape cannot.
    [[nodiscard]] QString cancelledBy(bool brief = false) const;
    // The program ends: a crop waiting for a window's answer opens no more.
    void end();

    // A crop's steps wait for Kickoff.
    [[nodiscard]] bool stepsWaiting() const { return waiting() != nullptr; }
    // A crop waits for a window's answer before its overlay opens.
    [[nodiscard]] bool cropWaitsForWindow() const { return windowWatch_.isActive(); }
    // The steps of the picture with that number are over (or it has none).
    [[nodiscard]] bool settled(quint64 capture) const;

    // How long a delayed key holds the keys off, and how long a capture key
    // does (a key held down captures again at that pace).
    static constexpr int kCountdownHoldMs = 600;
    static constexpr int kCaptureKeyRepeatMs = 250;
    // The longest a capture from a menu waits for the screen to be drawn
    // without the menu.
    static constexpr int kMenuGoneMs = 250;

signals:
    // A request moved on (for tests and the log of a run).
    void stateChanged(CaptureState state, const QString& why);
    // Open the crop overlay on this frozen screen.
    void overlayWanted(const QImage& frozen);
    // The crop is handed over: close the overlay.
    void overlayDone();
    // Kickoff must run now (a crop handed over while the main window is
    // hidden or minimised).
    void kickoffWanted();
    // The keys are not polled for `ms` milliseconds.
    void holdKeys(int ms);
    // A delayed capture began (true) or ended its countdown: Escape is
    // polled meanwhile where the keys are polled.
    void countdownRunning(bool on);
    // The tray icon's tip while a delayed capture counts down (empty: the
    // usual tip).
    void tipChanged(const QString& tip);
    // The screen was asked for a picture (memory kept for captures in a row).
    void screenTaken();
    // A capture's steps came to their end: `saved` false when the picture
    // was meant to be saved and was not, or its steps were dropped (`why`).
    void stepsSettled(quint64 capture, bool saved, const QString& why);

private:
    struct Run {
        CaptureRequest request;
        CaptureState state = CaptureState::Requested;
        quint64 capture = 0;         // the picture's number once delivered
        std::vector<Answer> answers; // the command line's, until given
        CommandOutcome outcome;      // once done or failed
    };
    using RunPtr = std::shared_ptr<Run>;
    struct Countdown;

    // After the delay: what is in the way now, the question, the menu.
    void proceed(const RunPtr& run, bool menuGone);
    void begin(const RunPtr& run);
    void takeScreen(const RunPtr& run);
    void freezeForCrop(const RunPtr& run);
    void openOverlay(const RunPtr& run, const QImage& frozen);
    void deliverCut(const RunPtr& run, const QImage& cut, WindowState window);
    void runKickoffSteps(const RunPtr& run);
    void overlayClosed();
    void move(Run& run, CaptureState state, const QString& why = {});
    // The outcome goes to whoever asked, once.
    void answer(Run& run, const CommandOutcome& outcome);
    // Ends the request with `outcome` (answered) and lets it go.
    void finish(const RunPtr& run, CaptureState state, const CommandOutcome& outcome, const QString& why = {});
    // No picture came: `why` (told to a key or a menu, answered to the
    // command line).
    void fail(const RunPtr& run, const QString& why);
    // The steps are over (a line for tests), saved or not.
    void settle(const RunPtr& run, bool saved, const QString& why = {});
    // Steps waiting for Kickoff will not run: `why`.
    void dropWaiting(const QString& why);
    void saveEnded(quint64 capture, bool saved, const QString& why);
    void saveWaiting(quint64 capture, const QString& why);
    void watchWindow();
    void countdownTick();
    // The countdown ends, the usual tip back.
    [[nodiscard]] std::unique_ptr<Countdown> endCountdown();
    [[nodiscard]] int keyDelay() const;
    [[nodiscard]] RunPtr waiting() const;
    [[nodiscard]] RunPtr openCrop() const;
    [[nodiscard]] RunPtr ofCapture(quint64 capture) const;

    CaptureSession& session_;
    SettingsStore& store_;
    platform::Services& services_;
    CaptureWindows windows_;
    // Live requests, oldest first; a request leaves once done or failed.
    std::list<RunPtr> runs_;
    std::unique_ptr<Countdown> countdown_;
    // A crop asked while a window waits for an answer: its frozen screen,
    // shown once that window has closed.
    QImage frozenForLater_;
    QTimer windowWatch_;
};
