#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// One thread that runs tasks one at a time, in the order posted. It is never
// joined: a task stuck in the outside world (a print server, a hung disk)
// must not hold up the program's end; the thread keeps the queue alive by
// its own reference.
class SerialWorker {
public:
    static std::shared_ptr<SerialWorker> start();

    void post(std::function<void()> task);
    // No more tasks are taken; the thread ends once the queue is empty.
    void stop();
    // Waits until every task posted so far has run, at most `timeout`.
    // True when they have.
    bool waitIdle(std::chrono::milliseconds timeout);

    // A task ran past the bound its poster gave it and has not come back.
    std::atomic<bool> stalled{false};

private:
    void run();

    std::mutex m_;
    std::condition_variable cv_;     // tasks or stop for the thread
    std::condition_variable idleCv_; // the queue ran dry
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stop_ = false;
};
