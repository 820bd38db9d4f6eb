#include "core/fit_text.h"

#include "core/dialog_look.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The caption as drawn: "&&" is one ampersand, a single one marks the
// mnemonic and takes no room.
QString shown(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The width a caption needs in its control; 0 for a control without one.
int needed(const QWidget* w)
{
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    const auto* label = qobject_cast<const QLabel*>(w);
    const QString text = b ? shown(b->text()) : label ? shown(label->text()) : QString();
    if (text.isEmpty() || (label && (label->wordWrap() || text.contains(QLatin1Char('\n')))))
        return 0;
    const int textWidth = w->fontMetrics().horizontalAdvance(text) + 2;
    const QStyle* style = w->style();
    if (qobject_cast<const QCheckBox*>(w))
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) + textWidth;
    if (qobject_cast<const QRadioButton*>(w))
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) + textWidth;
    if (qobject_cast<const QPushButton*>(w))
        return textWidth + 8; // a compact button: small padding, as the dialogs were drawn
    return textWidth;
}

} // namespace

void separateNeighbours(QWidget* top)
{
    // The most twips layouts overlap by: 60 twips.
    const int sliver = static_cast<int>(std::ceil(60.0 * look::screenDpi(top) / 1440.0));
    QList<QWidget*> parents = top->findChildren<QWidget*>();
    parents.prepend(top);
    for (QWidget* parent : parents) {
        QList<QWidget*> kids;
        for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!c->isWindow() && !c->isHidden())
                kids << c;
        for (QWidget* c : kids) {
            const QRect g = c->geometry();
            if (g.right() >= parent->width() && g.left() < parent->width())
                c->resize(parent->width() - g.left(), c->height());
            if (g.bottom() >= parent->height() && g.top() < parent->height())
                c->resize(c->width(), parent->height() - g.top());
        }
        for (qsizetype i = 0; i < kids.size(); ++i)
            for (qsizetype j = 0; j < kids.size(); ++j) {
                QWidget* a = kids[i];
                QWidget* b = kids[j];
                const QRect ga = a->geometry(), gb = b->geometry();
                const QRect ix = ga.intersected(gb);
                // One control lying over or inside another is meant.
                if (i == j || ix.isEmpty() || ix == ga || ix == gb)
                    continue;
                if (ix.width() <= ix.height() && ga.left() < gb.left() && ix.width() <= sliver)
                    a->resize(gb.left() - ga.left(), ga.height());
                else if (ix.height() < ix.width() && ga.top() < gb.top() && ix.height() <= sliver)
                    a->resize(ga.width(), gb.top() - ga.top());
            }
    }
}

// The width a label has before it runs into a sibling that starts to its
// right on the same rows.
int room(const QWidget* w)
{
    int r = w->width();
    const QRect g = w->geometry();
    for (const QWidget* s : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect o = s->geometry();
        if (s != w && !s->isWindow() && !s->isHidden() && o.left() > g.left() && o.top() <= g.bottom() &&
            o.bottom() >= g.top())
            r = std::min(r, o.left() - g.left());
    }
    return r;
}

void fitCaptions(QWidget* top)
{
    double factor = 1.0;
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    QList<std::pair<QLabel*, int>> labels;
    for (QWidget* w : all) {
        if (w->isWindow())
            continue;
        const int need = needed(w);
        if (need == 0)
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        if (label)
            labels.append({label, need});
        const int space = label ? room(w) : w->width();
        if (need > space && space > 0)
            factor = std::max(factor, static_cast<double>(need) / space);
    }
    if (factor > 1.0) {
        const auto scaled = [factor](int v) { return static_cast<int>(std::lround(v * factor)); };
        for (QWidget* w : all) {
            if (w->isWindow())
                continue;
            // Edges are scaled, not places and sizes: controls that met
            // still meet, none runs a rounding pixel into the next.
            const QRect g = w->geometry();
            const int x0 = scaled(g.x()), y0 = scaled(g.y());
            w->setGeometry(x0, y0, scaled(g.x() + g.width()) - x0, scaled(g.y() + g.height()) - y0);
        }
        top->setFixedSize(scaled(top->width()), scaled(top->height()));
    }
    // A label is as wide as its text.
    for (const auto& [label, need] : labels)
        label->resize(need, label->height());
    separateNeighbours(top);
}
