// Vistrel: a screen-capture utility that lives in the tray.
#include "core/Form2.h"
#include "core/app.h"
#include "core/app_flags.h"
#include "core/registry.h"
#include "core/settings.h"
#include "platform/cups_printers.h"
#include "platform/services.h"
#include "platform/single_instance.h"
#include "platform/termination.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kUsage = "Usage: vistrel [--help] [--version]\n"
                           "\n"
                           "Screen capture for the X11 desktop. Vistrel lives in the tray and reacts to\n"
                           "Print Screen (whole screen), Alt+Print Screen (active window) and\n"
                           "Shift+Print Screen (drag a rectangle) from any application; Ctrl+Shift+H\n"
                           "hides and shows its window, Ctrl+Shift+Q quits.\n"
                           "\n"
                           "Settings: $XDG_CONFIG_HOME/Vistrel/Vistrel.conf (INI text).\n";

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("vistrel %s\n", VISTREL_VERSION);
            return 0;
        }
        std::fprintf(stderr, "vistrel: unknown option '%s'\n%s", argv[i], kUsage);
        return 2;
    }

    // Without HOME the home folder comes from the password database, and
    // every part of the program (Qt included) must agree on it.
    const QString home = SettingsStore::homeFolder();
    if (home.isEmpty()) {
        std::fprintf(stderr, "vistrel: no home folder: HOME is unset and the password database names none\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("HOME"))
        qputenv("HOME", QFile::encodeName(home));

    QString why;
    if (!platform::x11DisplayAvailable(&why)) {
        std::fprintf(stderr, "vistrel: needs an X11 display (XWayland counts): %s\n", qPrintable(why));
        return 1;
    }
    // Vistrel reads the keyboard and the screen through X11, also on a
    // Wayland desktop (through XWayland).
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt's own event dispatcher: the 10 ms poll wakes the program a hundred
    // times a second, and each wake-up costs less than through GLib's loop.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    QApplication::setApplicationVersion(QStringLiteral(VISTREL_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    platform::Services services = platform::createServices();
    platform::SingleInstance instance(qEnvironmentVariable("DISPLAY"));
    const auto claim = instance.acquire();
    if (claim == platform::SingleInstance::Claim::Unanswered) {
        std::fprintf(stderr, "vistrel: another Vistrel of yours holds this display but does not answer; "
                             "not starting a second one\n");
        return 1;
    }
    if (claim == platform::SingleInstance::Claim::Running) {
        // Another Vistrel runs for this user and display: say so, bring its
        // window forward and end without touching the stored options.
        services.messages->inform(nullptr, QStringLiteral("Already Running press (CTRL + Shift + H) to Unhide"),
                                  QStringLiteral("Vistrel"));
        services.windows->activateWindowByTitle(QStringLiteral("Vistrel"));
        return 0;
    }

    SettingsStore store(SettingsStore::defaultPath());
    if (!store.setAsidePath().isEmpty())
        std::fprintf(stderr, "vistrel: the settings file could not be read; it was kept as %s\n",
                     qPrintable(store.setAsidePath()));
    reg::Registry registry = reg::Registry::forCurrentUser();
    AppFlags flags;
    AppContext ctx{store, registry, flags, services};

    App vistrel(ctx);
    Form2& form = vistrel.main();
    platform::TerminationWatcher termination;
    QObject::connect(&termination, &platform::TerminationWatcher::terminateRequested, &form, &QWidget::close);
    if (form.load())
        form.show();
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
