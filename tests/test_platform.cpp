#include "platform/priority.h"
#include "platform/single_instance.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void priorityClassesMapBothWays();
    void priorityAppliesToEveryThread();
    void oneInstancePerUserAndDisplay();
    void crashedInstanceLeavesNoLock();
};

void TestPlatform::priorityClassesMapBothWays()
{
    for (const std::uint32_t c : {IDLE_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS,
                                  ABOVE_NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS, REALTIME_PRIORITY_CLASS})
        QCOMPARE(classForNice(*niceForClass(c)), c);
    QVERIFY(!niceForClass(0x1234));
    QCOMPARE(classForNice(1), NORMAL_PRIORITY_CLASS);
    QCOMPARE(classForNice(7), BELOW_NORMAL_PRIORITY_CLASS);
}

void TestPlatform::priorityAppliesToEveryThread()
{
    // A thread that already runs when the class changes must change too.
    std::atomic<pid_t> tid{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (tid == 0)
        std::this_thread::yield();
    QCOMPARE(SetProcPriority(0, 0, BELOW_NORMAL_PRIORITY_CLASS), BELOW_NORMAL_PRIORITY_CLASS);
    QCOMPARE(::getpriority(PRIO_PROCESS, static_cast<id_t>(tid.load())), 5);
    // Raising needs privilege; whatever happens, the answer is the class in force.
    const std::uint32_t after = SetProcPriority(0, 0, ABOVE_NORMAL_PRIORITY_CLASS);
    QCOMPARE(after, classForNice(::getpriority(PRIO_PROCESS, 0)));
    if (::geteuid() == 0)
        QCOMPARE(after, ABOVE_NORMAL_PRIORITY_CLASS);
    SetProcPriority(0, 0, NORMAL_PRIORITY_CLASS);
    stop = true;
    worker.join();
}

void TestPlatform::oneInstancePerUserAndDisplay()
{
    const QString display = QStringLiteral(":test%1").arg(::getpid());
    auto first = std::make_unique<SingleInstance>(display);
    QVERIFY(first->acquire());
    SingleInstance second(display + QStringLiteral(".0")); // the same display
    QVERIFY(!second.acquire());
    SingleInstance other(display + QStringLiteral("9"));
    QVERIFY(other.acquire());
    first.reset();
    SingleInstance third(display);
    QVERIFY(third.acquire());
}

void TestPlatform::crashedInstanceLeavesNoLock()
{
    const QString display = QStringLiteral(":crash%1").arg(::getpid());
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance holder(display);
        const char ok = holder.acquire() ? '1' : '0';
        [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
    QCOMPARE(ok, '1');
    {
        SingleInstance blocked(display);
        QVERIFY(!blocked.acquire());
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    SingleInstance next(display);
    QVERIFY(next.acquire());
    ::close(ready[0]);
    ::close(ready[1]);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
