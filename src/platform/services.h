#pragma once

#include <QString>

#include <memory>

class QWidget;

// The seams where the outside world enters Vistrel. Each has the few
// operations the program calls; the X11/XDG implementations live in
// platform/x11 and are chosen in one place (createServices).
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
    virtual bool openFolder(const QString& path) = 0;
};

// Top-level windows of other clients, and our own windows' task-bar state.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Asks the window manager to activate the top-level window with exactly
    // this title that belongs to another process. False when there is none.
    virtual bool activateWindowByTitle(const QString& title) = 0;
};

struct Services {
    std::unique_ptr<MessageBoxes> messages;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<WindowSystem> windows;
};

// The real implementations for an X11 display (Qt's xcb platform must be up).
[[nodiscard]] Services createServices();

// True when an X11 display can be opened; otherwise `why` says what is missing.
[[nodiscard]] bool x11DisplayAvailable(QString* why);

} // namespace platform
