/*
 * Shows a picture in a window that scrolls and zooms. The geometry is kept in twips: size_ and
 * pos_ hold the picture's size and place in the viewport, and px() turns them into pixels for
 * painting, placing widgets and hit tests. Loading sets size_ afresh and zooming multiplies it;
 * both then run layOut, which takes positions and scroll ranges from the preview functions. Moving
 * a scroll bar writes pos_ directly and repaints. Saving and printing are only signalled to the
 * owner.
 */
#include "output/FrmImg.h"

#include "core/dialog_look.h"
#include "core/keyboard_order.h"
#include "output/preview_layout.h"
#include "twips.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

// The viewport: draws the part of the zoomed picture that falls inside it,
// scaled from the matching part of the natural-size picture only, so a
// zoom step costs the viewport's pixels, not the picture's.
class FrmImg::View final : public QWidget {
public:
    explicit View(FrmImg& owner) : QWidget(&owner), owner_(owner)
    {
        setObjectName(QStringLiteral("Picture1"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // While false, only the grey ground is painted and the right-button menu stays away.
    bool shown = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        // The widget is marked opaque, so Qt clears nothing beforehand; this fill must cover the
        // whole exposed area, also when there is no picture.
        p.fillRect(event->rect(), QColor(0xC0, 0xC0, 0xC0));
        const QImage& picture = owner_.Picture2;
        if (!shown || picture.isNull())
            return;
        // The picture sits inside its holder's 2-pixel frame, so at its
        // natural size it is drawn pixel for pixel.
        const QRectF outer = QRectF(owner_.px(QRectF(owner_.pos_, owner_.size_)));
        // The frame's thickness grows with the zoom. A picture 100 wide has an outer width of 104:
        // drawn at 104 pixels, fx is 2 and the target is 100 wide; drawn at 208, fx is 4 and the
        // target is 200.
        const double fx = 2 * outer.width() / (picture.width() + 4), fy = 2 * outer.height() / (picture.height() + 4);
        const QRectF target = outer.adjusted(fx, fy, -fx, -fy);
        const QRectF visible = target & QRectF(event->rect());
        if (visible.isEmpty())
            return;
        // Picture pixels per screen pixel. With a picture 200 wide on a target 100 wide, sx is 2,
        // and a visible part starting 30 pixels into the target reads from picture column 60.
        const double sx = picture.width() / target.width(), sy = picture.height() / target.height();
        const QRectF source((visible.x() - target.x()) * sx, (visible.y() - target.y()) * sy, visible.width() * sx,
                            visible.height() * sy);
        // Smoothing is for shrinking only; an enlarged picture keeps hard pixel edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, sx > 1.0 || sy > 1.0);
        p.drawImage(visible, picture, source);
    }

private:
    FrmImg& owner_;
};

FrmImg::FrmImg(std::function<QImage()> current, QWidget* parent) : QWidget(parent), current_(std::move(current))
{
    setObjectName(QStringLiteral("FrmImg"));
    setWindowTitle(QStringLiteral("Preview"));
    setWindowFlags(Qt::Window);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    setPalette(pal);
    setAutoFillBackground(true);

    Picture1 = new View(*this);
    // Mouse releases on the viewport are handled in eventFilter, which needs this.
    Picture1->installEventFilter(this);
    HScroll1 = new QScrollBar(Qt::Horizontal, this);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    for (QScrollBar* bar : {HScroll1, VScroll1}) {
        bar->setSingleStep(1); // an arrow or a click in the trough: one step of 300 twips
        bar->setPageStep(1);
        bar->hide();
    }
    PicTool = new QWidget(this);
    PicTool->setObjectName(QStringLiteral("PicTool"));
    // The buttons are children of PicTool, so layOut moves all three by moving the panel alone.
    const auto button = [this](const QString& text, const QString& tip, const char* name) {
        auto* b = new QPushButton(text, PicTool);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        return b;
    };
    BtnZOut = button(QStringLiteral("Zoom &Out"), QStringLiteral("Zoom Out"), "BtnZOut");
    BtnRefresh = button(QStringLiteral("&Refresh"), QStringLiteral("Refresh Picture"), "BtnRefresh");
    BtnZIn = button(QStringLiteral("Zoom &In"), QStringLiteral("Zoom In"), "BtnZIn");
    const double d = dpi();
    PicTool->resize(twips::toPixels(3375, d), twips::toPixels(495, d));
    BtnZOut->setGeometry(twips::rect(240, 0, 975, 435, d));
    BtnRefresh->setGeometry(twips::rect(1320, 0, 975, 430, d));
    BtnZIn->setGeometry(twips::rect(2400, 0, 975, 430, d));

    pOptions = new QMenu(this);
    pOptions->setObjectName(QStringLiteral("pOptions"));
    QAction* save = pOptions->addAction(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("pSave"));
    QAction* print = pOptions->addAction(QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("pPrint"));

    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        // Scrolling forward shifts the picture the other way: with steps of 300 twips, value 3
        // puts its left edge at -900.
        pos_.setX(-preview::kStep * v);
        Picture1->update();
    });
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        pos_.setY(-preview::kStep * v);
        Picture1->update();
    });
    connect(BtnZIn, &QPushButton::clicked, this, &FrmImg::zoomIn);
    connect(BtnZOut, &QPushButton::clicked, this, &FrmImg::zoomOut);
    connect(BtnRefresh, &QPushButton::clicked, this, &FrmImg::refresh);
    leaveOnEscape(this, [this] { close(); });
    connect(save, &QAction::triggered, this, &FrmImg::saveWanted);
    connect(print, &QAction::triggered, this, &FrmImg::printWanted);

    // 8610 x 7275 twips with its frame; never below 2000 either way.
    setMinimumSize(twips::toPixels(preview::kMinWindow, d) - 8, twips::toPixels(preview::kMinWindow, d) - 31);
    // At 96 dpi the inside is 566 x 454 pixels; the 8 and 31 that outerTwips adds for a missing
    // frame bring it back to 8610 x 7275 twips.
    resize(twips::toPixels(8610 - 120, d), twips::toPixels(7275 - 465, d));
}

