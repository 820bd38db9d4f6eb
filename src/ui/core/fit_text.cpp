#include "core/fit_text.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace {

bool holdsText(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w))
        return !static_cast<const QAbstractButton*>(w)->text().isEmpty();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty();
    return false;
}

// Fits the children of `w` and returns the width they reach.
int fitChildren(QWidget* w, int margin)
{
    int reach = 0;
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || c->isHidden())
            continue;
        if (holdsText(c) && c->sizeHint().width() > c->width())
            c->resize(c->sizeHint().width(), c->height());
        if (qobject_cast<QGroupBox*>(c)) {
            const int inner = fitChildren(c, margin);
            if (inner + margin > c->width())
                c->resize(inner + margin, c->height());
        }
        reach = std::max(reach, c->geometry().right() + 1);
    }
    return reach;
}

} // namespace

void growToFit(QWidget* top, int margin)
{
    const int reach = fitChildren(top, margin);
    if (reach + margin > top->width()) {
        const int height = top->height();
        top->setFixedSize(reach + margin, height);
    }
}
