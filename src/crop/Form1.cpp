#include "crop/Form1.h"

#include "core/Form2.h"
#include "core/app_flags.h"
#include "core/twips.h"
#include "crop/crop_geometry.h"
#include "platform/services.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
constexpr QRgb kMidGrey = 0x808080;
} // namespace

Form1::Form1(AppContext& ctx, Form2& main) : QWidget(nullptr), ctx_(ctx), main_(main)
{
    setObjectName(QStringLiteral("Form1"));
    // Unmanaged and on top: it appears at once, exactly over the screen,
    // and never in a task bar.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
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
    winId(); // make the native window now, not at the key press
}

Form1::~Form1() = default;

void Form1::open(const QImage& snapshot)
{
    snapshot_ = snapshot;
    end = {0, 0};
    Dragging = false;
    bandShown_ = false;
    Label1->hide();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    // Load: the main window steps aside.
    if (main_.isVisible())
        main_.hide();
    show();
    raise();
    grabTries_ = 0;
    grabInput();
}

void Form1::grabInput()
{
    // Keys typed during a crop must not reach the application that had the
    // focus: the overlay takes the keyboard (and the pointer) while it is up.
    // Another client may hold a grab for a moment (a desktop's own Print
    // binding while the key is down), so a refused grab is tried again.
    QWindow* w = windowHandle();
    if (!w || !isVisible())
        return;
    const bool keyboard = w->setKeyboardGrabEnabled(true);
    const bool pointer = w->setMouseGrabEnabled(true);
    if ((!keyboard || !pointer) && ++grabTries_ < 100)
        QTimer::singleShot(20, this, &Form1::grabInput);
}

void Form1::releaseInput()
{
    grabTries_ = 100; // no retry pending may grab again
    if (QWindow* w = windowHandle()) {
        w->setKeyboardGrabEnabled(false);
        w->setMouseGrabEnabled(false);
    }
}

void Form1::hideEvent(QHideEvent* event)
{
    releaseInput();
    QWidget::hideEvent(event);
}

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
    if (!snapshot_.valid(at))
        return 0;
    QRgb c = snapshot_.pixel(at) & 0xFFFFFF;
    if (bandShown_ && outline(start_, end).contains(at))
        c = ~c & 0xFFFFFF;
    return c;
}

void Form1::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawImage(r, snapshot_, r);
    if (bandShown_) {
        // The band shows the inverse of what lies under it (the snapshot is
        // never changed, so taking the band away restores every pixel).
        for (const QRect& r : outline(start_, end) & event->region()) {
            QImage strip = snapshot_.copy(r);
            strip.invertPixels(QImage::InvertRgb);
            p.drawImage(r.topLeft(), strip);
        }
    }
}

void Form1::mousePressEvent(QMouseEvent* event)
{
    start_ = event->position().toPoint();
    Dragging = true;
}

void Form1::movelines(QPoint to)
{
    if (bandShown_)
        update(outline(start_, end)); // erase the band drawn last
    bandShown_ = true;
    update(outline(start_, to));
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (Dragging) {
        movelines(at);
        end = at;
        Label1->hide();
        Label1->move(crop::tipPosition(start_, at));
        QString text = crop::tipText(start_, at);
        text.remove(QLatin1Char('\r'));
        Label1->setText(text);
        Label1->adjustSize();
        Label1->show();
    }
    setCursor(drawnColour(at) == kMidGrey ? custom_ : QCursor(Qt::CrossCursor));
    setWindowTitle(crop::overlayTitle(start_, at));
}

void Form1::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    AppFlags& flags = ctx_.flags;
    platform::Clipboard& clipboard = *ctx_.platform.clipboard;
    if (flags.ShowMain)
        main_.show();

    // The crop.
    Label1->hide();
    Dragging = false;
    if (bandShown_)
        update(outline(start_, end));
    bandShown_ = false;
    if (crop::isCancel(start_, at)) {
        end = {0, 0};
        main_.startPolling();
        unload();
        return;
    }
    form3_.emplace();
    form3_->Picture1 = crop::cutOut(snapshot_, crop::cropRect(start_, end));
    end = {0, 0};
    if (form3_->Picture1.isNull()) {
        ctx_.platform.messages->inform(flags.ShowMain ? &main_ : nullptr,
                                       QStringLiteral("Out of memory: Error number 7"), QStringLiteral("Vistrel"));
        if (flags.ShowMain)
            main_.show();
        unload();
        return;
    }
    const QImage cut = form3_->Picture1;
    // The display gets the holder's outer size (the picture and a 2-pixel
    // frame on each side), shrunk to fit and centred on the display frame.
    const double dpi = main_.logicalDpiX();
    const QRectF display =
        crop::fitAndCentre(twips::fromPixels(cut.width() + 4, dpi), twips::fromPixels(cut.height() + 4, dpi));
    main_.setCropPicture(cut, display);

    // The hand-off.
    main_.startPolling();
    if (flags.ShowMain)
        main_.show();
    if (main_.autoConvert()) {
        main_.runit = true; // convert, save and print wait for Kickoff
    } else {
        clipboard.clear();
        clipboard.setImage(main_.displayedPicture());
        if (main_.autoSave())
            main_.AutoSaveImage();
    }
    if (!main_.isVisible())
        main_.Kickoff();
    if (main_.isMinimized())
        main_.Kickoff();
    clipboard.clear();
    clipboard.setImage(main_.displayedPicture());
    form3_.reset();
    unload();
}

void Form1::unload()
{
    end = {0, 0};
    releaseInput();
    hide();
    snapshot_ = QImage();
    // Without Auto Convert, Auto Print prints when the overlay goes away.
    if (!main_.autoConvert() && main_.autoPrint()) {
        main_.Picture1 = main_.displayedPicture();
        main_.prnt();
    }
}
