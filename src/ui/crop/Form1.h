#pragma once

#include "crop/frozen_screen.h"

#include <QCursor>
#include <QImage>

#include <optional>

class QLabel;

// The scratch form: the off-screen surface a crop is cut onto. Never shown.
struct Form3 {
    QImage Picture1;
};

// The crop overlay: the frozen desktop, on which the user drags a rectangle
// with any mouse button. The band is drawn inverted above the snapshot,
// which itself is never drawn on. It knows nothing of the other windows: it
// says what happened and whoever opened it decides what follows.
class Form1 final : public FrozenScreen {
    Q_OBJECT
public:
    Form1();
    ~Form1() override;

    // Shows the overlay over `snapshot`.
    void open(const QImage& snapshot);
    // Takes the overlay away.
    void unload();

    // The last drag point; (0, 0) while no band is drawn.
    QPoint end{0, 0};

signals:
    // The overlay is about to cover the screen.
    void opening();
    // A mouse button went up: the crop is decided (the overlay is still up).
    void released();
    // The rectangle, cut at 1:1 with magenta outside the screen; null when
    // it could not be allocated.
    void cut(const QImage& picture);
    // Released where it was pressed, or Escape: no crop.
    void cancelled();

protected:
    void paintOver(QPainter& painter, const QRegion& region) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Escape cancels, as a release where the button went down does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The button is up: the tip and the band go.
    void endDrag();
    // Erases the band drawn last and draws it to (x, y).
    void movelines(QPoint to);
    // The band's outline as non-overlapping strips (corners once).
    [[nodiscard]] QRegion outline(QPoint a, QPoint b) const;
    // The colour under the pointer as drawn: inverted on the band.
    [[nodiscard]] QRgb drawnColour(QPoint at) const;

    QPoint start_;
    bool Dragging = false;
    bool bandShown_ = false;
    QLabel* Label1 = nullptr;
    QCursor custom_;
    std::optional<Form3> form3_;
};
