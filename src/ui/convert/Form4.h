#pragma once

#include "crop/frozen_screen.h"

#include <QRect>
#include <QRgb>

// The colour picker: the frozen desktop with a 17 x 17 sample square that
// follows the pointer 4 pixels right of and below it and shows the colour
// under it. A mouse button going up ends the pick with the colour sampled
// last; there is no other way out.
class Form4 final : public FrozenScreen {
    Q_OBJECT
public:
    Form4();

    // Shows the overlay over `snapshot`, sampling the pixel under the
    // pointer at once (a release without a movement stores that one).
    void open(const QImage& snapshot);
    void unload();

    [[nodiscard]] QRgb sample() const { return fill_; }
    // Where the sample square is drawn for the pointer at `at` on a screen
    // of `screen` pixels: right of and below it, or left of or above it
    // where the screen ends.
    [[nodiscard]] static QRect shapeRect(QPoint at, QSize screen);

signals:
    // The picked colour (the snapshot's pixel, alpha cleared).
    void picked(QRgb colour);

protected:
    void paintOver(QPainter& painter, const QRegion& region) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sampleAt(QPoint at);

    QRgb fill_ = 0;
    QRect Shape1;
    bool done_ = false;
};
