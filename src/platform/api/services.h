#pragma once

#include "key_codes.h"
#include "print_area.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The seams where the outside world enters Vistrel. Each has the few
// operations the program calls. The implementations live in the backends
// under platform/ (posix, qt, x11, wayland, portal, kwin), and main() picks
// one set: createServices() (platform/x11) on an X11 display,
// createWaylandServices() (platform/wayland) on a Wayland compositor.
namespace platform {

// Message boxes, titled with the application's name. Tests answer them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // An OK box.
    virtual void inform(QWidget* owner, const QString& text, const QString& title) = 0;
    // Yes/No; true for Yes.
    virtual bool askYesNo(QWidget* owner, const QString& text, const QString& title) = 0;
};

// The desktop shell: opening folders in the user's file manager.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a folder through the freedesktop opener; never through a shell.
    // An opener that fails later (no file manager) is reported through the
    // failure handler.
    virtual bool openFolder(const QString& path) = 0;
    // Opens a help file at a page in a help viewer; never through a shell.
    virtual bool showHelpTopic(const QString& file, const QString& topic) = 0;
    // Called on the UI thread with the folder and why it could not be opened.
    void setOpenFailedHandler(std::function<void(const QString& path, const QString& why)> handler)
    {
        openFailed_ = std::move(handler);
    }

protected:
    void notifyOpenFailed(const QString& path, const QString& why)
    {
        if (openFailed_)
            openFailed_(path, why);
    }

private:
    std::function<void(const QString&, const QString&)> openFailed_;
};

// Top-level windows of other clients, and our own windows' task-bar state.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Asks the window manager to activate the top-level window with exactly
    // this title that belongs to another process. False when there is none.
    virtual bool activateWindowByTitle(const QString& title) = 0;
    // Puts one of our windows in the desktop's task list and pager, or takes
    // it out (EWMH skip-taskbar and skip-pager).
    virtual void setInTaskList(QWidget* window, bool listed) = 0;
    // Whether the desktop minimises windows at all (tiling compositors keep
    // every window in view).
    [[nodiscard]] virtual bool canMinimise() const { return true; }
    // The desktop's activation token of a start that asked for our window:
    // the next activation of one of our windows hands it on, so that the
    // desktop lets it take the focus. Ignored where windows need none.
    virtual void useActivationToken(const QByteArray& token) { (void)token; }
};

// What a screen source can capture, as it says from its start: the menus
// offer and the command line takes only what it can, and say why not.
struct ScreenCapabilities {
    bool wholeScreen = true; // every monitor
    bool oneWindow = true;   // the active window alone, not the whole screen in its place
    bool frozenFrame = true; // one display at a time, for the crop overlay
    bool silent = true;      // false: the desktop may ask the user before it gives a picture
    QString whyNoWindow;     // for the user, where oneWindow is false
};

// Pictures of the screen, 1:1 in the screen's own pixels, without the
// mouse pointer.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    [[nodiscard]] virtual ScreenCapabilities capabilities() const { return {}; }
    // The primary display (RandR's primary monitor, else the one holding
    // the pointer); the picture's offset() is its corner in the X screen.
    virtual QImage snapshot() = 0;
    // Every monitor: what a Print Screen key takes.
    virtual QImage wholeScreen() = 0;
    // One monitor: the one under the pointer, or where the desktop does not
    // tell where the pointer is, the focused output (what snapshot() takes
    // there).
    virtual QImage monitorUnderPointer() { return snapshot(); }
    // Whether wholeScreen(), activeWindow() and monitorUnderPointer() draw
    // the mouse pointer in, where the desktop lets them (off at first).
    virtual void setPointerDrawn(bool on) { (void)on; }
    // The active window with its frame, as far as it is on the screen; null
    // when no window is active.
    virtual QImage activeWindow() = 0;
    // Lets go of memory kept only to make the next capture quick (buffers
    // that no picture holds any more).
    virtual void releaseSpare() {}
    // Why the last capture gave no picture, for the user ("the desktop
    // refused the screenshot"); empty when it cannot tell.
    [[nodiscard]] virtual QString failure() const { return {}; }
};

// Where the pointer was at a mouse event on one of our windows, for the
// frozen screens that map a press to a pixel of their snapshot.
class PointerPositions {
public:
    virtual ~PointerPositions() = default;
    // Where a mouse event delivered to `window` happened (its Qt event type,
    // time stamp, and Qt's position scaled to screen pixels as a hint), in
    // the screen's own pixels from the window's corner: exact also on a
    // scaled desktop, where Qt's positions are rounded to its own units.
    // nullopt when it cannot tell (then the caller uses the hint).
    virtual std::optional<QPoint> pointerIn(const QWidget* window, int eventType, unsigned long time, QPointF hint) = 0;
};

