#pragma once

#include "core/app_context.h"
#include "core/commands.h"
#include "core/desktop_keys.h"
#include "services.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

#include <memory>

class CaptureFlow;
class CaptureSession;
class ChgPicFrm;
class Form1;
class Form4;
class Form5;
class FrmImg;
class PrintFrm;
class SaveDlg;
class ImportDlg;
class Form2;
class HotkeyPoller;
class SecondaryWindows;
class Commands;
class KeysDlg;
class QTimer;
namespace cli {
struct CaptureOptions;
} // namespace cli

// The program's objects and every connection between them: the key poll,
// the capture session, the main window, the crop overlay and the secondary
// windows. No window holds another; they meet here.
class App final {
public:
    explicit App(AppContext& ctx);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    [[nodiscard]] Form2& main() { return *main_; }
    [[nodiscard]] Form1& overlay() { return *overlay_; }
    [[nodiscard]] CaptureSession& session() { return *session_; }
    [[nodiscard]] CaptureFlow& flow() { return *flow_; }
    [[nodiscard]] HotkeyPoller& poller() { return *poller_; }
    [[nodiscard]] SecondaryWindows& secondary() { return *secondary_; }
    [[nodiscard]] Form4& picker() { return *picker_; }
    // The secondary windows once opened; null before.
    [[nodiscard]] ChgPicFrm* editor() const { return editor_; }
    [[nodiscard]] Form5* quickConvert() const { return quickConvert_; }
    [[nodiscard]] SaveDlg* saveDialog() const { return saveDialog_; }
    [[nodiscard]] PrintFrm* printDialog() const { return printDialog_; }
    [[nodiscard]] FrmImg* preview() const { return preview_; }

    [[nodiscard]] Commands& commands() { return *commands_; }

    // Start-up: the process's priority, the main window's load, leftovers
    // of a crash, the key poll and the menu pictures; then the first start's
    // own command line (`firstCommand`, as runCommand takes it), whose
    // outcome goes to `done`. A capture of the screen or of the active
    // window runs before this returns, so before the main window maps over
    // what it takes (or takes the focus from the active window); any other
    // command once the event loop runs, after the window is shown. True when
    // the main window should be shown (false: it starts hidden).
    bool start(const QByteArray& firstCommand = {}, std::function<void(const CommandOutcome&)> done = {});
    [[nodiscard]] AppContext& context() { return ctx_; }

    // A command from the command line ("capture screen", "capture window",
    // "capture region", "show", "hide", "quit"): runs what its key or menu
    // item runs. Not run for anything else, or when it was refused. "show"
    // may carry the start's activation token after a tab.
    CommandOutcome runCommand(const QByteArray& line);
    // The same, answered once the outcome is known: a capture when its
    // picture is saved (where Auto Save is on), a crop when it was cut and
    // saved or cancelled.
    void runCommand(const QByteArray& line, std::function<void(const CommandOutcome&)> answer);

    // How the desktop starts Vistrel for a key: "vistrel" when that name
    // on the PATH is this program, else this program's path.
    [[nodiscard]] static QString programForDesktop();
    // The window that tells how to bind the keys in the desktop.
    void showDesktopKeys();

private:
    friend class Commands;
    // The command a command line names, its activation token handed on.
    std::optional<Command> commandOfLine(const QByteArray& line, cli::CaptureOptions* options = nullptr);
    // The title of the window the user must answer first (a message box),
    // empty when there is none.
    [[nodiscard]] static QString modalWindow();
    // The capture flow's questions to the windows and its word to them.
    void connectFlow();
    void addDialogs();
    void helpContents();
    ChgPicFrm* makeEditor();
    void openPresetEditor(int index);
    void pickColour();
    void colourPicked(unsigned int rgb);
    void openPresetFile(bool exporting);
    // After a capture: the memory kept for quick captures in a row goes
    // once none has followed for a while.
    void releaseMemoryLater();
    void releaseMemory();
    // The desktop's answer about watching our keys (Wayland).
    void desktopShortcutsState(platform::DesktopShortcuts::State state);
    // The captures the desktop took without a key, by what they do.
    [[nodiscard]] QStringList capturesWithoutKey() const;
    // What "Keys on This Desktop" says first about this session.
    [[nodiscard]] QString desktopKeysNote() const;
    // What the desktop does with our keys, for that note.
    [[nodiscard]] QString keysStateNote() const;
    // The desktop is GNOME (XDG_CURRENT_DESKTOP).
    [[nodiscard]] static bool onGnome();
    // The key that runs a command now, as people read it, or empty: the
    // [Keys] chord where Vistrel watches the keys itself, or where the
    // desktop took the command's shortcut with a key; none otherwise (a
    // desktop's own bindings are not known here).
    [[nodiscard]] QString keyInForce(Command command) const;
    void bindDesktopShortcuts();
    // Asks the desktop who else holds Vistrel's keys; the answer is said.
    void findKeyHolders();
    // The keys' status on stderr when it is news.
    void sayKeys();
    // Start-up's one chance to show how to bind the keys, taken once the
    // desktop has answered.
    void decideKeysMessage();

    AppContext& ctx_;
    std::unique_ptr<CaptureSession> session_;
    std::unique_ptr<HotkeyPoller> poller_;
    std::unique_ptr<Form2> main_;
    std::unique_ptr<Form1> overlay_;
    std::unique_ptr<SecondaryWindows> secondary_;
    std::unique_ptr<Form4> picker_;
    // The secondary windows, owned by secondary_.
    ChgPicFrm* editor_ = nullptr;
    Form5* quickConvert_ = nullptr;
    SaveDlg* saveDialog_ = nullptr;
    PrintFrm* printDialog_ = nullptr;
    FrmImg* preview_ = nullptr;
    KeysDlg* keysDlg_ = nullptr;
    // What the desktop last said about our keys; none yet (or X11).
    std::optional<platform::DesktopShortcuts::State> shortcutsState_;
    // Start-up's one chance to show how to bind the keys has passed.
    bool keysMessageDecided_ = false;
    // Vistrel's keys that another program of the desktop holds, by the
    // last answer; none asked yet (or no desktop to ask).
    std::optional<desktop_keys::HeldKeys> heldKeys_;
    // The keys' status last said.
    QString keysSaid_;
    // Answers about the holders asked meanwhile are ignored but the last.
    int holdersAsked_ = 0;
    QString helpFile_; // the help file last opened
    ImportDlg* presetFiles_ = nullptr;
    std::unique_ptr<ImportDlg> presetFilesOwner_;
    std::unique_ptr<QTimer> releaseTimer_;
    std::unique_ptr<CaptureFlow> flow_;
    std::unique_ptr<Commands> commands_;
};
