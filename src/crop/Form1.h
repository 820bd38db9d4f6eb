#pragma once

#include "core/app_context.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <optional>

class Form2;
class QLabel;

// The scratch form: the off-screen surface a crop is cut onto. Never shown.
struct Form3 {
    QImage Picture1;
};

// The crop overlay: the frozen desktop over the whole primary display, on
// which the user drags a rectangle with any mouse button. The band is drawn
// inverted above the snapshot, which itself is never drawn on.
class Form1 final : public QWidget {
    Q_OBJECT
public:
    Form1(AppContext& ctx, Form2& main);
    ~Form1() override;

    // Shows the overlay over `snapshot`, topmost, and hides the main window.
    void open(const QImage& snapshot);
    [[nodiscard]] bool isOpen() const { return isVisible(); }

    // The last drag point; (0, 0) while no band is drawn.
    QPoint end{0, 0};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Erases the band drawn last and draws it to (x, y).
    void movelines(QPoint to);
    // The band's outline as non-overlapping strips (corners once).
    [[nodiscard]] QRegion outline(QPoint a, QPoint b) const;
    // The colour under the pointer as drawn: inverted on the band.
    [[nodiscard]] QRgb drawnColour(QPoint at) const;
    void unload();
    // Takes the keyboard and the pointer for the overlay's lifetime.
    void grabInput();
    void releaseInput();

    AppContext& ctx_;
    Form2& main_;
    QImage snapshot_;
    QPoint start_;
    bool Dragging = false;
    bool bandShown_ = false;
    QLabel* Label1 = nullptr;
    QCursor custom_;
    int grabTries_ = 0;
    std::optional<Form3> form3_;
};
