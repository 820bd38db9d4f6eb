#pragma once

#include "convert/conversion.h"
#include "output/save.h"
#include "print/print_engine.h"

#include <QImage>
#include <QObject>
#include <QRectF>

#include <functional>
#include <set>

class SettingsStore;
class QWidget;
namespace platform {
struct Services;
}

// The three automatic steps and the preset they convert by, as the main
// window's toolbar shows them.
struct Toggles {
    bool convert = false; // Auto Convert
    bool save = false;    // Auto Save
    bool print = false;   // Auto Print
    int preset = 0;       // the preset list's index; the preset number is one more
    friend bool operator==(const Toggles&, const Toggles&) = default;
};

// The main window as a crop finds it when it is handed over.
struct WindowState {
    bool visible = false;
    bool minimized = false;
};

// What a capture came to: a picture, or why there is none.
struct CaptureResult {
    bool taken = false;
    QString failure;     // for the user: why no picture came
    quint64 capture = 0; // the picture's number (CaptureSession::capture) when taken
};

// What a print came to: whether nothing was printed that was meant to be
// (an automatic print its key's option stops was not meant to), and why.
struct PrintResult {
    bool failed = false;
    QString failure; // for the user: why nothing was printed
};

// Whether a print was asked for by the user (a key, a menu, a dialog), or is
// the automatic step after a capture, which the per-key options filter.
enum class PrintRequest { Automatic, Explicit };

// One capture session: the current picture (at its natural size and as
// displayed), the key that made it, the automatic steps waiting for it, and
// the toggles that choose those steps. The session is the picture's one
// owner: the clipboard, saving, printing, the preview and quick convert all
// take it from here, and the clipboard is only ever written to. No widgets:
// the window side shows the display when `displayChanged` says so and shows
// and changes the toggles.
class CaptureSession final : public QObject {
    Q_OBJECT
public:
    CaptureSession(SettingsStore& store, platform::Services& services);

    // Twips per screen pixel where the main window is, and the owner of the
    // session's message boxes (null: none); the window side provides both.
    void setTwipsPerPixel(std::function<double()> f) { twipsPerPixel_ = std::move(f); }
    void setOwner(std::function<QWidget*()> f) { owner_ = std::move(f); }
    // Where auto-saved pictures go (the program's folder unless set).
    void setFolder(std::function<QString()> f) { folder_ = std::move(f); }

    // The toggles. Auto Save and Auto Print are read from the store at
    // start-up (loadToggles) and written back on the way out
    // (storeToggles); the preset list's selection is stored on every change
    // (setPreset) unless it is only being restored from the store.
    [[nodiscard]] const Toggles& toggles() const { return toggles_; }
    void setSave(bool on);
    void setPrint(bool on);
    void setConvert(bool on);
    enum class Store { Yes, No };
    void setPreset(int index, Store store = Store::Yes);
    void loadToggles();
    void storeToggles();

    // The current picture, at its natural size (the display scales it);
    // a value shared with whoever holds a copy, never changed in place.
    [[nodiscard]] const QImage& displayed() const { return displayed_; }
    // The key that made the picture in hand, until a print has used it.
    [[nodiscard]] CaptureOrigin origin() const { return origin_; }
    // A captured picture waits for the automatic steps (Kickoff runs them).
    [[nodiscard]] bool stepsWaiting() const { return stepsWaiting_; }
    // The steps of a waiting picture will not run (a secondary window opened).
    void dropWaitingSteps();

    // Shift+Print Screen was pressed: nothing waits yet, the picture to come
    // is a crop.
    void cropRequested();
    // Print Screen (with Alt: the active window), inside the tick: the
    // screen onto the clipboard and the display, then convert, save and
    // print at once.
    // A capture that gets no picture changes nothing (display, clipboard,
    // steps) and says why.
    [[nodiscard]] CaptureResult printScreen(bool alt) { return printScreen(alt ? Shot::ActiveWindow : Shot::Whole); }
    // The same for one monitor (the one under the pointer), taken as Print
    // Screen takes the whole screen.
    enum class Shot { Whole, ActiveWindow, Monitor };
    [[nodiscard]] CaptureResult printScreen(Shot what);
    // The next printScreen draws the mouse pointer in (as "Pointer" set to
    // True does for every one); `false` takes the wish back.
    void drawPointerOnce(bool on = true) { pointerOnce_ = on; }
    // Kickoff's steps for a waiting capture: convert, save, print.
    void runWaitingSteps();
    // A crop's picture from the overlay: shown fitted and centred; with Auto
    // Convert the steps wait for Kickoff (emitted at once when the main
    // window is hidden or minimised), without it the crop is saved now.
    void takeCrop(const QImage& cut, WindowState window);
    // The overlay went away: without Auto Convert, Auto Print prints now.
    void overlayClosed();

