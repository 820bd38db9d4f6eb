#pragma once

#include <array>
#include <cstddef>

// What a capture does with its picture, in order: one table for every kind
// of capture and every set of toggles. CaptureFlow runs these rows and
// nothing else, so the order of the steps is read here.
namespace capturesteps {

enum class Kind {
    Screen, // Print Screen: every monitor
    Window, // Alt+Print Screen: the active window
    Region, // Shift+Print Screen: the cut of the crop overlay
};

enum class Step {
    Clipboard, // the picture onto the clipboard
    Display,   // the picture into the main window's display
    Convert,   // converted by the preset (the converted picture replaces the clipboard's)
    Save,      // Auto Save
    Print,     // Auto Print
};

enum class When {
    AtOnce,         // as the picture comes
    AtKickoff,      // when the main window next runs Kickoff (after a crop with Auto Convert)
    AtOverlayClose, // when the crop overlay has closed
};

struct Planned {
    Step step;
    When when;
    friend constexpr bool operator==(const Planned&, const Planned&) = default;
};

// Up to five steps; `count` of them are in use.
struct Plan {
    std::array<Planned, 5> steps{};
    std::size_t count = 0;
    constexpr void add(Step s, When w) { steps[count++] = {s, w}; }
    [[nodiscard]] constexpr const Planned* begin() const { return steps.data(); }
    [[nodiscard]] constexpr const Planned* end() const { return steps.data() + count; }
    [[nodiscard]] constexpr bool any(When w) const
    {
        for (const Planned& p : *this)
            if (p.when == w)
                return true;
        return false;
    }
};

// The steps of a capture of `kind` with the toggles Auto Convert, Auto
// Save and Auto Print.
//
// Print Screen and Alt+Print Screen: the picture goes onto the clipboard and
// into the display, then convert, save and print follow at once.
//
// A crop: the cut goes into the display and onto the clipboard at once.
// With Auto Convert, convert, save and print wait for Kickoff (the main
// window, shown again after the overlay, runs them). Without it, Auto Save
// saves the cut at once, and Auto Print prints it once the overlay has
// closed (a cancelled crop prints the picture in hand then).
[[nodiscard]] constexpr Plan plan(Kind kind, bool convert, bool save, bool print)
{
    Plan p;
    if (kind != Kind::Region) {
        p.add(Step::Clipboard, When::AtOnce);
        p.add(Step::Display, When::AtOnce);
        if (convert)
            p.add(Step::Convert, When::AtOnce);
        if (save)
            p.add(Step::Save, When::AtOnce);
        if (print)
            p.add(Step::Print, When::AtOnce);
        return p;
    }
    p.add(Step::Display, When::AtOnce);
    p.add(Step::Clipboard, When::AtOnce);
    if (convert) {
        p.add(Step::Convert, When::AtKickoff);
        if (save)
            p.add(Step::Save, When::AtKickoff);
        if (print)
            p.add(Step::Print, When::AtKickoff);
        return p;
    }
    if (save)
        p.add(Step::Save, When::AtOnce);
    if (print)
        p.add(Step::Print, When::AtOverlayClose);
    return p;
}

} // namespace capturesteps
