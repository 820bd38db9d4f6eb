#pragma once

#include "convert/conversion.h"
#include "output/save.h"
#include "print/print_engine.h"

#include <QImage>
#include <QObject>
#include <QRectF>

#include <functional>

class SettingsStore;
class QWidget;
struct AppFlags;
namespace platform {
struct Services;
}

// The main window's toolbar as plain values: the three toggles and the
// preset list's selection.
struct Toggles {
    bool convert = false; // Auto Convert
    bool save = false;    // Auto Save
    bool print = false;   // Auto Print
    int preset = 0;       // the list's index; the preset number is one more
};

// The main window as a crop finds it when it is handed over.
struct WindowState {
    bool visible = false;
    bool minimized = false;
};

// What happens to a capture: the picture in its places (the display, the
// natural-size holder `Picture1`, the clipboard), the key flags, and the
// three automatic steps (convert, save, print) with the handshake `runit`
// between a crop and `Kickoff`. No widgets: the window side shows the
// display when `displayChanged` says so and hands the toggles in as values.
class CapturePipeline final : public QObject {
    Q_OBJECT
public:
    CapturePipeline(SettingsStore& store, AppFlags& flags, platform::Services& services);

    // Twips per screen pixel where the main window is, and the owner of the
    // pipeline's message boxes (null: none); the window side provides both.
    void setTwipsPerPixel(std::function<double()> f) { twipsPerPixel_ = std::move(f); }
    void setOwner(std::function<QWidget*()> f) { owner_ = std::move(f); }
    // Where auto-saved pictures go (the program's folder unless set).
    void setFolder(std::function<QString()> f) { folder_ = std::move(f); }

    // True while a captured picture waits for the automatic steps.
    bool runit = false;
    // The current picture at its natural size.
    QImage Picture1;
    // The current picture as displayed (Image1).
    [[nodiscard]] const QImage& displayed() const { return displayed_; }
    // The active colour map of the last conversion.
    [[nodiscard]] const convert::ActiveColourMap& colourMap() const { return colourMap_; }

    // Shift+Print Screen was pressed: nothing waits yet, the flags say crop.
    void cropRequested();
    // Print Screen (with Alt: the active window), inside the tick: the
    // screen onto the clipboard, a quarter second that still serves pastes,
    // the picture onto the display, then convert, save and print at once.
    void printScreen(bool alt, const Toggles& toggles);
    // Kickoff's steps for a waiting capture: convert, save, print.
    void runWaitingSteps(const Toggles& toggles);
    // A crop's picture from the overlay: shown fitted and centred; with Auto
    // Convert the steps wait for Kickoff (emitted at once when the main
    // window is hidden or minimised), without it the crop is saved now.
    void takeCrop(const QImage& cut, const Toggles& toggles, WindowState window);
    // The overlay went away: without Auto Convert, Auto Print prints now.
    void overlayClosed(const Toggles& toggles);

    // Converts `Picture1` by preset n and makes the result the current
    // picture (display, holder, clipboard).
    void Rtrn(int n);
    // The quick convert: the displayed picture becomes the working one and
    // is converted by preset n (Rtrn), which puts the result on the clipboard.
    void convertDisplayed(int n);
    // Saves the current picture as the next numbered JPEG; the file is
    // written on a worker thread (waitForSaves waits for it).
    void AutoSaveImage();
    bool waitForSaves(int ms) { return autoSaver_.waitIdle(ms); }
    // Prints the current picture in the default print mode.
    void prnt();
    // Prints the current picture; `normal` false fits it to the page.
    void Printit(bool normal);

    // Waits on the calling thread, serving only non-input events (clipboard
    // requests, repaints).
    static void waitServingClipboard(int ms);

signals:
    // The display shows `picture`; at `twips` in the main window when that
    // is valid, otherwise where it was.
    void displayChanged(const QImage& picture, const QRectF& twips);
    // Kickoff must run now (a crop handed over while the window is away).
    void kickoffWanted();

private:
    void show(const QImage& picture, const QRectF& twips = {});
    [[nodiscard]] QWidget* owner() const { return owner_ ? owner_() : nullptr; }
    [[nodiscard]] double twipsPerPixel() const { return twipsPerPixel_ ? twipsPerPixel_() : 15.0; }

    SettingsStore& store_;
    AppFlags& flags_;
    platform::Services& services_;
    PrintEngine printEngine_;
    output::AutoSaver autoSaver_;
    QImage displayed_;
    convert::ActiveColourMap colourMap_;
    std::function<double()> twipsPerPixel_;
    std::function<QWidget*()> owner_;
    std::function<QString()> folder_;
};

// What the Print Screen key does on desktops that have it built in: the whole
// screen, or with Alt the active window, goes onto the clipboard. Without an
// active window (the desktop has the focus) the whole screen is taken.
void printScreenToClipboard(platform::Services& services, bool activeWindow);
