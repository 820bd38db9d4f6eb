/*
 * Runs the parts of the program that deal with the Linux desktop around it, comparing their
 * results with tables or with what the kernel reports. Tables come from slots ending in _data; Qt
 * Test hands their rows one at a time to the slot of the same name, and the QFETCH names there
 * must match the column names. The single-instance tests use real sockets under a display name
 * holding the process id, so test runs in parallel do not meet. Where a command handler must run,
 * the sender waits on another thread while the test's own thread turns the event loop. Environment
 * variables belong to the whole process, so tests that change them put them back for the slots
 * that follow.
 */
#include "core/app_folder.h"
#include "core/command_line.h"
#include "core/desktop_keys.h"
#include "core/hotkeys.h"
#include "core/monitors.h"
#include "core/priority.h"
#include "core/settings.h"
#include "desktop.h"
#include "key_holders.h"
#include "kwin_screen.h"
#include "platform_choice.h"
#include "portal_screen.h"
#include "single_instance.h"
#include "sway_ipc.h"
#include "unique_fd.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <future>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

// Qt Test calls these slots in the order declared here, whatever the order of their definitions. A
// slot ending in _data is not a test itself but runs before its namesake. There is no init or
// cleanup slot, so a test that changes process-wide state has to restore it itself.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void gnomeSettingsReadAsKeyUses();
    void priorityClassesMapBothWays();
    void priorityAppliesToEveryThread();
    void oneInstancePerUserAndDisplay();
    void crashedInstanceLeavesNoLock();
    void displaySpellingsOfOneServer_data();
    void displaySpellingsOfOneServer();
    void manyProbesAreAllAnswered();
    void silentHolderIsReportedWithoutHanging();
    void commandsReachTheInstance();
    void idleConnectionsHoldUpNobody();
    void foundWhateverTheRuntimeFolder();
    void foundFromATmpOfItsOwn();
    void answersComeWhenTheOutcomeIsKnown();
    void socketFolderIsTheUsersOnly_data();
    void socketFolderIsTheUsersOnly();
    void anotherUserCannotTakeTheName();
    void commandLine_data();
    void commandLine();
    void primaryDisplay_data();
    void primaryDisplay();
    void swayFocus_data();
    void swayFocus();
    void autoSaveFolder_data();
    void autoSaveFolder();
    void folderTheDesktopCannotOpen_data();
    void folderTheDesktopCannotOpen();
    void screenshotRefusals_data();
    void screenshotRefusals();
    void kwinRefusals_data();
    void kwinRefusals();
    void waylandPluginFound();
};

// Goes from class to nice value and back, which fails if two classes share a nice value or one
// falls into a neighbour's range. An unknown class must give no value instead of some default.
void TestPlatform::priorityClassesMapBothWays()
{
    for (const std::uint32_t c : {IDLE_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS,
                                  ABOVE_NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS, REALTIME_PRIORITY_CLASS})
        QCOMPARE(classForNice(*niceForClass(c)), c);
    QVERIFY(!niceForClass(0x1234));
    // Nice values between the ones the classes are set to still belong to a class. Below normal is
    // set as 5 (the next test reads it back), and 7 still counts as it, while 1 is close enough to
    // 0 to be normal.
    QCOMPARE(classForNice(1), NORMAL_PRIORITY_CLASS);
    QCOMPARE(classForNice(7), BELOW_NORMAL_PRIORITY_CLASS);
}

void TestPlatform::priorityAppliesToEveryThread()
{
    // A thread that already runs when the class changes must change too.
    std::atomic<pid_t> tid{0};
    // Ends the worker's loop. The thread has to stay alive until its priority has been read, since
    // the kernel forgets a thread's nice value when it ends.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        // Linux keeps a nice value per thread and looks it up by the kernel's thread id, which
        // std::thread does not give out, so the worker publishes its own.
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // An id of 0 means the worker has not started yet. Going on too early would let it be created
    // after the change and inherit the new nice value, and the test would then prove nothing about
    // threads that already run.
    while (tid == 0)
        std::this_thread::yield();
    QCOMPARE(SetProcPriority(0, 0, BELOW_NORMAL_PRIORITY_CLASS), BELOW_NORMAL_PRIORITY_CLASS);
    // Given a thread id, PRIO_PROCESS reads that one thread on Linux, so this looks at the worker
    // and not at the thread that made the call.
    QCOMPARE(::getpriority(PRIO_PROCESS, static_cast<id_t>(tid.load())), 5);
    // Raising needs privilege; whatever happens, the answer is the class in force.
    const std::uint32_t after = SetProcPriority(0, 0, ABOVE_NORMAL_PRIORITY_CLASS);
    // Without privilege the nice value may stay at 5, and the answer must then be below normal,
    // not the class asked for. The next check demands the full change where the process is root.
    QCOMPARE(after, classForNice(::getpriority(PRIO_PROCESS, 0)));
    if (::geteuid() == 0)
        QCOMPARE(after, ABOVE_NORMAL_PRIORITY_CLASS);
    SetProcPriority(0, 0, NORMAL_PRIORITY_CLASS);
    stop = true;
    worker.join();
}

// Follows one claim through its life: taken, seen under another spelling of the display, not in
// the way of a different display, and free again once its holder is gone.
void TestPlatform::oneInstancePerUserAndDisplay()
{
    const QString display = QStringLiteral(":test%1").arg(::getpid());
    auto first = std::make_unique<SingleInstance>(display);
    QCOMPARE(first->acquire(), SingleInstance::Claim::Ours);
    SingleInstance second(display + QStringLiteral(".0")); // the same display
    QCOMPARE(second.acquire(), SingleInstance::Claim::Running);
    // Adding a 9 makes another display number, as :test1234 becomes :test12349. The claim must
    // succeed although one name begins with the other.
    SingleInstance other(display + QStringLiteral("9"));
    QCOMPARE(other.acquire(), SingleInstance::Claim::Ours);
    // Destroying the holder gives the claim back. It sits in a unique_ptr so that it can end here,
    // in the middle of the test.
    first.reset();
    SingleInstance third(display);
    QCOMPARE(third.acquire(), SingleInstance::Claim::Ours);
}

