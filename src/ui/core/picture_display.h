#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QRectF>

class QImage;
class QLabel;
class QWidget;

// The main window's display in its frame: the placeholder (`Image2`) until
// the first capture, then the picture (`Image1`) over it, stretched into the
// box the capture's layout gives it. Both are Tab stops while they show:
// Return or Space asks for the preview (a picture only), the menu key or
// Shift+F10 for the picture's menu; a left click and a right click do the
// same. A ring in the highlight colour shows which has the focus.
class PictureDisplay final : public QObject {
    Q_OBJECT
public:
    // The labels are made on `client` at the frame's place.
    PictureDisplay(QWidget* client, double dpi);

    // Shows `picture` in the box `twipsRect` (an invalid box keeps the last
    // one), scaled once for the screen's pixel ratio.
    void show(const QImage& picture, const QRectF& twipsRect, double dpi);

signals:
    void previewAsked();
    void menuAsked(QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* Image2 = nullptr;
    QLabel* Image1 = nullptr;
    bool hasPicture_ = false;
    QHash<QObject*, QWidget*> rings_; // each display's focus ring
};
