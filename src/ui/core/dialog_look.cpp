/*
 * Gives small fixed windows a common scale, frame, background and type size, each helper working
 * on its own.
 */
#include "core/dialog_look.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace look {

double screenDpi(const QWidget* w)
{
    const QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, 96 dots per inch stands in, so callers can still convert twips.
    return s ? s->logicalDotsPerInch() : 96.0;
}

Qt::WindowFlags fixedDialog(bool closeBox)
{
    if (!closeBox)
        return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void lightGrey(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    w->setPalette(pal);
    // A child widget does not paint its palette's window colour unless this is set.
    w->setAutoFillBackground(true);
}

void compactType(QWidget* w)
{
    QFont f = w->font();
    f.setPointSizeF(8);
    w->setFont(f);
}

} // namespace look