// The clipboard, offering pictures the way other programs paste them. It is
// only ever written to: the picture belongs to the capture session.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setImage(const QImage& image) = 0;
};

// Word for the user where no window of ours may be in view (a key pressed
// while Vistrel is hidden, a save on a worker thread): the desktop's
// notifications, else a message box.
class Notifications {
public:
    virtual ~Notifications() = default;
    virtual void notify(const QString& summary, const QString& body) = 0;
    // Word that a capture the user made is lost (none made, not on the
    // clipboard, not saved): shown even over a full-screen window.
    virtual void warn(const QString& summary, const QString& body) { notify(summary, body); }
};

// The keyboard seen by the 10 ms poll. refresh() takes in what the X server
// sent since the last tick without asking it anything.
class Keyboard : public hotkeys::KeyboardState {
public:
    virtual void refresh() = 0;
    // True when no key is down and no press waits to be seen: a poll now
    // would find nothing. Keyboards that cannot tell say false.
    [[nodiscard]] virtual bool idle() const { return false; }
    // The poll rests until the next key event. A press mark of a key that
    // is up again and that no poll asks about (Alt, Super: they count only
    // beside another key) is stale by the next tick, and no tick comes to
    // age it: it goes now, or the next Print Screen would take the Alt of
    // an Alt+Tab long done for its own.
    virtual void rest() {}
    // Called on the UI thread when a key event arrives.
    void setActivityHandler(std::function<void()> handler) { activity_ = std::move(handler); }
    // The keys a poll asks about (set by the poller from the chords in
    // force): a press of any other key can never change a poll's answer, so
    // it need not keep the poll awake. Every key until set.
    void setPolledKeys(const std::bitset<256>& keys) { polled_ = keys; }
    [[nodiscard]] bool polled(int vk) const
    {
        return vk >= 0 && vk < 256 && polled_.test(static_cast<std::size_t>(vk));
    }

protected:
    void notifyActivity()
    {
        if (activity_)
            activity_();
    }

private:
    std::function<void()> activity_;
    std::bitset<256> polled_ = std::bitset<256>().set();
};

// Printers by device name (CUPS queues), each asked for its printable area
// and given one page to print.
class Printers {
public:
    virtual ~Printers() = default;
    // The installed printers, in the system's order.
    virtual QStringList deviceNames() = 0;
    // The system's default printer; empty when there is none.
    virtual QString defaultPrinter() = 0;
    // The printable area of the printer's page, in twips; nullopt when the
    // printer cannot be used.
    virtual std::optional<printing::Area> printableArea(const QString& printer, bool landscape) = 0;
    // One job of one page: the picture stretched into `where` (twips from
    // the printable area's top-left corner). False when it could not be sent.
    virtual bool printPicture(const QString& printer, bool landscape, const QImage& picture,
                              const printing::Placement& where, const QString& jobName) = 0;
    // Why the last call found no printer, no printable area or did not
    // print, for the user ("the print server (CUPS at …) could not be
    // reached: Connection refused", "the queue \"PDF\" refused the job: …");
    // empty when it cannot tell or nothing failed.
    [[nodiscard]] virtual QString failure() const { return {}; }
};

// Starting the program at logon: the freedesktop autostart entry.
class Autostart {
public:
    virtual ~Autostart() = default;
    // The program the entry starts; empty when there is no entry.
    [[nodiscard]] virtual QString program() = 0;
    // Creates or replaces the entry; true when written.
    virtual bool enable(const QString& program) = 0;
    // Removes the entry; true when there was one.
    virtual bool disable() = 0;
    // Why the last enable or disable did not take, with the file ("…/
    // org.vistrel.Vistrel.desktop: Permission denied"); empty when it did.
    [[nodiscard]] virtual QString failure() const { return {}; }
};

// An icon in the desktop's notification area (the tray), with a tip and
// clicks. `add` fails where no host shows icons.
class NotificationArea {
public:
    enum class Click { Left, Right };
    virtual ~NotificationArea() = default;
    // A host that can show icons is there now.
    [[nodiscard]] virtual bool available() = 0;
    // Shows the icon with its tip; false when no host took it.
    virtual bool add(const QString& tip) = 0;
    virtual void remove() = 0;
    virtual void setTip(const QString& tip) = 0;
    // Called on the UI thread when the icon is clicked (the button has come
    // up), with the pointer's position on the screen.
    void setClickHandler(std::function<void(Click, QPoint)> handler) { click_ = std::move(handler); }

protected:
    void notifyClick(Click c, QPoint at)
    {
        if (click_)
            click_(c, at);
    }

private:
    std::function<void(Click, QPoint)> click_;
};

