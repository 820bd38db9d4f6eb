/*
 * Lists a folder on a detached thread and hands the names to a callback on the application
 * object's thread. Each request takes a new number from State, and the queued delivery drops its
 * names unless that number is still the latest and the list is alive. The thread holds its own
 * reference to State, so the list may be destroyed while a read is running.
 */
#include "core/background_list.h"

#include <QCoreApplication>

#include <mutex>
#include <thread>

namespace {
std::mutex g_hookLock;
std::function<void(const QString&)> g_readHook;
} // namespace

// Touched on the user-interface thread only; the listing thread just
// carries a reference to it back.
struct BackgroundList::State {
    bool alive = true;
    int latest = 0;
    int delivered = 0;
};

BackgroundList::BackgroundList() : state_(std::make_shared<State>())
{
}

BackgroundList::~BackgroundList()
{
    state_->alive = false;
}

void BackgroundList::setReadHook(std::function<void(const QString&)> hook)
{
    const std::lock_guard lock(g_hookLock);
    g_readHook = std::move(hook);
}

void BackgroundList::request(const QString& folder, const QStringList& patterns, QDir::Filters filters,
                             QDir::SortFlags sort, std::function<void(const QStringList&)> done)
{
    request(
        folder, [patterns, filters, sort](const QString& f) { return QDir(f).entryList(patterns, filters, sort); },
        std::move(done));
}

void BackgroundList::request(const QString& folder, std::function<QStringList(const QString&)> read,
                             std::function<void(const QStringList&)> done)
{
    // If request 2 is made while 1 is still reading, latest is 2 and the names from 1 are dropped,
    // whichever read ends first.
    const int request = ++state_->latest;
    std::thread([state = state_, request, folder, read = std::move(read), done = std::move(done)] {
        {
            std::function<void(const QString&)> hook;
            {
                // The hook is copied under the lock but run outside it, so a slow hook does not
                // hold up setReadHook().
                const std::lock_guard lock(g_hookLock);
                hook = g_readHook;
            }
            if (hook)
                hook(folder);
        }
        QStringList names = read(folder);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [state, request, names = std::move(names), done] {
                if (!state->alive || request != state->latest)
                    return;
                state->delivered = request;
                done(names);
            },
            Qt::QueuedConnection);
    }).detach();
}

void BackgroundList::cancel()
{
    // Raising latest makes earlier requests stale, and setting delivered to match makes pending()
    // false at once: latest 3 and delivered 2 both become 4.
    state_->delivered = ++state_->latest;
}

bool BackgroundList::pending() const
{
    return state_->delivered != state_->latest;
}
