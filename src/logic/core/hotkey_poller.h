#pragma once

#include "core/hotkeys.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

namespace platform {
class Keyboard;
}

// The 10 ms poll of the hot keys (`Timer1`). While no key is down a tick
// finds nothing, so the timer rests until the next key event, which runs a
// tick at once. `ChckKey` polls once and hands what it found to whoever
// listens, synchronously: while that handler runs (it may wait, serving
// events) no tick acts on the keys again, and an activation of the main
// window that arrives meanwhile is handed on after it.
class HotkeyPoller final : public QObject {
    Q_OBJECT
public:
    explicit HotkeyPoller(platform::Keyboard& keyboard, QObject* parent = nullptr);
    ~HotkeyPoller() override;

    // Where the chords come from (the store's [Keys]); read at start and
    // again, at most once a second, while keys are pressed, so a change of
    // the file takes effect without a restart. Without a source: the
    // default chords. A chord that does not read, or that an earlier
    // command has already, is reported once on stderr.
    void setBindingsSource(std::function<hotkeys::KeysRead()> source);
    [[nodiscard]] const hotkeys::Bindings& bindings() const { return bindings_; }
    // The [Keys] entries left without a key because another command has it.
    [[nodiscard]] const QStringList& sharedKeys() const { return shared_; }

    // The end of start-up: the poll begins.
    void start();
    // Makes sure the poll runs (once started).
    void ensureRunning();
    // The end of the program: no more ticks.
    void stop();

    // One poll of the hot keys, its command handed on; true when it was
    // the crop (whose overlay is open by then).
    bool ChckKey();
    // A key the desktop watches for us was pressed: its command runs as a
    // polled key's does, and is refused the same way while a key's handler
    // or a wait is running (or before start-up ends). False when refused.
    bool press(Command command);

    // No tick acts on the keys for the next `ms` milliseconds (the rest of
    // the program goes on): a key held down then acts again at that pace,
    // and a short press acts once.
    void holdKeys(int ms);

    // Whether Escape alone is polled too, as CancelCapture (while a delayed
    // capture counts down).
    void pollCancelKey(bool on);

    // A key's handler is running, or the thread waits serving events.
    [[nodiscard]] bool busy() const;
    // An activation that came while a key is handled: emitted as
    // `deferredActivation` once the handler has finished.
    void deferActivation() { activationPending_ = true; }

    [[nodiscard]] QTimer& timer1() { return Timer1; }

signals:
    // Once per tick, before the key poll.
    void ticked();
    // The chord of a command was pressed.
    void command(Command command);
    // An activation that waited for a key's handler.
    void deferredActivation();

private:
    void tick();
    void refreshBindings();
    void runDeferredActivation();
    // Hands a key's command to whoever listens.
    void act(Command command);

    platform::Keyboard& keyboard_;
    QTimer Timer1;
    bool started_ = false;
    bool resting_ = false;
    bool busy_ = false;
    bool activationPending_ = false;
    std::function<hotkeys::KeysRead()> source_;
    hotkeys::Bindings bindings_ = hotkeys::defaultBindings();
    bool cancelKey_ = false;
    // The bindings with Escape where it is polled.
    [[nodiscard]] hotkeys::Bindings polled() const;
    QElapsedTimer sinceRead_;
    QElapsedTimer held_; // since holdKeys
    qint64 holdMs_ = 0;
    QSet<QString> reported_;
    QStringList shared_;
};
