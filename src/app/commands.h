#pragma once

#include "core/command_line.h"
#include "core/commands.h"

#include <QStringList>

#include <functional>

class App;

// Carries out every command, whichever place asked for it: keys, menus, the
// toolbar, the tray and the command line all end here. A capture is handed
// to the capture flow, which answers it.
class Commands final {
public:
    explicit Commands(App& app);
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
    // cancelled; any other command at once. Only a capture takes a delay.
    void runFor(Command command, Answer answer, const cli::CaptureOptions& options = {});

private:
    App& app_;
};
