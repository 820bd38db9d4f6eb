#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

class QRect;
class QWidget;

// A window that can become smaller than its design where the screen has
// less room, its own way: its text scrolls or wraps, its buttons stay in
// view.
class FitsScreen {
public:
    virtual ~FitsScreen() = default;
    // Makes the window (without the desktop's frame) no larger than `room`.
    virtual void fitWithin(QSize room) = 0;

protected:
    FitsScreen() = default;
    FitsScreen(const FitsScreen&) = default;
    FitsScreen& operator=(const FitsScreen&) = default;
};

// The frame the desktop puts around `window`: the real one once the window
// has been shown with it, else an allowance of 120 x 465 twips, the border
// and caption of the windows' design (on Wayland the frame is never told).
[[nodiscard]] QMargins frameAllowance(const QWidget* window);

// Moves the window so that its frame's corner is at `at`. Before the
// window has been shown with its frame, Qt places the window itself there
// and the desktop puts the frame around it: the window then goes inside
// the allowance, so that its frame starts at `at` or within it.
void moveFrameTo(QWidget* window, QPoint at);

// Makes `window` fit within `area` (a screen's free area) with its frame.
// A window that fits stays as it is; one that can be resized is made
// smaller; one that knows how (FitsScreen) shrinks itself; any other, a
// window of fixed size, shows its controls in a scroll area that follows
// the focus. Returns the window's size with its frame.
QSize fitToScreen(QWidget* window, const QRect& area);
