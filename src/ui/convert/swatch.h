#pragma once

#include <QFrame>

#include <cstdint>

// A colour swatch: a sunken box filled with one colour value (0x00BBGGRR).
// The unset mark &H8000000F shows the desktop's button face, as unset
// swatches look; any other value shows its three colour bytes. A click, or
// Space or Return while it has the focus, says so; the arrow keys move the
// focus to the nearest swatch beside it that way.
class Swatch final : public QFrame {
    Q_OBJECT
public:
    explicit Swatch(QWidget* parent = nullptr, std::int32_t colour = 0);

    [[nodiscard]] std::int32_t colour() const { return colour_; }
    void setColour(std::int32_t colour);
    // What the swatch shows for a colour value.
    [[nodiscard]] QColor shown() const;

    // A screen colour (QRgb) as a colour value.
    [[nodiscard]] static std::int32_t fromRgb(unsigned int rgb);

signals:
    void clicked();
    void colourChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The swatch the arrow `key` moves the focus to; none at the edge.
    [[nodiscard]] Swatch* neighbour(int key) const;

    std::int32_t colour_;
};
