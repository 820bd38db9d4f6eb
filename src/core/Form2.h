#pragma once

#include "convert/conversion.h"
#include "core/app_context.h"
#include "print/print_engine.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class QWindow;
class Form1;

// The main window: toolbar, menus, the picture display, the 10 ms poll
// timer, start-up and shut-down. Closing it ends the program.
class Form2 final : public QMainWindow {
    Q_OBJECT
public:
    explicit Form2(AppContext& ctx, QWidget* parent = nullptr);
    ~Form2() override;

    // Start-up, steps in order, each one skipped if it fails. Returns true
    // when the window should be shown (false: it starts hidden).
    bool load();

    // Runs the automatic steps for a capture that waits (`runit`), after
    // rebuilding the preset controls; called on each activation.
    void Kickoff();
    // Hides the never-visible pop-up menu entry `mOptions`.
    void HideMopt();
    // Opens the program's folder in the file manager.
    void ExploreAppFolder();
    // Puts the small pictures beside the five menu items.
    void SetMenuImages();

    // One poll of the hot keys; true when a crop was asked for.
    bool ChckKey();
    // A picture of the primary display (0: the desktop).
    [[nodiscard]] QImage GetScreenSnapshot(int hwnd = 0);
    // Hide and unhide sequences (Ctrl+Shift+H, the Hide menu item, the tray).
    void hideSequence();
    void unhideSequence();
    // Tray icon on hide (when the tray option is on) and off on unhide.
    void Totray();
    void FromTray();
    // Converts `Picture1` by preset n and makes the result the current
    // picture (display, holder, clipboard).
    void Rtrn(int n);
    // First-run presets, then the preset list, its selection, Auto Convert
    // and the Auto Save/Print check marks, rebuilt from the store.
    void ChkSet();
    // The preset list's selection changed: stored at once.
    void onCmbClick();
    // The active colour map of the last conversion.
    [[nodiscard]] const convert::ActiveColourMap& colourMap() const { return colourMap_; }
    // Saves the current picture as the next numbered JPEG.
    void AutoSaveImage();
    // Prints the current picture in the default print mode.
    void prnt();
    // Prints the current picture; `normal` false fits it to the page.
    void Printit(bool normal);
    [[nodiscard]] PrintEngine& printEngine() { return printEngine_; }

    // The toggles as they stand.
    [[nodiscard]] bool autoConvert() const;
    [[nodiscard]] bool autoSave() const;
    [[nodiscard]] bool autoPrint() const;
    // A crop's picture: into the holder and onto the display at `twipsRect`.
    void setCropPicture(const QImage& picture, const QRectF& twipsRect);
    // Makes sure the 10 ms poll runs.
    void startPolling();
    // The crop overlay (made once, shown per crop).
    [[nodiscard]] Form1& form1() { return *form1_; }

    // The current picture: as displayed (Image1) and the natural-size holder.
    [[nodiscard]] QImage displayedPicture() const { return image1Picture_; }
    QImage Picture1;

    // Fields that the pipeline and the tray code share.
    bool runit = false;
    bool inTray = false;
    QString RegKeyPath;

    [[nodiscard]] QTimer& timer1() { return Timer1; }
    // The poll timer is running, or resting until the next key event.
    [[nodiscard]] bool polling() const { return Timer1.isActive() || timerResting_; }
    [[nodiscard]] bool startupDone() const { return startupDone_; }

signals:
    // Emitted once per Timer1 tick, before the key poll.
    void ticked();
    // A crop was asked for; the snapshot is the overlay's background.
    void cropRequested(const QImage& snapshot);
    // Ctrl+Shift+X, C and I: the save, quick convert and print dialogs.
    void dialogRequested(QChar which);
    // The Color Conversion button: the preset editor, at this list index.
    void presetEditorRequested(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void onFocusWindowChanged(QWindow* now);
    void shutDown();
    void tick();
    bool actOnKeys();
    void printScreenPath();
    void showPicture(const QImage& picture);
    // Waits on the UI thread, handling only non-input events (clipboard
    // requests, repaints).
    static void waitServingClipboard(int ms);

    AppContext& ctx_;
    QTimer Timer1;
    bool startupDone_ = false;
    bool shutDownDone_ = false;
    QPointer<QWindow> lastOwnFocus_;
    QImage image1Picture_;
    QImage picMask;
    convert::ActiveColourMap colourMap_;
    PrintEngine printEngine_;
    std::unique_ptr<Form1> form1_;
    bool busy_ = false; // a key is being handled
    bool kickoffPending_ = false;
    bool timerResting_ = false;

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