// Keys the desktop itself watches for the program and reports when
// pressed, whichever window has the keyboard (the desktop portal's global
// shortcuts on Wayland). Asked once at start-up; the desktop may let the
// user change the keys in its own settings.
class DesktopShortcuts {
public:
    struct Shortcut {
        QString id;          // a command's name ("CaptureScreen")
        QString description; // for the desktop's settings ("Capture the whole screen")
        QString trigger;     // the key asked for, as the shortcuts spec writes it ("SHIFT+Print"); may be empty
    };
    enum class State {
        Bound,       // the desktop took the shortcuts
        Unavailable, // the desktop offers no such service, or it went away
        Declined,    // the user turned the shortcuts down when the desktop asked
    };
    virtual ~DesktopShortcuts() = default;
    // Asks the desktop for these shortcuts; the answer comes through the
    // state handler, and again whenever the service comes or goes.
    virtual void bind(const QList<Shortcut>& shortcuts) = 0;
    // Called on the UI thread with a shortcut's id when its keys are
    // pressed, and the desktop's activation token for the window the key
    // brings to the front (empty where it gives none).
    void setActivatedHandler(std::function<void(const QString&, const QByteArray&)> handler)
    {
        activated_ = std::move(handler);
    }
    void setStateHandler(std::function<void(State)> handler) { state_ = std::move(handler); }
    // The shortcuts the desktop took without a key, by the last answer
    // (Hyprland leaves every key to its configuration file; Plasma gives
    // none for a key another program holds).
    [[nodiscard]] virtual QStringList withoutKey() const { return {}; }
    // Each shortcut the desktop took, with its keys as the desktop says
    // them ("Print", "Press Print"; empty: none), by the last answer or
    // change. The state handler is called with Bound again when they
    // change.
    struct Taken {
        QString id;
        QString keys;
    };
    [[nodiscard]] virtual QList<Taken> taken() const { return {}; }

protected:
    void notifyActivated(const QString& id, const QByteArray& token = {})
    {
        if (activated_)
            activated_(id, token);
    }
    void notifyState(State s)
    {
        if (state_)
            state_(s);
    }

private:
    std::function<void(const QString&, const QByteArray&)> activated_;
    std::function<void(State)> state_;
};

// One key the desktop's own shortcut settings give to one of its actions:
// GNOME's keybinding settings (org.gnome.shell.keybindings, the media
// keys), Plasma's KGlobalAccel.
struct DesktopKeyUse {
    enum class Store { GSettings, KGlobalAccel };
    Store store = Store::GSettings;
    QString key;        // GNOME's accelerator ("<Shift>Print"), or Qt's key text ("Shift+Print")
    QString owner;      // the settings schema, or KGlobalAccel's component ("org.kde.spectacle.desktop")
    QString ownerName;  // the component's name for people ("Spectacle"); empty for a schema
    QString action;     // the setting ("show-screenshot-ui"), or the action's id ("_launch")
    QString actionName; // the action's name for people ("Launch Spectacle"); empty for a setting
    QStringList others; // the setting's other keys, which freeing this one keeps
};

// Who else on the desktop holds keys: asked at start-up and again whenever
// the desktop's shortcut settings change.
class KeyHolders {
public:
    virtual ~KeyHolders() = default;
    // The desktop's own uses of these keys (Qt's key text, "Shift+Print"),
    // handed to `done` on the UI thread within a bounded wait (none found
    // when the desktop does not answer).
    virtual void find(const QStringList& keys, std::function<void(const QList<DesktopKeyUse>&)> done) = 0;
    // The same, waited for here (at most `waitMs`): for the command line.
    [[nodiscard]] virtual QList<DesktopKeyUse> findNow(const QStringList& keys, int waitMs) = 0;
    // Whether the desktop's portal already keeps shortcuts of the program
    // `appId` (GNOME lists the programs it keeps them for), waited for here.
    [[nodiscard]] virtual bool portalHolds(const QString& appId, int waitMs)
    {
        (void)appId;
        (void)waitMs;
        return false;
    }
    // Called on the UI thread when the desktop's shortcut settings changed.
    void setChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

protected:
    void notifyChanged()
    {
        if (changed_)
            changed_();
    }

private:
    std::function<void()> changed_;
};

struct Services {
    std::unique_ptr<MessageBoxes> messages;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<WindowSystem> windows;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<ScreenSource> screen;
    // Null where Qt's own positions are all there is.
    std::unique_ptr<PointerPositions> pointer;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<Notifications> notifications;
    std::unique_ptr<Printers> printers;
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<NotificationArea> notificationArea;
    // Null where the program watches the keys itself (X11).
    std::unique_ptr<DesktopShortcuts> shortcuts;
    // Null on a desktop whose shortcut settings are not known (neither
    // GNOME nor Plasma).
    std::unique_ptr<KeyHolders> keyHolders;
};

} // namespace platform
