#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// The desktop frozen: an unmanaged, topmost window over the display a
// snapshot was taken of (its offset() is the display's corner) that shows a snapshot taken before it appeared, and
// holds the keyboard and the pointer while it is up so that nothing typed reaches another program. The crop overlay and
// the colour picker are made of it. Everything it does is in the screen's own pixels (the snapshot's), also where Qt
// scales its widgets (a scaled desktop): positions come in through toDevice(), and paintOver() draws in device pixels.
class FrozenScreen : public QWidget {
    Q_OBJECT
public:
    explicit FrozenScreen(QWidget* parent = nullptr);

    // Shows the snapshot over its display, topmost, and takes the input.
    void freeze(const QImage& snapshot);
    // Lets the input go and hides; the snapshot is released.
    void unfreeze();
    // While hidden: lets go of the native window and with it the paint
    // buffer, as large as the display; the next freeze makes both again.
    void releaseMemory();
    [[nodiscard]] const QImage& snapshot() const { return snapshot_; }
    // Where the pointer event being delivered happened, in screen pixels,
    // when the platform can tell (Qt rounds positions on a scaled desktop).
    using PointerSource =
        std::function<std::optional<QPoint>(const QWidget*, int eventType, unsigned long time, QPointF hint)>;
    void setPointerSource(PointerSource source) { pointer_ = std::move(source); }
    // A mouse event's position as the snapshot pixel under it.
    [[nodiscard]] QPoint toDevice(const QMouseEvent* event) const;
    // A widget position as the snapshot pixel under it (scaled).
    [[nodiscard]] QPoint toDevice(QPointF position) const;
    // Repaints a rectangle or region given in snapshot pixels.
    void updateDevice(const QRect& rect);
    void updateDevice(const QRegion& region);
    // Device pixels a widget pixel covers.
    [[nodiscard]] double scale() const { return scale_; }

signals:
    // Hidden again, the snapshot let go.
    void unfrozen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Drawn over the snapshot inside the repainted region; the painter and
    // the region are in snapshot pixels.
    virtual void paintOver(QPainter& painter, const QRegion& region);

private:
    static bool onWayland();
    void grabInput();
    void releaseInput();

    QImage snapshot_;
    double scale_ = 1.0;
    PointerSource pointer_;
    int grabTries_ = 0;
};
