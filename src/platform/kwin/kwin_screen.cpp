#include "kwin_screen.h"

#include "ui_wait.h"
#include "unique_fd.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
constexpr int kWaitMs = 5000;
constexpr qsizetype kMaxBytes = qsizetype(1) << 31;

// What KWin writes into the pipe: `want` bytes once its answer has said how
// many (set meanwhile; negative until then), or all until it closes its end;
// empty when nothing more comes within the wait. The count matters: the
// D-Bus library may keep a copy of the write end that was sent for a while,
// so the end of the stream can come late.
QByteArray drain(UniqueFd fd, std::shared_ptr<std::atomic<qsizetype>> want)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    char chunk[1 << 16];
    while (clock.elapsed() < kWaitMs && bytes.size() < kMaxBytes) {
        const qsizetype wanted = want->load();
        if (wanted >= 0 && bytes.size() >= wanted)
            return bytes;
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, 20); // short, to see `want` change
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return {};
        if (ready == 0)
            continue;
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            return bytes;
        bytes.append(chunk, n);
    }
    return {};
}

} // namespace

QString kwinRefusal(const QString& errorName, const QString& message, const QString& program)
{
    if (errorName == QLatin1String("org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
        return QStringLiteral("KWin lets only a program that an installed desktop entry names by its full path, "
                              "with org.kde.KWin.ScreenShot2 among its X-KDE-DBUS-Restricted-Interfaces, take "
                              "screenshots, and none names %1: run the installed Vistrel")
            .arg(program);
    if (errorName == QLatin1String("org.kde.KWin.ScreenShot2.Error.Cancelled"))
        return QStringLiteral("KWin cancelled the screenshot, as it does while it composites in software (without "
                              "a GPU device, as in a virtual machine without 3D acceleration)");
    return QStringLiteral("KWin gave no screenshot: ") + message;
}

namespace {

QString refusal(const QDBusError& error)
{
    return kwinRefusal(error.name(), error.message(), QCoreApplication::applicationFilePath());
}

class KWinScreen final : public ScreenSource {
public:
    // `software`: KWin said, when asked at the start, that it composites
    // in software; it cancels every screenshot then, after a wait of its
    // own, so none is asked for and the user is told at once.
    explicit KWinScreen(bool software) : software_(software) {}

    [[nodiscard]] QString failure() const override { return failure_; }

    QImage wholeScreen() override { return capture(QStringLiteral("CaptureWorkspace"), {}); }

    QImage activeWindow() override
    {
        return capture(QStringLiteral("CaptureActiveWindow"), {}, {{QStringLiteral("include-decoration"), true}});
    }

    // The screen KWin counts active (the one with the pointer or the focus).
    QImage monitorUnderPointer() override { return capture(QStringLiteral("CaptureActiveScreen"), {}); }

    void setPointerDrawn(bool on) override { pointer_ = on; }

    QImage snapshot() override
    {
        // The crop overlay's display: Qt's primary screen, by its name.
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return wholeScreen();
        // A frozen screen never shows the pointer: the overlay draws its own.
        QImage image = capture(QStringLiteral("CaptureScreen"), {screen->name()}, {}, false);
        image.setOffset(screen->geometry().topLeft());
        return image;
    }

private:
    // `pointer`: KWin paints the mouse pointer in where it was asked for.
    QImage capture(const QString& method, QVariantList args, QVariantMap options = {}, bool pointer = true)
    {
        if (software_) {
            failure_ = QStringLiteral("KWin offers no screenshots here: it composites in software (without a GPU "
                                      "device, as in a virtual machine without 3D acceleration), and cancels each "
                                      "one then");
            return {};
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            failure_ = QStringLiteral("no pipe could be made for KWin's picture");
            return {};
        }
        UniqueFd reading(fds[0]);
        options.insert(QStringLiteral("native-resolution"), true);
        options.insert(QStringLiteral("include-cursor"), pointer && pointer_);
        // The pixels are read while KWin writes them, on a thread of their own.
        auto want = std::make_shared<std::atomic<qsizetype>>(-1);
        auto bytes = std::async(std::launch::async, drain, std::move(reading), want);
        QVariantMap r;
        {
            QDBusPendingCall pending = [&] {
                UniqueFd writing(fds[1]);
                QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
                args << options << QVariant::fromValue(QDBusUnixFileDescriptor(writing.get()));
                call.setArguments(args);
                return QDBusConnection::sessionBus().asyncCall(call, kWaitMs);
            }();
            // Served like a capture's own waits: no key or click acts meanwhile.
            const UiWait waiting;
            QEventLoop loop;
            QDBusPendingCallWatcher watcher(pending);
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
            if (!watcher.isFinished())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            const QDBusPendingReply<QVariantMap> reply = watcher;
            if (!watcher.isFinished() || reply.isError()) {
                failure_ = watcher.isFinished() ? refusal(reply.error()) : QStringLiteral("KWin did not answer");
                return {};
            }
            r = reply.value();
        }
        failure_ = QStringLiteral("KWin's picture could not be read");
        want->store(qsizetype(r.value(QStringLiteral("stride")).toInt()) * r.value(QStringLiteral("height")).toInt());
        const QByteArray pixels = bytes.get();
        const int width = r.value(QStringLiteral("width")).toInt();
        const int height = r.value(QStringLiteral("height")).toInt();
        const int stride = r.value(QStringLiteral("stride")).toInt();
        const auto format = static_cast<QImage::Format>(r.value(QStringLiteral("format")).toInt());
        if (r.value(QStringLiteral("type")).toString() != QLatin1String("raw") || width <= 0 || height <= 0 ||
            format <= QImage::Format_Invalid || format >= QImage::NImageFormats ||
            stride < width * QImage::toPixelFormat(format).bitsPerPixel() / 8 ||
            pixels.size() < qsizetype(stride) * height)
            return {};
        QImage view(reinterpret_cast<const uchar*>(pixels.constData()), width, height, stride, format);
        failure_.clear();
        return view.convertToFormat(QImage::Format_RGB32); // a copy that owns its pixels
    }

    bool software_ = false;
    bool pointer_ = false;
    QString failure_;
};

} // namespace

namespace {

enum class Offer { NoKWin, NoScreenshots, Screenshots, SoftwareScreenshots };

// How KWin composites, as it says on the bus ("gl2", "gles", "qpainter",
// "none"); empty when it does not say within a second.
QString compositingType(QDBusConnection& bus)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/Compositor"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.kwin.Compositing") << QStringLiteral("compositingType");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

Offer kwinOffers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value())
        return Offer::NoKWin;
    // The interface, not only the service: KWin on X11 or before 5.23 has
    // none, nor KWin compositing in software.
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = bus.call(introspect, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        !reply.arguments().first().toString().contains(kInterface))
        return Offer::NoScreenshots;
    // KWin 6.7 offers the interface while it composites in software too,
    // and cancels each screenshot: asked once, here.
    const QString type = compositingType(bus);
    if (type == QLatin1String("qpainter") || type == QLatin1String("none"))
        return Offer::SoftwareScreenshots;
    return Offer::Screenshots;
}

} // namespace

std::unique_ptr<ScreenSource> createKWinScreen(bool* withoutScreenshots)
{
    const Offer offer = kwinOffers();
    if (withoutScreenshots)
        *withoutScreenshots = offer == Offer::NoScreenshots;
    if (offer != Offer::Screenshots && offer != Offer::SoftwareScreenshots)
        return nullptr;
    if (offer == Offer::SoftwareScreenshots)
        std::fputs("vistrel: KWin composites in software here, and makes no screenshots then\n", stderr);
    return std::make_unique<KWinScreen>(offer == Offer::SoftwareScreenshots);
}

} // namespace platform
