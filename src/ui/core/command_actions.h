#pragma once

#include "core/commands.h"

#include <QObject>

#include <vector>

class QAction;
class QMenu;
class QWidget;

// One QAction per command, children of the window that places them (so
// they are found by name there). Triggering one asks for its command.
class CommandActions final : public QObject {
    Q_OBJECT
public:
    explicit CommandActions(QWidget* owner);

    [[nodiscard]] QAction* action(Command command) const { return actions_.at(static_cast<std::size_t>(command)); }
    // Puts the command in the menu with the caption and name it has there:
    // its own action the first time, after that items that trigger it.
    QAction* place(QMenu* menu, Command command, const char* caption, const char* name);

signals:
    void requested(Command command);

private:
    std::vector<QAction*> actions_;
};

// A menu item or separator with the name code finds it by.
QAction* addMenuItem(QMenu* menu, const QString& caption, const char* name);
QAction* addMenuSeparator(QMenu* menu, const char* name);
