// Vistrel: a screen-capture utility that lives in the tray. This is the
// whole program; src/app/launcher.cpp starts it.
#include "app.h"
#include "app_id.h"
#include "command_words.h"
#include "core/Form2.h"
#include "core/command_line.h"
#include "core/desktop_keys.h"
#include "core/hotkeys.h"
#include "core/settings.h"
#include "cups_printers.h"
#include "key_holders.h"
#include "platform_choice.h"
#include "services.h"
#include "single_instance.h"
#include "termination.h"
#include "test_ready.h"
#include "wayland_services.h"
#include "x11_services.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The exit status for a command handed to the running Vistrel, with its
// reason on stderr; -1 when no Vistrel took it because none runs.
int reportSent(platform::SingleInstance::Sent sent, const QByteArray& command, const std::string& why)
{
    return platform::wire::report(sent, command.toStdString(), why);
}

// Qt's Wayland platform plugin is a package of its own.
bool waylandPluginInstalled()
{
    return platformchoice::waylandPluginIn(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString(),
                                           qgetenv("QT_PLUGIN_PATH").toStdString());
}

// Without HOME the home folder comes from the password database, and every
// part of the program (Qt included) must agree on it. False, said on
// stderr, when there is none.
bool settleHome()
{
    const QString home = SettingsStore::homeFolder();
    if (home.isEmpty()) {
        std::fprintf(stderr, "vistrel: no home folder: HOME is unset and the password database names none\n");
        return false;
    }
    if (qEnvironmentVariableIsEmpty("HOME"))
        qputenv("HOME", QFile::encodeName(home));
    return true;
}

// With the client buffer integration "none", Qt says on stderr at each start
// that there is no such integration: as asked. Everything else goes through.
QtMessageHandler qtMessages = nullptr;
void quietAboutNoIntegration(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && context.category && std::strcmp(context.category, "qt.qpa.wayland") == 0 &&
        (text.startsWith(QLatin1String("Failed to load client buffer integration: \"none\"")) ||
         text.startsWith(QLatin1String("Available client buffer integrations:"))))
        return;
    if (qtMessages)
        qtMessages(type, context, text);
}

} // namespace

