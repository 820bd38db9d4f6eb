// Screen pictures from X servers of other depths than 24, each on an Xvfb
// this test starts itself: 8-bit PseudoColor (colour-map indices), 16-bit
// (5-6-5) and 30-bit (10 bits a channel) TrueColor. Each colour painted must
// come back as the 8-bit value nearest to what the server holds, never a
// level darker, and the 8-bit screen not black. On the 8-bit screen, where
// Qt draws no window, the program says so once instead of complaining at
// every paint.
// Usage: test_depths_x11 8|16|30
#include "services.h"
#include "x11_internal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

// An Xvfb of the given depth; its display name once it takes clients.
struct Server {
    pid_t pid = -1;
    std::string display;
    explicit Server(int depth)
    {
        // Another server may take the same number at the same moment: a
        // server that does not come up is replaced by a new one.
        for (int attempt = 0; attempt < 3 && display.empty(); ++attempt) {
            stop();
            start(depth);
            if (display.empty())
                continue;
            Display* d = XOpenDisplay(display.c_str());
            if (d)
                XCloseDisplay(d);
            else
                display.clear();
        }
    }
    ~Server() { stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

private:
    void start(int depth)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            const int out = ::dup(fds[1]); // not closed on exec
            const std::string screen = "320x240x" + std::to_string(depth);
            const std::string fd = std::to_string(out);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server writes its number and a new line once it takes clients.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            display = ":" + number;
    }
    void stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
        display.clear();
    }
};

// The colour a channel of `maxValue` levels holds, to 8 bits, rounded.
int nearest(unsigned long v, unsigned long maxValue)
{
    return static_cast<int>((v * 255 + maxValue / 2) / maxValue);
}

int shiftOf(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// The program on a screen Qt cannot draw on: one line that says why the
// windows stay empty, none of QPainter's, and commands still served.
void windowsThatCannotBeDrawnAreSaidOnce(const std::string& display)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VISTREL_BINARY), args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VISTREL_BINARY), {});
    // The main window mapped (and so exposed and painted).
    bool mapped = false;
    QElapsedTimer t;
    t.start();
    while (!mapped && t.elapsed() < 10000) {
        QProcess search;
        search.setProcessEnvironment(env);
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^Vistrel$")});
        mapped = search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty();
        if (!mapped)
            QThread::msleep(50);
    }
    check(mapped, "the main window is mapped on the 8-bit screen");
    check(run({QStringLiteral("--capture"), QStringLiteral("screen")}) == 0, "a capture from the command line runs");
    check(run({QStringLiteral("--quit")}) == 0, "--quit is taken");
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished();
    }
    const QByteArray err = app.readAllStandardError();
    check(!err.contains("QPainter"), "no QPainter complaints: " + err.left(300).toStdString());
    check(err.count("on which Qt draws no window") == 1, "the empty windows said once");
}

} // namespace

int main(int argc, char** argv)
{
    const int depth = argc > 1 ? std::atoi(argv[1]) : 8;
    Server server(depth);
    if (server.display.empty()) {
        std::fprintf(stderr, "no Xvfb of depth %d could be started\n", depth);
        return 1;
    }
    ::setenv("DISPLAY", server.display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Display* d = XOpenDisplay(server.display.c_str());
    if (!d)
        return 1;
    const int scr = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, scr);
    std::printf("depth %d, visual class %d\n", DefaultDepth(d, scr), visual->c_class);

    // Colours as 16-bit requests; on TrueColor each channel's value is
    // chosen where truncating would give one level less than rounding
    // (5 bits: 16 is 131.6; 6 bits: 33 is 133.6; 10 bits: 513 is 127.9).
    struct Paint {
        unsigned short r, g, b;
    };
    std::vector<Paint> paints;
    if (depth == 16)
        paints = {{16 * 65535 / 31, 33 * 65535 / 63, 16 * 65535 / 31}, {0xFFFF, 0, 0x8000}};
    else if (depth == 30)
        paints = {{513 * 65535 / 1023, 770 * 65535 / 1023, 257 * 65535 / 1023}, {0xFFFF, 0x0400, 0}};
    else
        paints = {{0x8000, 0x4000, 0xC000}, {0xFFFF, 0xFFFF, 0}, {0x1000, 0x2000, 0x3000}};

    XSetWindowAttributes a{};
    a.override_redirect = True;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), 10, 10, 100, 80, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(d, w);
    auto screen = platform::createX11Screen();
    for (const Paint& p : paints) {
        XColor c{};
        c.red = p.r;
        c.green = p.g;
        c.blue = p.b;
        c.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(d, DefaultColormap(d, scr), &c)) {
            check(false, "a colour could be allocated");
            continue;
        }
        XSetWindowBackground(d, w, c.pixel);
        XClearWindow(d, w);
        XSync(d, False);
        // What the server holds for the pixel, to 8 bits.
        int er = c.red >> 8, eg = c.green >> 8, eb = c.blue >> 8;
        if (visual->c_class == TrueColor) {
            const auto channel = [&](unsigned long mask) {
                return nearest((c.pixel & mask) >> shiftOf(mask), mask >> shiftOf(mask));
            };
            er = channel(visual->red_mask);
            eg = channel(visual->green_mask);
            eb = channel(visual->blue_mask);
        }
        const QImage shot = screen->wholeScreen();
        char what[160];
        if (shot.isNull()) {
            check(false, "a picture of the screen");
            continue;
        }
        const QRgb got = shot.pixel(50, 40);
        std::snprintf(what, sizeof what, "pixel %lu painted, captured %d,%d,%d, expected %d,%d,%d", c.pixel, qRed(got),
                      qGreen(got), qBlue(got), er, eg, eb);
        check(qRed(got) == er && qGreen(got) == eg && qBlue(got) == eb, what);
    }
    screen.reset();
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    int checks = static_cast<int>(paints.size());
    if (depth == 8) {
        windowsThatCannotBeDrawnAreSaidOnce(server.display);
        checks += 5;
    }
    std::printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
