#pragma once

#include <functional>

#include "core/app_context.h"
#include "core/capture_session.h"
#include "core/commands.h"
#include "tray/APIStuff.h"

#include <QImage>
#include <QMainWindow>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QToolButton;
class QWindow;
class HotkeyPoller;
class MainToolbar;
class CommandActions;
class StartOptions;
class PictureDisplay;

// The main window: toolbar, menus and the picture display. Closing it ends
// the program. The capture path lives in the session and the key poll in the
// poller; the toolbar shows the session's toggles and changes them. Every
// command has one action here, placed in the menus, the pop-up menus and
// the toolbar; what a command does is decided elsewhere
// (`commandRequested`).
class Form2 final : public QMainWindow {
    Q_OBJECT
public:
    Form2(AppContext& ctx, CaptureSession& session, HotkeyPoller& poller, QWidget* parent = nullptr);
    ~Form2() override;

    // The window's start-up, steps in order, each one skipped if it fails;
    // `beforeHiding` runs once the toggles and presets are in, before the
    // window would go to the tray (a first capture takes the screen without
    // the tray's icon). Returns true when the window should be shown
    // (false: it starts hidden).
    bool load(const std::function<void()>& beforeHiding = {});

    // Rebuilds the preset controls, gives the window the focus when shown,
    // and says so (`kickedOff`: a capture's waiting steps run then); called
    // on each activation.
    void Kickoff();
    // Hides the never-visible pop-up menu entry `mOptions`.
    void HideMopt();
    // Puts the small pictures beside the five menu items.
    void SetMenuImages();
    // Hide and unhide sequences (Ctrl+Shift+H, the Hide menu item, the tray).
    // Where the window would go to the tray and the desktop has none, it is
    // minimised to the task list instead (said once per run), so it never
    // ends up with no window and no icon.
    void hideSequence();
    void unhideSequence();
    // Hidden, or minimised for want of a tray.
    // Minimised for want of a tray counts until the window is active again:
    // a Wayland compositor does not tell a window it is minimised, so Qt's
    // flag for it goes with the compositor's next word on the window.
    [[nodiscard]] bool outOfSight() const
    {
        return isHidden() || (minimisedForTray_ && (isMinimized() || !isActiveWindow()));
    }
    // Tray icon on hide (when the tray option is on) and off on unhide.
    void Totray();
    void FromTray();
    // First-run presets, then the preset list, its selection and Auto
    // Convert, rebuilt from the store.
    void ChkSet();

    [[nodiscard]] WindowState state() const { return {isVisible(), isMinimized()}; }
    // The window is meant to be shown: set at start-up and on unhide,
    // cleared on hide (a crop shows it again only then).
    [[nodiscard]] bool ShowMain() const { return showMain_; }
    // Twips per pixel on the window's screen.
    [[nodiscard]] double twipsPerPixel() const;

    [[nodiscard]] QImage displayedPicture() const { return session_.displayed(); }

    // The Options menu's start-up and tray options.
    [[nodiscard]] StartOptions& startOptions() { return *startOptions_; }
    // The tray module (the notification-area icon while hidden).
    [[nodiscard]] APIStuff& tray() { return tray_; }
    // The command's one action (triggered: `commandRequested`).
    [[nodiscard]] QAction* action(Command command) const;
    // The key that runs a command now, as people read it ("Print Screen"),
    // or empty: shown beside the captures' menu items each time a menu
    // with them opens.
    void setKeysInForce(std::function<QString(Command)> keyOf);

signals:
    // A menu item, a toolbar button, the picture or the tray icon asks for
    // a command.
    void commandRequested(Command command);
    // The window is closing (once): the program ends.
    void shuttingDown();
    // Kickoff ran: the window is active, its preset controls rebuilt.
    void kickedOff();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showToggles(const Toggles& t);
    void buildMenus();
    void buildToolbar();
    void showCaptureKeys();
    void offerWhatTheScreenCan();
    void showPicture(const QImage& picture, const QRectF& twipsRect);
    // True when hiding would leave no icon to come back from; minimises
    // the window then instead.
    bool minimiseForWantOfATray();
    // Hidden at start-up: out of the task list, and into the tray as soon
    // as one is there (looked for every 250 ms when the tray option is on);
    // minimised once the tries are used up.
    static constexpr int kTrayWaitTries = 12;
    void hideWhenTrayComes(int triesLeft);

    AppContext& ctx_;
    CaptureSession& session_;
    HotkeyPoller& poller_;
    bool shutDownDone_ = false;
    bool showMain_ = false;
    bool toldNoTray_ = false;
    bool minimisedForTray_ = false;
    APIStuff tray_;
    CommandActions* actions_ = nullptr;
    StartOptions* startOptions_ = nullptr;
    std::function<QString(Command)> keyOf_;

    // Toolbar and display.
    MainToolbar* toolbar_ = nullptr;
    PictureDisplay* display_ = nullptr;

    // Menus.
    QAction* mAutoSave = nullptr;
    QAction* mAutoPrint = nullptr;
    QMenu* mOptions = nullptr;
    QMenu* mTray = nullptr;
};
