/*
 * Links a window's controls into a Tab chain by where they stand, and binds Escape to a callback.
 * Each parent's direct children are sorted into rows, then taken or entered in turn, all into one
 * flat list whose neighbours are linked at the end. Positions are read during the call, so the
 * layout has to be in place before it.
 */
#include "core/keyboard_order.h"

#include "core/dialog_look.h"
#include "twips.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace {

// A control one tabs to as a whole: its parts are not visited apart.
bool isWholeControl(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

bool takesTab(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) != 0;
}

bool holdsTabStops(const QWidget* w)
{
    if (takesTab(w))
        return true;
    // A whole control that refuses Tab itself counts as no stop, even when a part inside it would
    // take Tab.
    if (isWholeControl(w))
        return false;
    const auto kids = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(kids.begin(), kids.end(), [](const QWidget* c) { return !c->isWindow() && holdsTabStops(c); });
}

// `parent`'s tab stops, in reading order, appended to `out`. Controls whose
// tops lie within `line` pixels of the highest one of a row share its row.
void collect(QWidget* parent, int line, QList<QWidget*>& out)
{
    QList<QWidget*> items;
    for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && holdsTabStops(c))
            items << c;
    std::stable_sort(items.begin(), items.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    qsizetype rowStart = 0;
    // A row is measured from its first control, not from neighbour to neighbour. With a line of 8
    // and tops 10, 14, 18 and 19, the limit is 18 and the last control starts a new row.
    while (rowStart < items.size()) {
        const int rowTop = items[rowStart]->geometry().top();
        qsizetype rowEnd = rowStart + 1;
        while (rowEnd < items.size() && items[rowEnd]->geometry().top() <= rowTop + line)
            ++rowEnd;
        std::stable_sort(items.begin() + rowStart, items.begin() + rowEnd, [](const QWidget* a, const QWidget* b) {
            return a->geometry().left() < b->geometry().left();
        });
        rowStart = rowEnd;
    }
    for (QWidget* w : items) {
        if (takesTab(w))
            out << w;
        if (!isWholeControl(w))
            collect(w, line, out);
    }
}

} // namespace

void setReadingOrder(QWidget* top)
{
    QList<QWidget*> order;
    collect(top, twips::toPixels(kRowTwips, look::screenDpi(top)), order);
    // Starting at 1 leaves an empty or single-entry list alone. The pairs run front to back
    // because each link builds on the one before.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void leaveOnEscape(QWidget* window, std::function<void()> leave)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, std::move(leave));
}
