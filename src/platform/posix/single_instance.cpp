#include "single_instance.h"

#include "unique_fd.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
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

// Reads one line of at most kMaxCommand bytes within the time left; empty
// when none came.
QByteArray readLine(int fd, Clock::time_point start, int totalMs)
{
    QByteArray line;
    while (line.size() <= kMaxCommand && readable(fd, start, totalMs)) {
        char c = 0;
        const auto n = ::read(fd, &c, 1);
        if (n <= 0)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

// Connects to the named socket within the time left.
Connect connectTo(const QByteArray& name, Clock::time_point start, int totalMs, UniqueFd& out)
{
    int fd = -1;
    const Connect c = wire::connectTo(name.toStdString(), start, totalMs, &fd);
    out = UniqueFd(fd);
    return c;
}

enum class Holder { Us, UsSilent, OtherUser, Unknown };

// Who holds the socket of that name, asked with a bounded wait: a process of
// our own user that answers, one that does not, another user, or nobody.
Holder holderOf(const QByteArray& name)
{
    const auto start = Clock::now();
    UniqueFd s;
    switch (connectTo(name, start, kProbeTimeoutMs, s)) {
    case Connect::Busy:
        return Holder::UsSilent;
    case Connect::Failed:
        return Holder::Unknown; // bound but not listening yet, or just gone
    case Connect::Done:
        break;
    }
    if (!peerIsUs(s.get()))
        return Holder::OtherUser;
    char answer = 0;
    if (readable(s.get(), start, kProbeTimeoutMs) && ::read(s.get(), &answer, 1) == 1 && answer == kAnswer)
        return Holder::Us;
    return Holder::UsSilent;
}

} // namespace

// Accepts and answers probes until the instance ends; a probe may follow
// the answer with one command line, which `run` carries out.
class SingleInstance::Answerer {
public:
    using Run = std::function<void(const QByteArray&, std::function<void(const Reply&)>)>;
    Answerer(int listenFd, Run onCommand) : listen_(listenFd), run_(std::move(onCommand))
    {
        if (::pipe2(wake_, O_CLOEXEC) != 0)
            wake_[0] = wake_[1] = -1;
        else
            thread_ = std::thread([this] { run(); });
    }
    ~Answerer()
    {
        if (thread_.joinable()) {
            const char c = 0;
            [[maybe_unused]] const auto n = ::write(wake_[1], &c, 1);
            thread_.join();
        }
        for (const int fd : wake_)
            if (fd >= 0)
                ::close(fd);
    }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

private:
    void run()
    {
        for (;;) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (p[1].revents)
                return;
            UniqueFd client(::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            // Only our own user learns that we run; the answer is one byte
            // and the connection is closed at once.
            if (client.get() < 0 || !peerIsUs(client.get()))
                continue;
            if (::send(client.get(), &kAnswer, 1, MSG_NOSIGNAL) != 1)
                continue;
            const QByteArray command = readLine(client.get(), Clock::now(), kCommandWaitMs);
            if (command.isEmpty())
                continue;
            // The answer may come later, from another thread: the
            // connection goes with it.
            auto held = std::make_shared<UniqueFd>(std::move(client));
            run_(command, [held](const Reply& r) {
                QByteArray reply(1, r.waiting ? wire::kWaiting : r.ran ? kRan : kRefused);
                if (!r.waiting && !r.ran && !r.why.isEmpty())
                    reply += r.why.toUtf8().replace('\n', ' ') + '\n';
                [[maybe_unused]] const auto n =
                    ::send(held->get(), reply.constData(), static_cast<std::size_t>(reply.size()), MSG_NOSIGNAL);
            });
        }
    }

    int listen_;
    Run run_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

SingleInstance::SingleInstance(const QString& display) : name_(socketName(display, ::getuid()))
{
}

SingleInstance::~SingleInstance()
{
    // The file goes before the socket closes: a start meanwhile then finds
    // no file, never a file of its own that this removes.
    if (!path_.empty())
        ::unlink(path_.c_str());
    answerer_.reset();
    if (fd_ >= 0)
        ::close(fd_);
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
    if (fd_ >= 0)
        return Claim::Ours;
    const std::string path = wire::socketPath(name_.toStdString());
    sockaddr_un addr{};
    const socklen_t len = wire::socketAddress(path, &addr);
    if (len == 0)
        return Claim::Ours; // no folder of our own: better to run than to refuse
    // Starts take turns (a lock beside the socket, let go by the kernel with
    // the process), so a socket file left by a crash is replaced by one
    // start only.
    const std::string lockPath = path + ".lock";
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    const auto start = Clock::now();
    while (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && msLeft(start, kProbeTimeoutMs) > 0)
        ::usleep(10000);
    bool silent = false;
    const QByteArray name = name_.toUtf8();
    for (int attempt = 0; attempt < 10; ++attempt) {
        UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (s.get() < 0)
            return Claim::Ours; // cannot tell: better to run than to refuse
        if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), len) == 0) {
            if (::listen(s.get(), 16) != 0) {
                ::unlink(path.c_str());
                return Claim::Ours;
            }
            fd_ = s.release();
            path_ = path;
            answerer_ =
                std::make_unique<Answerer>(fd_, [this](const QByteArray& c, std::function<void(const Reply&)> answer) {
                    dispatch(c, std::move(answer));
                });
            return Claim::Ours;
        }
        if (errno != EADDRINUSE)
            return Claim::Ours;
        switch (holderOf(name)) {
        case Holder::Us:
            return Claim::Running;
        case Holder::UsSilent:
            // One more try, in case the holder was just starting up.
            if (silent)
                return Claim::Unanswered;
            silent = true;
            break;
        case Holder::OtherUser:
        case Holder::Unknown:
            // Nobody listens: a crash left the file (or, in a folder only
            // we can write to, nothing else can have put it there).
            ::unlink(path.c_str());
            break;
        }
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
