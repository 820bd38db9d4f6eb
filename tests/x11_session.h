#pragma once

// Helpers for tests that drive the real vistrel binary on the test
// command's X server with xdotool, xclip and our own xhelper.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>

struct Ran {
    int code = -1;
    QByteArray out;
};

inline Ran runTool(const QString& program, const QStringList& args, int timeoutMs = 10000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitCode(), p.readAllStandardOutput().trimmed()};
}

inline Ran xdotool(const QStringList& args, int timeoutMs = 10000)
{
    return runTool(QStringLiteral("xdotool"), args, timeoutMs);
}

inline Ran xhelper(const QStringList& args)
{
    return runTool(QStringLiteral(VISTREL_XHELPER), args);
}

// Waits until `condition` holds, serving events meanwhile. It looks every
// 50 ms: most looks run a tool, and a tighter loop of them would take the
// processor from the program under test, which runs at a lower priority.
template <class Condition> bool waitUntil(Condition condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50); // the interval between looks
    }
    return true;
}

// Visible windows of a process whose title is exactly `title`.
inline QStringList windowsOf(qint64 pid, const QString& title = QStringLiteral("Vistrel"))
{
    const Ran r = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                           QLatin1Char('^') + title + QLatin1Char('$')});
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits until the process shows exactly one window with that title.
inline QString waitForWindow(qint64 pid, const QString& title = QStringLiteral("Vistrel"), int timeoutMs = 10000)
{
    QString window;
    waitUntil(
        [&] {
            const QStringList w = windowsOf(pid, title);
            window = w.size() == 1 ? w.first() : QString();
            return !window.isEmpty();
        },
        timeoutMs);
    return window;
}

// The lines a program has announced on VISTREL_TEST_READY_PATH.
inline int readyLines(const QString& path, const QByteArray& what)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(f.readAll().split('\n').count(what));
}

// One vistrel process with its own settings folder. It announces what it is
// ready for in a file of its own (VISTREL_TEST_READY_PATH).
class VistrelProcess {
public:
    explicit VistrelProcess(const QString& configHome, const QString& binary = QStringLiteral(VISTREL_BINARY),
                            const QStringList& args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("VISTREL_TEST_READY_PATH"), readyPath());
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(binary, args);
    }
    ~VistrelProcess()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished();
        }
    }
    [[nodiscard]] qint64 pid() const { return proc.processId(); }
    bool waitForExit(int timeoutMs = 10000) { return proc.waitForFinished(timeoutMs); }
    // Once the program has said `what` `count` times: "started" (its instance
    // answers and its key poll runs), "frozen" (a frozen screen is mapped
    // and holds the keyboard and the pointer).
    bool waitReady(const QByteArray& what = "started", int count = 1, int timeoutMs = 20000)
    {
        return waitUntil([&] { return readyLines(readyPath(), what) >= count; }, timeoutMs);
    }
    [[nodiscard]] int announced(const QByteArray& what) const { return readyLines(readyPath(), what); }
    [[nodiscard]] QString readyPath() const { return readyDir_.filePath(QStringLiteral("ready")); }

    // The "frozen" lines waitForOverlay(VistrelProcess&) has seen.
    int frozenSeen = 0;

private:
    QTemporaryDir readyDir_;

public:
    QProcess proc;
};

// Activates a window and waits until the window manager says it is active.
inline bool activate(const QString& window)
{
    // Asked without xdotool's own wait, which lasts until the window is
    // active: a window that hands the focus on never is.
    xdotool({QStringLiteral("windowactivate"), window}, 5000);
    return waitUntil([&] { return QString::fromUtf8(xhelper({QStringLiteral("active")}).out) == window; }, 5000);
}

// Answers a message box as a user would: focus it and press Return, again
// if the first press came before the box took keyboard input. True once
// `process` has ended.
inline bool answerBox(const QString& box, QProcess& process)
{
    for (int i = 0; i < 10; ++i) {
        activate(box);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        if (process.waitForFinished(1000))
            return true;
    }
    return false;
}

