#include "portal_screen.h"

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
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
constexpr int kCallWaitMs = 5000;
// The picture may wait for the user: a desktop asks once whether Vistrel may
// take screenshots. The window is served meanwhile.
constexpr int kAnswerWaitMs = 60000;

// Reads the picture the portal wrote for our request, then removes it: a
// capture leaves no file behind. Only a regular file of ours is touched.
QImage takeFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    struct stat st {};
    QImage image;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            image.loadFromData(file.readAll());
        ::unlink(name.constData());
    }
    ::close(fd);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Waits for the portal's answer to one request.
class Answer final : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    std::optional<QString> uri;
public Q_SLOTS:
    void response(uint code, const QVariantMap& results)
    {
        if (code == 0)
            uri = results.value(QStringLiteral("uri")).toString();
        loop.quit();
    }
};

class PortalScreen final : public ScreenSource {
public:
    QImage wholeScreen() override { return request(); }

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
        const double r = static_cast<double>(all.width()) / desktop.width();
        const QRect g = screen->geometry();
        QImage part =
            all.copy(QRectF((g.x() - desktop.x()) * r, (g.y() - desktop.y()) * r, g.width() * r, g.height() * r)
                         .toAlignedRect());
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
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return {};
        // The answer comes on a request object whose path we can tell in
        // advance: listen there before asking, so it cannot be missed.
        const QString token = QStringLiteral("vistrel%1").arg(QRandomGenerator::global()->generate());
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
        Answer answer;
        bus.connect(kService, handle, kRequest, QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
        QVariantMap options{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("interactive"), false},
                            {QStringLiteral("modal"), false}};
        call << QString() << options;
        // Served like a capture's own waits: no key or click acts meanwhile,
        // repaints and pastes go on.
        const UiWait waiting;
        QString error = QStringLiteral("no answer");
        QDBusPendingCallWatcher asked(bus.asyncCall(call, kCallWaitMs));
        QObject::connect(&asked, &QDBusPendingCallWatcher::finished, &answer.loop, [&] {
            if (asked.isError()) {
                error = asked.error().message();
                answer.loop.quit();
            }
        });
        QTimer::singleShot(kAnswerWaitMs, &answer.loop, &QEventLoop::quit);
        answer.loop.exec(QEventLoop::ExcludeUserInputEvents);
        bus.disconnect(kService, handle, kRequest, QStringLiteral("Response"), &answer,
                       SLOT(response(uint, QVariantMap)));
        if (!answer.uri) {
            if (!saidFailed_)
                std::fprintf(stderr, "vistrel: the desktop portal gave no screenshot: %s\n", qPrintable(error));
            saidFailed_ = true;
            return {};
        }
        const QUrl url(*answer.uri);
        return url.isLocalFile() ? takeFile(url.toLocalFile()) : QImage();
    }

    bool saidWhole_ = false;
    bool saidFailed_ = false;
};

} // namespace

std::unique_ptr<ScreenSource> createPortalScreen()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value())
        return nullptr;
    return std::make_unique<PortalScreen>();
}

} // namespace platform

#include "portal_screen.moc"
