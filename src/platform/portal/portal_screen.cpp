/*
 * Takes screenshots by asking the desktop portal over D-Bus and reading the picture file it names.
 * Every capture goes through request(), which subscribes to the answer, sends the call and runs a
 * nested event loop until an answer, an error or a timeout. The file is then loaded and deleted by
 * takeFile(). snapshot() cuts the primary display out of the result, while activeWindow() returns
 * the whole screen. The last failure's text stays in failure_, and two flags keep each console
 * message to one per object.
 */
#include "portal_screen.h"

#include "portal_request.h"
#include "ui_wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using portal::kPath;
using portal::kService;
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
constexpr int kCallWaitMs = 5000;
// The picture may wait for the user: a desktop asks once whether Vistrel may
// take screenshots. The window is served meanwhile.
constexpr int kAnswerWaitMs = 60000;

// Reads the picture the portal wrote for our request, then removes it: a
// capture leaves no file behind. Only a regular file of ours is touched.
QImage takeFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the last path element, and the fstat() below looks at
    // the opened descriptor, so the file checked is the file read.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    struct stat st {};
    QImage image;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
        QFile file;
        // The descriptor stays ours: QFile does not close it, so the close() below is the only
        // one. The file is removed even when its contents do not decode.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            image.loadFromData(file.readAll());
        ::unlink(name.constData());
    }
    ::close(fd);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

class PortalScreen final : public ScreenSource {
public:
    QImage wholeScreen() override { return request(); }
    [[nodiscard]] QString failure() const override { return failure_; }

    QImage snapshot() override
    {
        // The portal gives the whole desktop: the crop overlay wants the one
        // display it opens on, cut out by Qt's idea of where it lies.
        const QImage all = request();
        QScreen* screen = QGuiApplication::primaryScreen();
        if (all.isNull() || !screen)
            return all;
        QRect desktop;
        for (const QScreen* s : QGuiApplication::screens())
            desktop |= s->geometry();
        if (desktop.isEmpty())
            return all;
        // Screen geometry is in Qt's logical units, the picture in pixels. Two displays of 1920
        // side by side make a desktop 3840 wide; a picture 7680 wide gives r = 2, so a primary
        // display at x = 1920 is cut from pixel 3840. Subtracting the desktop's origin handles
        // displays left of or above zero.
        const double r = static_cast<double>(all.width()) / desktop.width();
        const QRect g = screen->geometry();
        QImage part =
            all.copy(QRectF((g.x() - desktop.x()) * r, (g.y() - desktop.y()) * r, g.width() * r, g.height() * r)
                         .toAlignedRect());
        // The offset stays in logical units, not scaled by r, unlike the cut above.
        part.setOffset(g.topLeft());
        return part;
    }

    QImage activeWindow() override
    {
        if (!saidWhole_)
            std::fputs("vistrel: the desktop portal cannot capture one window: the whole screen is taken instead\n",
                       stderr);
        saidWhole_ = true;
        return request();
    }

private:
    QImage request()
    {
        QDBusConnection bus = portal::bus();
        if (!bus.isConnected()) {
            failure_ = QStringLiteral("there is no session bus to reach the desktop portal");
            return {};
        }
        const QString token = portal::newToken();
        // Must exist before the call is sent and share its token with handle_token below, because
        // the path it listens on is built from that token.
        portal::Response answer(bus, token);
        QEventLoop loop;
        std::optional<QString> uri;
        // Stands when the timer ends the wait; the handlers below replace it with a more exact
        // reason.
        QString error = QStringLiteral("the desktop portal did not answer");
        QObject::connect(&answer, &portal::Response::received, &loop, [&](uint code, const QVariantMap& results) {
            if (code == 0)
                uri = results.value(QStringLiteral("uri")).toString();
            else if (code == 1)
                error = QStringLiteral("the desktop refused the screenshot (it was cancelled)");
            else
                error = QStringLiteral("the desktop refused the screenshot (no permission, or the question was "
                                       "not answered); the desktop's privacy settings can allow it");
            loop.quit();
        });
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
        QVariantMap options{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("interactive"), false},
                            {QStringLiteral("modal"), false}};
        call << QString() << options;
        // Served like a capture's own waits: no key or click acts meanwhile,
        // repaints and pastes go on.
        const UiWait waiting;
        QDBusPendingCallWatcher asked(bus.asyncCall(call, kCallWaitMs));
        // A successful reply only means that the request was accepted, so the loop keeps running
        // for the Response signal; an error ends the wait at once.
        QObject::connect(&asked, &QDBusPendingCallWatcher::finished, &loop, [&] {
            if (asked.isError()) {
                error = QStringLiteral("the desktop portal refused the call: ") + asked.error().message();
                loop.quit();
            }
        });
        QTimer::singleShot(kAnswerWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        failure_.clear();
        if (!uri) {
            failure_ = error;
            if (!saidFailed_)
                std::fprintf(stderr, "vistrel: the desktop portal gave no screenshot: %s\n", qPrintable(error));
            saidFailed_ = true;
            return {};
        }
        const QUrl url(*uri);
        return url.isLocalFile() ? takeFile(url.toLocalFile()) : QImage();
    }

    bool saidWhole_ = false;
    bool saidFailed_ = false;
    QString failure_;
};

} // namespace

std::unique_ptr<ScreenSource> createPortalScreen()
{
    // Used here only to look for the portal; the captures go over portal::bus().
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal may not run yet: the bus starts it on the first call.
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    if (!bus.interface()->isServiceRegistered(kService).value() &&
        !bus.interface()->activatableServiceNames().value().contains(kService))
        return nullptr;
    return std::make_unique<PortalScreen>();
}

} // namespace platform
