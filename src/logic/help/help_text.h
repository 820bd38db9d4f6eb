#pragma once

#include <QString>

// The help: the help file beside the program, and the built-in text.
namespace help {

inline const QString kTopic = QStringLiteral("Features.mht");

// The 22 lines of the built-in help, joined by CR LF, none after the last;
// `folder` (the auto-save folder) fills in the first line.
[[nodiscard]] QString HelpText(const QString& folder);

// What follows the built-in help on Wayland, where the keys it lists work
// only once the desktop is told to watch them.
[[nodiscard]] QString waylandNote();

// The help file in `folder`: "Vistrel.Chm" in any letter case; empty when
// there is none.
[[nodiscard]] QString helpFile(const QString& folder);

} // namespace help
