/*
 * Sends one request to sway over its IPC socket and picks facts about the focused window or output
 * out of JSON answers. Each ask() opens a connection of its own, sends a framed request, reads a
 * framed reply and closes the socket on return, so nothing is kept between calls. The other three
 * public functions do no input or output: they search a document the caller already has, the first
 * two a window tree and the last a list of outputs. Failures come back as nullopt or an empty
 * string.
 */
#include "sway_ipc.h"

#include "unique_fd.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::sway {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// Six magic bytes and two 32-bit words, payload length and message type: 14 bytes.
constexpr std::size_t kHeader = sizeof kMagic + 8;
constexpr std::uint32_t kMaxReply = 64u << 20; // a tree of thousands of windows still fits

// Moves all of `size` bytes one way before the deadline.
bool transfer(int fd, char* data, std::size_t size, bool sending, const QElapsedTimer& clock, int timeoutMs)
{
    std::size_t done = 0;
    while (done < size) {
        // The clock was started by the caller before connecting, so the wait shrinks with each
        // piece: with a limit of 500 and 120 ms gone, poll gets 380. At zero or below the transfer
        // fails without polling.
        const auto left = timeoutMs - clock.elapsed();
        pollfd p{fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error; a plain send would raise SIGPIPE, which
        // ends the process by default.
        const ssize_t n =
            sending ? ::send(fd, data + done, size - done, MSG_NOSIGNAL) : ::recv(fd, data + done, size - done, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A recv of 0 means the peer closed before all of the bytes came.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

QRect boxOf(const QJsonObject& node, const char* key)
{
    // Missing keys read as an empty object and zeros, so an absent box becomes an empty rectangle.
    const QJsonObject r = node.value(QLatin1String(key)).toObject();
    return {r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
            r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt()};
}

// The window's whole frame: sway's rectangle holds the borders but leaves
// out the title bars (decorations) above them: one, or in a stacked
// container the whole stack of its windows' titles.
std::optional<QRect> rectOf(const QJsonObject& node, const QJsonObject& parent)
{
    QRect rect = boxOf(node, "rect");
    if (rect.isEmpty())
        return std::nullopt;
    int titles = boxOf(node, "deco_rect").height();
    // Three stacked windows with titles 24 high give 72. The floor of 1 keeps a window's own title
    // when its parent lists no tiled children.
    if (parent.value(QLatin1String("layout")).toString() == QLatin1String("stacked"))
        titles *= static_cast<int>(std::max<qsizetype>(1, parent.value(QLatin1String("nodes")).toArray().size()));
    // Only the top edge moves up; the bottom stays, so the height grows by the titles.
    if (titles > 0)
        rect.adjust(0, -titles, 0, 0);
    return rect;
}

// The focused window and the container holding it.
struct Focused {
    QJsonObject node, parent;
};

std::optional<Focused> findFocused(const QJsonObject& node, const QJsonObject& parent = {})
{
    const QString type = node.value(QLatin1String("type")).toString();
    if (node.value(QLatin1String("focused")).toBool()) {
        // Only a window counts; a focused workspace or output has none.
        if (type == QLatin1String("con") || type == QLatin1String("floating_con"))
            return Focused{node, parent};
        return std::nullopt;
    }
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            if (auto found = findFocused(child.toObject(), node))
                return found;
    return std::nullopt;
}

} // namespace

std::optional<QJsonDocument> ask(Message type, const QByteArray& payload, int timeoutMs)
{
    const QByteArray path = qgetenv("SWAYSOCK");
    sockaddr_un addr{};
    // Strictly shorter than sun_path, so that the zeroed address keeps a terminating NUL after the
    // copied path.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path)
        return std::nullopt;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return std::nullopt;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    QElapsedTimer clock;
    clock.start();
    // The socket is non-blocking, so connect may report EINPROGRESS. Writability then only says
    // that the attempt ended; SO_ERROR tells whether it succeeded.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        pollfd p{fd.get(), POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (errno != EINPROGRESS || ::poll(&p, 1, timeoutMs) <= 0 ||
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
            return std::nullopt;
    }
    QByteArray request(kMagic, sizeof kMagic);
    // Both words go out in the machine's own byte order, and the length leaves out the header:
    // GetTree without payload sends 0 and 4.
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), static_cast<std::uint32_t>(type)};
    request.append(reinterpret_cast<const char*>(header), sizeof header);
    request.append(payload);
    if (!transfer(fd.get(), request.data(), static_cast<std::size_t>(request.size()), true, clock, timeoutMs))
        return std::nullopt;
    char head[kHeader];
    if (!transfer(fd.get(), head, kHeader, false, clock, timeoutMs) || std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, head + sizeof kMagic, sizeof length);
    // Checked before the buffer is allocated, since the length comes from the other side.
    if (length > kMaxReply)
        return std::nullopt;
    // May start uninitialized: it is parsed only after transfer has filled every byte.
    QByteArray reply(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!transfer(fd.get(), reply.data(), length, false, clock, timeoutMs))
        return std::nullopt;
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

std::optional<QRect> focusedWindow(const QJsonDocument& tree)
{
    // A document that holds no object yields an empty one here, in which no focus is found.
    const auto focused = findFocused(tree.object());
    return focused ? rectOf(focused->node, focused->parent) : std::nullopt;
}

QString focusedToplevel(const QJsonDocument& tree)
{
    const auto focused = findFocused(tree.object());
    return focused ? focused->node.value(QLatin1String("foreign_toplevel_identifier")).toString() : QString();
}

QString focusedOutput(const QJsonDocument& outputs)
{
    for (const QJsonValue& o : outputs.array())
        if (o.toObject().value(QLatin1String("focused")).toBool())
            return o.toObject().value(QLatin1String("name")).toString();
    return {};
}

} // namespace platform::sway