double FrmImg::dpi() const
{
    return look::screenDpi(this);
}

QRect FrmImg::px(const QRectF& t) const
{
    return twips::rect(t.x(), t.y(), t.width(), t.height(), dpi());
}

QSizeF FrmImg::outerTwips() const
{
    // The window's outer size: its frame once it has one, else the inside
    // with the frame the window was designed with.
    const QSize frame = frameGeometry().size();
    // Before the window system has framed the window, both sizes are equal and the fixed allowance
    // is used.
    const QSize inner = size();
    const QSize outer = frame.width() > inner.width() ? frame : inner + QSize(8, 31);
    return {twips::fromPixels(outer.width(), dpi()), twips::fromPixels(outer.height(), dpi())};
}

QSizeF FrmImg::viewport() const
{
    return preview::viewportSize(outerTwips());
}

void FrmImg::load()
{
    Picture1->shown = false;
    // The picture is fetched anew on each load. A null one still gets a size, that of the bare
    // frame, but shown stays false.
    Picture2 = current_();
    // The holder's outer size: the picture and a 2-pixel frame each side.
    const double perPixel = twips::fromPixels(1, dpi());
    size_ = preview::loadedSize(QSizeF(Picture2.width() + 4, Picture2.height() + 4) * perPixel);
    Picture1->shown = !Picture2.isNull();
    layOut();
}

void FrmImg::open()
{
    load();
    for (QScrollBar* bar : {HScroll1, VScroll1})
        if (bar->maximum() >= 5)
            bar->setValue(preview::middle(bar->maximum()));
}

// Any zoom is lost, since load works out size_ from the picture again. Unlike open, this sets no
// bar value itself.
void FrmImg::refresh()
{
    load();
    layOut();
}

void FrmImg::layOut()
{
    const double d = dpi();
    const QSizeF view = viewport();
    const QPointF viewAt(120, 120);
    const preview::Layout l =
        preview::layOut(size_, viewAt, view, outerTwips(),
                        QSizeF(twips::fromPixels(PicTool->width(), d), twips::fromPixels(PicTool->height(), d)));
    Picture1->setGeometry(px(QRectF(viewAt, view)));
    // Must precede the ranges: a bar whose value no longer fits is clamped by setRange, and its
    // valueChanged handler then writes pos_ for that axis.
    pos_ = l.picture;
    // A negative maximum becomes 0, which leaves 0 as the only value.
    HScroll1->setRange(0, std::max(0, l.hMax));
    VScroll1->setRange(0, std::max(0, l.vMax));
    // The bars were drawn to run a pixel under the window's border; they
    // end at the window's inside edge.
    HScroll1->setGeometry(px(l.hBar).intersected(rect()));
    VScroll1->setGeometry(px(l.vBar).intersected(rect()));
    HScroll1->setVisible(l.hVisible);
    VScroll1->setVisible(l.vVisible);
    // Places inside the window, reckoned from its outer size.
    PicTool->move(px(QRectF(l.panel, QSizeF())).topLeft());
    Picture1->update();
}

// Width and height are scaled in turn with a layout after each: 3000 x 2000 at 1.2 is laid out as
// 3600 x 2000, then as 3600 x 2400. Bars in view are then centred; isVisible is false for both
// while the window itself is hidden, so they keep their values then.
void FrmImg::zoom(double factor)
{
    Picture1->shown = false;
    size_.setWidth(size_.width() * factor);
    layOut();
    size_.setHeight(size_.height() * factor);
    layOut();
    for (QScrollBar* bar : {HScroll1, VScroll1})
        if (bar->isVisible())
            bar->setValue(preview::middle(bar->maximum()));
    Picture1->shown = !Picture2.isNull();
    Picture1->update();
}

// The limit compares widths only, the picture's against the window's; height plays no part.
void FrmImg::zoomIn()
{
    if (preview::canZoomIn(size_.width(), outerTwips().width()))
        zoom(preview::kZoom);
}

void FrmImg::zoomOut()
{
    if (preview::canZoomOut(size_.width()))
        zoom(1 / preview::kZoom);
}

// Keeps the zoom, as size_ is untouched, but the layout places the picture again.
void FrmImg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

bool FrmImg::eventFilter(QObject* watched, QEvent* event)
{
    // The event's position is in the viewport's own coordinates, the same ones the picture is
    // painted in, so the rectangle can be tested directly. The popup returns at once, and the
    // choice arrives through the actions' signals.
    if (watched == Picture1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::RightButton && Picture1->shown &&
            px(QRectF(pos_, size_)).contains(e->position().toPoint()))
            pOptions->popup(e->globalPosition().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}