// The whole program, loaded by the small `vistrel` launcher when the
// command line is more than a command for the Vistrel already running.
extern "C" __attribute__((visibility("default"))) int vistrel_main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const cli::Parsed cmd = cli::parse(args);
    switch (cmd.action) {
    case cli::Parsed::Action::Help: {
        // The keys in force, read only (a Vistrel running meanwhile owns
        // the store); the defaults without a home folder.
        hotkeys::Bindings keys = hotkeys::defaultBindings();
        if (!SettingsStore::homeFolder().isEmpty()) {
            SettingsStore store(SettingsStore::defaultPath());
            keys = hotkeys::readBindings(store, false).bindings;
        }
        std::fputs(qPrintable(cli::usage(keys)), stdout);
        return 0;
    }
    case cli::Parsed::Action::Version:
        std::printf("vistrel %s\n", VISTREL_VERSION);
        return 0;
    case cli::Parsed::Action::Error:
        std::fprintf(stderr, "vistrel: %s; see vistrel --help\n", qPrintable(cmd.error));
        return 2;
    case cli::Parsed::Action::Bindings: {
        // Read only: a Vistrel running meanwhile owns the store.
        if (!settleHome())
            return 1;
        SettingsStore store(SettingsStore::defaultPath());
        const auto desktop = cmd.desktop.isEmpty()
                                 ? desktop_keys::desktopOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))
                                 : *desktop_keys::desktopNamed(cmd.desktop);
        const hotkeys::Bindings bindings = hotkeys::readBindings(store, false).bindings;
        // On the desktop it is for, the keys its own programs hold are asked
        // there (briefly); elsewhere its defaults are named.
        std::optional<desktop_keys::HeldKeys> held;
        bool portalHolds = false;
        if (desktop == desktop_keys::desktopOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
            int qtArgc = 1;
            char* qtArgv[] = {argv[0], nullptr};
            const QCoreApplication asking(qtArgc, qtArgv);
            if (const auto holders = platform::createKeyHolders()) {
                QStringList keys;
                for (const hotkeys::Binding& b : bindings)
                    keys << desktop_keys::qtKeyText(b.chord);
                held = desktop_keys::heldKeys(bindings, holders->findNow(keys, 2000), QString::fromLatin1(appid::kId));
                portalHolds = holders->portalHolds(QString::fromLatin1(appid::kId), 2000);
            }
        }
        std::fputs(qPrintable(desktop_keys::text(desktop, bindings, App::programForDesktop(), {}, held, portalHolds)),
                   stdout);
        return 0;
    }
    case cli::Parsed::Action::Start:
        break;
    }

    // The protocol, decided as the launcher decides it.
    const bool plugin = waylandPluginInstalled();
    const std::string asked = cmd.platform.toStdString();
    const std::string qpa = qgetenv("QT_QPA_PLATFORM").toStdString();
    const std::string session = qgetenv("WAYLAND_DISPLAY").toStdString();
    const bool wayland = platformchoice::wantsWayland(asked, qpa, session, plugin);
    if (wayland && !plugin) {
        std::fprintf(stderr, "vistrel: Qt's Wayland platform is not installed (Debian package qt6-wayland)\n");
        return 1;
    }
    if (!wayland && platformchoice::wantsWayland(asked, qpa, session, true)) {
        // Without Qt's Wayland platform, XWayland is the way that remains:
        // the windows and dialogs work, captures are refused (XWayland
        // shows an X11 program nothing of the desktop).
        std::fprintf(stderr, "vistrel: Qt's Wayland platform is not installed (Debian package qt6-wayland); running "
                             "through XWayland, where the screen cannot be captured\n");
    }
    // The display the single instance is per: the X server, or the
    // compositor's socket.
    const QString display =
        wayland ? platform::SingleInstance::waylandDisplay(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                                               ? QStringLiteral("wayland-0")
                                                               : qEnvironmentVariable("WAYLAND_DISPLAY"),
                                                           qEnvironmentVariable("XDG_RUNTIME_DIR"))
                : qEnvironmentVariable("DISPLAY");
    // A command for the Vistrel already running goes straight to its socket:
    // no display connection, no application object, so that many commands
    // at once (a key held down in a desktop's shortcut settings) cost the X
    // server nothing and answer fast.
    if (!cmd.command.isEmpty() && !display.isEmpty()) {
        std::string why;
        const auto sent = platform::SingleInstance::forward(display, cmd.command, 2000, &why);
        if (const int status = reportSent(sent, cmd.command, why); status >= 0)
            return status;
        if (cmd.command == "quit") {
            std::fprintf(stderr, "vistrel: no Vistrel is running for this display\n");
            return 1;
        }
    }

    if (!settleHome())
        return 1;

    QString why;
    if (wayland ? !platform::waylandDisplayAvailable(&why) : !platform::x11DisplayAvailable(&why)) {
        std::fprintf(stderr, "vistrel: needs %s: %s\n", wayland ? "a Wayland compositor" : "an X11 display",
                     qPrintable(why));
        return 1;
    }
    // A screen-capture tool runs natively: through XWayland it would see
    // neither the keys nor the pixels of Wayland windows.
    qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
    // Qt's Wayland windows draw into shared memory unless a client buffer
    // integration is loaded, and the one there is loads the GL stack for the
    // first window (Mesa, and with its software renderer LLVM: some 50 MB).
    // Our windows draw without GL: none is loaded unless the user names one.
    if (wayland && !qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")) {
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
        qtMessages = qInstallMessageHandler(quietAboutNoIntegration);
    }
    // Qt's own event dispatcher: the 10 ms poll wakes the program a hundred
    // times a second, and each wake-up costs less than through GLib's loop.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");

    // Qt reads an option "-platform" (or "--platform") of its own, for its
    // plugin's name: ours, already decided above, is kept from it.
    std::vector<char*> qtArgs;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--platform" || a == "-platform") {
            ++i;
            continue;
        }
        if (a.starts_with("--platform=") || a.starts_with("-platform="))
            continue;
        qtArgs.push_back(argv[i]);
    }
    int qtArgc = static_cast<int>(qtArgs.size());
    qtArgs.push_back(nullptr);
    // Our windows' Wayland app id, by which the desktop finds the desktop
    // file's name and icon. Set before the application object, which in
    // newer Qt tells the desktop portal this name as it starts.
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(appid::kId));
    QApplication app(qtArgc, qtArgs.data());
    QApplication::setApplicationVersion(QStringLiteral(VISTREL_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    platform::Services services = wayland ? platform::createWaylandServices() : platform::createServices();
    services.keyHolders = platform::createKeyHolders();
    platform::SingleInstance instance(display);
    const auto claim = instance.acquire();
    if (claim == platform::SingleInstance::Claim::Unanswered) {
        std::fprintf(stderr,
                     "vistrel: another Vistrel of yours holds this display but does not answer (busy or stuck); "
                     "not starting a second one\n");
        return 1;
    }
    // The desktop's leave for this start to take the focus goes to the
    // running Vistrel's window, not to a message of this start.
    const QByteArray activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    if (claim == platform::SingleInstance::Claim::Running)
        qunsetenv("XDG_ACTIVATION_TOKEN");
    const auto withToken = [&activationToken](std::string_view word) {
        return QByteArray::fromStdString(cmdwords::withToken(word, activationToken.toStdString()));
    };
    if (claim == platform::SingleInstance::Claim::Running && !cmd.command.isEmpty()) {
        std::string reason;
        const auto sent = instance.send(withToken(cmd.command.toStdString()), 2000, &reason);
        const int status = reportSent(sent, cmd.command, reason);
        if (status >= 0)
            return status;
        std::fprintf(stderr, "vistrel: the running Vistrel ended before it took '%s'\n", cmd.command.constData());
        return 1;
    }
    if (claim == platform::SingleInstance::Claim::Running) {
        // Another Vistrel runs for this user and display: say so, bring its
        // window forward and end without touching the stored options.
        // The way back by the keys in force (read only: the running Vistrel
        // owns the store).
        SettingsStore keys(SettingsStore::defaultPath());
        services.messages->inform(nullptr,
                                  desktop_keys::alreadyRunning(hotkeys::readBindings(keys, false).bindings, !wayland),
                                  QStringLiteral("Vistrel"));
        // Its window comes forward, shown again if it was hidden: a window
        // out of sight cannot be activated, and the desktop may not have the
        // key the message names.
        std::string refusal;
        if (instance.send(withToken("show"), 2000, &refusal) != platform::SingleInstance::Sent::Ran)
            std::fprintf(stderr, "vistrel: the running Vistrel did not show its window%s%s\n",
                         refusal.empty() ? "" : ": ", refusal.c_str());
        services.windows->activateWindowByTitle(QStringLiteral("Vistrel"));
        return 0;
    }

    if (cmd.command == "quit") {
        std::fprintf(stderr, "vistrel: no Vistrel is running for this display\n");
        return 1;
    }

    SettingsStore store(SettingsStore::defaultPath());
    if (!store.setAsidePath().isEmpty())
        std::fprintf(stderr, "vistrel: the settings file could not be read; it was kept as %s\n",
                     qPrintable(store.setAsidePath()));
    if (!store.unreadLines().isEmpty()) {
        QStringList lines;
        for (const int n : store.unreadLines())
            lines << QString::number(n);
        std::fprintf(stderr,
                     "vistrel: the settings file %s has lines that could not be read (line %s); they are skipped "
                     "and the %d settings around them were kept\n",
                     qPrintable(store.filePath()), qPrintable(lines.join(QStringLiteral(", "))), store.keptValues());
    }
    AppContext ctx{store, services};

    App vistrel(ctx);
    Form2& form = vistrel.main();
    platform::TerminationWatcher termination;
    QObject::connect(&termination, &platform::TerminationWatcher::terminateRequested, &form, &QWidget::close);
    instance.setAnsweringHandler(
        [&vistrel](const QByteArray& c, std::function<void(const platform::SingleInstance::Reply&)> answer) {
            vistrel.runCommand(c, [answer = std::move(answer)](const CommandOutcome& o) { answer({o.ran, o.why}); });
        });
    // The first start runs its own command: a capture before the main
    // window is shown, any other command once it is.
    const auto reportFailure = [c = cmd.command](const CommandOutcome& o) {
        if (!o.ran && !o.why.isEmpty())
            std::fprintf(stderr, "vistrel: '%s' failed: %s\n", c.constData(), qPrintable(o.why));
    };
    if (vistrel.start(cmd.command, reportFailure))
        form.show();
    // After the start's own deferred work: the instance answers and the key
    // poll runs once the event loop does.
    QTimer::singleShot(0, &form, [] { testready::announce("started"); });
    const int status = app.exec();
    // A page being spooled gets half a second to reach the queue; a call
    // stuck in a print server cannot be waited for longer (quitting must
    // stay prompt). Everything of ours is
    // stored already, so leave without running the destructors that would
    // tear Qt down under the stuck thread.
    if (!platform::QtPrinters::waitIdle(500)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
