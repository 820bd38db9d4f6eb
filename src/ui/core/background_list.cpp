#include "core/background_list.h"

#include <QCoreApplication>

#include <mutex>
#include <thread>

namespace {
std::mutex g_hookLock;
std::function<void(const QString&)> g_readHook;

// Where answers are posted: the application object, until it starts to go
// away (its destructor runs the post routines first, under this lock, so
// no answer is posted to an object being torn down).
std::mutex g_targetLock;
QCoreApplication* g_target = nullptr;

void watchApplication()
{
    const std::lock_guard lock(g_targetLock);
    if (g_target == QCoreApplication::instance())
        return;
    g_target = QCoreApplication::instance();
    if (g_target)
        qAddPostRoutine([] {
            const std::lock_guard going(g_targetLock);
            g_target = nullptr;
        });
}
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
    const int request = ++state_->latest;
    watchApplication();
    std::thread([state = state_, request, folder, read = std::move(read), done = std::move(done)] {
        {
            std::function<void(const QString&)> hook;
            {
                const std::lock_guard lock(g_hookLock);
                hook = g_readHook;
            }
            if (hook)
                hook(folder);
        }
        QStringList names = read(folder);
        const std::lock_guard lock(g_targetLock);
        if (!g_target)
            return;
        QMetaObject::invokeMethod(
            g_target,
            [state, request, names = std::move(names), done] {
                if (!state->alive || request != state->latest)
                    return;
                state->delivered = request;
                done(names);
            },
            Qt::QueuedConnection);
    }).detach();
}

bool BackgroundList::pending() const
{
    return state_->delivered != state_->latest;
}
