#include "core/desktop_keys.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace desktop_keys {
namespace {

using hotkeys::Chord;

QString modifierPrefix(const Chord& chord, const char* ctrl, const char* shift, const char* alt, const char* super,
                       const char* joiner)
{
    QStringList parts;
    if (chord.modifiers & hotkeys::Ctrl)
        parts << QString::fromLatin1(ctrl);
    if (chord.modifiers & hotkeys::Shift)
        parts << QString::fromLatin1(shift);
    if (chord.modifiers & hotkeys::Alt)
        parts << QString::fromLatin1(alt);
    if (chord.modifiers & hotkeys::Super)
        parts << QString::fromLatin1(super);
    return parts.join(QString::fromLatin1(joiner));
}

// Prose broken into lines of at most `width` characters (a longer word
// stands alone), each line begun with `prefix`.
QString wrapped(const QString& prose, const QString& prefix = {}, qsizetype width = 78)
{
    QString out;
    QString line;
    for (const QString& word : prose.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && prefix.size() + line.size() + 1 + word.size() > width) {
            out += prefix + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        out += prefix + line + QLatin1Char('\n');
    return out;
}

const QString kComment = QStringLiteral("# ");

bool isCapture(Command c)
{
    return c == Command::CaptureScreen || c == Command::CaptureWindow || c == Command::CaptureRegion;
}

// One line of the text: a command with its key.
struct Line {
    Command command;
    Chord chord;
    QString run;         // the command line that runs it
    QString description; // what it does
};

QList<Line> lines(const hotkeys::Bindings& bindings, const QString& program)
{
    // The bindings come in the order [Keys] lists them; a command without
    // a key has none.
    QList<Line> out;
    for (const hotkeys::Binding& b : bindings)
        if (const QString args = commandArguments(b.command); !args.isEmpty())
            out.push_back({b.command, b.chord, shellQuoted(program) + QLatin1Char(' ') + args,
                           QString::fromLatin1(commandInfo(b.command).description)});
    return out;
}

const char* const kWhy = "On Wayland no program can see the keys pressed in the windows of others, so the desktop "
                         "must run Vistrel's commands for its keys.";
const char* const kOthersTakeKeys =
    "These take their key away from every other program too (Ctrl+Shift+C copies in terminals)";

// A configuration file's lines: the captures bound, the others commented out.
QString configLines(const QList<Line>& all, const QString& intro, const std::function<QString(const Line&)>& line)
{
    QString t = intro;
    bool othersSaid = false;
    for (const Line& l : all) {
        if (!isCapture(l.command) && !othersSaid) {
            t += wrapped(QString::fromLatin1(kOthersTakeKeys) +
                             QStringLiteral(": remove the # before the ones you want."),
                         kComment);
            othersSaid = true;
        }
        t += (isCapture(l.command) ? QString() : QStringLiteral("#")) + line(l) + QLatin1Char('\n');
    }
    return t;
}

// A table for binding by hand: key, command line, what it does.
QString table(const QList<Line>& all, bool captures)
{
    // Columns as wide as their widest entry in either table.
    qsizetype keyWidth = 0;
    qsizetype runWidth = 0;
    for (const Line& l : all) {
        keyWidth = std::max(keyWidth, readable(l.chord).size());
        runWidth = std::max(runWidth, l.run.size());
    }
    QString t;
    for (const Line& l : all)
        if (isCapture(l.command) == captures)
            t += QStringLiteral("  %1  %2  (Vistrel: %3)\n")
                     .arg(readable(l.chord), -int(keyWidth))
                     .arg(l.run, -int(runWidth))
                     .arg(l.description);
    return t;
}

// `why`: the wrapped prose before the steps.
QString handBound(const QList<Line>& all, const QString& why, const QString& how)
{
    QString t = why + QLatin1Char('\n') + wrapped(how) + QLatin1Char('\n') + table(all, true);
    const QString others = table(all, false);
    if (!others.isEmpty())
        t += QLatin1Char('\n') +
             wrapped(QString::fromLatin1(kOthersTakeKeys) + QStringLiteral("; add only the ones you want:")) +
             QLatin1Char('\n') + others;
    return t;
}

bool usesPrint(const QList<Line>& all)
{
    for (const Line& l : all)
        if (l.chord.vk == hotkeys::VK_SNAPSHOT)
            return true;
    return false;
}

} // namespace

std::optional<Desktop> desktopNamed(QStringView name)
{
    const QString n = name.toString().toLower();
    if (n == QLatin1String("sway"))
        return Desktop::Sway;
    if (n == QLatin1String("hyprland"))
        return Desktop::Hyprland;
    if (n == QLatin1String("gnome"))
        return Desktop::Gnome;
    if (n == QLatin1String("kde") || n == QLatin1String("plasma"))
        return Desktop::Kde;
    return std::nullopt;
}

Desktop desktopOf(const QString& xdgCurrentDesktop)
{
    for (const QString& name : xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (const auto d = desktopNamed(name))
            return *d;
    return Desktop::Other;
}

QString keysymName(int vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return QString(QChar(u'a' + (vk - 0x41)));
    if (vk >= 0x30 && vk <= 0x39)
        return QString(QChar(u'0' + (vk - 0x30)));
    if (vk >= 0x70 && vk <= 0x87)
        return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    switch (vk) {
    case hotkeys::VK_SNAPSHOT:
        return QStringLiteral("Print");
    case 0x13:
        return QStringLiteral("Pause");
    case 0x20:
        return QStringLiteral("space");
    case 0x0D:
        return QStringLiteral("Return");
    case 0x09:
        return QStringLiteral("Tab");
    case 0x08:
        return QStringLiteral("BackSpace");
    case 0x1B:
        return QStringLiteral("Escape");
    case 0x2D:
        return QStringLiteral("Insert");
    case 0x2E:
        return QStringLiteral("Delete");
    case 0x24:
        return QStringLiteral("Home");
    case 0x23:
        return QStringLiteral("End");
    case 0x21:
        return QStringLiteral("Page_Up");
    case 0x22:
        return QStringLiteral("Page_Down");
    case 0x25:
        return QStringLiteral("Left");
    case 0x26:
        return QStringLiteral("Up");
    case 0x27:
        return QStringLiteral("Right");
    case 0x28:
        return QStringLiteral("Down");
    default:
        return {};
    }
}

QString portalTrigger(const Chord& chord)
{
    const QString mods = modifierPrefix(chord, "CTRL", "SHIFT", "ALT", "LOGO", "+");
    return mods.isEmpty() ? keysymName(chord.vk) : mods + QLatin1Char('+') + keysymName(chord.vk);
}

QString swayChord(const Chord& chord)
{
    const QString mods = modifierPrefix(chord, "Ctrl", "Shift", "Alt", "Super", "+");
    return mods.isEmpty() ? keysymName(chord.vk) : mods + QLatin1Char('+') + keysymName(chord.vk);
}

QString hyprlandChord(const Chord& chord)
{
    return modifierPrefix(chord, "CTRL", "SHIFT", "ALT", "SUPER", " ") + QStringLiteral(", ") + keysymName(chord.vk);
}

QString commandArguments(Command command)
{
    const char* word = commandInfo(command).word;
    return word ? QStringLiteral("--") + QString::fromLatin1(word) : QString();
}

QString readable(const Chord& chord)
{
    QString key = chord.vk == hotkeys::VK_SNAPSHOT ? QStringLiteral("Print Screen") : keysymName(chord.vk);
    if (key.size() == 1)
        key = key.toUpper();
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QString mods = modifierPrefix(chord, "Ctrl", "Shift", "Alt", "Super", "+");
    return mods.isEmpty() ? key : mods + QLatin1Char('+') + key;
}

QString keyOf(const hotkeys::Bindings& bindings, Command command)
{
    for (const hotkeys::Binding& b : bindings)
        if (b.command == command)
            return readable(b.chord);
    return QStringLiteral("no key");
}

QString alreadyRunning(const hotkeys::Bindings& bindings, bool watchesKeys)
{
    for (const hotkeys::Binding& b : bindings) {
        if (!watchesKeys || b.command != Command::ToggleHidden)
            continue;
        QString key = keysymName(b.chord.vk);
        if (key.size() == 1)
            key = key.toUpper();
        const QString mods = modifierPrefix(b.chord, "CTRL", "Shift", "Alt", "Super", " + ");
        return QStringLiteral("Already Running press (%1) to Unhide")
            .arg(mods.isEmpty() ? key : mods + QStringLiteral(" + ") + key);
    }
    return QStringLiteral("Already Running run (vistrel %1) to Unhide").arg(commandArguments(Command::Show));
}

QString shellQuoted(const QString& program)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+@%:-]+$"));
    if (plain.match(program).hasMatch())
        return program;
    QString quoted = program;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

GnomeHeldKeys gnomeHeldKeys(const hotkeys::Bindings& bindings)
{
    struct Held {
        unsigned modifiers;
        const char* setting;
    };
    static constexpr Held kHeld[] = {
        {0, "show-screenshot-ui"}, {hotkeys::Shift, "screenshot"}, {hotkeys::Alt, "screenshot-window"}};
    GnomeHeldKeys out;
    for (const Held& h : kHeld) {
        const hotkeys::Chord chord{hotkeys::VK_SNAPSHOT, h.modifiers};
        if (std::none_of(bindings.begin(), bindings.end(), [&](const hotkeys::Binding& b) { return b.chord == chord; }))
            continue;
        out.keys << readable(chord);
        out.commands << QStringLiteral("gsettings set org.gnome.shell.keybindings %1 \"[]\"")
                            .arg(QString::fromLatin1(h.setting));
    }
    return out;
}

QString gnomeWatchesNote(const hotkeys::Bindings& bindings)
{
    QString note = QStringLiteral("GNOME watches Vistrel's keys itself: its Settings list them under Apps, Vistrel, "
                                  "Global Shortcuts. ");
    if (const GnomeHeldKeys held = gnomeHeldKeys(bindings); !held.keys.isEmpty())
        note += QStringLiteral("It gives Vistrel only keys that were free when Vistrel asked for them, and its own "
                               "screenshot tool holds %1: free %2 with the gsettings %3 at the end of this text, "
                               "then quit Vistrel and start it again. ")
                    .arg(held.keys.join(QStringLiteral(", ")),
                         held.keys.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                         held.commands.size() == 1 ? QStringLiteral("command") : QStringLiteral("commands"));
    return note + QStringLiteral("GNOME asks once whether Vistrel may take screenshots, and only while a window of "
                                 "Vistrel's is in front: make the first capture from Vistrel's window and answer "
                                 "Allow (Settings, Apps, Vistrel, Screenshots changes it later). To bind the keys "
                                 "by hand instead:");
}

QString text(Desktop desktop, const hotkeys::Bindings& bindings, const QString& program, const QString& note)
{
    // sway and Hyprland read the line before a shell does: a path with what
    // either gives a meaning of its own (a comma, a semicolon, a #, a $,
    // quotes, a backslash) could run something else, so the name on the
    // PATH is used instead.
    static const QRegularExpression risky(QStringLiteral("[\"'\\\\$,;#`\\x00-\\x1f]"));
    const QString prog = program.contains(risky) ? QStringLiteral("vistrel") : program;
    const QList<Line> all = lines(bindings, prog);
    const bool config = desktop == Desktop::Sway || desktop == Desktop::Hyprland;
    const QString why =
        (note.isEmpty() ? QString()
                        : wrapped(note, config ? kComment : QString()) + (config ? QString() : QStringLiteral("\n"))) +
        wrapped(QString::fromLatin1(kWhy), config ? kComment : QString());
    switch (desktop) {
    case Desktop::Sway:
        return configLines(
            all,
            why +
                wrapped(QStringLiteral("Add these lines to ~/.config/sway/config, then reload sway (swaymsg reload)."),
                        kComment),
            [](const Line& l) {
                // sway takes quotes away before the shell sees them, except
                // inside a quoted whole.
                const bool quoted = l.run.startsWith(QLatin1Char('\''));
                return QStringLiteral("bindsym %1 exec %2")
                    .arg(swayChord(l.chord), quoted ? QLatin1Char('"') + l.run + QLatin1Char('"') : l.run);
            });
    case Desktop::Hyprland:
        return configLines(
            all,
            why + wrapped(QStringLiteral("Add these lines to ~/.config/hypr/hyprland.conf (Hyprland reads it again "
                                         "when it is saved)."),
                          kComment),
            [](const Line& l) { return QStringLiteral("bind = %1, exec, %2").arg(hyprlandChord(l.chord), l.run); });
    case Desktop::Gnome: {
        QString t = handBound(all, why,
                              QStringLiteral("Open Settings > Keyboard > View and Customise Shortcuts > Custom "
                                             "Shortcuts and add one shortcut for each line below: its name, "
                                             "its command, then press its keys."));
        if (const GnomeHeldKeys held = gnomeHeldKeys(bindings); !held.keys.isEmpty())
            t += QLatin1Char('\n') +
                 wrapped(QStringLiteral("GNOME's own screenshot tool holds %1, and GNOME gives a key it holds to "
                                        "no one else. Free %2 first, under Screenshots in the same list, or with "
                                        "the command for each key below in a terminal (gsettings reset gives "
                                        "them back):")
                             .arg(held.keys.join(QStringLiteral(", ")),
                                  held.keys.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))) +
                 QLatin1Char('\n') + held.commands.join(QLatin1Char('\n')) + QLatin1Char('\n');
        return t;
    }
    case Desktop::Kde: {
        QString t = handBound(all, why,
                              QStringLiteral("Open System Settings > Keyboard > Shortcuts, choose Add New > "
                                             "Command or Script (Plasma 5: Custom Shortcuts > Edit > New > "
                                             "Global Shortcut > Command/URL) and add one shortcut for each "
                                             "line below."));
        if (usesPrint(all))
            t += QLatin1Char('\n') +
                 wrapped(
                     QStringLiteral("Spectacle holds Print Screen: free it first under Spectacle in the same list."));
        return t;
    }
    case Desktop::Other:
        break;
    }
    return handBound(all, why, QStringLiteral("Bind these commands to these keys in the desktop's keyboard settings."));
}

} // namespace desktop_keys