// A real child process takes the claim and is killed with SIGKILL, so no destructor or exit
// handler can tidy up for it, just as in a crash.
void TestPlatform::crashedInstanceLeavesNoLock()
{
    const QString display = QStringLiteral(":crash%1").arg(::getpid());
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance holder(display);
        const char ok = holder.acquire() == SingleInstance::Claim::Ours ? '1' : '0';
        // Tells the parent that the claim was tried and how it went. The child then sleeps in
        // pause() and turns no event loop, so the probe below has to be answered without help from
        // the holder's main thread.
        [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has made its claim. Without this the parent could probe first and
    // find the name free.
    QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
    QCOMPARE(ok, '1');
    {
        SingleInstance blocked(display);
        QCOMPARE(blocked.acquire(), SingleInstance::Claim::Running);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has returned, so the child is gone and the kernel has closed its sockets. Whatever
    // it left on disk must not keep the next start from claiming the display.
    SingleInstance next(display);
    QCOMPARE(next.acquire(), SingleInstance::Claim::Ours);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Pairs of display names, and whether both reach the same server and so must share one instance.
void TestPlatform::displaySpellingsOfOneServer_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("screen number") << ":1"
                                   << ":1.0" << true;
    QTest::newRow("unix: prefix") << ":1"
                                  << "unix:1" << true;
    QTest::newRow("unix: with screen") << "unix:1.2"
                                       << ":1" << true;
    QTest::newRow("socket path") << "/tmp/.X11-unix/X1"
                                 << ":1" << true;
    QTest::newRow("other display") << ":1"
                                   << ":2" << false;
    // A display on localhost is reached over TCP and can be a forwarded one, as ssh makes them, so
    // it may be another server than :1 and counts as different.
    QTest::newRow("TCP to localhost") << "localhost:1"
                                      << ":1" << false;
    QTest::newRow("other host") << "host:1"
                                << "other:1" << false;
    QTest::newRow("same host") << "host:1.0"
                               << "host:1" << true;
    // Wayland: the compositor's socket, named in the runtime folder or by path.
    const QString rt = QStringLiteral("/run/user/1000");
    QTest::newRow("wayland name and path") << SingleInstance::waylandDisplay("wayland-1", rt)
                                           << SingleInstance::waylandDisplay("/run/user/1000/wayland-1", rt) << true;
    // The second spelling has a doubled slash, a /./ step and another runtime folder. The path is
    // absolute, so the folder must not matter, and cleaning the path has to lead back to the
    // first.
    QTest::newRow("wayland path spelt otherwise")
        << SingleInstance::waylandDisplay("wayland-1", rt)
        << SingleInstance::waylandDisplay("//run/user/1000/./wayland-1", "/elsewhere") << true;
    QTest::newRow("other compositor") << SingleInstance::waylandDisplay("wayland-1", rt)
                                      << SingleInstance::waylandDisplay("wayland-2", rt) << false;
    QTest::newRow("wayland is not X") << SingleInstance::waylandDisplay("wayland-1", rt) << ":1" << false;
    // Makes paths of 5 + 120 + 10 = 135 characters, more than a socket address holds, which differ
    // in their last character alone. Cutting them short would give two compositors the same name.
    const QString deep = QStringLiteral("/tmp/") + QString(120, QLatin1Char('d'));
    QTest::newRow("long paths, named by digest") << SingleInstance::waylandDisplay(deep + "/wayland-1", rt)
                                                 << SingleInstance::waylandDisplay(deep + "/wayland-2", rt) << false;
}

void TestPlatform::displaySpellingsOfOneServer()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Compares equality with the expected flag, so a row fails both when two servers are merged
    // and when one server gets two names.
    QCOMPARE(SingleInstance::socketName(a, 1000) == SingleInstance::socketName(b, 1000), same);
    // The user id is part of the name: users 1000 and 1001 on the same display each get their own
    // instance.
    QVERIFY(SingleInstance::socketName(a, 1000) != SingleInstance::socketName(a, 1001));
    // An abstract socket's name has 107 bytes of room.
    QVERIFY(SingleInstance::socketName(a, 1000).toUtf8().size() < 108);
}

void TestPlatform::manyProbesAreAllAnswered()
{
    // More second starts than the socket's backlog holds, one after another:
    // each is answered and none waits.
    const QString display = QStringLiteral(":many%1").arg(::getpid());
    SingleInstance holder(display);
    QCOMPARE(holder.acquire(), SingleInstance::Claim::Ours);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 40; ++i) {
        // Each probe is gone at the end of its turn, so 40 connections come one after another.
        // They are made on the holder's own thread, which therefore turns no event loop for them
        // meanwhile.
        SingleInstance probe(display);
        QCOMPARE(probe.acquire(), SingleInstance::Claim::Running);
    }
    // Five seconds for 40 probes is 125 ms each on average. A wait of a quarter of a second per
    // probe would already add up to ten seconds and fail.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

void TestPlatform::silentHolderIsReportedWithoutHanging()
{
    // A socket of ours that listens and never answers (a hung process).
    const QString display = QStringLiteral(":silent%1").arg(::getpid());
    // Asks for the very path a SingleInstance would use, so that the bare socket made here stands
    // in for a holder of this display.
    const std::string path = SingleInstance::socketPath(display).toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    const socklen_t len = platform::wire::socketAddress(path, &addr);
    QVERIFY(len > 0);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    QCOMPARE(::listen(fd, 1), 0);
    // Fill the backlog too, as probes that nobody took did.
    std::vector<int> stuck;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect to a full queue would otherwise wait for an accept that
        // is not coming and hang the test. The results are ignored: with four attempts against a
        // backlog of 1, some are meant to fail.
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), len);
        stuck.push_back(c);
    }
    SingleInstance probe(display);
    // Nobody accepts, so acquire has to give up by itself. Its answer differs from Running, which
    // lets the caller tell a hung holder from a live one.
    QCOMPARE(probe.acquire(), SingleInstance::Claim::Unanswered);
    for (const int c : stuck)
        ::close(c);
    ::close(fd);
}

// Takes one holder through replies with and without a reason, the longest token, slow handlers and
// a blocked thread. The list of commands that ran is trimmed between steps, because the last check
// counts its entries.
void TestPlatform::commandsReachTheInstance()
{
    const QString display = QStringLiteral(":cmd%1").arg(::getpid());
    SingleInstance first(display);
    QCOMPARE(first.acquire(), SingleInstance::Claim::Ours);
    QList<QByteArray> ran;
    // The flag in a reply decides between Ran and Refused at the sender, and the text is the
    // reason. This reason has a line break in it on purpose, to see how it arrives.
    first.setCommandHandler([&](const QByteArray& c) {
        ran << c;
        if (c == "refuse me")
            return SingleInstance::Reply{false, QStringLiteral("no picture was captured:\nno screen")};
        return SingleInstance::Reply{c != "refuse quietly", {}};
    });
    SingleInstance second(display);
    QCOMPARE(second.acquire(), SingleInstance::Claim::Running);
    // The handler runs on this thread: the sending side waits on another.
    std::string why;
    // Sends from a second thread while this one processes events every 5 ms, since the handler is
    // called from this thread's event loop. Waiting here without turning the loop would leave the
    // command unhandled until the sender gives up. The word put into why beforehand shows whether
    // send wrote to it.
    const auto sendFromAThread = [&](const QByteArray& c) {
        why = "unchanged";
        auto sent = std::async(std::launch::async, [&] { return second.send(c, 2000, &why); });
        while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return sent.get();
    };
    QCOMPARE(sendFromAThread("capture screen"), SingleInstance::Sent::Ran);
    // A command that ran leaves the caller's text alone, whereas a refusal without a reason
    // empties it, as checked below.
    QCOMPARE(why, std::string("unchanged"));
    // A refusal brings its reason, on one line; without one, none.
    QCOMPARE(sendFromAThread("refuse me"), SingleInstance::Sent::Refused);
    // The line break in the handler's reason has become a space, because an answer on the socket
    // ends at its newline and the rest would be lost.
    QCOMPARE(why, std::string("no picture was captured: no screen"));
    QCOMPARE(sendFromAThread("refuse quietly"), SingleInstance::Sent::Refused);
    QCOMPARE(why, std::string());
    // Drops "refuse quietly", so that the comparison below lists the two commands before it and
    // the one with the token.
    ran.removeLast();
    // A start's activation token rides with its word, up to the longest
    // a token may be.
    const QByteArray token = "sway-" + QByteArray(507, 'k');
    QCOMPARE(sendFromAThread("show\t" + token), SingleInstance::Sent::Ran);
    QCOMPARE(ran, (QList<QByteArray>{"capture screen", "refuse me", "show\t" + token}));
    ran.removeLast();
    // A command that started in time but runs past the holder's wait was
    // taken; a capture (one waiting for the desktop to ask the user) tells
    // its outcome when it has one.
    first.setCommandHandler([&](const QByteArray& c) {
        ran << c;
        // 1800 ms is longer than the holder waits for an ordinary command but still under the
        // sender's 2000 ms, so both senders below are waiting when their answer comes.
        QThread::msleep(1800);
        return SingleInstance::Reply{false, QStringLiteral("the question was not answered")};
    });
    // The handler's refusal comes too late for this command, which was already reported as taken.
    // The capture after it goes through the same handler, yet its sender gets the refusal and the
    // reason.
    QCOMPARE(sendFromAThread("dialog print"), SingleInstance::Sent::Ran);
    QCOMPARE(sendFromAThread("capture screen"), SingleInstance::Sent::Refused);
    QCOMPARE(why, std::string("the question was not answered"));
    // Takes off the two slow commands, which leaves "capture screen" and "refuse me" from the
    // start of the test.
    ran.removeLast();
    ran.removeLast();
    // A holder whose thread is stuck: the command is not carried out in
    // time and the sender hears so within its bound.
    QElapsedTimer t;
    t.start();
    // Sent from this thread on purpose: it is also the one the handler needs, so nothing can run
    // the command while send waits. The reason argument is left out, which send allows.
    QCOMPARE(second.send("capture screen", 2000), SingleInstance::Sent::Refused);
    QVERIFY(t.elapsed() < 2500);
    QCoreApplication::processEvents(); // a command answered as refused never runs late
    // Still the two early entries. A third would mean that the command answered as refused ran
    // after all once events were processed again.
    QCOMPARE(ran.size(), 2);
    // A plain probe is still answered at once.
    SingleInstance third(display);
    QCOMPARE(third.acquire(), SingleInstance::Claim::Running);
}

