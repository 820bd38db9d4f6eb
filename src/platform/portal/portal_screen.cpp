#include "portal_screen.h"

#include "portal_request.h"

#include "app_id.h"
#include "core/desktop_keys.h"
#include "ui_wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QUrl>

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
// An answer this late came from a question that no one answered: GNOME
// gives up after 25 s.
constexpr qint64 kUnansweredMs = 24000;
const QString kWhereToAllow = QStringLiteral("the desktop's privacy settings can allow it (on GNOME: Settings, Apps, "
                                             "Vistrel, Screenshots)");

// Our screenshot permission as the portal's permission store holds it; empty
// where none is stored or there is no store.
QString storedPermission(QDBusConnection bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                       QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                                                       QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                                                       QStringLiteral("Lookup"));
    call << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QDBusArgument table = reply.arguments().constFirst().value<QDBusArgument>();
    QMap<QString, QStringList> permissions;
    table >> permissions;
    return permissions.value(QString::fromLatin1(appid::kId)).value(0);
}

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
    // The portal takes the whole desktop only, and GNOME's asks the user
    // once whether Vistrel may.
    [[nodiscard]] ScreenCapabilities capabilities() const override
    {
        ScreenCapabilities can;
        can.oneWindow = false;
        can.silent = false;
        can.whyNoWindow = QStringLiteral("the desktop portal captures the whole screen only, not one window");
        return can;
    }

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

    // Never asked for: capabilities() says the portal cannot.
    QImage activeWindow() override { return {}; }

private:
    QImage request()
    {
        QDBusConnection bus = portal::bus();
        if (!bus.isConnected()) {
            failure_ = QStringLiteral("there is no session bus to reach the desktop portal");
            return {};
        }
        // GNOME asks whether Vistrel may take screenshots only for the
        // program in front. Asked with no window of ours in front, it leaves
        // the portal without an answer for 25 s, and then nobody is asked:
        // with nothing stored yet, the capture ends at once with the reason.
        const bool gnome =
            desktop_keys::desktopOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP")) == desktop_keys::Desktop::Gnome;
        if (gnome && !QGuiApplication::focusWindow() && storedPermission(bus).isEmpty()) {
            failure_ = screenshotRefusal(2, {}, 0, gnome);
            return {};
        }
        const QString token = portal::newToken();
        portal::Response answer(bus, token);
        QEventLoop loop;
        std::optional<QString> uri;
        std::optional<uint> refused;
        QString error = QStringLiteral("the desktop portal did not answer");
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&answer, &portal::Response::received, &loop, [&](uint code, const QVariantMap& results) {
            if (code == 0)
                uri = results.value(QStringLiteral("uri")).toString();
            else
                refused = code;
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
        QObject::connect(&asked, &QDBusPendingCallWatcher::finished, &loop, [&] {
            if (asked.isError()) {
                error = QStringLiteral("the desktop portal refused the call: ") + asked.error().message();
                loop.quit();
            }
        });
        QTimer::singleShot(kAnswerWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        failure_.clear();
        if (refused)
            error = screenshotRefusal(*refused, storedPermission(bus), waited.elapsed(), gnome);
        if (!uri) {
            failure_ = error;
            return {};
        }
        const QUrl url(*uri);
        return url.isLocalFile() ? takeFile(url.toLocalFile()) : QImage();
    }

    QString failure_;
};

} // namespace

QString screenshotRefusal(uint code, const QString& stored, qint64 waitedMs, bool gnome)
{
    if (code == 1)
        return QStringLiteral("the screenshot was cancelled");
    if (stored == QLatin1String("no")) {
        if (waitedMs >= kUnansweredMs)
            return QStringLiteral("the desktop's question whether Vistrel may take screenshots was not answered, "
                                  "which counts as Deny from now on; ") +
                   kWhereToAllow;
        return QStringLiteral("the desktop does not let Vistrel take screenshots (Deny was answered); ") +
               kWhereToAllow;
    }
    if (stored.isEmpty() && gnome)
        return QStringLiteral("the desktop could not ask whether Vistrel may take screenshots: GNOME asks only while "
                              "a window of Vistrel's is in front, and one question at a time. Bring Vistrel's "
                              "window forward and capture from it once; the answer is kept");
    return QStringLiteral("the desktop gave no screenshot (its portal answered %1)").arg(code);
}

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
