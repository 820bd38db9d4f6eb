#pragma once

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
    void runFor(Command command, Answer answer);
    // The crop overlay closed: with a cut (the session's current capture),
    // or without one (`failure` says why).
    void cropEnded(const QString& failure = {});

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
};
