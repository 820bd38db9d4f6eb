#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM, SIGHUP and SIGINT (log-off, system shut-down, Ctrl+C in a
// terminal) into a signal on the UI thread, so the program closes its main
// window the ordinary way and stores what it stores on exit.
class TerminationWatcher final : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

signals:
    void terminateRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