// Fills the holder with connections that stay open and silent, then checks that one ordinary
// command gets through within its bound.
void TestPlatform::idleConnectionsHoldUpNobody()
{
    // A hundred connections of our own user that were answered and then
    // say nothing (held open by a stuck or hostile program): a command
    // sent meanwhile still runs and is answered.
    const QString display = QStringLiteral(":idle%1").arg(::getpid());
    SingleInstance first(display);
    QCOMPARE(first.acquire(), SingleInstance::Claim::Ours);
    QList<QByteArray> ran;
    first.setCommandHandler([&](const QByteArray& c) {
        ran << c;
        return SingleInstance::Reply{true, {}};
    });
    const std::string path = SingleInstance::socketPath(display).toStdString();
    sockaddr_un addr{};
    const socklen_t len = platform::wire::socketAddress(path, &addr);
    QVERIFY(len > 0);
    std::vector<UniqueFd> held;
    QElapsedTimer t;
    t.start();
    // Stops at a hundred connections or after three seconds, so a holder that no longer accepts
    // ends in a failed check below and not in an endless loop.
    while (held.size() < 100 && t.elapsed() < 3000) {
        UniqueFd c(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // A non-blocking connect on a Unix socket either succeeds at once or fails, with EAGAIN
        // while the queue is full. It is not left in progress as with TCP, so 0 means a finished
        // connection.
        if (::connect(c.get(), reinterpret_cast<sockaddr*>(&addr), len) == 0)
            held.push_back(std::move(c));
        else
            QThread::msleep(5); // the queue is full: its holder takes one at a time
    }
    SingleInstance second(display);
    // The sender has not called acquire: send finds the holder by itself. It runs on another
    // thread because the handler needs this one's event loop.
    auto sent = std::async(std::launch::async, [&] { return second.send("show", 2000); });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    QCOMPARE(sent.get(), SingleInstance::Sent::Ran);
    // Checked after the command, so a run that opened fewer than a hundred connections fails
    // instead of passing under a lighter load.
    QCOMPARE(held.size(), std::size_t(100));
    QCOMPARE(ran, QList<QByteArray>{"show"});
}

void TestPlatform::foundWhateverTheRuntimeFolder()
{
    // A shell with another XDG_RUNTIME_DIR, or none, finds the Vistrel that
    // runs for the same user and display: one instance, not two.
    const QString display = QStringLiteral(":runtime%1").arg(::getpid());
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // Two folders that both get owner-only access, so neither could be turned down as a runtime
    // folder for its mode. The result then shows that the socket's place does not follow the
    // variable.
    QTemporaryDir a, b;
    QVERIFY(QFile::setPermissions(a.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(b.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(a.path()));
    SingleInstance first(display);
    // Claims and paths are collected first and compared after the variable is restored. A failing
    // QCOMPARE returns from the test at once and would leave the changed folder to the tests that
    // follow.
    const auto claim = first.acquire();
    const QString where = SingleInstance::socketPath(display);
    // Probes with the given runtime folder, or with the variable unset for a null pointer. It
    // returns the path along with the claim, so that both the instance found and the place looked
    // in are compared.
    const auto seenFrom = [&](const QByteArray* runtime) {
        if (runtime)
            qputenv("XDG_RUNTIME_DIR", *runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        SingleInstance second(display);
        const auto c = second.acquire();
        return std::make_pair(c, SingleInstance::socketPath(display));
    };
    const QByteArray other = QFile::encodeName(b.path());
    const QByteArray missing = "/nonexistent/run";
    const auto fromOther = seenFrom(&other);
    const auto fromMissing = seenFrom(&missing);
    const auto fromNone = seenFrom(nullptr);
    qputenv("XDG_RUNTIME_DIR", old);
    QCOMPARE(claim, SingleInstance::Claim::Ours);
    QCOMPARE(fromOther, std::make_pair(SingleInstance::Claim::Running, where));
    QCOMPARE(fromMissing, std::make_pair(SingleInstance::Claim::Running, where));
    QCOMPARE(fromNone, std::make_pair(SingleInstance::Claim::Running, where));
}

// A child process gets its own mount namespace with an empty /tmp and then looks for the instance
// its parent holds. Its exit code brings the outcome back: 0 for found, 1 for not found, 3 for no
// such namespace to be had, which skips the test.
void TestPlatform::foundFromATmpOfItsOwn()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a process a /tmp of its own");
    // A start in a sandbox or another root folder: a /tmp of its own, the
    // runtime folder shared. It finds the instance there.
    const QString display = QStringLiteral(":ownTmp%1").arg(::getpid());
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // Lies in /var/tmp because the child mounts an empty folder over /tmp, which would hide a
    // shared folder made there.
    QTemporaryDir shared(QStringLiteral("/var/tmp/vistrel-shared-XXXXXX"));
    QVERIFY(shared.isValid());
    QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
    SingleInstance first(display);
    QCOMPARE(first.acquire(), SingleInstance::Claim::Ours);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 3; // no /tmp of its own could be had
        // The order matters. The child first leaves the parent's mount namespace, then marks all
        // mounts private, and then covers /tmp. Without the middle step a system that shares its
        // mounts would pass the new /tmp on to the host. A step that fails keeps the later ones
        // from running.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0) {
            SingleInstance second(display);
            code = second.acquire() == SingleInstance::Claim::Running ? 0 : 1;
        }
        ::_exit(code);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Put back before the outcome is judged, since a failed check or a skip leaves the test at
    // that point.
    qputenv("XDG_RUNTIME_DIR", old);
    // A child ended by a signal has no exit code to read, so this has to hold before WEXITSTATUS
    // means anything.
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        QSKIP("no mount namespace here");
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestPlatform::answersComeWhenTheOutcomeIsKnown()
{
    // A handler that answers later (a capture waiting for its save, or for
    // the user): the caller hears the outcome, after the holder's usual
    // wait, and only the outcome.
    const QString display = QStringLiteral(":later%1").arg(::getpid());
    SingleInstance first(display);
    QCOMPARE(first.acquire(), SingleInstance::Claim::Ours);
    first.setAnsweringHandler([](const QByteArray& c, std::function<void(const SingleInstance::Reply&)> answer) {
        // The handler returns at once and answers 2500 ms later from the event loop. The lambda
        // copies the command and the callback, because the references it was given may be gone by
        // then.
        QTimer::singleShot(2500, QCoreApplication::instance(), [c, answer] {
            answer(c == "capture screen" ? SingleInstance::Reply{true, {}}
                                         : SingleInstance::Reply{false, QStringLiteral("not saved")});
            answer({true, {}}); // a second answer goes nowhere
        });
    });
    std::string why;
    // Uses the static forward, so the calling side needs no SingleInstance of its own. As before,
    // the call waits on another thread while this one runs the timer and the handler.
    const auto send = [&](const char* c) {
        auto sent = std::async(std::launch::async, [&] { return SingleInstance::forward(display, c, 2000, &why); });
        while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return sent.get();
    };
    QElapsedTimer t;
    t.start();
    QCOMPARE(send("capture screen"), SingleInstance::Sent::Ran);
    QVERIFY(t.elapsed() >= 2000); // past the holder's usual wait and the sender's bound without one
    QCOMPARE(send("capture region"), SingleInstance::Sent::Refused);
    QCOMPARE(why, std::string("not saved"));

    // While the outcome is awaited the holder says so now and then: the
    // caller reads past those signs of life to the answer.
    const QString fake = QStringLiteral(":alive%1").arg(::getpid());
    const std::string path = SingleInstance::socketPath(fake).toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    const socklen_t len = platform::wire::socketAddress(path, &addr);
    QVERIFY(len > 0);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    QCOMPARE(::listen(fd, 1), 0);
    // Plays a holder by hand: it sends the greeting byte, reads the command, gives two signs of
    // life 50 ms apart and then the answer. In that last part the 1 stands for a refusal, the text
    // up to the newline is the reason, and the dots must not end up in it.
    std::thread holder([fd] {
        const int c = ::accept(fd, nullptr, nullptr);
        const char answer = platform::wire::kAnswer;
        [[maybe_unused]] auto n = ::write(c, &answer, 1);
        char line[64];
        n = ::read(c, line, sizeof line);
        for (const char* part : {".", ".", "1cancelled\n"}) {
            n = ::write(c, part, std::strlen(part));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(c);
    });
    // Still holds "not saved" from the refusal above. Emptied, it shows that the next reason came
    // from this holder.
    why.clear();
    // Can be called on this thread, since the holder played here has a thread of its own and needs
    // no event loop.
    QCOMPARE(SingleInstance::forward(fake, "capture region", 2000, &why), SingleInstance::Sent::Refused);
    QCOMPARE(why, std::string("cancelled"));
    holder.join();
    ::close(fd);
    ::unlink(path.c_str());
}

void TestPlatform::socketFolderIsTheUsersOnly_data()
{
    // The folder is the same whatever XDG_RUNTIME_DIR says: the login
    // manager's runtime folder where it is the user's and closed to
    // others, else a 0700 folder of the user's under /tmp.
    QTest::addColumn<QString>("runtime"); // "private", "open", "link", "unset"
    // The rows change what the variable points to, but socketFolderIsTheUsersOnly works out the
    // expected folder without looking at it. Each row thus has to end in the same place.
    QTest::newRow("private runtime folder") << "private";
    QTest::newRow("runtime folder others can enter") << "open";
    QTest::newRow("runtime folder through a link") << "link";
    QTest::newRow("no runtime folder") << "unset";
}

void TestPlatform::socketFolderIsTheUsersOnly()
{
    QFETCH(QString, runtime);
    QTemporaryDir d;
    const QString dir = d.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(dir));
    // Qt's permission flags take one hex digit each for owner, user, group and others, so 0x7755
    // is mode 0755, which others can enter. The other rows get 0700.
    QVERIFY(QFile::setPermissions(dir, runtime == QLatin1String("open")
                                           ? QFile::Permissions(0x7755)
                                           : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QString given = dir;
    if (runtime == QLatin1String("link")) {
        given = d.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir, given));
    }
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    if (runtime == QLatin1String("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
    // The folder is asked for while the variable is changed, and the old value goes back before
    // any comparison can leave the test.
    const std::string folder = platform::wire::privateFolder(::getuid());
    qputenv("XDG_RUNTIME_DIR", old);
    const std::string logind = "/run/user/" + std::to_string(::getuid());
    struct stat st {};
    // The conditions a login folder must meet: a real folder and not a link (hence lstat), owned
    // by this user, with no rights for group or others. Mode 0700 masked with 077 gives 0 and
    // passes, while 0755 gives 055 and does not.
    const bool logindPrivate =
        ::lstat(logind.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
    const std::string fallback = logindPrivate ? logind : "/tmp/vistrel-" + std::to_string(::getuid());
    QCOMPARE(QString::fromStdString(folder), QString::fromStdString(fallback));
    // The folder must exist by the time its name is returned, and it must itself meet the same
    // conditions, whichever of the two it is.
    QCOMPARE(::lstat(folder.c_str(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0);

    // A fallback folder another user made first is passed over.
    const unsigned stranger = 54321;
    // Makes the fallback folder of user 54321 while running as someone else, so its owner is wrong
    // for that user. Asked for that user's folder, privateFolder must return nothing or a place
    // outside /tmp.
    const std::string taken = "/tmp/vistrel-" + std::to_string(stranger);
    ::mkdir(taken.c_str(), 0700); // ours, not the stranger's
    qunsetenv("XDG_RUNTIME_DIR");
    const std::string forStranger = platform::wire::privateFolder(stranger);
    qputenv("XDG_RUNTIME_DIR", old);
    ::rmdir(taken.c_str());
    QVERIFY2(forStranger.empty() || forStranger.find("/tmp/") != 0, forStranger.c_str());
}

void TestPlatform::anotherUserCannotTakeTheName()
{
    if (::geteuid() != 0)
        QSKIP("needs root to listen as another user");
    // Another user listens first on the name an abstract socket had, and
    // cannot create a file in the folder the socket now lives in.
    const QString display = QStringLiteral(":squat%1").arg(::getpid());
    // Both names are worked out before the fork, so the child goes for exactly what the parent
    // will claim. The name is the abstract one and the path is the socket's file.
    const std::string name = SingleInstance::socketName(display, ::getuid()).toStdString();
    const std::string path = SingleInstance::socketPath(display).toStdString();
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char ok = '0';
        // The group has to change first: once the user id is no longer root, the process may not
        // change its group any more.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // An abstract address starts with a zero byte, left by the empty initializer, and the
            // name follows from the second byte on.
            std::memcpy(addr.sun_path + 1, name.data(), name.size());
            // The length has to be exact, since an abstract name has no terminator and trailing
            // zero bytes would count as part of it. A name of 10 characters gives 2 + 1 + 10 = 13
            // bytes on Linux.
            const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            const bool squatted = ::bind(s, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(s, 4) == 0;
            const int file = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            // '1' means that the name was taken and the file refused, '2' that one of these went
            // otherwise, and '0' that the process could not change its user at all.
            ok = squatted && file < 0 ? '1' : '2';
        }
        [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    // Waits until the stranger is listening. It is killed only after the claims below, so they are
    // made while it still holds the abstract name.
    QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
    {
        SingleInstance first(display);
        QCOMPARE(first.acquire(), SingleInstance::Claim::Ours);
        QCOMPARE(first.socketPath(display).toStdString(), path);
        SingleInstance second(display);
        QCOMPARE(second.acquire(), SingleInstance::Claim::Running);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    QCOMPARE(ok, '1'); // the stranger held the old name and could not write here
}

void TestPlatform::swayFocus_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QRect>("window");     // null: no window has the focus
    QTest::addColumn<QString>("toplevel"); // its identifier among the standard toplevels
    // Opens the root and one output. Each row adds a workspace and closes every bracket left open,
    // and a row that does not balance fails on isObject in swayFocus.
    const QByteArray head = R"({"type":"root","nodes":[{"type":"output","name":"HEADLESS-1","nodes":[)";
    // Two unfocused windows come first, one of them with an identifier, so neither the first
    // window nor the first identifier in the tree may be taken for the focused one.
    QTest::newRow("tiled window") << head + R"({"type":"workspace","nodes":[
        {"type":"con","focused":false,"rect":{"x":0,"y":0,"width":10,"height":10}},
        {"type":"con","focused":false,"rect":{"x":0,"y":0,"width":10,"height":10},
         "foreign_toplevel_identifier":"other"},
        {"type":"con","focused":true,"rect":{"x":960,"y":25,"width":960,"height":1055},
         "foreign_toplevel_identifier":"9f3c0a"}]}]}]})"
                                  << QRect(960, 25, 960, 1055) << QStringLiteral("9f3c0a");
    // Sway lists floating windows under floating_nodes and not nodes, so the search has to follow
    // both. This window carries no identifier, and an empty one is expected.
    QTest::newRow("floating window") << head + R"({"type":"workspace","nodes":[],"floating_nodes":[
        {"type":"floating_con","focused":true,"rect":{"x":1988,"y":133,"width":504,"height":95}}]}]}]})"
                                     << QRect(1988, 133, 504, 95) << QString();
    // The title bar above the borders is part of the window.
    QTest::newRow("with its title bar") << head + R"({"type":"workspace","nodes":[
        {"type":"con","focused":true,"rect":{"x":0,"y":23,"width":960,"height":1057},
         "deco_rect":{"x":0,"y":0,"width":960,"height":23}}]}]}]})"
                                        << QRect(0, 0, 960, 1080) << QString();
    // In a stacked container every window's title sits above the one shown.
    QTest::newRow("stacked") << head + R"({"type":"workspace","nodes":[{"type":"con","layout":"stacked","nodes":[
        {"type":"con","focused":false,"rect":{"x":0,"y":69,"width":960,"height":1011},
         "deco_rect":{"x":0,"y":0,"width":960,"height":23}},
        {"type":"con","focused":false,"rect":{"x":0,"y":69,"width":960,"height":1011},
         "deco_rect":{"x":0,"y":23,"width":960,"height":23}},
        {"type":"con","focused":true,"rect":{"x":0,"y":69,"width":960,"height":1011},
         "deco_rect":{"x":0,"y":46,"width":960,"height":23}}]}]}]}]})"
                             << QRect(0, 0, 960, 1080) << QString();
    QTest::newRow("nested split") << head + R"({"type":"workspace","nodes":[{"type":"con","nodes":[
        {"type":"con","focused":true,"rect":{"x":5,"y":6,"width":7,"height":8}}]}]}]}]})"
                                  << QRect(5, 6, 7, 8) << QString();
    // The focus is on the workspace itself, which also has a rectangle. It is no window, so the
    // result has to stay empty.
    QTest::newRow("empty workspace focused") << head + R"({"type":"workspace","focused":true,
        "rect":{"x":0,"y":0,"width":1920,"height":1080},"nodes":[]}]}]})"
                                             << QRect() << QString();
    QTest::newRow("nothing focused") << head + R"({"type":"workspace","nodes":[]}]}]})" << QRect() << QString();
}

