#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/hotkeys.h"

// The command line: help, version, and the commands a start hands to the
// running Vistrel (or runs itself when it is the first).
namespace cli {

struct Parsed {
    enum class Action { Start, Help, Version, Bindings, Error };
    Action action = Action::Start;
    // The command for the instance ("capture screen", "show", ...); empty
    // for a plain start.
    QByteArray command;
    QString error; // one line, for Error
    // "x11" or "wayland" from --platform; empty to follow the session.
    QString platform;
    // For Bindings: the desktop named after --bindings; empty for the
    // session's own.
    QString desktop;
};

// `args` as main() has them, the program's name first.
[[nodiscard]] Parsed parse(const QStringList& args);

// The text of --help, naming the keys in force (the defaults unless given).
[[nodiscard]] QString usage(const hotkeys::Bindings& keys = hotkeys::defaultBindings());

// The commands an instance carries out.
[[nodiscard]] bool isCommand(const QByteArray& command);

} // namespace cli
