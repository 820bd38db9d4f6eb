/*
 * Makes one QAction for each row of the command table and forwards its trigger as `requested`. An
 * action's object name starts as the table's name, and place() reads it to tell whether the action
 * is still free for a menu, so the `name` given there must differ from the table's.
 */
#include "core/command_actions.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

CommandActions::CommandActions(QWidget* owner) : QObject(owner)
{
    // The command's value is the index, so values must stay below the table's size; at() throws
    // otherwise.
    actions_.resize(commandTable().size());
    for (const CommandInfo& c : commandTable()) {
        auto* a = new QAction(QString::fromLatin1(c.description), owner);
        a->setObjectName(QString::fromLatin1(c.name));
        connect(a, &QAction::triggered, this, [this, command = c.command] { emit requested(command); });
        actions_.at(static_cast<std::size_t>(c.command)) = a;
    }
}

QAction* CommandActions::place(QMenu* menu, Command command, const char* caption, const char* name)
{
    QAction* own = action(command);
    if (own->objectName() == QString::fromLatin1(commandInfo(command).name)) { // not placed yet
        own->setText(QString::fromLatin1(caption));
        own->setObjectName(QString::fromLatin1(name));
        menu->addAction(own);
        return own;
    }
    QAction* item = addMenuItem(menu, QString::fromLatin1(caption), name);
    // Triggers pass through the command's own action, so `requested` is emitted once whichever
    // item was chosen.
    connect(item, &QAction::triggered, own, &QAction::trigger);
    return item;
}

QAction* addMenuItem(QMenu* menu, const QString& caption, const char* name)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QAction* addMenuSeparator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}
