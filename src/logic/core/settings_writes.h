#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class SettingsStore;
namespace platform {
class Notifications;
}

// Writes of the user's settings that failed (the store's file read-only,
// its folder or disk refusing, the logon entry's folder read-only): each is
// told, with the file and the cause, once per cause until a write works
// again, and tried again every few seconds until it lands. `landed` says
// when one did, so that the marks that show what is stored can follow.
class SettingsWrites final : public QObject {
    Q_OBJECT
public:
    SettingsWrites(SettingsStore& store, platform::Notifications* notifications, QObject* parent = nullptr);
    ~SettingsWrites() override;
    SettingsWrites(const SettingsWrites&) = delete;
    SettingsWrites& operator=(const SettingsWrites&) = delete;

    // A write outside the store failed: `what` names it for the user ("the
    // start at logon"), `fileAndCause` says where and why. `retry` is tried
    // with the store's kept writes until it returns true; a later failure
    // of the same `what` replaces it.
    void failed(const QString& what, const QString& fileAndCause, std::function<bool()> retry);
    // The user changed that option again and its write worked: nothing is
    // left to try for it.
    void settled(const QString& what);
    // Tries every kept write now; true when none is left.
    bool retryNow();

    static constexpr int kRetryMs = 5000;

signals:
    void landed();

private:
    void say(const QString& summary, const QString& body);
    void schedule();

    SettingsStore& store_;
    platform::Notifications* notifications_;
    QTimer retry_;
    QString lastSaid_; // the cause last told; empty after a write that worked
    QMap<QString, std::function<bool()>> others_;
};
