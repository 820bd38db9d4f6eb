#include "volumes.h"

#include <QStorageInfo>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::vector<drives::Volume> readVolumes()
{
    std::vector<drives::Volume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid())
            out.push_back({s.rootPath(), QString::fromUtf8(s.fileSystemType()), s.name(), s.isReady()});
    return out;
}

} // namespace

std::vector<drives::Volume> mountedVolumes(int waitMs)
{
    // The list is read on a thread of its own; a stuck mount keeps only
    // that thread, which ends whenever the mount answers.
    struct Shared {
        std::mutex m;
        std::condition_variable done;
        bool ready = false;
        std::vector<drives::Volume> volumes;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared] {
        auto volumes = readVolumes();
        const std::lock_guard lock(shared->m);
        shared->volumes = std::move(volumes);
        shared->ready = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->m);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return shared->ready; }))
        return {{QStringLiteral("/"), QString(), QString(), true}};
    return shared->volumes;
}

} // namespace platform
