#pragma once

#include "core/app_context.h"
#include "core/capture_session.h"
#include "core/secondary_windows.h"
#include "tray/APIStuff.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class QWindow;
class HotkeyPoller;

// The main window: toolbar, menus and the picture display; start-up and
// shut-down. Closing it ends the program. The capture path lives in the
// session and the key poll in the poller; the toolbar shows the session's
// toggles and changes them.
class Form2 final : public QMainWindow {
    Q_OBJECT
public:
    Form2(AppContext& ctx, CaptureSession& session, HotkeyPoller& poller, QWidget* parent = nullptr);
    ~Form2() override;

    // Start-up, steps in order, each one skipped if it fails. Returns true
    // when the window should be shown (false: it starts hidden).
    bool load();

    // Rebuilds the preset controls, gives the window the focus when shown,
    // and runs a waiting capture's steps; called on each activation.
    void Kickoff();
    // Hides the never-visible pop-up menu entry `mOptions`.
    void HideMopt();
    // Opens the program's folder in the file manager.
    void ExploreAppFolder();
    // Puts the small pictures beside the five menu items.
    void SetMenuImages();
    // Hide and unhide sequences (Ctrl+Shift+H, the Hide menu item, the tray).
    void hideSequence();
    void unhideSequence();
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

    // Fields of the tray code.
    bool inTray = false;
    QString RegKeyPath;
    // The tray module (the notification-area icon while hidden).
    [[nodiscard]] APIStuff& tray() { return tray_; }

signals:
    // A secondary window is asked for (menus, toolbar, tray menu).
    void secondaryRequested(Secondary which);
    // "&Help Contents": the help file when there is one, else the help window.
    void helpContentsRequested();
    // The Color Conversion button: the preset editor, at this list index.
    void presetEditorRequested(int index);
    // The window is closing: the program ends.
    void shuttingDown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showToggles(const Toggles& t);
    void buildMenus();
    void buildToolbar();
    void onFocusWindowChanged(QWindow* now);
    void shutDown();
    void showPicture(const QImage& picture, const QRectF& twipsRect);

    AppContext& ctx_;
    CaptureSession& session_;
    HotkeyPoller& poller_;
    bool shutDownDone_ = false;
    bool showMain_ = false;
    bool shownConvert_ = false;
    QPointer<QWindow> lastOwnFocus_;
    APIStuff tray_;

    // Toolbar and display.
    QWidget* Frame1 = nullptr;
    QCheckBox* ChkSave = nullptr;
    QToolButton* SvBtn = nullptr;
    QCheckBox* ChkPrnt = nullptr;
    QToolButton* PrntBtn = nullptr;
    QCheckBox* ChkInv = nullptr;
    QComboBox* Cmb = nullptr;
    QToolButton* Command2 = nullptr;
    QToolButton* Command1 = nullptr;
    QToolButton* HelpCmd = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image1 = nullptr;

    // Menus.
    QMenu* mFile = nullptr;
    QAction* mSaveAs = nullptr;
    QAction* mPrint = nullptr;
    QAction* mAutoSave = nullptr;
    QAction* mAutoPrint = nullptr;
    QAction* mExit = nullptr;
    QMenu* mOpt = nullptr;
    QAction* mConv = nullptr;
    QAction* mHide = nullptr;
    QAction* mHideStart = nullptr;
    QAction* mStartLogon = nullptr;
    QAction* mTrayOpt = nullptr;
    QMenu* mHelp = nullptr;
    QAction* mHelpDialog = nullptr;
    QMenu* mOptions = nullptr;
    QMenu* mTray = nullptr;
};
