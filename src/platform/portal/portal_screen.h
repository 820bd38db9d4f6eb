#pragma once

#include "services.h"

#include <memory>

namespace platform {

// Captures through the desktop portal's Screenshot interface, without its
// dialog: for GNOME and every desktop whose compositor lets no client copy
// the screen itself. Null when no portal offers Screenshot on the session
// bus.
[[nodiscard]] std::unique_ptr<ScreenSource> createPortalScreen();

// Why the portal gave no screenshot, for the user: from its answer's code,
// our screenshot permission as the portal's permission store holds it after
// the answer ("yes", "no", or empty when none is stored) and how long the
// answer took. A portal that asks the user stores "no" for a Deny and for a
// question left unanswered until it gave up (GNOME gives up after 25 s),
// and stores nothing when it could not ask (GNOME asks only for the program
// in front, and one question at a time). Other desktops' portals also
// refuse with nothing stored when they cannot make the picture (Plasma's,
// where KWin composites without OpenGL): that is said as the portal's
// answer, not as a question that could not be asked.
[[nodiscard]] QString screenshotRefusal(uint code, const QString& stored, qint64 waitedMs, bool gnome);

} // namespace platform
