#include "core/hotkey_poller.h"

#include "services.h"
#include "ui_wait.h"

HotkeyPoller::HotkeyPoller(platform::Keyboard& keyboard, QObject* parent) : QObject(parent), keyboard_(keyboard)
{
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(10);
    connect(&Timer1, &QTimer::timeout, this, &HotkeyPoller::tick);
    // While no key is down a tick finds nothing, so the timer rests until
    // the next key event instead of waking the program a hundred times a
    // second. Every key event runs a tick at once: the press that completes
    // a combination (Print Screen after Shift) need not wait for the timer.
    keyboard_.setActivityHandler([this] {
        if (!started_)
            return;
        if (resting_) {
            resting_ = false;
            Timer1.start();
        }
        tick();
    });
    // An activation that came during a wait outside a key's handler (a
    // print waiting on its server) runs once the wait is over.
    UiWait::setOverHandler([this] {
        if (activationPending_)
            QTimer::singleShot(0, this, &HotkeyPoller::runDeferredActivation);
    });
}

HotkeyPoller::~HotkeyPoller()
{
    keyboard_.setActivityHandler({});
    UiWait::setOverHandler({});
}

bool HotkeyPoller::busy() const
{
    return busy_ || UiWait::active();
}

void HotkeyPoller::runDeferredActivation()
{
    if (!activationPending_ || busy())
        return; // still waiting: the end of this wait brings it back
    activationPending_ = false;
    emit deferredActivation();
}

void HotkeyPoller::start()
{
    started_ = true;
    resting_ = false;
    Timer1.start();
}

void HotkeyPoller::ensureRunning()
{
    if (started_ && !Timer1.isActive()) {
        resting_ = false;
        Timer1.start();
    }
}

void HotkeyPoller::stop()
{
    Timer1.stop();
    resting_ = false;
    started_ = false;
}

void HotkeyPoller::tick()
{
    // A key's handler may run an event loop (the capture's wait, a message
    // box), and a print may wait on its server; ticks that come meanwhile
    // must not act on the keys.
    if (busy())
        return;
    keyboard_.refresh();
    emit ticked();
    if (ChckKey())
        emit cropWanted();
    if (Timer1.isActive() && keyboard_.idle()) {
        Timer1.stop();
        resting_ = true;
    }
}

bool HotkeyPoller::ChckKey()
{
    busy_ = true;
    bool crop = false;
    const hotkeys::Decision d = hotkeys::poll(keyboard_);
    switch (d.kind) {
    case hotkeys::Kind::None:
        break;
    case hotkeys::Kind::Letter:
        emit letter(d.keyWord);
        break;
    case hotkeys::Kind::Crop:
        emit cropRequested();
        crop = true;
        break;
    case hotkeys::Kind::PrintScreen:
        emit printScreen(keyboard_.keyState(hotkeys::VK_MENU));
        break;
    }
    busy_ = false;
    // An activation that came while a key was handled is handled now, as
    // if the handler's waits had blocked.
    runDeferredActivation();
    return crop;
}
