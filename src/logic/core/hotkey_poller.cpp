#include "core/hotkey_poller.h"

#include "services.h"
#include "ui_wait.h"

#include <cstdio>

HotkeyPoller::HotkeyPoller(platform::Keyboard& keyboard, QObject* parent) : QObject(parent), keyboard_(keyboard)
{
    keyboard_.setPolledKeys(hotkeys::polledKeys(bindings_));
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

void HotkeyPoller::setBindingsSource(std::function<hotkeys::KeysRead()> source)
{
    source_ = std::move(source);
    sinceRead_.invalidate();
    refreshBindings();
}

void HotkeyPoller::refreshBindings()
{
    if (!source_ || (sinceRead_.isValid() && sinceRead_.elapsed() < 1000))
        return;
    sinceRead_.start();
    hotkeys::KeysRead read = source_();
    for (const QString& entry : read.unreadable) {
        if (reported_.contains(entry))
            continue;
        reported_.insert(entry);
        std::fprintf(stderr, "vistrel: [Keys] %s does not read as a key chord; the default is used\n",
                     qPrintable(entry));
    }
    for (const QString& entry : read.shared) {
        if (reported_.contains(entry))
            continue;
        reported_.insert(entry);
        std::fprintf(stderr, "vistrel: [Keys] %s already; that command has no key\n", qPrintable(entry));
    }
    shared_ = read.shared;
    bindings_ = std::move(read.bindings);
    keyboard_.setPolledKeys(hotkeys::polledKeys(polled()));
}

hotkeys::Bindings HotkeyPoller::polled() const
{
    hotkeys::Bindings all = bindings_;
    if (cancelKey_)
        all.push_back({{hotkeys::VK_ESCAPE, 0}, Command::CancelCapture});
    return all;
}

void HotkeyPoller::pollCancelKey(bool on)
{
    cancelKey_ = on;
    keyboard_.setPolledKeys(hotkeys::polledKeys(polled()));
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

void HotkeyPoller::holdKeys(int ms)
{
    held_.start();
    holdMs_ = ms;
}

void HotkeyPoller::tick()
{
    // A key's handler may run an event loop (a message box), and a print
    // may wait on its server; ticks that come meanwhile must not act on the
    // keys. Nor do they while the keys are held off: the press marks stay
    // for the first tick after.
    if (busy() || (held_.isValid() && !held_.hasExpired(holdMs_)))
        return;
    keyboard_.refresh();
    refreshBindings();
    emit ticked();
    ChckKey();
    if (Timer1.isActive() && keyboard_.idle()) {
        Timer1.stop();
        resting_ = true;
        keyboard_.rest();
    }
}

bool HotkeyPoller::ChckKey()
{
    const auto c = hotkeys::poll(keyboard_, cancelKey_ ? polled() : bindings_);
    if (!c) {
        runDeferredActivation();
        return false;
    }
    act(*c);
    return *c == Command::CaptureRegion;
}

bool HotkeyPoller::press(Command c)
{
    if (!started_ || busy())
        return false;
    act(c);
    return true;
}

void HotkeyPoller::act(Command c)
{
    busy_ = true;
    emit command(c);
    busy_ = false;
    // An activation that came while a key was handled is handled now, as
    // if the handler's waits had blocked.
    runDeferredActivation();
}
