/*
 * Finds out which keys the desktop already uses, on GNOME by running gsettings and parsing its
 * text, on Plasma by asking KGlobalAccel over the session bus. createKeyHolders picks one of the
 * two back ends from the environment. Both turn answers into DesktopKeyUse entries and offer two
 * routes: find, which returns at once and gathers replies through the event loop into a shared
 * counter, and findNow, which blocks. Their constructors subscribe to the desktop's change signal,
 * which ends in notifyChanged. A query that fails or times out adds no entries, so an empty result
 * does not prove that a key is free.
 */
#include "key_holders.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QKeySequence>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {

// A key sequence as KGlobalAccel speaks it: (ai), four key combinations,
// unused ones 0.
struct KeySequenceArg {
    QList<int> keys;
};

// Writes the list inside a structure, which makes the D-Bus signature (ai) and not a bare ai. The
// reading operator below has to take the same steps in the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const KeySequenceArg& k)
{
    arg.beginStructure();
    arg << k.keys;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, KeySequenceArg& k)
{
    arg.beginStructure();
    arg >> k.keys;
    arg.endStructure();
    return arg;
}

// KGlobalAccel's match type, (i): 0 for keys equal to the one asked.
struct MatchTypeArg {
    int type = 0;
};

QDBusArgument& operator<<(QDBusArgument& arg, const MatchTypeArg& m)
{
    arg.beginStructure();
    arg << m.type;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MatchTypeArg& m)
{
    arg.beginStructure();
    arg >> m.type;
    arg.endStructure();
    return arg;
}

} // namespace

// These stand outside any namespace because the macro specialises a Qt template;
// QVariant::fromValue in ask() relies on them.
Q_DECLARE_METATYPE(KeySequenceArg)
Q_DECLARE_METATYPE(MatchTypeArg)

namespace platform {

// Expects lines of the form "schema name value". For example, "s toggle ['<Shift>Print', 'Print']"
// gives two entries for action toggle of s: <Shift>Print with Print as its other key, and Print
// with <Shift>Print.
QList<DesktopKeyUse> gsettingsUses(const QString& listing)
{
    // A value is a list of quoted keys: ['<Shift>Print', 'Print'], or
    // @as [] when empty. Paths (custom keybindings) and other values are
    // no keys.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'|\"([^\"]*)\""));
    QList<DesktopKeyUse> out;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() < 3)
            continue;
        // Taken from the line and not from words[2], as a list with several keys has spaces of its
        // own.
        const QString value = line.section(QLatin1Char(' '), 2).trimmed();
        if (!value.startsWith(QLatin1Char('[')))
            continue;
        QStringList keys;
        for (auto it = quoted.globalMatch(value); it.hasNext();) {
            const auto m = it.next();
            // A group that took no part in the match is null, while a matched '' is only empty; so
            // the null test tells which kind of quotes was found.
            keys << (m.captured(1).isNull() ? m.captured(2) : m.captured(1));
        }
        for (const QString& key : keys) {
            if (key.isEmpty() || key.startsWith(QLatin1Char('/')))
                continue;
            QStringList others = keys;
            others.removeAll(key);
            out.push_back({DesktopKeyUse::Store::GSettings, key, words[0], {}, words[1], {}, others});
        }
    }
    return out;
}

namespace {

const QStringList kSchemas{QStringLiteral("org.gnome.shell.keybindings"),
                           QStringLiteral("org.gnome.settings-daemon.plugins.media-keys")};
constexpr int kWaitMs = 3000;

// GNOME: its settings read with gsettings, whose values dconf keeps (and
// whose defaults the installed schemas hold); dconf says each change on
// the session bus.
class GnomeKeyHolders final : public QObject, public KeyHolders {
    Q_OBJECT
public:
    GnomeKeyHolders()
    {
        // The empty service and path accept the signal from any sender and object. Taking the
        // whole QDBusMessage lets the slot check the arguments itself.
        QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("ca.desrt.dconf.Writer"),
                                              QStringLiteral("Notify"), this, SLOT(dconfChanged(QDBusMessage)));
    }

