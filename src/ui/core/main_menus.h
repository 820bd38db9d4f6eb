#pragma once

class CommandActions;
class QMenu;
class QMenuBar;

// The main window's menus as the user sees them: File, Options and Help on
// the menu bar, with each command's item placed through its action, and the
// window's own check marks (Auto Save, Auto Print, the start-up and tray
// options, the auto-save format's "mFormatJpeg" and "mFormatPng") as
// checkable items found by name. Two more top-level entries are
// never visible: the picture's pop-up menu and the tray menu, shown through
// popup() only.
struct MainMenus {
    QMenu* file = nullptr;
    QMenu* pictureMenu = nullptr; // "mOptions"
    QMenu* tray = nullptr;        // "mTray"
};

MainMenus buildMainMenus(QMenuBar* bar, CommandActions& actions);
