#pragma once

#include <QObject>
#include <QSet>

class QWidget;

// Each repaint of a window of ours on a scaled Wayland output draws the
// whole window. There, Qt repaints only what changed (a focus frame, a line
// of text) into a buffer whose other parts are blank, and the desktop shows
// through the window's holes until something draws them again (seen on
// sway at scale 2 after a message box and after a change of focus). Our
// windows are small; drawing them whole costs little. The frozen screens,
// full-screen and redrawn where the band moves, are left as they are.
class WholeRepaint final : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application.
    explicit WholeRepaint(QObject* parent = nullptr);
    ~WholeRepaint() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Windows whose next repaint request is the one asked for here, for
    // what is drawn already.
    QSet<const QWidget*> asked_;
};
