#pragma once

#include "core/command_line.h"
#include "core/commands.h"

#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class App;
class QObject;

// Carries out every command, whichever place asked for it: keys, menus, the
// toolbar, the tray and the command line all end here.
class Commands final {
public:
    explicit Commands(App& app);
    // Commands still waiting for their outcome are told that Vistrel ended.
    ~Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    // Runs the command; not run when it was refused (the command line while
    // a capture, a print or a message is being waited on, or while a frozen
    // screen is up; a capture while the auto-save's overwrite question is
    // open) or a capture got no picture, with the reason.
    CommandOutcome run(Command command, Via via);

    // The command line's answer, given once the command's outcome is known.
    using Answer = std::function<void(const CommandOutcome&)>;
    // Runs a command from the command line and answers when its outcome is
    // known: a capture once its picture is saved (where Auto Save is on),
    // or why not; a crop once it was cut and saved, or the overlay was
    // cancelled; any other command at once.
    // With a delay the capture waits first (see startCountdown).
    void runFor(Command command, Answer answer, const cli::CaptureOptions& options = {});
    // The crop overlay closed: with a cut (the session's current capture),
    // or without one (`failure` says why).
    void cropEnded(const QString& failure = {});
    // A key for the command now would start a delayed capture's wait, or
    // end one: it takes nothing yet.
    [[nodiscard]] bool keyWaits(Command command) const;

private:
    // Answers once the capture's steps have settled.
    void awaitSteps(quint64 capture, Answer answer);
    // Answers the commands waiting for that capture: ran, or not with `why`.
    void answerFor(quint64 capture, const CommandOutcome& outcome);
    // What keeps a command from the command line from running now, or empty.
    [[nodiscard]] QString inTheWay(Command command) const;
    // A capture that got no picture: the user hears of it each time, and
    // the command line gets the reason.
    CommandOutcome captureFailed(const QString& why, Via via);

    // A capture asked with a delay: the seconds left are counted down in the
    // tray icon's tip, and a key of Vistrel's pressed meanwhile cancels it
    // (the key does nothing else). The capture then runs as asked (a crop's
    // overlay freezes the screen as it is after the delay).
    struct Countdown;
    CommandOutcome startCountdown(Command command, Via via, int seconds, Answer answer);
    void tick();
    void endCountdown(bool cancelled);
    // The seconds a key's capture waits ("Delay"), 0 for none.
    [[nodiscard]] int keyDelay() const;

    static constexpr int kMenuGoneMs = 250;

    App& app_;
    quint64 lastCapture_ = 0; // the picture the last capture command took
    // The connections to the session (owned here, so they go first).
    std::unique_ptr<QObject> context_;
    struct Waiter {
        quint64 capture = 0;
        Answer answer;
    };
    std::list<Waiter> waiters_;       // captures waiting for their steps
    std::vector<Answer> cropWaiters_; // crops waiting for the overlay
    // A capture asked from a menu runs now: the menu has gone.
    bool menuGone_ = false;
    std::unique_ptr<Countdown> countdown_;
    bool delayed_ = false; // a key's capture runs after its delay
};