    // The requested keys are not looked at: `done` gets every key found in the two schemas, so the
    // caller must not take an entry as a match for its request.
    void find(const QStringList&, std::function<void(const QList<DesktopKeyUse>&)> done) override
    {
        // One gsettings per schema, all together; whatever has not answered
        // within the wait counts as nothing.
        struct Gathering {
            QList<DesktopKeyUse> uses;
            int left = 0;
            std::function<void(const QList<DesktopKeyUse>&)> done;
            void finishOne()
            {
                // Emptying `done` as it is called makes a second call impossible and drops
                // whatever the callback had captured.
                if (--left == 0 && done)
                    std::exchange(done, {})(uses);
            }
        };
        auto gathering = std::make_shared<Gathering>();
        // Set to the full count before the first start, so that a process that ends early cannot
        // bring it to zero while others are still to be started.
        gathering->left = int(kSchemas.size());
        gathering->done = std::move(done);
        for (const QString& schema : kSchemas) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::SeparateChannels);
            connect(p, &QProcess::finished, this, [p, gathering](int code, QProcess::ExitStatus how) {
                if (how == QProcess::NormalExit && code == 0)
                    gathering->uses += gsettingsUses(QString::fromUtf8(p->readAllStandardOutput()));
                p->deleteLater();
                gathering->finishOne();
            });
            // A process that fails to start never emits finished, so it is counted here. Other
            // errors, such as the crash reported after kill(), are followed by finished; counting
            // them here too would take `left` from 2 to 0 with the other schema still unread.
            connect(p, &QProcess::errorOccurred, this, [p, gathering](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart)
                    return;
                p->deleteLater();
                gathering->finishOne();
            });
            // The killed process still emits finished, with CrashExit, so its output is ignored
            // but it is counted. With p as context, the timer lapses once p is deleted.
            QTimer::singleShot(kWaitMs, p, [p] { p->kill(); });
            p->start(QStringLiteral("gsettings"), {QStringLiteral("list-recursively"), schema});
        }
    }

    // Blocks the calling thread, and the wait holds per schema: with waitMs 500, the two schemas
    // can take 1000 ms, plus up to 1000 ms after each kill. As in find, the requested keys do not
    // narrow the result.
    QList<DesktopKeyUse> findNow(const QStringList&, int waitMs) override
    {
        QList<DesktopKeyUse> uses;
        for (const QString& schema : kSchemas) {
            QProcess p;
            p.start(QStringLiteral("gsettings"), {QStringLiteral("list-recursively"), schema});
            if (!p.waitForFinished(waitMs)) {
                p.kill();
                p.waitForFinished(1000);
                continue;
            }
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                uses += gsettingsUses(QString::fromUtf8(p.readAllStandardOutput()));
        }
        return uses;
    }

    // False also covers a timeout or a failed gsettings, not only an id that is missing from the
    // list.
    bool portalHolds(const QString& appId, int waitMs) override
    {
        QProcess p;
        p.start(QStringLiteral("gsettings"),
                {QStringLiteral("get"), QStringLiteral("org.gnome.settings-daemon.global-shortcuts"),
                 QStringLiteral("applications")});
        if (!p.waitForFinished(waitMs)) {
            p.kill();
            p.waitForFinished(1000);
            return false;
        }
        const QString apps = QString::fromUtf8(p.readAllStandardOutput());
        // The quotes are part of the search so that only a whole id matches: org.a is not found in
        // 'org.a.b'. Both kinds are tried because GVariant text may use either.
        return p.exitCode() == 0 && (apps.contains(QLatin1Char('\'') + appId + QLatin1Char('\'')) ||
                                     apps.contains(QLatin1Char('"') + appId + QLatin1Char('"')));
    }

private Q_SLOTS:
    void dconfChanged(const QDBusMessage& signal)
    {
        // (prefix, changed keys below it, tag)
        const QList<QVariant> args = signal.arguments();
        if (args.isEmpty())
            return;
        const QString prefix = args[0].toString();
        const QStringList keys = args.size() > 1 ? args[1].toStringList() : QStringList();
        QStringList paths;
        // Without a list of keys, the prefix itself is the changed path; otherwise it is joined to
        // each key, so "/a/" with "b" and "c" gives /a/b and /a/c.
        for (const QString& k : keys.isEmpty() ? QStringList{QString()} : keys)
            paths << prefix + k;
        // The last test runs the other way round: it catches a change reported for a directory
        // above the keybindings, such as /org/gnome/. Returning at the first hit gives one notice
        // per signal, however many keys changed.
        for (const QString& path : paths)
            if (path.startsWith(QLatin1String("/org/gnome/shell/keybindings")) ||
                path.startsWith(QLatin1String("/org/gnome/settings-daemon/plugins/media-keys")) ||
                QStringLiteral("/org/gnome/shell/keybindings/").startsWith(path)) {
                notifyChanged();
                return;
            }
    }
};

const QString kAccel = QStringLiteral("org.kde.kglobalaccel");
const QString kAccelPath = QStringLiteral("/kglobalaccel");
const QString kAccelInterface = QStringLiteral("org.kde.KGlobalAccel");

