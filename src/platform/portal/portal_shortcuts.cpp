#include "portal_shortcuts.h"

#include "portal_request.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <cstdio>
#include <memory>

namespace {

// One shortcut as the portal speaks it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap options;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s)
{
    arg.beginStructure();
    arg << s.id << s.options;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s)
{
    arg.beginStructure();
    arg >> s.id >> s.options;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace platform {
namespace {

const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kBackends = QStringLiteral("org.freedesktop.impl.portal.desktop*");
// Time for the portal to answer a call (it may first be started by the bus).
constexpr int kCallWaitMs = 10000;

// The shortcuts in an answer or a signal, with the keys the desktop gave
// them ("CaptureScreen: Print"), and how many have a key.
struct Described {
    QStringList lines;
    QStringList withoutKey; // ids
    QList<platform::DesktopShortcuts::Taken> taken;
};

Described describe(const QVariant& value)
{
    QList<PortalShortcut> list;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> list;
    Described out;
    for (const PortalShortcut& s : list) {
        const QString keys = s.options.value(QStringLiteral("trigger_description")).toString();
        out.lines << s.id + QStringLiteral(": ") + (keys.isEmpty() ? QStringLiteral("no key") : keys);
        if (keys.isEmpty())
            out.withoutKey << s.id;
        out.taken.push_back({s.id, keys});
    }
    return out;
}

class PortalShortcuts final : public QObject, public DesktopShortcuts {
    Q_OBJECT
public:
    PortalShortcuts() : bus_(portal::bus())
    {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        watcher_.setConnection(bus_);
        watcher_.addWatchedService(portal::kService);
        // The desktop's own parts of the portal (…impl.portal.desktop.kde,
        // .gnome…) hold the sessions: one that ends takes ours with it,
        // and the portal says nothing of it.
        watcher_.addWatchedService(kBackends);
        watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString& service, const QString&, const QString& owner) {
                    if (service == portal::kService)
                        ownerChanged(owner);
                    else if (owner.isEmpty())
                        backendEnded(service);
                });
        bus_.connect(portal::kService, portal::kPath, kGlobalShortcuts, QStringLiteral("Activated"), this,
                     SLOT(activated(QDBusMessage)));
        bus_.connect(portal::kService, portal::kPath, kGlobalShortcuts, QStringLiteral("ShortcutsChanged"), this,
                     SLOT(changed(QDBusMessage)));
    }

    void bind(const QList<Shortcut>& shortcuts) override
    {
        wanted_.clear();
        for (const Shortcut& s : shortcuts) {
            QVariantMap options{{QStringLiteral("description"), s.description}};
            if (!s.trigger.isEmpty())
                options.insert(QStringLiteral("preferred_trigger"), s.trigger);
            wanted_.push_back({s.id, options});
        }
        asked_ = true;
        begin();
    }

private Q_SLOTS:
    void activated(const QDBusMessage& signal)
    {
        // (session, id, timestamp, options): the options carry the
        // desktop's leave for the window the key brings forward to take
        // the focus.
        const QList<QVariant> args = signal.arguments();
        if (!ours(args))
            return;
        QVariantMap options;
        if (args.size() >= 4 && args[3].canConvert<QDBusArgument>())
            args[3].value<QDBusArgument>() >> options;
        else if (args.size() >= 4)
            options = args[3].toMap();
        notifyActivated(args[1].toString(), options.value(QStringLiteral("activation_token")).toString().toUtf8());
    }

    void changed(const QDBusMessage& signal)
    {
        // The user gave the shortcuts other keys in the desktop's settings:
        // they are the desktop's to keep, so nothing is bound again.
        // GNOME also sends the keys it is binding, before its answer: only
        // a change after the answer is said.
        const QList<QVariant> args = signal.arguments();
        if (!ours(args))
            return;
        const Described described = describe(args[1]);
        const bool news = !awaitingBind_ && described.lines != boundKeys_;
        boundKeys_ = described.lines;
        if (!news)
            return;
        taken_ = described.taken;
        withoutKey_ = described.withoutKey;
        // Said by whoever hears it, with who else holds the keys now.
        notifyState(State::Bound);
    }

private:
    // A signal about our session: its first two arguments are the session
    // and a shortcut's id, or the shortcuts.
    [[nodiscard]] bool ours(const QList<QVariant>& args) const
    {
        return args.size() >= 2 && !session_.isEmpty() && args[0].value<QDBusObjectPath>().path() == session_;
    }

    // Asks again from the start: the interface, a session, the shortcuts.
    // Answers to an earlier attempt are ignored.
    void begin()
    {
        retire();
        const int attempt = ++attempt_;
        scope_ = std::make_unique<QObject>();
        if (!bus_.isConnected()) {
            unavailable(QStringLiteral("no session bus"));
            return;
        }
        QDBusMessage version = QDBusMessage::createMethodCall(
            portal::kService, portal::kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        version << kGlobalShortcuts << QStringLiteral("version");
        call(version, attempt, [this, attempt](const QDBusMessage&) { createSession(attempt); });
    }

    void createSession(int attempt)
    {
        const QString token = portal::newToken();
        QDBusMessage create = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kGlobalShortcuts,
                                                             QStringLiteral("CreateSession"));
        create << QVariantMap{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("session_handle_token"), portal::newToken()}};
        request(create, token, attempt, [this, attempt](const QVariantMap& results) {
            session_ = results.value(QStringLiteral("session_handle")).toString();
            if (session_.isEmpty())
                session_ = results.value(QStringLiteral("session_handle")).value<QDBusObjectPath>().path();
            if (session_.isEmpty()) {
                unavailable(QStringLiteral("the portal made no session"));
                return;
            }
            bindShortcuts(attempt);
        });
    }

    void bindShortcuts(int attempt)
    {
        const QString token = portal::newToken();
        QDBusMessage bindCall = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kGlobalShortcuts,
                                                               QStringLiteral("BindShortcuts"));
        awaitingBind_ = true;
        bindCall << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(wanted_) << QString()
                 << QVariantMap{{QStringLiteral("handle_token"), token}};
        request(bindCall, token, attempt, [this](const QVariantMap& results) {
            // A desktop that names the shortcuts it took and names none
            // watches no keys for us (Plasma 5.27 for a program it cannot
            // tell the name of).
            const QVariant taken = results.value(QStringLiteral("shortcuts"));
            const Described keys = describe(taken);
            if (taken.isValid() && keys.lines.isEmpty()) {
                unavailable(QStringLiteral("it took none of the shortcuts"));
                return;
            }
            awaitingBind_ = false;
            boundKeys_ = keys.lines;
            said_ = false;
            rebinds_ = 0;
            withoutKey_ = keys.withoutKey;
            taken_ = keys.taken;
            // The keys are said by whoever hears this, once it knows who
            // else on the desktop holds them.
            notifyState(State::Bound);
        });
    }

