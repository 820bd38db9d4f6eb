/*
 * Tasks pass from the posting threads to one detached thread through a queue guarded by m_; cv_
 * wakes that thread and idleCv_ wakes the callers of waitIdle.
 */
#include "serial_worker.h"

#include <thread>

std::shared_ptr<SerialWorker> SerialWorker::start()
{
    auto w = std::make_shared<SerialWorker>();
    std::thread([w] { w->run(); }).detach();
    return w;
}

void SerialWorker::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void SerialWorker::stop()
{
    {
        const std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_one();
}

bool SerialWorker::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_);
    return idleCv_.wait_for(lock, timeout, [this] { return tasks_.empty() && !running_; });
}

void SerialWorker::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            // An empty queue here means stop_ is set, so tasks still queued at stop() run first.
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            running_ = true;
        }
        // Runs without the lock, so post() isn't held up; running_ keeps waitIdle from reporting
        // idle meanwhile.
        task();
        const std::lock_guard lock(m_);
        running_ = false;
        if (tasks_.empty()) {
            stalled = false;
            idleCv_.notify_all();
        }
    }
}