void TestPlatform::swayFocus()
{
    QFETCH(QByteArray, tree);
    QFETCH(QRect, window);
    QFETCH(QString, toplevel);
    const QJsonDocument doc = QJsonDocument::fromJson(tree);
    QVERIFY(doc.isObject());
    // A tree without a focused window gives no value, which turns into a null rectangle here and
    // matches the rows that expect one.
    QCOMPARE(platform::sway::focusedWindow(doc).value_or(QRect()), window);
    QCOMPARE(platform::sway::focusedToplevel(doc), toplevel);
    const QJsonDocument outputs =
        QJsonDocument::fromJson(R"([{"name":"HEADLESS-1","focused":false},{"name":"HEADLESS-2","focused":true}])");
    // The focused output is the second of two, so returning the first would fail. An empty list
    // gives an empty name.
    QCOMPARE(platform::sway::focusedOutput(outputs), QStringLiteral("HEADLESS-2"));
    QCOMPARE(platform::sway::focusedOutput(QJsonDocument::fromJson("[]")), QString());
}

void TestPlatform::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("error");
    using A = cli::Parsed::Action;
    QTest::addColumn<QString>("desktop");
    // Adds one row with its values in the order of the columns above, which have to stay in step
    // with it. The defaults let a row give no more than it expects to be set. The action travels
    // as an int, a type Qt Test can already store and print.
    const auto row = [](const char* name, QStringList args, A action, QByteArray command = {}, QString error = {},
                        QString desktop = {}) {
        QTest::newRow(name) << args << int(action) << command << error << desktop;
    };
    row("plain start", {}, A::Start);
    row("--help", {"--help"}, A::Help);
    row("-h", {"-h"}, A::Help);
    row("--version", {"--version"}, A::Version);
    // An option that is a command still counts as a start. The action stays Start, and the command
    // holds the word for the running instance.
    row("capture screen", {"--capture", "screen"}, A::Start, "capture screen");
    row("capture=window", {"--capture=window"}, A::Start, "capture window");
    row("capture region", {"--capture", "region"}, A::Start, "capture region");
    row("capture monitor", {"--capture", "monitor"}, A::Start, "capture monitor");
    row("show", {"--show"}, A::Start, "show");
    row("hide", {"--hide"}, A::Start, "hide");
    row("quit", {"--quit"}, A::Start, "quit");
    row("toggle", {"--toggle"}, A::Start, "toggle");
    row("print", {"--print"}, A::Start, "print");
    row("dialog save", {"--dialog", "save"}, A::Start, "dialog save");
    row("dialog=convert", {"--dialog=convert"}, A::Start, "dialog convert");
    row("dialog print", {"--dialog", "print"}, A::Start, "dialog print");
    // Errors are compared as whole texts, with the rejected value quoted in them, so rewording a
    // message in the parser means changing its row here too.
    row("dialog what?", {"--dialog", "preview"}, A::Error, {}, "--dialog takes save, convert or print, not 'preview'");
    row("bindings", {"--bindings"}, A::Bindings);
    row("bindings for a desktop", {"--bindings", "gnome"}, A::Bindings, {}, {}, "gnome");
    row("bindings for what?", {"--bindings", "xfce"}, A::Error, {},
        "--bindings takes sway, hyprland, gnome or kde, not 'xfce'");
    row("bindings for two", {"--bindings", "sway", "kde"}, A::Error, {}, "--bindings takes one desktop");
    row("bindings and a command", {"--bindings", "--quit"}, A::Error, {}, "--bindings runs no command");
    // Help wins over the rest of the line. The desktop named before it is not reported either, as
    // the empty last column says.
    row("bindings, help", {"--bindings", "gnome", "--help"}, A::Help);
    row("bindings, a wrong platform", {"--bindings", "--platform", "mir"}, A::Error, {},
        "--platform takes x11 or wayland, not 'mir'");
    row("unknown option", {"--frobnicate"}, A::Error, {}, "Unknown option 'frobnicate'");
    row("capture what?", {"--capture", "desk"}, A::Error, {},
        "--capture takes screen, window, region or monitor, not 'desk'");
    row("capture without a value", {"--capture"}, A::Error, {}, "Missing value after '--capture'");
    row("two commands", {"--show", "--quit"}, A::Error, {}, "one command at a time");
    row("a stray word", {"screen"}, A::Error, {}, "unexpected argument 'screen'");
    // The platform is checked on the command line but leaves no trace in the command, since the
    // instance that gets it is already running.
    row("platform", {"--platform", "wayland", "--capture", "screen"}, A::Start, "capture screen");
    row("platform what?", {"--platform", "mir"}, A::Error, {}, "--platform takes x11 or wayland, not 'mir'");
    row("capture with a delay", {"--capture", "region", "--delay", "3"}, A::Start, "capture region delay=3");
    // A delay of 0 is dropped from the command, so a capture without a wait has one form however
    // it was typed.
    row("delay=0 is none", {"--delay=0", "--capture", "screen"}, A::Start, "capture screen");
    // 600 seconds is still allowed and 601, in the next row, is the first value refused.
    row("the longest delay", {"--capture", "window", "--delay", "600"}, A::Start, "capture window delay=600");
    row("a delay too long", {"--capture", "screen", "--delay", "601"}, A::Error, {},
        "--delay takes a whole number of seconds from 0 to 600, not '601'");
    row("a delay that is no number", {"--capture", "screen", "--delay", "2s"}, A::Error, {},
        "--delay takes a whole number of seconds from 0 to 600, not '2s'");
    row("a negative delay", {"--capture", "screen", "--delay=-1"}, A::Error, {},
        "--delay takes a whole number of seconds from 0 to 600, not '-1'");
    row("a delay without a capture", {"--show", "--delay", "2"}, A::Error, {}, "--delay goes with --capture");
    row("a delay alone", {"--delay", "2"}, A::Error, {}, "--delay goes with --capture");
    row("capture with the pointer", {"--capture", "window", "--pointer"}, A::Start, "capture window pointer");
    // The order on the command line does not matter: the command puts the word first, then the
    // delay, then the pointer.
    row("the pointer after a wait", {"--pointer", "--delay", "2", "--capture", "monitor"}, A::Start,
        "capture monitor delay=2 pointer");
    row("no pointer in a region", {"--capture", "region", "--pointer"}, A::Error, {},
        "--pointer goes with --capture screen, window or monitor");
    row("a pointer without a capture", {"--pointer"}, A::Error, {},
        "--pointer goes with --capture screen, window or monitor");
}

