#pragma once

// Helpers for tests that drive the real vistrel binary on the test
// command's X server with xdotool, xclip and our own xhelper.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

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

// Visible windows of a process whose title is exactly `title`.
inline QStringList windowsOf(qint64 pid, const QString& title = QStringLiteral("Vistrel"))
{
    const Ran r = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(pid), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits until the process shows exactly one window with that title.
inline QString waitForWindow(qint64 pid, const QString& title = QStringLiteral("Vistrel"), int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QStringList w = windowsOf(pid, title);
        if (w.size() == 1)
            return w.first();
        QTest::qWait(50);
    }
    return {};
}

// One vistrel process with its own settings folder.
class VistrelProcess {
public:
    explicit VistrelProcess(const QString& configHome, const QString& binary = QStringLiteral(VISTREL_BINARY))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(binary, {});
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
    QProcess proc;
};

// Activates a window and waits until the window manager says it is active.
inline bool activate(const QString& window)
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, 5000);
    for (int i = 0; i < 100; ++i) {
        if (QString::fromUtf8(xhelper({QStringLiteral("active")}).out) == window)
            return true;
        QTest::qWait(20);
    }
    return false;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
