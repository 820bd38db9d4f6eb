#pragma once

#include <QJsonDocument>
#include <QRect>
#include <QString>

#include <optional>

namespace platform::sway {

// The message types of sway's IPC that Vistrel sends.
enum class Message : unsigned { RunCommand = 0, GetOutputs = 3, GetTree = 4 };

// One request on SWAYSOCK and its answer, each way bounded by `timeoutMs`.
// nullopt without SWAYSOCK, or when sway does not answer in time.
[[nodiscard]] std::optional<QJsonDocument> ask(Message type, const QByteArray& payload = {}, int timeoutMs = 500);

// The focused window's rectangle with its title bar and borders, in the desktop's logical
// units; nullopt without sway or when no window has the focus (an empty
// workspace).
[[nodiscard]] std::optional<QRect> focusedWindow(const QJsonDocument& tree);

// The focused window's identifier in the standard list of toplevels
// (sway 1.11 and later name it); empty when none has the focus or sway does
// not say.
[[nodiscard]] QString focusedToplevel(const QJsonDocument& tree);

// The name of the output sway has focused ("HEADLESS-2"); empty when none.
[[nodiscard]] QString focusedOutput(const QJsonDocument& outputs);

} // namespace platform::sway