    // The steps' own work, as the capture flow runs them: a new picture's
    // number, the key that made it, the picture onto the clipboard and into
    // the display (at `twips` in the main window when valid, otherwise where
    // it was), and the save of the picture with that number, whose end comes
    // as `saveEnded` (or first `saveWaiting`).
    quint64 newCapture();
    void setOrigin(CaptureOrigin origin) { origin_ = origin; }
    void copy(const QImage& picture);
    void show(const QImage& picture, const QRectF& twips = {});
    void autoSave(quint64 capture);
    // The owner of the session's message boxes (null: none), and twips per
    // screen pixel where the main window is.
    [[nodiscard]] QWidget* owner() const { return owner_ ? owner_() : nullptr; }
    [[nodiscard]] double twipsPerPixel() const { return twipsPerPixel_ ? twipsPerPixel_() : 15.0; }

    // Converts the current picture by preset n and makes the result
    // the current picture (display, holder, clipboard).
    void Rtrn(int n);
    // Saves the current picture as the next numbered JPEG; the folder is
    // made and searched and the file written on a worker thread
    // (waitForSaves waits for it), and the outcome settles the capture.
    void AutoSaveImage();
    bool waitForSaves(int ms) { return autoSaver_.waitIdle(ms); }
    // Runs `task` on the save worker after the saves queued so far (work in
    // the pictures folder, which may hang), then `then` on this thread.
    void onSaveWorker(std::function<void()> task, std::function<void()> then = {})
    {
        autoSaver_.post(std::move(task), std::move(then));
    }
    // The auto-save's overwrite question is open.
    [[nodiscard]] bool asking() const { return autoSaver_.asking(); }

    // Each picture taken gets the next number (0: none yet). A capture is
    // settled once its automatic steps have come to an end: at once
    // without Auto Save, else when its save has ended (stepsSettled).
    [[nodiscard]] quint64 capture() const { return capture_; }
    [[nodiscard]] bool settled(quint64 capture) const { return !unsettled_.contains(capture); }
    // Prints the current picture in the default print mode.
    PrintResult prnt(PrintRequest request);
    // Prints the current picture; `normal` false fits it to the page. A
    // print that fails brings a notification with the cause, once for each
    // cause until a print works again.
    PrintResult Printit(bool normal, PrintRequest request);

signals:
    // The display shows `picture`; at `twips` in the main window when that
    // is valid, otherwise where it was.
    void displayChanged(const QImage& picture, const QRectF& twips);
    // Kickoff must run now (a crop handed over while the window is away).
    void kickoffWanted();
    // A toggle or the preset selection changed.
    void togglesChanged(const Toggles& toggles);
    // A capture's steps came to their end: `saved` false when the picture
    // was meant to be saved and was not, or its steps were dropped (`why`
    // says which, for the user).
    void stepsSettled(quint64 capture, bool saved, const QString& why);
    // The save of the picture with that number ended: `saved` false when it
    // was not written (`why`).
    void saveEnded(quint64 capture, bool saved, const QString& why);
    // A capture's save waits on a folder that does not answer (`why`); it
    // is saved when the folder answers, and settles then.
    void saveWaiting(quint64 capture, const QString& why);

private:
    void setToggles(const Toggles& t);
    void settle(quint64 capture, bool saved, const QString& why = {});
    // Steps still waiting for Kickoff will not run: `why`.
    void dropWaiting(const QString& why);

    SettingsStore& store_;
    platform::Services& services_;
    PrintEngine printEngine_;
    output::AutoSaver autoSaver_;
    Toggles toggles_;
    CaptureOrigin origin_ = CaptureOrigin::None;
    bool stepsWaiting_ = false;
    quint64 capture_ = 0;
    std::set<quint64> unsettled_;
    QImage displayed_;
    bool pointerOnce_ = false;
    convert::ActiveColourMap colourMap_;
    std::function<double()> twipsPerPixel_;
    std::function<QWidget*()> owner_;
    std::function<QString()> folder_;
    QString printFailureTold_; // the cause last told; empty after a print that worked
};

// What the Print Screen key takes: the whole screen, or with Alt the active
// window. Without an active window (the desktop has the focus) the whole
// screen is taken. Null when the screen gave no picture.
[[nodiscard]] QImage takeScreen(platform::Services& services, bool activeWindow);