// Presses keys (xdotool's names) in the window that has the focus.
inline void keys(const QStringList& k)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + k);
}

// Waits until the window manager says the window is the active one.
inline bool isActive(const QString& window)
{
    return waitUntil([&] { return QString::fromUtf8(xhelper({QStringLiteral("active")}).out) == window; }, 5000);
}

// The process's tray icon: x, y, width, height and window; empty without one.
inline QList<qint64> trayIcon(qint64 pid)
{
    QList<qint64> r;
    for (const QByteArray& n : xhelper({QStringLiteral("trayicon"), QString::number(pid)}).out.split(' '))
        if (!n.isEmpty())
            r << n.toLongLong();
    return r.size() == 5 ? r : QList<qint64>{};
}

// A popup menu of the process: a visible window other than `main`.
inline QString popupOf(qint64 pid, const QString& main)
{
    const QList<qint64> tray = trayIcon(pid);
    const QString icon = tray.isEmpty() ? QString() : QString::number(tray[4]);
    const Ran r =
        xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), QStringLiteral(".*")});
    for (const QString& w : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (w != main && w != icon && xhelper({QStringLiteral("viewable"), w}).out == "1" &&
            xhelper({QStringLiteral("frame"), w}).out != "1920x1080")
            return w;
    return {};
}

// Opens a menu by the keys `opener` (e.g. "alt+f"), presses `item` once it
// is up, and waits until it is gone: the item has run.
inline bool chooseFromMenu(qint64 pid, const QString& main, const QString& opener, const QString& item)
{
    xdotool({QStringLiteral("key"), opener});
    QString menu;
    if (!waitUntil([&] { return !(menu = popupOf(pid, main)).isEmpty(); }, 5000))
        return false;
    xdotool({QStringLiteral("key"), item});
    // Unmapped, or destroyed (then xhelper cannot look at it).
    return waitUntil([&] { return xhelper({QStringLiteral("viewable"), menu}).out != "1"; }, 5000);
}

// Waits until the process shows no window with that title.
inline bool noWindow(qint64 pid, const QString& title, int timeoutMs = 5000)
{
    return waitUntil([&] { return windowsOf(pid, title).isEmpty(); }, timeoutMs);
}

// A window's place on the screen, by xwininfo: its inside, or with
// `frame` its outer edge (xdotool's geometry adds the frame once more under
// some window managers).
inline QRect windowRect(const QString& window, bool frame = false)
{
    QStringList args{QStringLiteral("-id"), window};
    if (frame)
        args.prepend(QStringLiteral("-frame"));
    const Ran r = runTool(QStringLiteral("xwininfo"), args);
    int x = 0, y = 0, w = 0, h = 0;
    for (const QByteArray& raw : r.out.split('\n')) {
        const QByteArray line = raw.trimmed();
        const int value = line.mid(line.lastIndexOf(' ') + 1).toInt();
        if (line.startsWith("Absolute upper-left X:"))
            x = value;
        else if (line.startsWith("Absolute upper-left Y:"))
            y = value;
        else if (line.startsWith("Width:"))
            w = value;
        else if (line.startsWith("Height:"))
            h = value;
    }
    return {x, y, w, h};
}

// A folder for a copy of the program whose auto-saves land beside it: a
// copy keeps its pictures beside it only inside the user's home folder.
inline QString copyFolderTemplate()
{
    return QDir::homePath() + QStringLiteral("/.vistrel-test-XXXXXX");
}

