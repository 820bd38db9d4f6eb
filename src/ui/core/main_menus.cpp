#include "core/main_menus.h"

#include "core/command_actions.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>
#include <optional>
#include <utility>

MainMenus buildMainMenus(QMenuBar* bar, CommandActions& actions)
{
    // The menus as the user sees them: a command's item, one of the
    // window's own check marks (no command), or a separator (no caption).
    struct Item {
        const char* caption;
        const char* name;
        std::optional<Command> command = std::nullopt;
    };
    const auto menu = [bar, &actions](const QString& title, const char* name, std::initializer_list<Item> items) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        for (const Item& i : items)
            if (!i.caption)
                addMenuSeparator(m, i.name);
            else if (i.command)
                actions.place(m, *i.command, i.caption, i.name);
            else
                addMenuItem(m, QString::fromLatin1(i.caption), i.name)->setCheckable(true);
        return m;
    };
    MainMenus menus;
    // The captures come first in the File menu and the tray menu: where
    // the desktop keeps the keys for itself they are the way to capture.
    menus.file = menu(QStringLiteral("&File"), "mFile",
                      {{"&Capture Screen", "mCapScr", Command::CaptureScreen},
                       {"Capture &Window", "mCapWin", Command::CaptureWindow},
                       {"Capture Re&gion", "mCapRgn", Command::CaptureRegion},
                       {nullptr, "mBrk5"},
                       {"&Save As", "mSaveAs", Command::SaveDialog},
                       {"&Print", "mPrint", Command::PrintDialog},
                       {nullptr, "mBrk1"},
                       {"Auto S&ave", "mAutoSave"},
                       {"Auto P&rint", "mAutoPrint"},
                       {nullptr, "mBrk4"},
                       {"&Exit", "mExit", Command::Quit}});
    // The format Auto Save writes, as two exclusive marks in a submenu
    // placed after Auto Save; the window checks the stored one.
    if (QAction* autoPrint = menus.file->findChild<QAction*>(QStringLiteral("mAutoPrint"))) {
        auto* formats = new QMenu(QStringLiteral("Auto-Save &Format"), menus.file);
        formats->setObjectName(QStringLiteral("mAutoSaveFormat"));
        auto* group = new QActionGroup(formats);
        group->setExclusive(true);
        for (const auto& [caption, name] : {std::pair{"&JPEG", "mFormatJpeg"}, std::pair{"&PNG", "mFormatPng"}}) {
            QAction* a = addMenuItem(formats, QString::fromLatin1(caption), name);
            a->setCheckable(true);
            group->addAction(a);
        }
        menus.file->insertMenu(autoPrint, formats)->setObjectName(QStringLiteral("mAutoSaveFormatItem"));
    }
    menu(QStringLiteral("&Options"), "mOpt",
         {{"&Convert", "mConv", Command::ConvertDialog},
          {"&Hide", "mHide", Command::Hide},
          {nullptr, "mBrk2"},
          {"Hide On S&tartup", "mHideStart"},
          {"Startup On &Logon", "mStartLogon"},
          {nullptr, "n"},
          {"In T&ray on Hide", "mTrayOpt"}});
    menu(QStringLiteral("&Help"), "mHelp",
         {{"&Help Contents", "mHelpDialog", Command::HelpContents},
          {"&Keys on This Desktop", "mDesktopKeys", Command::DesktopKeys}});
    // Two top-level entries that are never visible: the picture's pop-up
    // menu and the tray menu. They are shown through popup() only.
    menus.pictureMenu = menu(QString(), "mOptions",
                             {{"Preview", "pPreview", Command::Preview},
                              {"Save As", "pSave", Command::SaveDialog},
                              {"Convert", "pConvert", Command::ConvertDialog},
                              {nullptr, "mBrk3"},
                              {"Print", "pPrint", Command::PrintNaturalSize},
                              {"Print Max Size", "pPrintMax", Command::PrintMaxSize}});
    menus.tray = menu(QStringLiteral("d"), "mTray",
                      {{"Unhide", "mUnhide", Command::Show},
                       {nullptr, "m22"},
                       {"Capture Screen", "mCapScr2", Command::CaptureScreen},
                       {"Capture Window", "mCapWin2", Command::CaptureWindow},
                       {"Capture Region", "mCapRgn2", Command::CaptureRegion},
                       {nullptr, "m33"},
                       {"Save As", "mSave2", Command::SaveDialog},
                       {"Convert", "mConvert2", Command::ConvertDialog},
                       {"Print", "mPrint2", Command::PrintDialog},
                       {nullptr, "m88"},
                       {"Exit", "mExit2", Command::Quit}});
    return menus;
}