void TestPlatform::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QByteArray, command);
    QFETCH(QString, error);
    QFETCH(QString, desktop);
    // The parser expects the program's name as its first argument, as in argv, so it is put in
    // front of the row's own.
    const cli::Parsed p = cli::parse(QStringList{QStringLiteral("vistrel")} + args);
    QCOMPARE(int(p.action), action);
    QCOMPARE(p.command, command);
    QCOMPARE(p.error, error);
    QCOMPARE(p.desktop, desktop);
    // What the running Vistrel makes of the command: the word, the delay.
    if (!command.isEmpty()) {
        // Takes the command apart and puts it together again, which must give the same bytes.
        // "capture monitor delay=2 pointer" has to come out with a delay above 0 and the pointer
        // set, while "show" has neither.
        QVERIFY(cli::isCommand(command));
        const cli::WordAndOptions w = cli::splitOptions(command);
        QVERIFY(w.valid);
        QCOMPARE(cli::withOptions(w.word, w.options), command);
        QCOMPARE(w.options.delaySeconds > 0, command.contains("delay="));
        QCOMPARE(w.options.pointer, command.endsWith(" pointer"));
    }
    // Lines no command line makes are not commands.
    for (const char* line : {"capture screen delay=", "capture screen delay=x", "capture screen delay=601",
                             "capture screen delay=2 delay=3", "capture screen pointer pointer", "capture screen now",
                             "capture", "show delay=-2"})
        QVERIFY2(!cli::isCommand(line), line);
    // The checks from the loop above to the end do not depend on the row and are repeated with
    // each of them.
    QVERIFY(cli::usage().startsWith(QStringLiteral("Usage: vistrel [options]")));
    // It names the keys in force: a key moved, one turned off.
    QTemporaryDir d;
    // A settings file in a temporary folder, so that the user's own keys have no say. An empty
    // text for a key means that the action has none.
    SettingsStore store(d.filePath(QStringLiteral("v.conf")));
    store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("SaveDialog"), QStringLiteral("Ctrl+Alt+S"));
    store.WriteSetting(QStringLiteral("Keys"), QStringLiteral("ToggleHidden"), QString());
    const QString help = cli::usage(hotkeys::readBindings(store, false).bindings);
    QVERIFY2(help.contains(QStringLiteral("save (Ctrl+Alt+S)")), qPrintable(help));
    QVERIFY2(help.contains(QStringLiteral("bring it back (no key)")), qPrintable(help));
    QVERIFY2(help.contains(QStringLiteral("reacts to its keys")) &&
                 help.contains(QStringLiteral("Print Screen (whole")),
             qPrintable(help));
    // The keys that were moved or turned off must not linger in the text beside what replaced
    // them.
    QVERIFY(!help.contains(QStringLiteral("Ctrl+Shift+X")) && !help.contains(QStringLiteral("Ctrl+Shift+H")));
    // The capture's options and the monitor capture are listed.
    for (const char* said : {"--delay <seconds>", "--pointer", "monitor, the monitor under the pointer"})
        QVERIFY2(help.contains(QLatin1String(said)), said);
}

