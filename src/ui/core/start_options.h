#pragma once

#include <QObject>
#include <QString>

class QAction;
struct AppContext;

// The Options menu's start-up and tray options: "Hide On S&tartup",
// "Startup On &Logon" (the desktop's autostart entry) and "In T&ray on
// Hide", each stored the moment it changes.
class StartOptions final : public QObject {
    Q_OBJECT
public:
    StartOptions(AppContext& ctx, QAction* hideStart, QAction* startLogon, QAction* trayOpt, QObject* parent);

    // The marks at start-up: the tray option (on unless stored "False"),
    // hiding at start-up, and the logon start (checked when the entry exists
    // and names a program). True when the window hides at start-up.
    bool load();

    // Hiding puts the icon in the tray.
    bool inTray = false;

private:
    AppContext& ctx_;
    QAction* mHideStart;
    QAction* mStartLogon;
    QAction* mTrayOpt;
};
