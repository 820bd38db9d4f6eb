#include "convert/swatch.h"

#include "convert/engine.h"
#include "convert/presets.h"

#include <QMouseEvent>
#include <QPainter>

Swatch::Swatch(QWidget* parent, std::int32_t colour) : QFrame(parent), colour_(colour)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void Swatch::setColour(std::int32_t colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

QColor Swatch::shown() const
{
    if (colour_ == presets::kBlank)
        return palette().color(QPalette::Button);
    const convert::Rgb c = convert::SplitCol(colour_);
    return QColor(c.r, c.g, c.b);
}

std::int32_t Swatch::fromRgb(unsigned int rgb)
{
    const unsigned int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
}

void Swatch::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.fillRect(contentsRect(), shown());
    }
    QFrame::paintEvent(event);
}

void Swatch::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}
