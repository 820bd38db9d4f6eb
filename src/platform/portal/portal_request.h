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
