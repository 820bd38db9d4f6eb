#pragma once

#include <QObject>
#include <QString>

class QAction;
class SettingsWrites;
struct AppContext;

// The Options menu's start-up and tray options: "Hide On S&tartup",
// "Startup On &Logon" (the desktop's autostart entry) and "In T&ray on
// Hide", each stored the moment it changes. A write that fails is told and
// tried again (`SettingsWrites`); the two start-up marks show what is
// stored, so a change that did not land shows as not made until it does.
class StartOptions final : public QObject {
    Q_OBJECT
public:
    StartOptions(AppContext& ctx, QAction* hideStart, QAction* startLogon, QAction* trayOpt, QObject* parent);

    // The marks at start-up: the tray option (on unless stored "False"),
    // hiding at start-up, and the logon start (checked when the entry exists
    // and names a program). True when the window hides at start-up.
    bool load();
    // The start-up marks from what is stored now.
    void showStored();

    // Hiding puts the icon in the tray.
    bool inTray = false;

private:
    // Makes the logon entry so (on: naming this program); true when it is.
    bool applyLogon(bool on);

    AppContext& ctx_;
    QAction* mHideStart;
    QAction* mStartLogon;
    QAction* mTrayOpt;
    SettingsWrites* writes_;
};
