/*
 * Writes key chords in the spellings that desktops expect, and builds the text that tells a user
 * how to bind Vistrel's keys there. The chord functions share modifierPrefix and keysymName, and
 * gnomeAccelerator reads a GNOME spelling back by searching keysymName's results. heldKeys
 * compares the bindings with the keys a desktop has in use, and heldKeysText explains how to free
 * the ones that clash. text brings these together: it turns the bindings into lines, then lays
 * them out as configuration lines or as tables for the chosen desktop. The functions work on their
 * arguments alone.
 */
#include "core/desktop_keys.h"

#include "core/commands.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace desktop_keys {
namespace {

using hotkeys::Chord;

// The order is always Ctrl, Shift, Alt, Super, whatever order the chord was written in. Without
// modifiers the result is empty, and callers test for that so that no joiner stands before the
// key.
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
        // The 1 is the space before the word. With a prefix of 2 and a line of 70, a word of 5
        // makes exactly 78 and fits, while one of 6 makes 79 and starts a new line. An empty line
        // takes any word, so a long one cannot cause an endless run of breaks.
        if (!line.isEmpty() && prefix.size() + line.size() + 1 + word.size() > width) {
            out += prefix + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is still waiting here. Any text that is not empty therefore ends in a newline,
    // and callers can append to it directly.
    if (!line.isEmpty())
        out += prefix + line + QLatin1Char('\n');
    return out;
}

const QString kComment = QStringLiteral("# ");

// These three are offered ready to use; the rest are commented out or put in a second table.
// CaptureMonitor, if it is given a key, counts among the rest.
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

// Quoting the program here means that every layout starts from a command line a shell can read. A
// command without a command-line word is left out, since a desktop would have nothing to run for
// it.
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
    // The remark about the others is written once, before the first line that is not a capture.
    // This reads well because the captures come first in the bindings; each line is still
    // commented out or not by its own command.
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
    // A negative field width pads on the right, which keeps the entries left-aligned.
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
    // The captures come first and are always shown. The other commands follow with the warning
    // about taken keys, and the warning is dropped when there are none.
    QString t = why + QLatin1Char('\n') + wrapped(how) + QLatin1Char('\n') + table(all, true);
    const QString others = table(all, false);
    if (!others.isEmpty())
        t += QLatin1Char('\n') +
             wrapped(QString::fromLatin1(kOthersTakeKeys) + QStringLiteral("; add only the ones you want:")) +
             QLatin1Char('\n') + others;
    return t;
}

} // namespace

// Upper and lower case do not matter, and "plasma" is taken as KDE. An unknown name gives nullopt,
// not Other, so that parse can refuse it.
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

