#include "portal_request.h"

#include "app_id.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QRandomGenerator>

namespace platform::portal {
namespace {
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
} // namespace

void registerApp(QDBusConnection bus)
{
    // Messages on one connection arrive in order: whatever is sent after
    // this is asked with the id known.
    QDBusMessage reg = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    reg << QString::fromLatin1(appid::kId) << QVariantMap();
    bus.asyncCall(reg);
}

QDBusConnection bus()
{
    static const QString name = [] {
        const QString n = QStringLiteral("vistrel-portal");
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, n);
        if (c.isConnected())
            registerApp(c);
        return n;
    }();
    return QDBusConnection(name);
}

QString newToken()
{
    return QStringLiteral("vistrel%1").arg(QRandomGenerator::global()->generate());
}

Response::Response(QDBusConnection bus, const QString& token, QObject* parent) : QObject(parent), bus_(std::move(bus))
{
    // The request's path: the portal's, "request", our unique name without
    // its colon and with its dots as underscores, then the token.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    path_ = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus_.connect(kService, path_, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
}

Response::~Response()
{
    bus_.disconnect(kService, path_, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
}

void Response::response(uint code, const QVariantMap& results)
{
    emit received(code, results);
}

} // namespace platform::portal
