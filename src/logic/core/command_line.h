#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/hotkeys.h"

// The command line: help, version, and the commands a start hands to the
// running Vistrel (or runs itself when it is the first).
namespace cli {

// How a capture is taken, given after its word: "capture screen delay=3
// pointer" waits three seconds first and draws the mouse pointer in.
struct CaptureOptions {
    static constexpr int kLongestDelay = 600; // seconds
    int delaySeconds = 0;
    bool pointer = false;
    bool operator==(const CaptureOptions&) const = default;
};

// A command's word with its capture options after it.
[[nodiscard]] QByteArray withOptions(const QByteArray& word, const CaptureOptions& options);

// A line's command word and its capture options; the word alone is kept
// where an option does not read (the command then fails as unknown).
struct WordAndOptions {
    QByteArray word;
    CaptureOptions options;
    bool valid = true; // every part after the word reads as an option
};
[[nodiscard]] WordAndOptions splitOptions(const QByteArray& line);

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

// The commands an instance carries out (the word, with or without its
// capture options).
[[nodiscard]] bool isCommand(const QByteArray& command);

} // namespace cli
