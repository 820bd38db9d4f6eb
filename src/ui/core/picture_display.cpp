/*
 * Shows a captured picture over a placeholder and turns mouse and key input on either into two
 * signals. Both are labels on the same client, with this object as their event filter, so no label
 * subclass is needed. Each label carries a hidden ring widget that the filter sizes and shows as
 * the focus comes and goes. The client owns the labels and this object.
 */
#include "core/picture_display.h"

#include "twips.h"

#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// A ring in the highlight colour over a display that has the focus, drawn
// above it so the picture keeps its whole box.
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QWidget* over) : QWidget(over)
    {
        // Clicks pass through to the label below; otherwise the ring would swallow them while the
        // display has the focus.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The pen is 2 wide and centred on its line, so the inset of 1 keeps it whole: in a box
        // 100 wide the lines at 1 and 99 cover 0 to 2 and 98 to 100.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

PictureDisplay::PictureDisplay(QWidget* client, double dpi) : QObject(client)
{
    const auto at = [dpi](QWidget* w, double l, double t, double wd, double ht) {
        w->setGeometry(twips::rect(l, t, wd, ht, dpi));
    };
    Image2 = new QLabel(client);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setAccessibleName(QStringLiteral("No picture yet"));
    Image2->setScaledContents(true);
    Image2->setPixmap(QPixmap(QStringLiteral(":/vistrel/placeholder.png")));
    at(Image2, 45, 600, 3915, 3015);

    // Made after Image2, so it stacks above it.
    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Captured picture"));
    Image1->setScaledContents(true);
    Image1->setCursor(QCursor(QPixmap(QStringLiteral(":/vistrel/pointer.png")), 6, 6));
    at(Image1, 50, 600, 3910, 3010);
    Image1->hide(); // nothing to show before the first capture

    for (QLabel* display : {Image1, Image2}) {
        display->setFocusPolicy(Qt::StrongFocus);
        display->installEventFilter(this);
        rings_.insert(display, new FocusRing(display));
    }
}

void PictureDisplay::show(const QImage& picture, const QRectF& twipsRect, double dpi)
{
    // The box is set before scaling because the label's size decides the target: 260 by 200 at a
    // pixel ratio of 1.5 gives a pixmap of 390 by 300. A box of zero width or height counts as
    // invalid too.
    if (twipsRect.isValid())
        Image1->setGeometry(twips::rect(twipsRect.x(), twipsRect.y(), twipsRect.width(), twipsRect.height(), dpi));
    // Stretched into the display's box; scaled once here rather than on
    // every repaint.
    Image1->setPixmap(QPixmap::fromImage(
        picture.scaled(Image1->size() * Image1->devicePixelRatioF(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    Image1->show();
    // After a null picture, a left click or Return asks for no preview, while the menu still
    // opens.
    hasPicture_ = !picture.isNull();
    // The placeholder under it is no Tab stop once a picture covers it.
    const bool hadFocus = Image2->hasFocus();
    Image2->setFocusPolicy(Qt::NoFocus);
    // A changed policy does not take the focus away, so it is handed on; Image1 is already shown
    // and can accept it.
    if (hadFocus)
        Image1->setFocus(Qt::OtherFocusReason);
}

bool PictureDisplay::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the two labels alone, which makes this cast valid.
    auto* display = static_cast<QLabel*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && hasPicture_)
            emit previewAsked();
        else if (e->button() == Qt::RightButton)
            emit menuAsked(e->globalPosition().toPoint());
        break;
    }
    // Qt has moved the focus before these events arrive, so hasFocus already gives the new state.
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Resize:
        if (QWidget* ring = rings_.value(display)) {
            ring->setGeometry(display->rect());
            ring->setVisible(display->hasFocus());
        }
        break;
    case QEvent::KeyPress: {
        const auto* e = static_cast<QKeyEvent*>(event);
        const bool open = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
        const bool menu = e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier);
        if (open && hasPicture_) {
            emit previewAsked();
            return true;
        }
        if (menu) {
            // A key press has no pointer position, so the menu is asked for at the display's
            // centre.
            emit menuAsked(display->mapToGlobal(display->rect().center()));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
