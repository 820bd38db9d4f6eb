#include "desktop.h"

#include "app_id.h"
#include "autostart.h"
#include "cups_printers.h"
#include "notification_area.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace platform {
namespace {

class QtMessageBoxes final : public MessageBoxes {
public:
    void inform(QWidget* owner, const QString& text, const QString& title) override
    {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
        box.exec();
    }
    bool askYesNo(QWidget* owner, const QString& text, const QString& title) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
        return box.exec() == QMessageBox::Yes;
    }
};

// The freedesktop notification service on the session bus, asked without
// waiting; where no service answers, a message box that waits for nobody.
class DesktopNotifications final : public Notifications {
public:
    void notify(const QString& summary, const QString& body) override { send(summary, body, kNormal); }
    // Critical urgency: GNOME shows only those over a full-screen window
    // (and keeps them until they are dismissed).
    void warn(const QString& summary, const QString& body) override { send(summary, body, kCritical); }

private:
    // The freedesktop notification urgencies.
    static constexpr uchar kNormal = 1;
    static constexpr uchar kCritical = 2;

    static void send(const QString& summary, const QString& body, uchar urgency)
    {
        std::fprintf(stderr, "vistrel: %s: %s\n", qPrintable(summary), qPrintable(body));
        // From any thread: the bus and the widgets belong to the UI thread.
        QMetaObject::invokeMethod(
            qApp, [summary, body, urgency] { deliver(summary, body, urgency); }, Qt::QueuedConnection);
    }

    static void deliver(const QString& summary, const QString& body, uchar urgency)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            showBox(summary, body);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // A word said again takes the place of the last one with its
        // summary, so that repeated failures do not pile up; the desktop
        // entry names the program beside it.
        const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(appid::kId)},
                                {QStringLiteral("urgency"), QVariant::fromValue(urgency)}};
        call << QStringLiteral("Vistrel") << shown().value(summary) << QStringLiteral("vistrel") << summary << body
             << QStringList() << hints << -1;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, summary, body] {
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError())
                showBox(summary, body);
            else
                shown().insert(summary, reply.value());
            watcher->deleteLater();
        });
    }

    // The desktop's number for the last word shown with each summary.
    static QHash<QString, uint>& shown()
    {
        static QHash<QString, uint> ids;
        return ids;
    }

    static void showBox(const QString& summary, const QString& body)
    {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vistrel"),
                                    summary + QStringLiteral("\n\n") + body, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
};

class XdgShell final : public Shell {
public:
    bool openFolder(const QString& path) override
    {
        // An argument list, not a command line: the path cannot become code.
        // The opener is watched to its end: where it finds no program for
        // folders it fails after a while, and the user is told then.
        auto* opener = new QProcess(qApp);
        opener->setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(opener, &QProcess::finished, opener, [this, opener, path](int code, QProcess::ExitStatus how) {
            if (how != QProcess::NormalExit || code != 0)
                notifyOpenFailed(path, QStringLiteral("the desktop's opener (xdg-open) found no program that opens "
                                                      "folders"));
            opener->deleteLater();
        });
        QObject::connect(opener, &QProcess::errorOccurred, opener, [this, opener, path](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return;
            notifyOpenFailed(path, QStringLiteral("the desktop's opener xdg-open is not installed (Debian package "
                                                  "xdg-utils)"));
            opener->deleteLater();
        });
        opener->start(QStringLiteral("xdg-open"), {path});
        return true;
    }
    bool showHelpTopic(const QString& file, const QString& topic) override
    {
        // A CHM viewer that opens a named page, else the desktop's opener
        // (which shows the file from its start). Argument lists throughout.
        const QString kchm = QStandardPaths::findExecutable(QStringLiteral("kchmviewer"));
        if (!kchm.isEmpty())
            return QProcess::startDetached(kchm, {QStringLiteral("-showPage"), topic, file});
        const QString xchm = QStandardPaths::findExecutable(QStringLiteral("xchm"));
        if (!xchm.isEmpty())
            return QProcess::startDetached(xchm, {QStringLiteral("file:") + file + QStringLiteral("#xchm:/") + topic});
        return QProcess::startDetached(QStringLiteral("xdg-open"), {file});
    }
};

} // namespace

std::unique_ptr<Notifications> createDesktopNotifications()
{
    return std::make_unique<DesktopNotifications>();
}

std::unique_ptr<MessageBoxes> createQtMessageBoxes()
{
    return std::make_unique<QtMessageBoxes>();
}

std::unique_ptr<Shell> createXdgShell()
{
    return std::make_unique<XdgShell>();
}

Services desktopServices()
{
    Services s;
    s.messages = createQtMessageBoxes();
    s.notifications = createDesktopNotifications();
    s.shell = createXdgShell();
    s.printers = std::make_unique<QtPrinters>();
    s.autostart = std::make_unique<XdgAutostart>(XdgAutostart::forCurrentUser());
    s.notificationArea = std::make_unique<QtNotificationArea>();
    return s;
}

} // namespace platform
