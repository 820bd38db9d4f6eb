#pragma once

#include "core/commands.h"

#include <QStringList>

class App;

// Carries out every command, whichever place asked for it: keys, menus, the
// toolbar, the tray and the command line all end here.
class Commands final {
public:
    explicit Commands(App& app) : app_(app) {}

    // Runs the command; not run when it was refused (the command line while
    // a capture, a print or a message is being waited on, or while a frozen
    // screen is up) or a capture got no picture, with the reason.
    CommandOutcome run(Command command, Via via);

private:
    // What keeps a command from the command line from running now, or empty.
    [[nodiscard]] QString inTheWay(Command command) const;
    // A capture that got no picture: the user hears of it each time, and
    // the command line gets the reason.
    CommandOutcome captureFailed(const QString& why, Via via);

    static constexpr int kMenuGoneMs = 250;

    App& app_;
    // A capture asked from a menu runs now: the menu has gone.
    bool menuGone_ = false;
};
