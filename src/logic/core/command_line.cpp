/*
 * Turns the program's arguments into one Parsed result, and converts between a command line for
 * the running instance and its word with capture options. parse and usage fill their parser from
 * the same Options, so the help text lists exactly the options that are accepted. parse finds the
 * word of each command option in the cmdwords table and has withOptions add the delay and pointer
 * to it; splitOptions reads such a line back, and isCommand uses that to judge a line. Nothing is
 * kept between calls.
 */
#include "core/command_line.h"

#include "command_words.h"

#include "core/commands.h"
#include "core/desktop_keys.h"
#include "core/hotkeys.h"

#include <QCommandLineParser>

#include <algorithm>

namespace cli {

namespace {

// One set of option objects for both parse and usage. parse builds it with the default keys,
// because the descriptions show only in the help text, while usage passes the keys in force.
struct Options {
    // The descriptions name the keys in force (`keys`), or the defaults.
    explicit Options(const hotkeys::Bindings& keys = hotkeys::defaultBindings())
        : capture{QStringLiteral("capture"),
                  QStringLiteral("Capture as the keys do: screen (%1), window (%2) or region (%3); or monitor, the "
                                 "monitor under the pointer (the focused output on Wayland).")
                      .arg(key(keys, Command::CaptureScreen), key(keys, Command::CaptureWindow),
                           key(keys, Command::CaptureRegion)),
                  QStringLiteral("what")},
          dialog{QStringLiteral("dialog"),
                 QStringLiteral("Open a dialog as its key does: save (%1), convert (%2) or print (%3).")
                     .arg(key(keys, Command::SaveDialog), key(keys, Command::ConvertDialog),
                          key(keys, Command::PrintDialog)),
                 QStringLiteral("which")},
          print{QStringLiteral("print"), QStringLiteral("Print the picture (%1).").arg(key(keys, Command::Print))},
          toggle{QStringLiteral("toggle"),
                 QStringLiteral("Hide the main window, or bring it back (%1).").arg(key(keys, Command::ToggleHidden))}
    {
    }
    // A command without a binding comes back as "no key", so a description can read "window (no
    // key)" and never has an empty pair of brackets.
    static QString key(const hotkeys::Bindings& keys, Command c) { return desktop_keys::keyOf(keys, c); }

    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption capture;
    QCommandLineOption dialog;
    QCommandLineOption print;
    QCommandLineOption toggle;
    QCommandLineOption show{QStringLiteral("show"), QStringLiteral("Show the main window.")};
    QCommandLineOption hide{QStringLiteral("hide"), QStringLiteral("Hide the main window.")};
    QCommandLineOption quit{QStringLiteral("quit"), QStringLiteral("End the running Vistrel.")};
    QCommandLineOption bindings{QStringLiteral("bindings"),
                                QStringLiteral("Print how to bind Vistrel's keys in a Wayland desktop: for the "
                                               "session's own, or for the one named after it (sway, hyprland, "
                                               "gnome or kde).")};
    QCommandLineOption delay{QStringLiteral("delay"),
                             QStringLiteral("With --capture: wait this many seconds first (up to 600); a key of "
                                            "Vistrel's pressed meanwhile cancels the capture."),
                             QStringLiteral("seconds")};
    QCommandLineOption pointer{QStringLiteral("pointer"),
                               QStringLiteral("With --capture screen, window or monitor: draw the mouse pointer "
                                              "into the picture (X11).")};
    QCommandLineOption platform{QStringLiteral("platform"),
                                QStringLiteral("Run on x11 or wayland (the session's own by default: wayland where "
                                               "WAYLAND_DISPLAY is set)."),
                                QStringLiteral("name")};

