#include "platform/single_instance.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// An fd that closes itself.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

socklen_t abstractAddress(const QByteArray& name, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    // Leading NUL: the abstract namespace, no file in the file system.
    const auto len = std::min<std::size_t>(static_cast<std::size_t>(name.size()), sizeof(addr->sun_path) - 1);
    std::memcpy(addr->sun_path + 1, name.constData(), len);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
}

enum class Holder { Us, OtherUser, Unknown };

// Who holds the socket of that name: a process of our own user or not.
Holder holderOf(const QByteArray& name)
{
    Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0)
        return Holder::Unknown;
    sockaddr_un addr{};
    const socklen_t len = abstractAddress(name, &addr);
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), len) != 0)
        return Holder::Unknown; // bound but not listening yet, or just gone
    ucred cred{};
    socklen_t credLen = sizeof(cred);
    if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0)
        return Holder::Unknown;
    return cred.uid == ::getuid() ? Holder::Us : Holder::OtherUser;
}

} // namespace

SingleInstance::SingleInstance(const QString& display) : name_(socketName(display, ::getuid()))
{
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString SingleInstance::socketName(const QString& display, unsigned uid)
{
    // ":0" and ":0.0" are the same display.
    QString d = display;
    const auto colon = d.lastIndexOf(QLatin1Char(':'));
    const auto dot = d.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon)
        d.truncate(dot);
    return QStringLiteral("vistrel-%1-%2").arg(uid).arg(d);
}

bool SingleInstance::acquire()
{
    if (fd_ >= 0)
        return true;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray name = name_.toUtf8();
        Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (s.fd < 0)
            return true; // cannot tell: better to run than to refuse
        sockaddr_un addr{};
        const socklen_t len = abstractAddress(name, &addr);
        if (::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
            if (::listen(s.fd, 4) != 0)
                return true;
            fd_ = s.release();
            return true;
        }
        if (errno != EADDRINUSE)
            return true;
        switch (holderOf(name)) {
        case Holder::Us:
            return false;
        case Holder::OtherUser:
            // Not our instance: another user squats the name. Run, under a
            // per-process name, rather than let them lock us out.
            name_ += QStringLiteral("-%1").arg(::getpid());
            break;
        case Holder::Unknown:
            ::usleep(20000); // the holder is between bind and listen, or ending
            break;
        }
    }
    return true;
}

} // namespace platform