void TestPlatform::primaryDisplay_data()
{
    using monitors::Monitor;
    QTest::addColumn<std::vector<Monitor>>("list");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    // Two monitors side by side that fill the 3840 by 1080 screen which primaryDisplay passes in.
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
    QTest::newRow("primary on the right, pointer on the left")
        << std::vector<Monitor>{{left, false}, {right, true}} << QPoint(10, 10) << right;
    QTest::newRow("no primary: the pointer's monitor")
        << std::vector<Monitor>{{left, false}, {right, false}} << QPoint(3000, 500) << right;
    // The right monitor is only 1024 high, so a pointer at y 1070 lies 47 pixels below its last
    // row, at an x within its width. The left monitor is more than a thousand pixels away, so the
    // right one is nearest.
    QTest::newRow("no primary, pointer in a gap: the nearest monitor")
        << std::vector<Monitor>{{QRect(0, 0, 1920, 1080), false}, {QRect(1920, 0, 1280, 1024), false}}
        << QPoint(3100, 1070) << QRect(1920, 0, 1280, 1024);
    QTest::newRow("no monitors: the whole screen") << std::vector<Monitor>{} << QPoint(5, 5) << QRect(0, 0, 3840, 1080);
    // The monitor would reach x 4920 but the screen ends at 3840, which leaves 3840 - 3000 = 840
    // pixels of its width.
    QTest::newRow("primary partly off the screen is clipped")
        << std::vector<Monitor>{{QRect(3000, 0, 1920, 1080), true}} << QPoint(0, 0) << QRect(3000, 0, 840, 1080);
    // Clipping this primary leaves nothing, as it starts beyond the screen's right edge. The
    // choice then falls back to the pointer, as if no monitor were primary.
    QTest::newRow("primary wholly off the screen: the pointer's")
        << std::vector<Monitor>{{QRect(5000, 0, 1920, 1080), true}, {left, false}} << QPoint(0, 0) << left;
}

