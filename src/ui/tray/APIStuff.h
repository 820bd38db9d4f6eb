#pragma once

#include "services.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;

// The tray module: the one notification-area icon the program can show,
// for the main window while it is hidden. Clicks on the icon come to
// `TrayProc`: a right click shows the tray menu at the pointer, a left click
// runs the unhide sequence.
class APIStuff final {
public:
    // The icon's tip as the record holds it: the text, one NUL and blanks up
    // to exactly 64 characters (a longer text is cut at 64).
    struct Data {
        QString szTip;
    };
    [[nodiscard]] static QString tipField(const QString& text);
    // What the tip shows: the field up to its NUL.
    [[nodiscard]] static QString shownTip(const QString& field);

    APIStuff(platform::NotificationArea* area, std::function<void()> unhide);
    ~APIStuff();
    APIStuff(const APIStuff&) = delete;
    APIStuff& operator=(const APIStuff&) = delete;

    // Adds the icon for `window`, whose menu `menu` a right click shows.
    // Does nothing while an icon is there already (installed at most once).
    void AddTrayIcon(QWidget* window, QMenu* menu);
    // Removes the icon, if there is one.
    void DelTrayIcon();
    void SetTrayTip(const QString& text);
    // A click on the icon (the button has come up) at `at` on the screen.
    void TrayProc(platform::NotificationArea::Click click, QPoint at);

    // The window the icon is for, while there is one.
    [[nodiscard]] QWidget* TrayForm() const { return trayForm_; }

private:
    platform::NotificationArea* area_;
    std::function<void()> unhide_;
    QPointer<QWidget> trayForm_;
    QMenu* trayMenu_ = nullptr;
    int focusSettleTries_ = 0;
    Data data_;
};