// The value may list several names, and the first known one wins: "ubuntu:GNOME" skips "ubuntu"
// and gives Gnome. An empty value gives Other.
Desktop desktopOf(const QString& xdgCurrentDesktop)
{
    for (const QString& name : xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (const auto d = desktopNamed(name))
            return *d;
    return Desktop::Other;
}

// Letters come out in lower case, as X keysyms name the unshifted key; functions that write for
// people raise them again. A code without a name here gives an empty string.
QString keysymName(int vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return QString(QChar(u'a' + (vk - 0x41)));
    if (vk >= 0x30 && vk <= 0x39)
        return QString(QChar(u'0' + (vk - 0x30)));
    // 0x70 is F1, so 0x7B gives 0x7B - 0x70 + 1 = 12, "F12", and the range ends at F24.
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

// Ctrl+Shift+H becomes "CTRL+SHIFT+h", with LOGO standing for Super.
QString portalTrigger(const Chord& chord)
{
    const QString mods = modifierPrefix(chord, "CTRL", "SHIFT", "ALT", "LOGO", "+");
    return mods.isEmpty() ? keysymName(chord.vk) : mods + QLatin1Char('+') + keysymName(chord.vk);
}

// Ctrl+Shift+H becomes "Ctrl+Shift+h"; the key keeps its keysym name, so Page Up stays "Page_Up"
// here.
QString swayChord(const Chord& chord)
{
    const QString mods = modifierPrefix(chord, "Ctrl", "Shift", "Alt", "Super", "+");
    return mods.isEmpty() ? keysymName(chord.vk) : mods + QLatin1Char('+') + keysymName(chord.vk);
}

// Hyprland separates the modifiers from the key by a comma, which has to stay when there are no
// modifiers: Print alone gives ", Print", and Ctrl+Shift+H gives "CTRL SHIFT, h".
QString hyprlandChord(const Chord& chord)
{
    return modifierPrefix(chord, "CTRL", "SHIFT", "ALT", "SUPER", " ") + QStringLiteral(", ") + keysymName(chord.vk);
}

// The space inside a word does the work of separating option and value: "capture screen" becomes
// "--capture screen". A command without a word gives an empty string, which lines uses to leave it
// out.
QString commandArguments(Command command)
{
    const char* word = commandInfo(command).word;
    return word ? QStringLiteral("--") + QString::fromLatin1(word) : QString();
}

// For people, not for configuration files: a single letter is raised to upper case and "Page_Up"
// loses its underscore. Print is named "Print Screen", as on the keyboard.
QString readable(const Chord& chord)
{
    QString key = chord.vk == hotkeys::VK_SNAPSHOT ? QStringLiteral("Print Screen") : keysymName(chord.vk);
    if (key.size() == 1)
        key = key.toUpper();
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QString mods = modifierPrefix(chord, "Ctrl", "Shift", "Alt", "Super", "+");
    return mods.isEmpty() ? key : mods + QLatin1Char('+') + key;
}

// The first binding of the command wins. The fallback is text meant to be shown, so a caller
// cannot tell a missing key by an empty result.
QString keyOf(const hotkeys::Bindings& bindings, Command command)
{
    for (const hotkeys::Binding& b : bindings)
        if (b.command == command)
            return readable(b.chord);
    return QStringLiteral("no key");
}

// Names the key of ToggleHidden when the keys are being watched and it has one, as in "press (CTRL
// + Shift + H)". Otherwise a key would do nothing for the user, so the message gives the command
// that shows the window. The spelling with spaces and "CTRL" is this message's own, hence the
// separate call of modifierPrefix.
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

// A name of plain characters stays as it is, which keeps the common lines short. Anything else
// goes into single quotes: /opt/my app/vistrel becomes '/opt/my app/vistrel'. An empty name does
// not match the pattern and becomes a pair of quotes, so it still counts as one word.
QString shellQuoted(const QString& program)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+@%:-]+$"));
    if (plain.match(program).hasMatch())
        return program;
    QString quoted = program;
    // Nothing can be escaped inside single quotes, so each quote in the name closes the string,
    // adds an escaped quote and opens the string again.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Changes the keysym names that Qt spells differently, such as "Page_Up" to "PgUp", and calls
// Super "Meta". Names on which both agree, such as "Home" or "F5", pass through unchanged.
QString qtKeyText(const Chord& chord)
{
    QString key = keysymName(chord.vk);
    if (key.size() == 1)
        key = key.toUpper();
    else if (key == QLatin1String("space"))
        key = QStringLiteral("Space");
    else if (key == QLatin1String("BackSpace"))
        key = QStringLiteral("Backspace");
    else if (key == QLatin1String("Page_Up"))
        key = QStringLiteral("PgUp");
    else if (key == QLatin1String("Page_Down"))
        key = QStringLiteral("PgDown");
    else if (key == QLatin1String("Escape"))
        key = QStringLiteral("Esc");
    else if (key == QLatin1String("Delete"))
        key = QStringLiteral("Del");
    else if (key == QLatin1String("Insert"))
        key = QStringLiteral("Ins");
    const QString mods = modifierPrefix(chord, "Ctrl", "Shift", "Alt", "Meta", "+");
    return mods.isEmpty() ? key : mods + QLatin1Char('+') + key;
}

// Reads a GNOME accelerator such as "<Shift>Print" into a chord. An unfinished bracket, an unknown
// modifier or an unknown key gives nullopt, because a chord with a part left out would match the
// wrong binding.
std::optional<Chord> gnomeAccelerator(QStringView accelerator)
{
    Chord chord;
    QStringView rest = accelerator.trimmed();
    while (rest.startsWith(QLatin1Char('<'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('>'));
        if (close < 0)
            return std::nullopt;
        // In "<Control><Shift>x" the first bracket closes at 8, so mid(1, 7) takes "Control"; the
        // rest then starts at "<Shift>" for the next round.
        const QString mod = rest.mid(1, close - 1).toString().toLower();
        if (mod == QLatin1String("control") || mod == QLatin1String("ctrl") || mod == QLatin1String("primary"))
            chord.modifiers |= hotkeys::Ctrl;
        else if (mod == QLatin1String("shift"))
            chord.modifiers |= hotkeys::Shift;
        else if (mod == QLatin1String("alt") || mod == QLatin1String("mod1"))
            chord.modifiers |= hotkeys::Alt;
        else if (mod == QLatin1String("super") || mod == QLatin1String("meta") || mod == QLatin1String("mod4"))
            chord.modifiers |= hotkeys::Super;
        else
            return std::nullopt; // Hyper and the rest: no chord of ours
        rest = rest.mid(close + 1);
    }
    // Modifiers alone, or an empty setting, make no chord.
    if (rest.isEmpty())
        return std::nullopt;
    // Searching keysymName for the code avoids a second table that would have to be kept in step
    // with it. A key added there is recognised here too, as long as its code is below 0x100.
    for (int vk = 0; vk < 0x100; ++vk) {
        const QString name = keysymName(vk);
        // Single characters match in either case, so "X" and "x" are the same key. Longer names
        // must match exactly.
        if (!name.isEmpty() && rest.compare(name, name.size() == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0) {
            chord.vk = vk;
            return chord;
        }
    }
    return std::nullopt;
}

namespace {

// GNOME's settings of its screenshot tool, among the Shell's keybindings.
bool gnomeScreenshotSetting(const QString& setting)
{
    return setting == QLatin1String("show-screenshot-ui") || setting == QLatin1String("screenshot") ||
           setting == QLatin1String("screenshot-window") || setting == QLatin1String("show-screen-recording-ui");
}

// Writes a list the way gsettings takes it, such as ['<Control>x', '<Alt>y']. An empty list
// becomes [], which leaves the setting without a key.
QString gvariantStrings(const QStringList& list)
{
    QStringList quoted;
    for (const QString& s : list)
        quoted << QLatin1Char('\'') + s + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The two stores spell keys differently: GSettings as "<Shift>Print", the other as "Shift+Print".
// Both end as a Chord, so heldKeys can compare them with the bindings.
std::optional<Chord> chordOfUse(const platform::DesktopKeyUse& use)
{
    if (use.store == platform::DesktopKeyUse::Store::GSettings)
        return gnomeAccelerator(use.key);
    return hotkeys::parseChord(use.key);
}

// Describes who holds the key and how to free it. command tells heldKeysText how to present
// freeing: true for a shell command to run, false for a place in the settings.
HeldKey heldBy(const Chord& chord, const platform::DesktopKeyUse& use)
{
    HeldKey h{chord, {}, {}, false};
    if (use.store == platform::DesktopKeyUse::Store::GSettings) {
        const bool shell = use.owner == QLatin1String("org.gnome.shell.keybindings");
        h.holder = QStringLiteral("%1 (%2)").arg(shell && gnomeScreenshotSetting(use.action)
                                                     ? QStringLiteral("GNOME's screenshot tool")
                                                 : shell ? QStringLiteral("GNOME Shell")
                                                         : QStringLiteral("GNOME's media keys"),
                                                 use.action);
        // The setting is written again with only its other keys, so freeing one key leaves those
        // working. For "screenshot" without others the command is: gsettings set
        // org.gnome.shell.keybindings screenshot "[]".
        h.freeing =
            QStringLiteral("gsettings set %1 %2 \"%3\"").arg(use.owner, use.action, gvariantStrings(use.others));
        h.command = true;
        return h;
    }
    // The readable names are preferred, with the identifiers in their place where the desktop gave
    // none.
    const QString program = use.ownerName.isEmpty() ? use.owner : use.ownerName;
    const QString action = use.actionName.isEmpty() ? use.action : use.actionName;
    h.holder = QStringLiteral("%1 (%2)").arg(program, action);
    h.freeing = QStringLiteral("System Settings > Keyboard > Shortcuts > %1 > %2").arg(program, action);
    return h;
}

} // namespace

// Goes through the bindings in their order and gives each chord at most one holder.
HeldKeys heldKeys(const hotkeys::Bindings& bindings, const QList<platform::DesktopKeyUse>& uses, const QString& ownId)
{
    HeldKeys out;
    for (const hotkeys::Binding& b : bindings) {
        // Two commands may share a chord; it is reported once, or the user would be told twice to
        // free the same key.
        if (std::any_of(out.begin(), out.end(), [&](const HeldKey& h) { return h.chord == b.chord; }))
            continue;
        // The filter below needs an ownId: contains() is true for an empty string, so without the
        // isEmpty test every use would count as Vistrel's own and no key would be reported as
        // held.
        for (const platform::DesktopKeyUse& use : uses) {
            // Vistrel's own shortcuts, which the desktop keeps under its
            // name (Plasma: the application id, or the portal's token for it).
            if (!ownId.isEmpty() && (use.owner.contains(ownId, Qt::CaseInsensitive) ||
                                     use.ownerName.compare(QLatin1String("Vistrel"), Qt::CaseInsensitive) == 0))
                continue;
            // A use whose key cannot be read is nullopt and never equals a chord, so it is passed
            // over. The first match ends the search, even if more programs use the same key.
            if (chordOfUse(use) == b.chord) {
                out.push_back(heldBy(b.chord, use));
                break;
            }
        }
    }
    return out;
}

// Stands in for the desktop's real settings when text is called without a list of held keys.
// Desktops other than GNOME and KDE get an empty list.
QList<platform::DesktopKeyUse> defaultUses(Desktop desktop)
{
    using Use = platform::DesktopKeyUse;
    QList<Use> out;
    if (desktop == Desktop::Gnome) {
        const QString schema = QStringLiteral("org.gnome.shell.keybindings");
        // All three match default chords of Vistrel, so with the default bindings each capture key
        // is reported as held by GNOME's screenshot tool.
        for (const auto& [setting, key] :
             {std::pair{"show-screenshot-ui", "Print"}, std::pair{"screenshot", "<Shift>Print"},
              std::pair{"screenshot-window", "<Alt>Print"}})
            out.push_back(
                {Use::Store::GSettings, QString::fromLatin1(key), schema, {}, QString::fromLatin1(setting), {}, {}});
    } else if (desktop == Desktop::Kde) {
        // Spectacle's shortcuts as Plasma installs them.
        const QString component = QStringLiteral("org.kde.spectacle.desktop");
        const QString name = QStringLiteral("Spectacle");
        struct Row {
            const char* key;
            const char* id;
            const char* action;
        };
        // With the default bindings, Print and Shift+Print meet a row here, while Alt+Print meets
        // none.
        static constexpr Row kRows[] = {
            {"Print", "_launch", "Launch Spectacle"},
            {"Shift+Print", "FullScreenScreenShot", "Capture Entire Desktop"},
            {"Meta+Print", "ActiveWindowScreenShot", "Capture Active Window"},
            {"Meta+Shift+Print", "RectangularRegionScreenShot", "Capture Rectangular Region"},
            {"Meta+Ctrl+Print", "WindowUnderCursorScreenShot", "Capture Window Under Cursor"},
        };
        for (const Row& r : kRows)
            out.push_back({Use::Store::KGlobalAccel,
                           QString::fromLatin1(r.key),
                           component,
                           name,
                           QString::fromLatin1(r.id),
                           QString::fromLatin1(r.action),
                           {}});
    }
    return out;
}

// One line for all shortcuts, such as "CaptureScreen: Print, held by GNOME's screenshot tool
// (show-screenshot-ui)". The holder is found through the chord in bindings, not through the key
// text the desktop returned.
QString keysStatus(const QList<platform::DesktopShortcuts::Taken>& taken, const hotkeys::Bindings& bindings,
                   const HeldKeys& held)
{
    QStringList parts;
    for (const platform::DesktopShortcuts::Taken& t : taken) {
        QString part = t.id + QStringLiteral(": ") + (t.keys.isEmpty() ? QStringLiteral("no key") : t.keys);
        // The id is expected to be a command's name. One that is not is still listed with its
        // keys, but no holder can be found for it.
        const auto command = commandNamed(t.id.toLatin1());
        for (const hotkeys::Binding& b : bindings) {
            if (!command || b.command != *command)
                continue;
            for (const HeldKey& h : held)
                if (h.chord == b.chord)
                    part += QStringLiteral(", held by ") + h.holder;
            break;
        }
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

// Nothing held gives an empty string, which text uses to leave out the whole section and the blank
// line before it.
QString heldKeysText(const HeldKeys& held)
{
    if (held.isEmpty())
        return {};
    QStringList keys;
    for (const HeldKey& h : held)
        keys << readable(h.chord);
    QString t = wrapped(
        QStringLiteral("Other programs of this desktop hold %1, and a key another program holds "
                       "does not reach Vistrel. To give %2 to Vistrel:")
            .arg(keys.join(QStringLiteral(", ")), held.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    for (const HeldKey& h : held) {
        // The command is added outside wrapped and stands on its own line, because a line break
        // inside it would spoil it for copying. Advice to go through the settings is prose and may
        // be broken anywhere.
        if (h.command)
            t += wrapped(QStringLiteral("%1 is held by %2; this command frees it:").arg(readable(h.chord), h.holder),
                         QStringLiteral("  ")) +
                 h.freeing + QLatin1Char('\n');
        else
            t += wrapped(QStringLiteral("%1 is held by %2; free it in %3 (its key set to None).")
                             .arg(readable(h.chord), h.holder, h.freeing),
                         QStringLiteral("  "));
    }
    return t;
}

// Returned as one unbroken paragraph, in the form text takes for its note and wraps itself. It
// ends in a colon because the steps for binding by hand are meant to follow.
QString gnomeWatchesNote(const HeldKeys& held)
{
    QString note = QStringLiteral("GNOME watches Vistrel's keys itself: its Settings list them under Apps, Vistrel, "
                                  "Global Shortcuts. ");
    if (!held.isEmpty())
        note += QStringLiteral("A key another program of GNOME's holds does not reach Vistrel: free %1 as said at "
                               "the end of this text, then quit Vistrel and start it again. ")
                    .arg(held.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return note + QStringLiteral("GNOME asks once whether Vistrel may take screenshots, and only while a window of "
                                 "Vistrel's is in front: make the first capture from Vistrel's window and answer "
                                 "Allow (Settings, Apps, Vistrel, Screenshots changes it later). To bind the keys "
                                 "by hand instead:");
}

// held has three cases: no value means the desktop was not asked, so GNOME and KDE fall back to
// defaultUses; an empty list means nothing is held and adds no section; a filled list is explained
// at the end. portalHolds changes only the GNOME text.
QString text(Desktop desktop, const hotkeys::Bindings& bindings, const QString& program, const QString& note,
             const std::optional<HeldKeys>& held, bool portalHolds)
{
    // sway and Hyprland read the line before a shell does: a path with what
    // either gives a meaning of its own (a comma, a semicolon, a #, a $,
    // quotes, a backslash) could run something else, so the name on the
    // PATH is used instead.
    static const QRegularExpression risky(QStringLiteral("[\"'\\\\$,;#`\\x00-\\x1f]"));
    // A path with only a space in it passes this test and is quoted later by lines.
    const QString prog = program.contains(risky) ? QStringLiteral("vistrel") : program;
    const QList<Line> all = lines(bindings, prog);
    // For these two desktops the result is pasted into a configuration file, so all prose has to
    // be commented out. The others get plain text with a blank line after the note.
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
                wrapped(QStringLiteral("sway reads only ~/.config/sway/config once it exists, so a file holding "
                                       "only these lines would lose sway's whole default configuration. If you "
                                       "have none yet, copy sway's own first (or begin the new file with the line "
                                       "include /etc/sway/config):"),
                        kComment) +
                kComment + QStringLiteral("  mkdir -p ~/.config/sway && cp /etc/sway/config ~/.config/sway/config\n") +
                wrapped(QStringLiteral("Then add these lines to it and reload sway (swaymsg reload)."), kComment),
            [](const Line& l) {
                // sway takes quotes away before the shell sees them, except
                // inside a quoted whole.
                const bool quoted = l.run.startsWith(QLatin1Char('\''));
                // A path with a space gives: bindsym Print exec "'/opt/my app/vistrel' --capture
                // screen". sway removes the outer quotes and the shell sees the inner ones. The
                // path cannot hold a double quote at this point, as risky has replaced such a
                // path.
                return QStringLiteral("bindsym %1 exec %2")
                    .arg(swayChord(l.chord), quoted ? QLatin1Char('"') + l.run + QLatin1Char('"') : l.run);
            });
    case Desktop::Hyprland:
        // The default Print key gives "bind = , Print, exec, vistrel --capture screen" for a
        // program named vistrel; the comma after the equals sign marks the empty list of
        // modifiers.
        return configLines(
            all,
            why + wrapped(QStringLiteral("Add these lines to ~/.config/hypr/hyprland.conf (Hyprland reads it again "
                                         "when it is saved)."),
                          kComment),
            [](const Line& l) { return QStringLiteral("bind = %1, exec, %2").arg(hyprlandChord(l.chord), l.run); });
    case Desktop::Gnome: {
        // Binding by hand where the portal already holds the keys makes
        // two of each.
        const QString portal =
            portalHolds ? wrapped(QStringLiteral("GNOME already watches Vistrel's keys through its Global Shortcuts "
                                                 "(Settings, Apps, Vistrel): do not add them by hand too, or each key "
                                                 "runs its command twice. Only for a key missing there:")) +
                              QLatin1Char('\n')
                        : QString();
        QString t = handBound(all, portal + why,
                              QStringLiteral("Open Settings > Keyboard > View and Customise Shortcuts > Custom "
                                             "Shortcuts and add one shortcut for each line below: its name, "
                                             "its command, then press its keys."));
        // The defaults hold no shortcut of Vistrel's own, so heldKeys needs no ownId here. The
        // remark about gsettings reset is added only together with the commands it undoes.
        if (const QString h = heldKeysText(held.value_or(heldKeys(bindings, defaultUses(desktop), {}))); !h.isEmpty())
            t += QLatin1Char('\n') + h +
                 wrapped(QStringLiteral("(gsettings reset with the same names gives them back.)"));
        return t;
    }
    case Desktop::Kde: {
        QString t = handBound(all, why,
                              QStringLiteral("Open System Settings > Keyboard > Shortcuts, choose Add New > "
                                             "Command or Script (Plasma 5: Custom Shortcuts > Edit > New > "
                                             "Global Shortcut > Command/URL) and add one shortcut for each "
                                             "line below."));
        // Built like the GNOME section but without the reset remark, since these keys are freed in
        // System Settings and not by a command.
        if (const QString h = heldKeysText(held.value_or(heldKeys(bindings, defaultUses(desktop), {}))); !h.isEmpty())
            t += QLatin1Char('\n') + h;
        return t;
    }
    case Desktop::Other:
        break;
    }
    // There are no default uses to assume for an unknown desktop, so held keys are mentioned only
    // when the caller found some.
    if (held && !held->isEmpty())
        return handBound(all, why,
                         QStringLiteral("Bind these commands to these keys in the desktop's keyboard settings.")) +
               QLatin1Char('\n') + heldKeysText(*held);
    return handBound(all, why, QStringLiteral("Bind these commands to these keys in the desktop's keyboard settings."));
}

} // namespace desktop_keys
