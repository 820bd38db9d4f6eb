#include "single_instance.h"

#include "unique_fd.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using wire::kAnswer;
using wire::kRan;
using wire::kRefused;
using wire::kRunWaitMs;
constexpr int kProbeTimeoutMs = 1000;
// How long the holder waits for a command after its answer (a plain probe
// closes at once).
constexpr int kCommandWaitMs = 300;
// A command word and an activation token (at most 512 bytes) after a tab.
constexpr int kMaxCommand = 640;

using wire::Clock;
using wire::Connect;
using wire::msLeft;
using wire::peerIsUs;
using wire::readable;

enum class Holder { Us, UsSilent, OtherUser, Unknown };

// Who holds the socket file at `path`, asked with a bounded wait: a process
// of our own user that answers, one that does not, another user, or nobody.
Holder holderAt(const std::string& path)
{
    const auto start = Clock::now();
    int fd = -1;
    switch (wire::connectPath(path, start, kProbeTimeoutMs, &fd)) {
    case Connect::Busy:
        return Holder::UsSilent;
    case Connect::Failed:
        return Holder::Unknown; // bound but not listening yet, or just gone
    case Connect::Done:
        break;
    }
    const UniqueFd s(fd);
    if (!peerIsUs(s.get()))
        return Holder::OtherUser;
    char answer = 0;
    if (readable(s.get(), start, kProbeTimeoutMs) && ::read(s.get(), &answer, 1) == 1 && answer == kAnswer)
        return Holder::Us;
    return Holder::UsSilent;
}

} // namespace

// Accepts and answers probes until the instance ends; a probe may follow
// the answer with one command line, which `run` carries out. Every
// connection is served at once, side by side: each has kCommandWaitMs from
// its answer to send its line, and a connection that stays silent (or a
// hundred of them) holds up nobody else. A command line goes to a thread of
// its own, which waits for the user-interface thread and replies.
class SingleInstance::Answerer {
public:
    using Run = std::function<void(const QByteArray&, std::function<void(const Reply&)>)>;
    Answerer(std::vector<int> listenFds, Run onCommand) : listen_(std::move(listenFds)), run_(std::move(onCommand))
    {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            wake_[0] = wake_[1] = -1;
        else
            thread_ = std::thread([this] { serve(); });
    }
    ~Answerer()
    {
        if (thread_.joinable()) {
            stopping_ = true;
            wake();
            thread_.join();
        }
        for (const int fd : wake_)
            if (fd >= 0)
                ::close(fd);
    }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

private:
    // A connection that was answered and may still send its command line.
    struct Caller {
        UniqueFd fd;
        Clock::time_point since;
        QByteArray line;
    };
    // A command being carried out, with its connection.
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Callers that may be waiting for their line at once, and commands in
    // hand at once; beyond them a caller waits in the socket's queue, a
    // line waits for a command to finish.
    static constexpr std::size_t kMaxCallers = 256;
    static constexpr std::size_t kMaxRunning = 64;

    void wake()
    {
        const char c = 0;
        [[maybe_unused]] const auto n = ::write(wake_[1], &c, 1);
    }

