#pragma once

#include "core/commands.h"

class App;

// Carries out every command, whichever place asked for it: keys, menus, the
// toolbar, the tray and the command line all end here.
class Commands final {
public:
    explicit Commands(App& app) : app_(app) {}

    // Runs the command; false when it was refused (the command line while a
    // capture, a print or a message is being waited on, or while a frozen
    // screen is up).
    bool run(Command command, Via via);

private:
    App& app_;
};
