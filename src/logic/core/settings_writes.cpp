/*
 * Reports failed writes to the user and repeats them on a timer. Store failures arrive through the
 * handler set in the constructor, while other writers call failed() with a retry function, kept in
 * others_ under its name. Both paths tell the user and start the timer, which stops once neither
 * the store nor others_ holds anything.
 */
#include "core/settings_writes.h"

#include "core/settings.h"
#include "services.h"

namespace {
constexpr char kKept[] = " The change is kept, and written as soon as the file can be written.";
}

SettingsWrites::SettingsWrites(SettingsStore& store, platform::Notifications* notifications, QObject* parent)
    : QObject(parent), store_(store), notifications_(notifications)
{
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, [this] { retryNow(); });
    store_.setFailureHandler([this](const QString& file, const QString& cause) {
        say(QStringLiteral("Vistrel could not store a setting"),
            file + QStringLiteral(": ") + cause + QLatin1Char('.') + QString::fromLatin1(kKept));
        schedule();
    });
}

SettingsWrites::~SettingsWrites()
{
    // The handler captures this, and the store may outlive this object, so a later failure would
    // call into a destroyed object.
    store_.setFailureHandler({});
}

void SettingsWrites::failed(const QString& what, const QString& fileAndCause, std::function<bool()> retry)
{
    others_.insert(what, std::move(retry));
    say(QStringLiteral("Vistrel could not change ") + what,
        fileAndCause + QLatin1Char('.') + QString::fromLatin1(kKept));
    schedule();
}

void SettingsWrites::settled(const QString& what)
{
    others_.remove(what);
    if (!store_.hasPending() && others_.isEmpty()) {
        retry_.stop();
        // With the last cause forgotten, the same failure is told again if it comes back.
        lastSaid_.clear();
    }
}

bool SettingsWrites::retryNow()
{
    bool landedOne = false;
    if (store_.hasPending())
        landedOne = store_.retryPending();
    // A retry must not call failed() or settled(), as both change others_ during this walk.
    for (auto it = others_.begin(); it != others_.end();) {
        if (it.value()()) {
            it = others_.erase(it);
            landedOne = true;
        } else {
            ++it;
        }
    }
    const bool done = !store_.hasPending() && others_.isEmpty();
    if (done) {
        retry_.stop();
        lastSaid_.clear();
    }
    if (landedOne)
        emit landed();
    return done;
}

void SettingsWrites::say(const QString& summary, const QString& body)
{
    // A retry that fails for the same reason says nothing new.
    if (body == lastSaid_)
        return;
    lastSaid_ = body;
    qWarning("vistrel: %s: %s", qPrintable(summary), qPrintable(body));
    if (notifications_)
        notifications_->notify(summary, body);
}

void SettingsWrites::schedule()
{
    // Starting a running QTimer restarts its interval, so frequent failures would keep putting off
    // the retry.
    if (!retry_.isActive())
        retry_.start();
}