    // A method call whose reply is the answer.
    void call(const QDBusMessage& message, int attempt, std::function<void(const QDBusMessage&)> then)
    {
        auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallWaitMs), scope_.get());
        connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, attempt, then = std::move(then)] {
            w->deleteLater();
            if (attempt != attempt_)
                return;
            if (w->isError())
                unavailable(w->error().message());
            else
                then(w->reply());
        });
    }

    // A call whose answer comes later, as the Response of a request object.
    void request(const QDBusMessage& message, const QString& token, int attempt,
                 std::function<void(const QVariantMap&)> then)
    {
        auto* answer = new portal::Response(bus_, token, scope_.get());
        connect(answer, &portal::Response::received, this,
                [this, answer, attempt, then = std::move(then)](uint code, const QVariantMap& results) {
                    answer->deleteLater();
                    if (attempt != attempt_)
                        return;
                    // GNOME answers a binding with code 2 and the shortcuts
                    // it bound: the list is the answer, whatever the code.
                    if (code != 1 && results.contains(QStringLiteral("shortcuts"))) {
                        then(results);
                    } else if (code == 1) {
                        // The user turned the shortcuts down in the desktop's
                        // own dialog: that is an answer, not a want of one.
                        std::fputs("vistrel: the desktop's keys for Vistrel were turned down\n", stderr);
                        awaitingBind_ = false;
                        notifyState(State::Declined);
                    } else if (code != 0) {
                        unavailable(QStringLiteral("the portal refused"));
                    } else {
                        then(results);
                    }
                });
        call(message, attempt, [](const QDBusMessage&) {});
    }

    [[nodiscard]] QStringList withoutKey() const override { return withoutKey_; }
    [[nodiscard]] QList<Taken> taken() const override { return taken_; }

    // The session is closed and the waits for its answers let go (later,
    // since one of them may be what called).
    void retire()
    {
        if (!session_.isEmpty())
            bus_.asyncCall(QDBusMessage::createMethodCall(
                portal::kService, session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
        session_.clear();
        if (scope_)
            scope_.release()->deleteLater();
    }

    // No keys watched: the session is dropped, and an answer still on its
    // way for this attempt (after a call's wait ran out) is ignored.
    void unavailable(const QString& why)
    {
        ++attempt_;
        awaitingBind_ = false;
        retire();
        withoutKey_.clear();
        taken_.clear();
        if (!said_)
            std::fprintf(stderr, "vistrel: the desktop does not watch keys for Vistrel (%s); see vistrel --bindings\n",
                         qPrintable(why));
        said_ = true;
        notifyState(State::Unavailable);
    }

    void ownerChanged(const QString& owner)
    {
        if (!asked_)
            return;
        if (owner.isEmpty()) {
            // The portal went away, its session with it (closing it would
            // only start the portal again). A new one is made as soon as it
            // is back.
            session_.clear();
            unavailable(QStringLiteral("the portal ended"));
            return;
        }
        portal::registerApp(bus_);
        begin();
    }

    // A part of the desktop's portal ended (Plasma's crashes where it
    // cannot load its screenshot dialog): the keys are bound again in a
    // new session, which the bus starts that part again for. It may end
    // again meanwhile, failing that binding: asked again then too, a few
    // times in a row at most, so that a part that ends on every binding
    // is not asked for ever.
    void backendEnded(const QString& service)
    {
        if (!asked_ || rebinds_ >= kRebinds)
            return;
        if (session_.isEmpty() && !awaitingBind_ && rebinds_ == 0)
            return;
        ++rebinds_;
        std::fprintf(stderr, "vistrel: %s ended; Vistrel's keys are asked for again\n", qPrintable(service));
        session_.clear();
        begin();
    }

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    QList<PortalShortcut> wanted_;
    QString session_;
    QStringList withoutKey_;
    QList<Taken> taken_;
    // The keys the desktop last said it watches, and whether the answer to
    // a binding is still awaited.
    QStringList boundKeys_;
    bool awaitingBind_ = false;
    // Owns the objects waiting for this attempt's answers; a new attempt
    // (or none) lets them go.
    std::unique_ptr<QObject> scope_;
    int attempt_ = 0;
    // Bindings asked again in a row because a part of the portal ended.
    static constexpr int kRebinds = 3;
    int rebinds_ = 0;
    bool asked_ = false;
    bool said_ = false;
};

} // namespace

std::unique_ptr<DesktopShortcuts> createPortalShortcuts()
{
    return std::make_unique<PortalShortcuts>();
}

} // namespace platform

#include "portal_shortcuts.moc"