void TestPlatform::primaryDisplay()
{
    QFETCH(std::vector<monitors::Monitor>, list);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    QCOMPARE(monitors::primaryArea(list, pointer, QRect(0, 0, 3840, 1080)), expected);
    // The monitor capture's: the one holding the pointer, primary or not.
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
    const std::vector<monitors::Monitor> two{{left, false}, {right, true}};
    QCOMPARE(monitors::pointerArea(two, QPoint(10, 10), QRect(0, 0, 3840, 1080)), left);
    QCOMPARE(monitors::pointerArea(two, QPoint(3000, 10), QRect(0, 0, 3840, 1080)), right);
    // With no monitors listed the whole screen is the answer, so a capture still has an area to
    // take.
    QCOMPARE(monitors::pointerArea({}, QPoint(3000, 10), QRect(0, 0, 3840, 1080)), QRect(0, 0, 3840, 1080));
}

void TestPlatform::screenshotRefusals_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("waitedMs");
    QTest::addColumn<bool>("gnome");
    // Fragments that all have to appear in the text, so its wording can change around them.
    QTest::addColumn<QStringList>("said");
    const QString allow = QStringLiteral("Settings, Apps, Vistrel, Screenshots");
    // This row and the next two share the code and the stored "no" and differ in the time alone.
    // 300 ms is too quick for a person, so the refusal dates from before; after 6000 ms the user
    // has just answered; 25100 ms is past the limit of the question.
    QTest::newRow("denied before, no question") << 2u << "no" << qint64(300) << true << QStringList{"Deny", allow};
    QTest::newRow("Deny answered now") << 2u << "no" << qint64(6000) << true << QStringList{"Deny was answered", allow};
    QTest::newRow("the question timed out")
        << 2u << "no" << qint64(25100) << true << QStringList{"not answered", "counts as Deny", allow};
    QTest::newRow("could not ask: not in front, or another question is up")
        << 2u << "" << qint64(200) << true << QStringList{"could not ask", "in front", "capture from it once"};
    // A stored "yes" rules out the user's refusal as the cause, so the text gives the bare code
    // instead of advice about permissions.
    QTest::newRow("allowed, yet no picture") << 2u << "yes" << qint64(400) << true << QStringList{"answered 2"};
    // Plasma's portal refuses at once with nothing stored when KWin cannot
    // make the picture: no word of a question there.
    QTest::newRow("another desktop's portal made no picture")
        << 2u << "" << qint64(150) << false << QStringList{"answered 2"};
    // In the portal's answers 1 means that the user cancelled and 2 that it ended in some other
    // way. A cancel needs no advice.
    QTest::newRow("cancelled") << 1u << "" << qint64(400) << false << QStringList{"cancelled"};
}

void TestPlatform::screenshotRefusals()
{
    QFETCH(uint, code);
    QFETCH(QString, stored);
    QFETCH(qint64, waitedMs);
    QFETCH(bool, gnome);
    QFETCH(QStringList, said);
    const QString why = platform::screenshotRefusal(code, stored, waitedMs, gnome);
    for (const QString& part : said)
        QVERIFY2(why.contains(part), qPrintable(why));
    // Only a question that timed out is called unanswered.
    QCOMPARE(why.contains(QLatin1String("not answered")), waitedMs >= 24000 && stored == QLatin1String("no"));
    // Only GNOME's own ways are told as GNOME's.
    QCOMPARE(why.contains(QLatin1String("GNOME asks")), gnome && stored.isEmpty() && code != 1);
}

// KWin's refusals, told as what the user can do about them.
void TestPlatform::kwinRefusals_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("said");
    // KWin permits its screenshot interface by a desktop entry that names the program and lists
    // that interface. The text therefore has to give the program's full path and the key to set.
    QTest::newRow("no desktop entry names the program")
        << "org.kde.KWin.ScreenShot2.Error.NoAuthorized"
        << QStringList{"/opt/build/vistrel", "full path", "X-KDE-DBUS-Restricted-Interfaces"};
    QTest::newRow("composited in software")
        << "org.kde.KWin.ScreenShot2.Error.Cancelled" << QStringList{"cancelled", "in software"};
    QTest::newRow("anything else, in KWin's words")
        << "org.kde.KWin.ScreenShot2.Error.InvalidScreen" << QStringList{"Invalid screen requested"};
}

void TestPlatform::kwinRefusals()
{
    QFETCH(QString, error);
    QFETCH(QStringList, said);
    // Each row gets the same message from KWin. The last row expects it back as it is, because its
    // error name has no explanation of its own.
    const QString why =
        platform::kwinRefusal(error, QStringLiteral("Invalid screen requested"), QStringLiteral("/opt/build/vistrel"));
    for (const QString& part : said)
        QVERIFY2(why.contains(part), qPrintable(why));
}

// Qt's Wayland platform plugin is found by either of its names (Qt 6.10
// renamed it), in Qt's folder or in QT_PLUGIN_PATH; not otherwise.
void TestPlatform::waylandPluginFound()
{
    // A folder for Qt's plugins, one for the search path, and one that has no platforms folder
    // inside, so a missing folder is covered as well.
    QTemporaryDir qt, extra, none;
    QVERIFY(QDir(qt.path()).mkpath("platforms") && QDir(extra.path()).mkpath("platforms"));
    // Creates an empty file, so the plugin has to be found by its name, without loading it or
    // reading its contents.
    const auto put = [](const QString& dir, const char* name) {
        QFile f(dir + "/platforms/" + name);
        return f.open(QIODevice::WriteOnly);
    };
    const std::string qtDir = qt.path().toStdString(), extraDir = extra.path().toStdString();
    // Both platforms folders exist but are empty, and that alone must not count as a plugin.
    QVERIFY(!platformchoice::waylandPluginIn(qtDir, extraDir));
    QVERIFY(put(qt.path(), "libqwayland.so"));
    QVERIFY(platformchoice::waylandPluginIn(qtDir, ""));
    QVERIFY(put(extra.path(), "libqwayland-generic.so"));
    // The search path is a list separated by colons whose first folder has nothing, so the search
    // must go on to the second. The plugin there has the other of its two names.
    QVERIFY(platformchoice::waylandPluginIn(none.path().toStdString(), none.path().toStdString() + ":" + extraDir));
    QVERIFY(!platformchoice::waylandPluginIn(none.path().toStdString(), none.path().toStdString()));
}

