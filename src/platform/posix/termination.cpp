/*
 * A signal's byte travels through one process-wide pipe to a socket notifier, which emits
 * terminateRequested from the event loop, outside the signal handler.
 */
#include "termination.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int sig)
{
    const char c = static_cast<char>(sig);
    // Async-signal-safe: one byte into the pipe, nothing else.
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    // When a pipe is already open or none can be made, notifier_ stays null, which tells the
    // destructor to leave pipe and handlers alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        // The non-blocking read fails once the pipe is empty, which ends the loop; signals that
        // piled up give one emit.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        emit terminateRequested();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
}

TerminationWatcher::~TerminationWatcher()
{
    if (!notifier_)
        return;
    // Default actions return before the pipe closes, so a later signal does not write to a closed
    // descriptor.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace platform
