/*
 * Lets the user drag a rectangle over a frozen snapshot and emits the piece cut out of it. open
 * resets the state and freezes the picture, a press fixes one corner, moves redraw the band and
 * its size label, and a release ends in either cut or cancelled. The band lives only in start_,
 * end and bandShown_, from which both painting and colour lookup work it out.
 */
#include "crop/Form1.h"

#include "crop/crop_geometry.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
// No alpha bits, to match drawnColour, which masks them off: 0xFF808080 compares equal.
constexpr QRgb kMidGrey = 0x808080;
} // namespace

Form1::Form1()
{
    setObjectName(QStringLiteral("Form1"));
    setCursor(Qt::CrossCursor);
    custom_ = QCursor(QPixmap(QStringLiteral(":/vistrel/crop_cursor.png")), 15, 15);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    Label1->setFont(f);
    Label1->setAutoFillBackground(true);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::Window, QColor(222, 252, 254)); // &H00FEFCDE&
    pal.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(pal);
    Label1->hide();
}

Form1::~Form1() = default;

void Form1::open(const QImage& snapshot)
{
    end = {0, 0};
    Dragging = false;
    bandShown_ = false;
    Label1->hide();
    // Load: whoever listens makes room (the main window steps aside).
    emit opening();
    freeze(snapshot);
}

// The border is one pixel thick, with the corners in the horizontal lines: 10 by 5 gives 10 + 10 +
// 3 + 3 = 26 pixels. A height of 1 leaves one line, a height of 2 no sides, and a width of 1 a
// single side.
QRegion Form1::outline(QPoint a, QPoint b) const
{
    const QRect r = crop::cropRect(a, b);
    QRegion region(r.left(), r.top(), r.width(), 1);
    if (r.height() > 1)
        region += QRect(r.left(), r.bottom(), r.width(), 1);
    if (r.height() > 2) {
        region += QRect(r.left(), r.top() + 1, 1, r.height() - 2);
        if (r.width() > 1)
            region += QRect(r.right(), r.top() + 1, 1, r.height() - 2);
    }
    return region;
}

QRgb Form1::drawnColour(QPoint at) const
{
    if (!snapshot().valid(at))
        return 0;
    QRgb c = snapshot().pixel(at) & 0xFFFFFF;
    // Must match the inversion in paintOver: white under the band reads as 0x000000.
    if (bandShown_ && outline(start_, end).contains(at))
        c = ~c & 0xFFFFFF;
    return c;
}

void Form1::paintOver(QPainter& p, const QRegion& region)
{
    if (!bandShown_)
        return;
    // The band shows the inverse of what lies under it (the snapshot is
    // never changed, so taking the band away restores every pixel).
    for (const QRect& r : outline(start_, end) & region) {
        QImage strip = snapshot().copy(r);
        strip.invertPixels(QImage::InvertRgb);
        p.drawImage(r.topLeft(), strip);
    }
}

void Form1::mousePressEvent(QMouseEvent* event)
{
    start_ = toDevice(event);
    Dragging = true;
}

// Needs end to hold the old corner still, so the caller updates end afterwards.
void Form1::movelines(QPoint to)
{
    if (bandShown_)
        updateDevice(outline(start_, end)); // erase the band drawn last
    bandShown_ = true;
    updateDevice(outline(start_, to));
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = toDevice(event);
    if (Dragging) {
        movelines(at);
        end = at;
        Label1->hide();
        QString text = crop::tipText(start_, at, scale());
        text.remove(QLatin1Char('\r'));
        Label1->setText(text);
        Label1->adjustSize();
        // Beside the corner, turned to its other side where the screen ends.
        const QSize tipSize = (QSizeF(Label1->size()) * scale()).toSize();
        // Worked out in snapshot pixels, then divided back for the widget. At scale 1.5 a label of
        // 100 by 40 counts as 150 by 60, and a tip at 300, 150 puts it at 200, 100.
        const QPoint tip = crop::tipPosition(start_, at, tipSize, snapshot().size());
        Label1->move(QPointF(tip.x() / scale(), tip.y() / scale()).toPoint());
        Label1->show();
    }
    setCursor(drawnColour(at) == kMidGrey ? custom_ : QCursor(Qt::CrossCursor));
    setWindowTitle(crop::overlayTitle(start_, at));
}

// Shared by release and Escape, so released is emitted for both. It leaves start_ and end alone
// because the release handler still needs them for the cut.
void Form1::endDrag()
{
    emit released();
    Label1->hide();
    Dragging = false;
    if (bandShown_)
        updateDevice(outline(start_, end));
    bandShown_ = false;
}

void Form1::keyPressEvent(QKeyEvent* event)
{
    // Other keys do nothing; Escape is the way out for whoever has no mouse
    // at hand (or an overlay whose pointer went elsewhere).
    if (event->key() != Qt::Key_Escape) {
        event->ignore();
        return;
    }
    endDrag();
    end = {0, 0};
    emit cancelled();
}

void Form1::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = toDevice(event);
    endDrag();
    if (crop::isCancel(start_, at)) {
        end = {0, 0};
        emit cancelled();
        return;
    }
    // The image is copied out before form3_ is dropped, so the signal carries a picture that
    // outlives it. end is cleared only after cropRect has used it.
    form3_.emplace();
    form3_->Picture1 = crop::cutOut(snapshot(), crop::cropRect(start_, end));
    end = {0, 0};
    const QImage picture = form3_->Picture1;
    form3_.reset();
    emit cut(picture);
}

void Form1::unload()
{
    end = {0, 0};
    unfreeze();
}
