#pragma once

#include <functional>

class QWidget;

// Controls whose tops lie within this many twips of each other stand in
// one row: a row of the twips layouts is not always level.
inline constexpr int kRowTwips = 120;

// Tab moves through a window's controls in reading order: row by row from
// the top, left to right within a row. A group of controls (a frame, a
// group box) is read as one block where it stands, its own controls in
// reading order within it. Controls made of parts (a list, a combo box)
// count as one.
void setReadingOrder(QWidget* top);

// Escape leaves `window` the way its close box or exit button does: `leave`
// runs when Escape is pressed anywhere in the window (a combo box's open
// list still takes its own Escape first).
void leaveOnEscape(QWidget* window, std::function<void()> leave);
