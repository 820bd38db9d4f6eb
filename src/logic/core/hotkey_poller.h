#pragma once

#include "core/hotkeys.h"

#include <QObject>
#include <QString>
#include <QTimer>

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

    // The end of start-up: the poll begins.
    void start();
    // Makes sure the poll runs (once started).
    void ensureRunning();
    // The end of the program: no more ticks.
    void stop();

    // One poll of the hot keys; true when a crop was asked for.
    bool ChckKey();

    // A key's handler is running, or the thread waits serving events.
    [[nodiscard]] bool busy() const;
    // An activation that came while a key is handled: emitted as
    // `deferredActivation` once the handler has finished.
    void deferActivation() { activationPending_ = true; }

    [[nodiscard]] QTimer& timer1() { return Timer1; }

signals:
    // Once per tick, before the key poll.
    void ticked();
    // Ctrl+Shift and a letter: the key word ("H", "X", ...).
    void letter(const QString& word);
    // Print Screen; `alt` when Alt was down as it went down.
    void printScreen(bool alt);
    // Shift+Print Screen, from inside ChckKey (the key flags are set here).
    void cropRequested();
    // After the tick's poll asked for a crop: open the overlay now.
    void cropWanted();
    // An activation that waited for a key's handler.
    void deferredActivation();

private:
    void tick();
    void runDeferredActivation();

    platform::Keyboard& keyboard_;
    QTimer Timer1;
    bool started_ = false;
    bool resting_ = false;
    bool busy_ = false;
    bool activationPending_ = false;
};
