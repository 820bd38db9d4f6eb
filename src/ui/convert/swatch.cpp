/*
 * Draws a box of one colour that can be clicked, focused and left with the arrow keys. The colour
 * is kept as a number with red in the lowest byte, and shown() turns it into what is painted.
 * Mouse and keyboard both end in the same clicked signal, and arrow keys search the parent's other
 * swatches by their position on screen.
 */
#include "convert/swatch.h"

#include "convert/engine.h"
#include "convert/presets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

Swatch::Swatch(QWidget* parent, std::int32_t colour) : QFrame(parent), colour_(colour)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
}

void Swatch::setColour(std::int32_t colour)
{
    // Setting the same colour again is silent, so a listener that sets it back cannot start a
    // loop.
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
    emit colourChanged();
}

QColor Swatch::shown() const
{
    // The unset mark is caught first, as it stands for a palette colour and not for three colour
    // bytes.
    if (colour_ == presets::kBlank)
        return palette().color(QPalette::Button);
    const convert::Rgb c = convert::SplitCol(colour_);
    return QColor(c.r, c.g, c.b);
}

std::int32_t Swatch::fromRgb(unsigned int rgb)
{
    // Swaps red and blue and drops the alpha: 0xFFFF8040 gives r 0xFF, g 0x80 and b 0x40, and so
    // 0x004080FF.
    const unsigned int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
}

void Swatch::paintEvent(QPaintEvent* event)
{
    {
        // Kept in a block of its own so that this painter has ended before the base class paints
        // the frame on the same widget.
        QPainter p(this);
        p.fillRect(contentsRect(), shown());
        if (hasFocus()) {
            // A ring in black and white, seen on any colour.
            const QRect ring = contentsRect().adjusted(1, 1, -2, -2);
            p.setPen(QPen(Qt::white, 1));
            p.drawRect(ring);
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(ring);
        }
    }
    QFrame::paintEvent(event);
}

void Swatch::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit clicked();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With no swatch that way, the key goes on to the base class.
        if (Swatch* next = neighbour(event->key())) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
        break;
    default:
        break;
    }
    QFrame::keyPressEvent(event);
}

Swatch* Swatch::neighbour(int key) const
{
    // Among the swatches beside this one (same parent, shown), the nearest
    // whose centre lies that way, favouring those in line with this one.
    if (!parentWidget())
        return nullptr;
    const QPoint here = geometry().center();
    Swatch* best = nullptr;
    long long bestScore = 0;
    for (Swatch* s : parentWidget()->findChildren<Swatch*>(Qt::FindDirectChildrenOnly)) {
        if (s == this || !s->isVisible())
            continue;
        const QPoint d = s->geometry().center() - here;
        const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
        const int along = horizontal ? d.x() : d.y();
        const int across = horizontal ? d.y() : d.x();
        // Strictly ahead: for Left and Right, a swatch exactly above or below does not count.
        const bool ahead = key == Qt::Key_Right || key == Qt::Key_Down ? along > 0 : along < 0;
        if (!ahead)
            continue;
        // Sideways distance weighs four times: a swatch 30 pixels ahead in line scores 30 and
        // beats one 10 ahead and 10 aside, which scores 50.
        const long long score = static_cast<long long>(std::abs(along)) + 4LL * std::abs(across);
        if (!best || score < bestScore) {
            best = s;
            bestScore = score;
        }
    }
    return best;
}

void Swatch::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the box is no click, so a press can be taken back by dragging away.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}
