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

// What a print came to: whether nothing was printed that was meant to be
// (an automatic print its key's option stops was not meant to), and why.
struct PrintResult {
    bool failed = false;
    QString failure; // for the user: why nothing was printed
};

// Whether a print was asked for by the user (a key, a menu, a dialog), or is
// the automatic step after a capture, which the per-key options filter.
enum class PrintRequest { Automatic, Explicit };

// One capture session: the current picture, the key that made it, the
// toggles that choose a capture's automatic steps, and those steps' work
// (CaptureFlow decides when each runs). The session is the picture's one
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
    // (waitForSaves waits for it), and its end comes as `saveEnded`.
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

    // Each picture taken gets the next number (0: none yet).
    [[nodiscard]] quint64 capture() const { return capture_; }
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
    // A toggle or the preset selection changed.
    void togglesChanged(const Toggles& toggles);
    // The save of the picture with that number ended: `saved` false when it
    // was not written (`why`).
    void saveEnded(quint64 capture, bool saved, const QString& why);
    // A capture's save waits on a folder that does not answer (`why`); it
    // is saved when the folder answers, and ends then.
    void saveWaiting(quint64 capture, const QString& why);

private:
    void setToggles(const Toggles& t);

    SettingsStore& store_;
    platform::Services& services_;
    PrintEngine printEngine_;
    output::AutoSaver autoSaver_;
    Toggles toggles_;
    CaptureOrigin origin_ = CaptureOrigin::None;
    quint64 capture_ = 0;
    QImage displayed_;
    convert::ActiveColourMap colourMap_;
    std::function<double()> twipsPerPixel_;
    std::function<QWidget*()> owner_;
    std::function<QString()> folder_;
    QString printFailureTold_; // the cause last told; empty after a print that worked
};