// A copy of the program at `target` (its auto-saves land beside it when the
// folder is one of copyFolderTemplate()'s): the executable and the whole
// program it loads from its own folder.
inline bool copyVistrel(const QString& target)
{
    const QString module = QFileInfo(QStringLiteral(VISTREL_BINARY)).dir().filePath(QStringLiteral("vistrel-gui.so"));
    return QFile::copy(QStringLiteral(VISTREL_BINARY), target) &&
           QFile::copy(module, QFileInfo(target).dir().filePath(QStringLiteral("vistrel-gui.so")));
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The CLIPBOARD selection as other clients see it, through xclip.
inline void resetClipboard()
{
    QProcess p;
    p.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    p.write("none");
    p.closeWriteChannel();
    p.waitForFinished();
}

inline QByteArray targets()
{
    return runTool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                             QStringLiteral("-t"), QStringLiteral("TARGETS"), QStringLiteral("-o")})
        .out;
}

inline QImage pastedImage(const char* mime = "image/png")
{
    return QImage::fromData(
        runTool(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QString::fromLatin1(mime), QStringLiteral("-o")})
            .out);
}

// Counts the changes of the CLIPBOARD selection's owner from its start on:
// what clipboard managers and other readers see as new clipboard contents.
class ClipboardOwners {
public:
    ClipboardOwners()
    {
        proc_.start(QStringLiteral(VISTREL_XHELPER), {QStringLiteral("clipowners")});
        proc_.waitForReadyRead(5000);
        proc_.readLine(); // "ready"
    }
    ~ClipboardOwners()
    {
        proc_.kill();
        proc_.waitForFinished();
    }
    // The changes seen so far, once `quietMs` have passed without another.
    int changes(int quietMs = 600)
    {
        while (proc_.waitForReadyRead(quietMs))
            seen_ += proc_.readAll().count("owner");
        seen_ += proc_.readAll().count("owner");
        return seen_;
    }

private:
    QProcess proc_;
    int seen_ = 0;
};

