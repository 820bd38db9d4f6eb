#pragma once

// Helpers for tests that drive the real vistrel binary on the test
// command's X server with xdotool, xclip and our own xhelper.
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QImage>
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
    const Ran r = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                           QLatin1Char('^') + title + QLatin1Char('$')});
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
