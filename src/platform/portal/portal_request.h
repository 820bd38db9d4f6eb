#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

// What the desktop portal's interfaces share: its name and object, and the
// request objects whose Response signal carries a call's answer.
namespace platform::portal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The session bus connection every portal call of ours goes through. It is
// Vistrel's own, not the one Qt shares with its theme's portal calls: its
// first message tells the portal who we are (Registry.Register with the
// application id), which a portal takes only before any other call on the
// connection. Newer portals then show our name in their questions and
// GNOME's takes our shortcuts; older ones do not know the call, which is
// fine. Check isConnected() before use.
[[nodiscard]] QDBusConnection bus();
// Tells the portal our application id on `bus` (bus() does so when it
// connects). A portal that started again knows no id: it is told again
// before anything else is asked.
void registerApp(QDBusConnection bus);

// A fresh token for a request or a session: a valid object path element.
[[nodiscard]] QString newToken();

// Listens for the answer to the request made with `token`. Its path can be
// told in advance, so listening starts before the call and no answer is
// missed.
class Response final : public QObject {
    Q_OBJECT
public:
    Response(QDBusConnection bus, const QString& token, QObject* parent = nullptr);
    ~Response() override;

signals:
    // 0: done; 1: the user cancelled; 2: ended otherwise.
    void received(uint code, const QVariantMap& results);

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    QDBusConnection bus_;
    QString path_;
};

} // namespace platform::portal