    // The parser stores copies and finds options by name, so the members here stay usable for
    // isSet and value afterwards. The order of the list is the order in the help text.
    void addTo(QCommandLineParser& p) const
    {
        p.addOptions(
            {help, version, capture, delay, pointer, dialog, print, toggle, show, hide, quit, bindings, platform});
        // This only adds a line to the help. The parser accepts positional arguments in any
        // number, so parse counts and checks them itself.
        p.addPositionalArgument(QStringLiteral("desktop"),
                                QStringLiteral("After --bindings: sway, hyprland, gnome or kde."),
                                QStringLiteral("[desktop]"));
    }
};

} // namespace

// Writes the form that splitOptions reads: "capture screen" with a delay of 3 and the pointer
// becomes "capture screen delay=3 pointer". Default values add nothing, so a word without options
// comes back unchanged.
QByteArray withOptions(const QByteArray& word, const CaptureOptions& options)
{
    QByteArray line = word;
    if (options.delaySeconds > 0)
        line += " delay=" + QByteArray::number(options.delaySeconds);
    if (options.pointer)
        line += " pointer";
    return line;
}

WordAndOptions splitOptions(const QByteArray& line)
{
    // The options follow the word's own two parts ("capture screen").
    WordAndOptions r;
    // Parts are split at single spaces. Two spaces in a row leave an empty part, which no branch
    // below accepts, so such a line does not read.
    const QList<QByteArray> parts = line.split(' ');
    qsizetype taken = 0;
    // Longest word first: "capture screen delay=3" is tried as "capture screen", and "show" alone
    // starts at one part. The min keeps a one-part line from being tried as two.
    for (qsizetype n = std::min<qsizetype>(parts.size(), 2); n > 0; --n) {
        const QByteArray word = parts.mid(0, n).join(' ');
        if (commandForWord(word)) {
            r.word = word;
            taken = n;
            break;
        }
    }
    // No word was recognised, so the whole line stands as the word. valid stays true here, which
    // is why a caller must still look the word up, as isCommand does.
    if (!taken) {
        r.word = line;
        return r;
    }
    for (qsizetype i = taken; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        bool ok = false;
        // A second "pointer" fails this test and ends in the last branch, so a repeated option
        // makes the line invalid.
        if (part == "pointer" && !r.options.pointer) {
            r.options.pointer = true;
        } else if (part.startsWith("delay=")) {
            // The 6 skips "delay=". toInt clears ok for an empty or non-numeric rest; a value
            // outside 0 to 600, or one after a nonzero delay, is refused as well.
            const int s = part.mid(6).toInt(&ok);
            if (!ok || s < 0 || s > CaptureOptions::kLongestDelay || r.options.delaySeconds) {
                r.valid = false;
                break;
            }
            r.options.delaySeconds = s;
        } else {
            r.valid = false;
            break;
        }
    }
    // All or nothing: options read before the bad part are dropped, so a capture never runs with
    // half of what was asked. The word becomes the full line.
    if (!r.valid) {
        r.word = line;
        r.options = {};
    }
    return r;
}

// Both tests are needed, since splitOptions reports an unknown word as valid. Which options go
// with which command is checked in parse, not here.
bool isCommand(const QByteArray& command)
{
    const WordAndOptions w = splitOptions(command);
    return w.valid && commandForWord(w.word).has_value();
}

QString usage(const hotkeys::Bindings& keys)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Screen capture for X11 and Wayland desktops. Vistrel lives in the tray and reacts to its keys\n"
                       "from any application: %1 (whole screen), %2 (active window) and %3 (drag a\n"
                       "rectangle); %4 hides and shows its window, %5 quits (the keys in force, from [Keys]).\n"
                       "On Wayland the desktop runs these commands for the keys (see --bindings).\n"
                       "\n"
                       "A command is handed to the Vistrel already running for this user and display, or run by this\n"
                       "one when none is. Exit status: 0 when it ran, 1 when it could not run, 2 for a wrong command\n"
                       "line.\n"
                       "\n"
                       "Settings: $XDG_CONFIG_HOME/Vistrel/Vistrel.conf (INI text).")
            .arg(desktop_keys::keyOf(keys, Command::CaptureScreen), desktop_keys::keyOf(keys, Command::CaptureWindow),
                 desktop_keys::keyOf(keys, Command::CaptureRegion), desktop_keys::keyOf(keys, Command::ToggleHidden),
                 desktop_keys::keyOf(keys, Command::Quit)));
    Options o(keys);
    o.addTo(p);
    // The parser names the running executable (or none before the
    // application object exists): the first line is ours.
    const QString text = p.helpText();
    return QStringLiteral("Usage: vistrel [options]") + text.mid(text.indexOf(QLatin1Char('\n')));
}

