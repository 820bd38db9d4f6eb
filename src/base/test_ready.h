#pragma once

// Tells a test what the program is ready for. When VISTREL_TEST_READY_PATH
// names a file, each announcement appends one line to it ("started": the
// instance answers and the key poll runs; "frozen": the crop overlay
// or the colour picker is mapped and holds the keyboard and the pointer;
// "settled": a capture's automatic steps are over, its save included, for
// Print Screen, Alt+Print Screen and a crop with Auto Convert).
// Without the variable it does nothing. Tests wait for a line instead of
// waiting a fixed time.
namespace testready {

void announce(const char* what);

} // namespace testready
