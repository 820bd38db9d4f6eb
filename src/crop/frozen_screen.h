#pragma once

#include <QImage>
#include <QWidget>

// The desktop frozen: an unmanaged, topmost window over the whole primary
// display that shows a snapshot taken before it appeared, and holds the
// keyboard and the pointer while it is up so that nothing typed reaches
// another program. The crop overlay and the colour picker are made of it.
class FrozenScreen : public QWidget {
    Q_OBJECT
public:
    explicit FrozenScreen(QWidget* parent = nullptr);

    // Shows the snapshot over the display, topmost, and takes the input.
    void freeze(const QImage& snapshot);
    // Lets the input go and hides; the snapshot is released.
    void unfreeze();
    [[nodiscard]] const QImage& snapshot() const { return snapshot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Drawn over the snapshot inside the repainted region.
    virtual void paintOver(QPainter& painter, const QRegion& region);

private:
    void grabInput();
    void releaseInput();

    QImage snapshot_;
    int grabTries_ = 0;
};