// The checks run in a fixed order and the first that applies decides: a parser error comes before
// --help, --help before --version, and both before a wrong --platform value.
Parsed parse(const QStringList& args)
{
    QCommandLineParser p;
    // With this mode "-help" is read as "--help"; by default Qt would take it as the separate
    // short options h, e, l and p.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    Options o;
    o.addTo(p);
    Parsed r;
    // Works on r itself and also returns a copy. The lambda add relies on the first: it calls fail
    // for its effect on r, and the loop then returns r. A command or desktop already stored is
    // cleared, so an Error carries neither.
    const auto fail = [&](const QString& why) {
        r.action = Parsed::Action::Error;
        r.error = why;
        r.command.clear();
        r.desktop.clear();
        return r;
    };
    // parse() only reports a failure, where process() would print and end the program. Qt's
    // message ends in a full stop, which is cut to match the errors written here.
    if (!p.parse(args)) {
        QString why = p.errorText();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return fail(why);
    }
    if (p.isSet(o.help)) {
        r.action = Parsed::Action::Help;
        return r;
    }
    if (p.isSet(o.version)) {
        r.action = Parsed::Action::Version;
        return r;
    }
    if (p.isSet(o.platform)) {
        r.platform = p.value(o.platform);
        if (r.platform != QLatin1String("x11") && r.platform != QLatin1String("wayland"))
            return fail(QStringLiteral("--platform takes x11 or wayland, not '%1'").arg(r.platform));
    }
    // The words, in the table's order, from every command option given.
    QList<QByteArray> commands;
    // Appends the words of one option to commands; false means r already holds the error. A flag
    // counts once however often it is given, but each value counts, so "--capture screen --capture
    // window" gives two words and is refused further down.
    const auto add = [&](const QCommandLineOption& option, const char* name) -> bool {
        if (!cmdwords::takesValue(name)) {
            if (p.isSet(option)) {
                // The result of find is used unchecked: a flag named in the loop below must have a
                // row with an empty value in the cmdwords table.
                const std::string_view word = cmdwords::find(name, {})->word;
                commands << QByteArray(word.data(), static_cast<qsizetype>(word.size()));
            }
            return true;
        }
        for (const QString& v : p.values(option)) {
            const QByteArray value = v.toUtf8();
            const cmdwords::Row* row = cmdwords::find(name, std::string_view(value.constData(), value.size()));
            if (!row) {
                fail(QStringLiteral("--%1 takes %2, not '%3'")
                         .arg(QLatin1String(name), QString::fromStdString(cmdwords::valuesOf(name)), v));
                return false;
            }
            commands << QByteArray(row->word.data(), static_cast<qsizetype>(row->word.size()));
        }
        return true;
    };
    // Each name must match both the option and the table's rows. Pointers are paired with the
    // names to avoid copying the options.
    for (const auto& [option, name] :
         {std::pair{&o.capture, "capture"}, std::pair{&o.dialog, "dialog"}, std::pair{&o.print, "print"},
          std::pair{&o.toggle, "toggle"}, std::pair{&o.show, "show"}, std::pair{&o.hide, "hide"},
          std::pair{&o.quit, "quit"}})
        if (!add(*option, name))
            return r;
    const QStringList positional = p.positionalArguments();
    // Handled before the general test for positional arguments, because the desktop's name is one
    // and would be refused there.
    if (p.isSet(o.bindings)) {
        // Only the desktop may follow it.
        if (!commands.isEmpty())
            return fail(QStringLiteral("--bindings runs no command"));
        if (positional.size() > 1)
            return fail(QStringLiteral("--bindings takes one desktop"));
        r.action = Parsed::Action::Bindings;
        if (!positional.isEmpty()) {
            r.desktop = positional.first();
            if (!desktop_keys::desktopNamed(r.desktop))
                return fail(QStringLiteral("--bindings takes sway, hyprland, gnome or kde, not '%1'").arg(r.desktop));
        }
        return r;
    }
    if (!positional.isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(positional.first()));
    if (commands.size() > 1)
        return fail(QStringLiteral("one command at a time"));
    CaptureOptions capture;
    // The trailing space in "capture " limits this to words of the capture option. The test comes
    // before the value is read, so a misplaced delay is reported as misplaced even when its number
    // is wrong too.
    if (p.isSet(o.delay) && (commands.isEmpty() || !commands.first().startsWith("capture ")))
        return fail(QStringLiteral("--delay goes with --capture"));
    if (p.isSet(o.delay)) {
        const QStringList values = p.values(o.delay);
        bool ok = false;
        // An option that is set has at least one value, so last() has something to return. Several
        // values are refused even if each is a number, and the message shows them all.
        const int s = values.last().trimmed().toInt(&ok);
        if (values.size() > 1 || !ok || s < 0 || s > CaptureOptions::kLongestDelay)
            return fail(QStringLiteral("--delay takes a whole number of seconds from 0 to %1, not '%2'")
                            .arg(CaptureOptions::kLongestDelay)
                            .arg(values.join(QLatin1Char(' '))));
        capture.delaySeconds = s;
    }
    if (p.isSet(o.pointer)) {
        if (commands.isEmpty() || !commands.first().startsWith("capture ") || commands.first() == "capture region")
            return fail(QStringLiteral("--pointer goes with --capture screen, window or monitor"));
        capture.pointer = true;
    }
    // "--capture screen --delay 3 --pointer" leaves here as "capture screen delay=3 pointer".
    // Without a command option the command stays empty and the action stays Start.
    if (!commands.isEmpty())
        r.command = withOptions(commands.first(), capture);
    return r;
}

} // namespace cli
