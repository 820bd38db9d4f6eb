#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Tells when a window is activated among the program's own windows: it gets
// the focus after another of them had it, or for the first time since it
// was hidden. Focus that leaves the program and comes back to the same
// window is no activation.
class ActivationWatch final : public QObject {
    Q_OBJECT
public:
    explicit ActivationWatch(QWidget& window);

signals:
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusMoved(QWindow* now);

    QWidget& window_;
    QPointer<QWindow> lastOwnFocus_;
};