// Plasma: KGlobalAccel names every action that has a key, whatever
// component (program) registered it.
class KdeKeyHolders final : public QObject, public KeyHolders {
    Q_OBJECT
public:
    KdeKeyHolders()
    {
        // Must run before the first ask(): Qt can put these types into a message only once their
        // operators are registered.
        qDBusRegisterMetaType<KeySequenceArg>();
        qDBusRegisterMetaType<MatchTypeArg>();
        QDBusConnection::sessionBus().connect(kAccel, kAccelPath, kAccelInterface,
                                              QStringLiteral("yourShortcutsChanged"), this,
                                              SLOT(accelChanged(QDBusMessage)));
    }

    void find(const QStringList& keys, std::function<void(const QList<DesktopKeyUse>&)> done) override
    {
        struct Gathering {
            QList<DesktopKeyUse> uses;
            int left = 0;
            std::function<void(const QList<DesktopKeyUse>&)> done;
        };
        auto gathering = std::make_shared<Gathering>();
        gathering->left = int(keys.size());
        gathering->done = std::move(done);
        // With no calls there is no reply to count down on, so `done` runs here, before find
        // returns.
        if (keys.isEmpty()) {
            gathering->done({});
            return;
        }
        for (const QString& key : keys) {
            // The watcher is a child of this object, so if the holder is destroyed first, pending
            // replies are dropped and `done` is never called.
            auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask(key), kWaitMs), this);
            connect(w, &QDBusPendingCallWatcher::finished, this, [w, key, gathering] {
                w->deleteLater();
                // A failed call adds nothing but is still counted below; otherwise one error would
                // keep `done` from ever running.
                if (!w->isError())
                    gathering->uses += answer(key, w->reply());
                if (--gathering->left == 0 && gathering->done)
                    std::exchange(gathering->done, {})(gathering->uses);
            });
        }
    }

    // Keys are asked one after another, each with its own wait: four keys at 500 ms can block for
    // 2000 ms.
    QList<DesktopKeyUse> findNow(const QStringList& keys, int waitMs) override
    {
        QList<DesktopKeyUse> uses;
        for (const QString& key : keys) {
            const QDBusMessage reply = QDBusConnection::sessionBus().call(ask(key), QDBus::Block, waitMs);
            if (reply.type() == QDBusMessage::ReplyMessage)
                uses += answer(key, reply);
        }
        return uses;
    }

private Q_SLOTS:
    void accelChanged(const QDBusMessage&) { notifyChanged(); }

private:
    // The actions whose key is exactly `key` (match type Equal).
    static QDBusMessage ask(const QString& key)
    {
        const QKeySequence seq = QKeySequence::fromString(key, QKeySequence::PortableText);
        // All four places are filled from the start, since the loop assigns by index. A single
        // combination such as Ctrl+Print sets the first and leaves three zeros.
        KeySequenceArg arg{{0, 0, 0, 0}};
        for (int i = 0; i < seq.count() && i < 4; ++i)
            arg.keys[i] = seq[i].toCombined();
        QDBusMessage m =
            QDBusMessage::createMethodCall(kAccel, kAccelPath, kAccelInterface, QStringLiteral("globalShortcutsByKey"));
        m << QVariant::fromValue(arg) << QVariant::fromValue(MatchTypeArg{0});
        return m;
    }

    // a(ssssss…): each action's id and name, then its component's
    // (program's) id and name; the rest (contexts, keys) is skipped.
    static QList<DesktopKeyUse> answer(const QString& key, const QDBusMessage& reply)
    {
        QList<DesktopKeyUse> out;
        // Qt hands over an array of structures as an undecoded QDBusArgument; anything else in
        // first place yields no entries.
        if (reply.arguments().isEmpty() || !reply.arguments().first().canConvert<QDBusArgument>())
            return out;
        // const selects the reading overloads of beginStructure and its kin; on a non-const object
        // the writing ones would be chosen.
        const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::ArrayType)
            return out;
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            QString action, actionName, component, componentName;
            arg >> action >> actionName >> component >> componentName;
            arg.endStructure();
            // A program's own start key is named after the program.
            if (action == QLatin1String("_launch"))
                actionName = QStringLiteral("Launch ") + componentName;
            out.push_back({DesktopKeyUse::Store::KGlobalAccel, key, component, componentName, action, actionName, {}});
        }
        arg.endArray();
        return out;
    }
};

} // namespace

// The variable may list several names, and the first known one wins: "ubuntu:GNOME" gives the
// GNOME holder. Null when it is unset or names neither desktop, so callers must check.
std::unique_ptr<KeyHolders> createKeyHolders()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    for (const QString& d : desktops) {
        if (d.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return std::make_unique<GnomeKeyHolders>();
        if (d.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return std::make_unique<KdeKeyHolders>();
    }
    return nullptr;
}

} // namespace platform

#include "key_holders.moc"