// The whole screen now, read by ImageMagick (an independent client).
inline QImage screenNow()
{
    return QImage::fromData(runTool(QStringLiteral("import"),
                                    {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")})
                                .out)
        .convertToFormat(QImage::Format_RGB32);
}

// Where the test CUPS's PDF queues write (set by scripts/test.sh).
inline QString pdfDir()
{
    return qEnvironmentVariable("VISTREL_TEST_PDF_DIR");
}

// The PDFs there with their last change. Job numbers start again with each
// CUPS daemon, so a new job may rewrite an old file's name.
inline QHash<QString, QDateTime> pdfs()
{
    QHash<QString, QDateTime> out;
    for (const QFileInfo& f : QDir(pdfDir()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
        out.insert(f.fileName(), f.lastModified());
    return out;
}

// True once the process shows a window covering the whole screen.
inline bool waitForOverlay(qint64 pid, bool shown = true, int timeoutMs = 5000)
{
    return waitUntil(
        [&] {
            bool found = false;
            const Ran r = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                   QStringLiteral(".*")});
            for (const QString& w : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                found = found || xhelper({QStringLiteral("frame"), w}).out == "1920x1080";
            return found == shown;
        },
        timeoutMs);
}

// True once the program's frozen screen covers the screen and holds the
// keyboard and the pointer: it said "frozen" once more than at the last wait.
inline bool waitForOverlay(VistrelProcess& app, int timeoutMs = 5000)
{
    if (!waitForOverlay(app.pid(), true, timeoutMs) || !app.waitReady("frozen", app.frozenSeen + 1, timeoutMs))
        return false;
    app.frozenSeen = app.announced("frozen");
    return true;
}

// Shift held, as a hand holds it, while Print Screen is pressed: the poll asks
// for Shift twice, so a Shift already let go does not crop.
inline void shiftPrint()
{
    // The holds are the hand's own timing, not waits for the program.
    xdotool({QStringLiteral("keydown"), QStringLiteral("shift")});
    QTest::qWait(60);
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QTest::qWait(60);
    xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
}

inline bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return false;
    return true;
}

inline void drag(int button, QPoint from, const QList<QPoint>& through)
{
    const QString b = QString::number(button);
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
    xdotool({QStringLiteral("mousedown"), b});
    for (const QPoint& p : through)
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    QTest::qWait(100); // the button held a moment at the end, as a hand holds it
    xdotool({QStringLiteral("mouseup"), b});
}

// Waits for one PDF written after `before` was taken and returns its path.
inline QString newPdf(const QHash<QString, QDateTime>& before, int timeoutMs = 30000)
{
    QStringList changed;
    if (!waitUntil(
            [&] {
                changed.clear();
                const auto now = pdfs();
                for (auto it = now.begin(); it != now.end(); ++it)
                    if (!before.contains(it.key()) || before.value(it.key()) != it.value())
                        changed << it.key();
                return !changed.isEmpty();
            },
            timeoutMs))
        return {};
    // Written to the end: its size stays the same over a look 300 ms later
    // (the printer tells no test when it is done).
    const QString path = QDir(pdfDir()).filePath(changed.first());
    qint64 size = -1;
    while (QFileInfo(path).size() != size) {
        size = QFileInfo(path).size();
        QTest::qWait(300);
    }
    return changed.size() == 1 ? path : QString();
}

// Xvfb on a free display number, with openbox when given its mouse
// bindings (the test command's openbox has none; "" for none here either);
// DISPLAY names it while this lives, so the tools and the program the test
// starts talk to it. Each is ended by its pid.
class OwnXServer {
public:
    explicit OwnXServer(const QString& screen, const std::optional<QString>& wmMouse = std::nullopt)
    {
        displayFile_.open();
        // -displayfd writes the number it took; -noreset keeps the monitors
        // set by xrandr when their client has gone, and keeps the server up
        // when a probe ends before the window manager connects.
        proc_.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1 -nolisten tcp -noreset "
                                                          "3>'%2' 2>/dev/null")
                                               .arg(screen, displayFile_.fileName())});
        waitUntil(
            [&] {
                QFile f(displayFile_.fileName());
                if (f.open(QIODevice::ReadOnly))
                    number_ = QString::fromLatin1(f.readAll().trimmed());
                return !number_.isEmpty();
            },
            5000);
        previous_ = qgetenv("DISPLAY");
        if (number_.isEmpty())
            return;
        qputenv("DISPLAY", ":" + number_.toLatin1());
        if (!wmMouse)
            return;
        QFile config(home_.filePath(QStringLiteral("openbox.xml")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(("<?xml version=\"1.0\"?><openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                      "<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>"
                      "<placement><policy>Smart</policy></placement><desktops><number>1</number></desktops>"
                      "<keyboard></keyboard><mouse>" +
                      *wmMouse + "</mouse></openbox_config>")
                         .toUtf8());
        config.close();
        wm_.setProcessChannelMode(QProcess::MergedChannels);
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config.fileName()});
        // Up once it names itself on the root window (a loaded machine has
        // seen openbox take more than ten seconds).
        managed_ = waitUntil(
            [] {
                return runTool(QStringLiteral("xprop"),
                               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .out.contains("window id");
            },
            30000);
    }
    ~OwnXServer()
    {
        for (QProcess* p : {&wm_, &proc_})
            if (p->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
                p->waitForFinished(5000);
            }
        qputenv("DISPLAY", previous_);
    }
    // The server runs, and the window manager when one was asked for.
    [[nodiscard]] bool running() const
    {
        return !number_.isEmpty() && proc_.state() == QProcess::Running &&
               (wm_.state() == QProcess::NotRunning ? !wmAsked() : managed_);
    }

private:
    [[nodiscard]] bool wmAsked() const { return QFileInfo::exists(home_.filePath(QStringLiteral("openbox.xml"))); }

    QTemporaryDir home_;
    QTemporaryFile displayFile_;
    QProcess proc_;
    QProcess wm_;
    QString number_;
    QByteArray previous_;
    bool managed_ = false;
};