void TestPlatform::gnomeSettingsReadAsKeyUses()
{
    // Lines as `gsettings list-recursively` prints them on GNOME 50 as it
    // comes: a key per use, with the setting's other keys; an empty list,
    // an empty entry and a path (custom keybindings) are no keys.
    const QString listing =
        QStringLiteral("org.gnome.shell.keybindings screenshot ['<Shift>Print']\n"
                       "org.gnome.shell.keybindings show-screenshot-ui ['Print']\n"
                       "org.gnome.shell.keybindings toggle-message-tray ['<Super>v', '<Super>m']\n"
                       "org.gnome.shell.keybindings toggle-overview @as []\n"
                       "org.gnome.settings-daemon.plugins.media-keys help ['', '<Super>F1']\n"
                       "org.gnome.settings-daemon.plugins.media-keys custom-keybindings ['/org/gnome/custom0/']\n"
                       "org.gnome.settings-daemon.plugins.media-keys volume-step 6\n");
    const QList<platform::DesktopKeyUse> uses = platform::gsettingsUses(listing);
    // Each use is flattened to "owner action key|others", so that one comparison covers the
    // contents, the number and the order, and a failure prints readable text.
    QStringList seen;
    for (const platform::DesktopKeyUse& u : uses)
        seen << u.owner + QLatin1Char(' ') + u.action + QLatin1Char(' ') + u.key + QLatin1Char('|') +
                    u.others.join(QLatin1Char(','));
    // The tray setting has two keys and gives two uses, each naming the other key after the bar.
    // The help setting has one real key beside an empty entry, so nothing follows its bar.
    QCOMPARE(seen, (QStringList{
                       QStringLiteral("org.gnome.shell.keybindings screenshot <Shift>Print|"),
                       QStringLiteral("org.gnome.shell.keybindings show-screenshot-ui Print|"),
                       QStringLiteral("org.gnome.shell.keybindings toggle-message-tray <Super>v|<Super>m"),
                       QStringLiteral("org.gnome.shell.keybindings toggle-message-tray <Super>m|<Super>v"),
                       QStringLiteral("org.gnome.settings-daemon.plugins.media-keys help <Super>F1|"),
                   }));
    // What they hold of Vistrel's keys, and the commands that free them
    // (keeping a setting's other key).
    const desktop_keys::HeldKeys held =
        desktop_keys::heldKeys(hotkeys::defaultBindings(), uses, QStringLiteral("org.vistrel.Vistrel"));
    // Of the five uses, only the two with Print clash with the default bindings. They come back in
    // the reverse of the listing's order, and as neither setting has another key, the freeing
    // command leaves it an empty list.
    QCOMPARE(held.size(), 2);
    QCOMPARE(held[0].freeing, QStringLiteral("gsettings set org.gnome.shell.keybindings show-screenshot-ui \"[]\""));
    QCOMPARE(held[1].freeing, QStringLiteral("gsettings set org.gnome.shell.keybindings screenshot \"[]\""));
}

// Expands to a main function that makes a QCoreApplication and runs the slots, which is enough for
// the timers and event loops used here without a display. Where it stands among the definitions
// does not matter.
QTEST_GUILESS_MAIN(TestPlatform)
void TestPlatform::autoSaveFolder_data()
{
    // Where the program lies, and whether its pictures go beside it; the
    // user is the owner of a folder made here unless the row says otherwise.
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<bool>("beside");
    // Values that begin with "own" are not paths but markers, which autoSaveFolder replaces with
    // folders it creates for the run.
    QTest::newRow("own copy in the home folder") << "own" << true;
    QTest::newRow("own copy, other user") << "own, other user" << false;
    QTest::newRow("own copy outside the home folder (/tmp)") << "own, outside" << false;
    // Run as root, the test owns this folder, and with a home of / the folder lies inside the home
    // as well. It must be turned down all the same, as a system folder.
    QTest::newRow("/usr/bin, even for root") << "/usr/bin" << false;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << false;
    QTest::newRow("/opt") << "/opt" << false;
    QTest::newRow("/sbin") << "/sbin" << false;
    QTest::newRow("/lib64") << "/lib64" << false;
    QTest::newRow("missing") << "/nonexistent/vistrel" << false;
    QTest::newRow("none") << "" << false;
}

void TestPlatform::autoSaveFolder()
{
    QFETCH(QString, exeDir);
    QFETCH(bool, beside);
    QTemporaryDir home;
    const QString own = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(own);
    QTemporaryDir elsewhere; // under /tmp, the user's own all the same
    unsigned uid = ::getuid();
    QString homeDir = home.path();
    // Turns the marker into a real folder. For another user the id is raised by one and the folder
    // left as it is, so its owner no longer matches the user asked about.
    if (exeDir.startsWith(QLatin1String("own"))) {
        if (exeDir.endsWith(QLatin1String("other user")))
            uid += 1;
        exeDir = exeDir.endsWith(QLatin1String("outside")) ? elsewhere.path() : own;
    }
    if (exeDir.startsWith(QLatin1String("/usr")) || exeDir.startsWith(QLatin1String("/opt")))
        homeDir = QStringLiteral("/"); // a home of / holds nothing
    const QString pictures = QStringLiteral("/home/someone/Pictures");
    // The expected folder is either the program's own, after the markers have been replaced, or a
    // Vistrel folder inside the pictures folder. The missing and the empty program folder end up
    // in the latter too.
    QCOMPARE(chooseAppFolder(exeDir, pictures, uid, homeDir), beside ? exeDir : pictures + QStringLiteral("/Vistrel"));
}

void TestPlatform::folderTheDesktopCannotOpen_data()
{
    // The opener on the PATH: one that opens, one that finds no program for
    // folders (as xdg-open without a file manager), none at all.
    QTest::addColumn<QByteArray>("opener"); // the script; empty: no xdg-open
    QTest::addColumn<QString>("said");      // part of the reason; empty: nothing said
    QTest::newRow("opens") << QByteArray("#!/bin/sh\nexit 0\n") << QString();
    QTest::newRow("no file manager") << QByteArray("#!/bin/sh\nexit 3\n") << "found no program that opens folders";
    QTest::newRow("no opener") << QByteArray() << "xdg-open is not installed";
}

void TestPlatform::folderTheDesktopCannotOpen()
{
    QFETCH(QByteArray, opener);
    QFETCH(QString, said);
    // Becomes the whole PATH, so an xdg-open installed on the machine cannot be picked up. The
    // scripts name /bin/sh in full and run without it.
    QTemporaryDir bin;
    if (!opener.isEmpty()) {
        QFile f(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(opener);
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    auto shell = platform::createXdgShell();
    QStringList told;
    shell->setOpenFailedHandler(
        [&](const QString& folder, const QString& why) { told << folder + QLatin1Char('|') + why; });
    // True is expected in each row, also where there is no opener at all. A failure is not told by
    // the return value but later, through the handler.
    QVERIFY(shell->openFolder(QStringLiteral("/some/folder")));
    // That nothing is reported cannot be waited for, so this row starts a second opener that fails
    // and waits for its report instead.
    if (said.isEmpty()) {
        // An opener that works says nothing: a failing one started after it
        // is the only one heard of.
        QTemporaryDir other;
        QFile f(other.filePath(QStringLiteral("xdg-open")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 3\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(other.path()));
        QVERIFY(shell->openFolder(QStringLiteral("/other")));
        // PATH goes back as soon as openFolder returns and before the wait, so running out of time
        // leaves the environment whole. The opener has to have been looked up by then.
        qputenv("PATH", path);
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 10000);
        // Exactly one report, and it has to be for the second folder. One for /some/folder would
        // mean that an opener which ended with 0 was taken for a failure.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(QStringLiteral("/other|")), qPrintable(told[0]));
        return;
    }
    qputenv("PATH", path);
    // Turns the event loop until the handler has been called, for ten seconds at most, since the
    // opener's end is noticed only after openFolder has returned.
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 10000);
    QVERIFY2(told[0].startsWith(QStringLiteral("/some/folder|")) && told[0].contains(said), qPrintable(told[0]));
}
#include "test_platform.moc"