    void serve()
    {
        std::vector<Caller> callers;
        std::vector<std::pair<QByteArray, UniqueFd>> lines; // read, waiting for a thread
        std::vector<Running> running;
        while (!stopping_) {
            reap(running);
            while (!lines.empty() && running.size() < kMaxRunning) {
                start(std::move(lines.front().first), std::move(lines.front().second), running);
                lines.erase(lines.begin());
            }
            std::vector<pollfd> p;
            p.push_back({wake_[0], POLLIN, 0});
            const bool accepting = callers.size() < kMaxCallers;
            for (const int l : listen_)
                p.push_back({accepting ? l : -1, POLLIN, 0});
            const std::size_t first = 1 + listen_.size(); // the callers' entries
            int timeout = -1;
            for (const Caller& c : callers) {
                p.push_back({c.fd.get(), POLLIN, 0});
                const int left = msLeft(c.since, kCommandWaitMs);
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
            if (::poll(p.data(), p.size(), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (p[0].revents) {
                char drain[64];
                while (::read(wake_[0], drain, sizeof drain) > 0) {
                }
            }
            // The callers first: an accepted one joins the list after this.
            for (std::size_t i = 0; i < callers.size(); ++i) {
                Caller& c = callers[i];
                bool drop = msLeft(c.since, kCommandWaitMs) == 0;
                if (p[first + i].revents) {
                    char chunk[256];
                    const auto n = ::read(c.fd.get(), chunk, sizeof chunk);
                    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                        drop = true; // a probe that closed, or an error
                    } else if (n > 0) {
                        c.line.append(chunk, n);
                        if (const auto nl = c.line.indexOf('\n'); nl >= 0) {
                            if (nl > 0 && nl <= kMaxCommand)
                                lines.emplace_back(c.line.left(nl), std::move(c.fd));
                            drop = true;
                        } else if (c.line.size() > kMaxCommand) {
                            drop = true;
                        }
                    }
                }
                if (drop)
                    c.fd = UniqueFd();
            }
            std::erase_if(callers, [](const Caller& c) { return !c.fd.valid(); });
            for (std::size_t i = 0; accepting && i < listen_.size(); ++i)
                if (p[1 + i].revents)
                    accept(listen_[i], callers);
        }
        // The commands in hand end within their bounded waits.
        for (Running& r : running)
            r.thread.join();
    }

    static void accept(int listening, std::vector<Caller>& callers)
    {
        UniqueFd client(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // Only our own user learns that we run; a probe is answered at once
        // and closes, a command line may follow the answer.
        if (client.get() < 0 || !peerIsUs(client.get()))
            return;
        if (::send(client.get(), &kAnswer, 1, MSG_NOSIGNAL) != 1)
            return;
        callers.push_back({std::move(client), Clock::now(), {}});
    }

    void start(QByteArray command, UniqueFd fd, std::vector<Running>& running)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The answer may come later, from another thread: the connection
        // goes with it.
        auto held = std::make_shared<UniqueFd>(std::move(fd));
        running.push_back({std::thread([this, command = std::move(command), held, done] {
                               run_(command, [held](const Reply& r) {
                                   QByteArray reply(1, r.waiting ? wire::kWaiting : r.ran ? kRan : kRefused);
                                   if (!r.waiting && !r.ran && !r.why.isEmpty())
                                       reply += r.why.toUtf8().replace('\n', ' ') + '\n';
                                   [[maybe_unused]] const auto n =
                                       ::send(held->get(), reply.constData(), static_cast<std::size_t>(reply.size()),
                                              MSG_NOSIGNAL);
                               });
                               *done = true;
                               wake();
                           }),
                           done});
    }

    static void reap(std::vector<Running>& running)
    {
        for (Running& r : running)
            if (*r.done)
                r.thread.join();
        std::erase_if(running, [](const Running& r) { return !r.thread.joinable(); });
    }

    std::vector<int> listen_;
    Run run_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

SingleInstance::SingleInstance(const QString& display) : name_(socketName(display, ::getuid()))
{
}

SingleInstance::~SingleInstance()
{
    // The file goes before the socket closes: a start meanwhile then finds
    // no file, never a file of its own that this removes.
    for (const std::string& path : paths_)
        ::unlink(path.c_str());
    answerer_.reset();
    fds_.clear();
}

QString SingleInstance::waylandDisplay(const QString& name, const QString& runtimeDir)
{
    return QString::fromStdString(wire::waylandDisplay(name.toStdString(), runtimeDir.toStdString()));
}

QString SingleInstance::socketName(const QString& display, unsigned uid)
{
    return QString::fromStdString(wire::socketName(display.toStdString(), uid));
}

QString SingleInstance::socketPath(const QString& display)
{
    return QString::fromStdString(wire::socketPath(wire::socketName(display.toStdString(), ::getuid())));
}

SingleInstance::Claim SingleInstance::acquire()
{
    if (!fds_.empty())
        return Claim::Ours;
    const std::vector<std::string> paths = wire::socketPaths(name_.toStdString());
    if (paths.empty())
        return Claim::Ours; // no folder of our own: better to run than to refuse
    // Starts take turns (a lock beside the first socket, let go by the
    // kernel with the process), so a socket file left by a crash is
    // replaced by one start only.
    const std::string lockPath = paths.front() + ".lock";
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    const auto start = Clock::now();
    while (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && msLeft(start, kProbeTimeoutMs) > 0)
        ::usleep(10000);
    bool silent = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // One of ours answering in any of the folders is the instance (a
        // start with another environment may have put it in another).
        bool silentNow = false;
        for (const std::string& path : paths) {
            switch (holderAt(path)) {
            case Holder::Us:
                return Claim::Running;
            case Holder::UsSilent:
                silentNow = true;
                break;
            case Holder::OtherUser:
            case Holder::Unknown:
                // Nobody listens: a crash left the file (or, in a folder only
                // we can write to, nothing else can have put it there).
                ::unlink(path.c_str());
                break;
            }
        }
        if (silentNow) {
            // One more try, in case the holder was just starting up.
            if (silent)
                return Claim::Unanswered;
            silent = true;
            continue;
        }
        // Nobody holds the name: listen in every folder.
        std::vector<UniqueFd> fds;
        std::vector<std::string> bound;
        bool taken = false;
        for (const std::string& path : paths) {
            sockaddr_un addr{};
            const socklen_t len = wire::socketAddress(path, &addr);
            UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (len == 0 || s.get() < 0)
                continue;
            if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
                taken = taken || errno == EADDRINUSE;
                continue;
            }
            if (::listen(s.get(), 16) != 0) {
                ::unlink(path.c_str());
                continue;
            }
            fds.push_back(std::move(s));
            bound.push_back(path);
        }
        if (taken) {
            // Another start came in between: ask again who holds it.
            for (const std::string& path : bound)
                ::unlink(path.c_str());
            continue;
        }
        if (fds.empty())
            return Claim::Ours; // cannot tell: better to run than to refuse
        std::vector<int> listening;
        for (const UniqueFd& fd : fds)
            listening.push_back(fd.get());
        fds_ = std::move(fds);
        paths_ = std::move(bound);
        answerer_ = std::make_unique<Answerer>(
            std::move(listening),
            [this](const QByteArray& c, std::function<void(const Reply&)> answer) { dispatch(c, std::move(answer)); });
        return Claim::Ours;
    }
    return silent ? Claim::Unanswered : Claim::Ours;
}

void SingleInstance::setCommandHandler(CommandHandler handler)
{
    if (!handler) {
        handler_ = {};
        return;
    }
    handler_ = [handler = std::move(handler)](const QByteArray& command, std::function<void(const Reply&)> answer) {
        answer(handler(command));
    };
}

void SingleInstance::setAnsweringHandler(AnsweringHandler handler)
{
    handler_ = std::move(handler);
}

void SingleInstance::dispatch(const QByteArray& command, std::function<void(const Reply&)> answer)
{
    // Runs on the answering thread: the command goes to the thread of the
    // application object, and the answer waits for it a bounded time.
    struct Pending {
        std::mutex m;
        std::condition_variable done;
        bool started = false;
        bool finished = false;
        Reply reply;
        bool abandoned = false;                 // the answer went out: too late to run it
        std::function<void(const Reply&)> late; // a capture's answer, given when it is done
    };
    auto pending = std::make_shared<Pending>();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        answer({});
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [this, pending, command] {
            {
                const std::lock_guard lock(pending->m);
                if (pending->abandoned)
                    return;
                pending->started = true;
            }
            // The outcome, given once (on this thread): to the answering
            // thread while it still waits, else straight to the caller.
            const auto finish = [pending](const Reply& reply) {
                std::function<void(const Reply&)> late;
                {
                    const std::lock_guard lock(pending->m);
                    if (pending->finished || reply.waiting)
                        return;
                    pending->finished = true;
                    pending->reply = reply;
                    late = std::move(pending->late);
                    pending->done.notify_all();
                }
                if (late)
                    late(reply);
            };
            if (handler_)
                handler_(command, finish);
            else
                finish({});
            {
                const std::lock_guard lock(pending->m);
                if (pending->finished)
                    return;
            }
            // An outcome still to come: the caller hears now and then that
            // it is awaited, so it waits as long as this thread answers.
            auto* beat = new QTimer(QCoreApplication::instance());
            QObject::connect(beat, &QTimer::timeout, beat, [beat, pending] {
                std::function<void(const Reply&)> late;
                {
                    const std::lock_guard lock(pending->m);
                    if (pending->finished) {
                        beat->deleteLater();
                        return;
                    }
                    late = pending->late;
                }
                if (late)
                    late(Reply{false, {}, true});
            });
            beat->start(wire::kKeepAliveMs);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->m);
    pending->done.wait_for(lock, std::chrono::milliseconds(kRunWaitMs), [&] { return pending->finished; });
    if (pending->finished) {
        const Reply reply = pending->reply;
        lock.unlock();
        answer(reply);
        return;
    }
    // Not started in time: it never will be, so it is refused. One that
    // started and is still going was taken; a capture (through a slow
    // desktop portal, or one waiting for the user to allow it) answers with
    // its outcome once it has one.
    pending->abandoned = !pending->started;
    if (pending->started && wire::awaitsOutcome(command.toStdString())) {
        pending->late = std::move(answer);
        return;
    }
    lock.unlock();
    answer({pending->started, {}});
}

SingleInstance::Sent SingleInstance::send(const QByteArray& command, int timeoutMs, std::string* why)
{
    return wire::send(name_.toStdString(), command.toStdString(), timeoutMs, why);
}

SingleInstance::Sent SingleInstance::forward(const QString& display, const QByteArray& command, int timeoutMs,
                                             std::string* why)
{
    return wire::send(wire::socketName(display.toStdString(), ::getuid()), command.toStdString(), timeoutMs, why);
}

} // namespace platform
