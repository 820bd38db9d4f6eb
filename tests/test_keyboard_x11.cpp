// The X11 keyboard on the test X server, keys sent with xdotool.
#include "core/hotkeys.h"
#include "x11_internal.h"
#include "x11_session.h"

#include <QCoreApplication>

using namespace hotkeys;

class TestKeyboardX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tapIsSeenOnce();
    void restsAfterKeysThePollNeverAsksAbout();
    void altAtPrintScreen();
    void modifiersTappedAloneAreForgotten();

private:
    std::unique_ptr<platform::Keyboard> kb_;
    // Lets the keyboard take in what the server sent.
    void settle()
    {
        // The keyboard tells no sign of having read the server's events.
        QTest::qWait(150);
        kb_->refresh();
    }
};

void TestKeyboardX11::initTestCase()
{
    kb_ = platform::createX11Keyboard();
    kb_->setPolledKeys(hotkeys::polledKeys(hotkeys::defaultBindings())); // as the poller sets it
    settle();
    for (int vk = 0; vk < 256; ++vk) // forget whatever was pressed before
        kb_->asyncKeyState(vk);
    QVERIFY(kb_->idle());
}

void TestKeyboardX11::tapIsSeenOnce()
{
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("h")});
    settle();
    QVERIFY(!kb_->idle()); // a press the poll has not seen yet
    QVERIFY(kb_->asyncKeyState('H'));
    QVERIFY(!kb_->asyncKeyState('H'));
    QVERIFY(kb_->idle());
}

void TestKeyboardX11::restsAfterKeysThePollNeverAsksAbout()
{
    xdotool({QStringLiteral("key"), QStringLiteral("1"), QStringLiteral("space"), QStringLiteral("Escape"),
             QStringLiteral("alt")});
    settle();
    QVERIFY(kb_->idle());
    xdotool({QStringLiteral("keydown"), QStringLiteral("1")});
    settle();
    QVERIFY(!kb_->idle()); // any key held keeps the poll going
    xdotool({QStringLiteral("keyup"), QStringLiteral("1")});
    settle();
    QVERIFY(kb_->idle());
    // Once a chord names the key, its tap waits for the poll.
    kb_->setPolledKeys(hotkeys::polledKeys({{hotkeys::Chord{'1', hotkeys::Ctrl | hotkeys::Alt}, Command::Quit}}));
    xdotool({QStringLiteral("key"), QStringLiteral("1")});
    settle();
    QVERIFY(!kb_->idle());
    QVERIFY(kb_->asyncKeyState('1'));
    QVERIFY(kb_->idle());
    kb_->setPolledKeys(hotkeys::polledKeys(hotkeys::defaultBindings()));
}

void TestKeyboardX11::altAtPrintScreen()
{
    xdotool({QStringLiteral("key"), QStringLiteral("alt+Print")});
    settle();
    QVERIFY(kb_->asyncKeyState(VK_SNAPSHOT));
    QVERIFY(kb_->keyState(VK_MENU)); // Alt was down when Print Screen went down, though up now
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    settle();
    QVERIFY(kb_->asyncKeyState(VK_SNAPSHOT));
    QVERIFY(!kb_->keyState(VK_MENU));
}

void TestKeyboardX11::modifiersTappedAloneAreForgotten()
{
    // Ctrl+Shift pressed and let go with no letter: the tick after sees the
    // press; by the one after that it is stale, so a later plain letter is
    // not taken as Ctrl+Shift+letter, and the poll may rest.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift")});
    settle();
    QVERIFY(!kb_->idle());
    kb_->refresh();
    QVERIFY(kb_->idle());
    QVERIFY(!kb_->asyncKeyState(VK_SHIFT));
    QVERIFY(!kb_->asyncKeyState(VK_CONTROL));
}

QTEST_GUILESS_MAIN(TestKeyboardX11)
#include "test_keyboard_x11.moc"
