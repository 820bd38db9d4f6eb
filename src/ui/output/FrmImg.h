#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;
class QScrollBar;

// The preview: the current picture at its natural size, zoomed in and out
// by 1.2, scrolled 300 twips a step, reloaded on request; its pop-up menu
// asks for the save and print dialogs.
class FrmImg final : public QWidget {
    Q_OBJECT
public:
    // `current`: the main window's picture.
    explicit FrmImg(std::function<QImage()> current, QWidget* parent = nullptr);

    // Opening: the picture loaded, the view in its middle.
    void open();
    // BtnRefresh: the picture loaded again at its natural size; the scroll
    // bars stay where they are.
    void refresh();
    void zoomIn();
    void zoomOut();

    // In twips: the picture's size and top-left corner in the viewport,
    // and the viewport's size.
    [[nodiscard]] QSizeF pictureSize() const { return size_; }
    [[nodiscard]] QPointF picturePos() const { return pos_; }
    [[nodiscard]] QSizeF viewport() const;
    [[nodiscard]] QScrollBar* horizontal() const { return HScroll1; }
    [[nodiscard]] QScrollBar* vertical() const { return VScroll1; }

signals:
    void saveWanted();
    void printWanted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class View;
    void load();
    void layOut();
    void zoom(double factor);
    [[nodiscard]] double dpi() const;
    [[nodiscard]] QSizeF outerTwips() const;
    [[nodiscard]] QRect px(const QRectF& twips) const;

    std::function<QImage()> current_;
    QImage Picture2; // the picture at its natural size
    QSizeF size_;    // Image1's size, twips
    QPointF pos_;    // Image1's top-left corner in the viewport, twips
    View* Picture1 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QWidget* PicTool = nullptr;
    QPushButton* BtnZOut = nullptr;
    QPushButton* BtnRefresh = nullptr;
    QPushButton* BtnZIn = nullptr;
    QMenu* pOptions = nullptr;
};
