/*
 * Translates priority classes to Linux nice values and back, and applies a class to a process. The
 * set calls ignore their results; the value read back afterwards decides what is reported.
 */
#include "core/priority.h"

#include <QDir>

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

std::optional<int> niceForClass(std::uint32_t cls)
{
    switch (cls) {
    case IDLE_PRIORITY_CLASS:
        return 19;
    case BELOW_NORMAL_PRIORITY_CLASS:
        return 5;
    case NORMAL_PRIORITY_CLASS:
        return 0;
    case ABOVE_NORMAL_PRIORITY_CLASS:
        return -5;
    case HIGH_PRIORITY_CLASS:
        return -10;
    case REALTIME_PRIORITY_CLASS:
        return -20;
    default:
        return std::nullopt;
    }
}

std::uint32_t classForNice(int nice)
{
    // The limits are midpoints between the values of niceForClass: 12 lies halfway between 5 and
    // 19 and goes to idle, while -15 lies halfway between -10 and -20 and stays high.
    if (nice >= 12)
        return IDLE_PRIORITY_CLASS;
    if (nice >= 3)
        return BELOW_NORMAL_PRIORITY_CLASS;
    if (nice >= -2)
        return NORMAL_PRIORITY_CLASS;
    if (nice >= -7)
        return ABOVE_NORMAL_PRIORITY_CLASS;
    if (nice >= -15)
        return HIGH_PRIORITY_CLASS;
    return REALTIME_PRIORITY_CLASS;
}

std::uint32_t SetProcPriority(std::int32_t processId, std::uint32_t /*window*/, std::uint32_t cls)
{
    // Only this process is ever asked for (process 0, no window).
    const pid_t pid = processId == 0 ? ::getpid() : static_cast<pid_t>(processId);
    // An unknown class sets nothing, yet the class in force is still returned.
    if (const auto nice = niceForClass(cls)) {
        if (pid == ::getpid()) {
            // Linux keeps a nice value per thread: set every thread's.
            const QStringList tasks =
                QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString& t : tasks)
                (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(t.toInt()), *nice);
            // If the thread list can't be read, at least the calling thread is set.
            if (tasks.isEmpty())
                (void)::setpriority(PRIO_PROCESS, 0, *nice);
        } else {
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), *nice);
        }
    }
    // getpriority can return -1 as a real nice value, so only errno tells a failure, which is
    // reported as nice 0, the normal class.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, pid == ::getpid() ? 0 : static_cast<id_t>(pid));
    return classForNice(errno == 0 ? now : 0);
}

} // namespace platform
