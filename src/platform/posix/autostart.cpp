/*
 * Keeps the user's logon start as a .desktop entry in the autostart folder under the settings'
 * config home. Enabling quotes the program as a command argument, escapes that as a desktop-file
 * string and replaces the entry; reading undoes the two layers in the opposite order. The entry on
 * disk is the only record of whether the start is on, so edits made elsewhere count. Enabling and
 * disabling both clear the shared failure text first, then fill it when a step fails.
 */
#include "autostart.h"

#include "app_id.h"
#include "atomic_file.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The [Desktop Entry] group of an entry file as key → raw value.
QHash<QString, QString> readDesktopEntry(const QString& file, bool* ok)
{
    QHash<QString, QString> out;
    QFile f(file);
    *ok = f.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*ok)
        return out;
    bool inMain = false;
    for (const QByteArray& rawLine : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header sets this anew, so keys of groups after the main one cannot
            // replace its Exec or Hidden.
            inMain = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // Split at the first "=", so a value may hold more of them. A line without one (-1) or
        // with nothing before it (0) is skipped; of a repeated key the last value stays.
        const auto eq = line.indexOf(QLatin1Char('='));
        if (inMain && eq > 0)
            out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
}

} // namespace

XdgAutostart XdgAutostart::forCurrentUser()
{
    return XdgAutostart(SettingsStore::configHome() + QStringLiteral("/autostart"));
}

QString XdgAutostart::entryFile() const
{
    return folder_ + QLatin1Char('/') + QString::fromLatin1(appid::kId) + QStringLiteral(".desktop");
}

QString XdgAutostart::legacyEntryFile() const
{
    return folder_ + QStringLiteral("/vistrel.desktop");
}

QString XdgAutostart::program()
{
    // An entry of a Vistrel from before the application id moves to the
    // id's name once, as it is (a user's edits and Hidden kept).
    const QString legacy = legacyEntryFile();
    // Moved only while no entry has the new name, so a current entry is never replaced by the old
    // one.
    if (!QFileInfo::exists(entryFile()) && QFileInfo(legacy).isFile())
        QFile::rename(legacy, entryFile());
    bool ok = false;
    const auto entry = readDesktopEntry(entryFile(), &ok);
    if (!ok)
        return {};
    // A user who switched the entry off in the desktop's settings has no
    // logon start.
    if (entry.value(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return {};
    // String escapes come off before the quoting: \\$ in the file becomes \$, which the argument
    // parser then reads as a plain $.
    return programFromDesktopExec(desktopUnescape(entry.value(QStringLiteral("Exec"))));
}

bool XdgAutostart::enable(const QString& program)
{
    failure_.clear();
    // Cleared so that an error left by an earlier call is not reported as the reason the folder
    // failed.
    errno = 0;
    if (!QDir().mkpath(folder_)) {
        failure_ = folder_ + QStringLiteral(": ") +
                   (errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                               : QStringLiteral("the folder could not be made"));
        return false;
    }
    QByteArray entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=Vistrel\n";
    entry += "Comment=Start at logon\n";
    // Two layers: /opt/a $b becomes "/opt/a \$b" as an argument, then "/opt/a \\$b" in the file.
    entry += "Exec=" + desktopEscape(desktopExecForProgram(program)).toUtf8() + "\n";
    entry += "Icon=vistrel\n";
    entry += "Terminal=false\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    // The whole entry is replaced, so a Hidden=true in it goes too and program() finds the start
    // on again.
    const atomicfile::Result r = atomicfile::replace(entryFile(), entry);
    if (!r.ok())
        failure_ = entryFile() + QStringLiteral(": ") +
                   (r.reason().isEmpty() ? QStringLiteral("it could not be written") : r.reason());
    return r.ok();
}

// False with an empty failure text means there was no entry to remove.
bool XdgAutostart::disable()
{
    failure_.clear();
    bool removed = false;
    // The old name goes too: left behind, it would be renamed by the next program() and bring the
    // start back.
    for (const QString& file : {entryFile(), legacyEntryFile()}) {
        if (!QFileInfo(file).isFile())
            continue;
        QFile f(file);
        if (f.remove())
            removed = true;
        else
            failure_ = file + QStringLiteral(": ") + f.errorString();
    }
    return removed;
}

QString desktopExecForProgram(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        program.isEmpty() || std::any_of(program.begin(), program.end(), [](QChar c) { return reserved.contains(c); });
    QString arg;
    if (needsQuotes) {
        arg = QStringLiteral("\"");
        for (const QChar c : program) {
            // Inside double quotes these four still need a backslash; the other reserved
            // characters are covered by the quotes.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                arg += QLatin1Char('\\');
            arg += c;
        }
        arg += QLatin1Char('"');
    } else {
        arg = program;
    }
    // A single % would start a field code in Exec, so /opt/50%/v is written /opt/50%%/v.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return arg;
}

// Gives the first argument only; whatever follows the closing quote or the first blank is dropped.
// An unclosed quote runs to the end.
QString programFromDesktopExec(const QString& exec)
{
    QString s = exec.trimmed();
    QString arg;
    qsizetype i = 0;
    if (s.startsWith(QLatin1Char('"'))) {
        for (i = 1; i < s.size(); ++i) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('\\') && i + 1 < s.size()) {
                arg += s.at(++i);
            } else if (c == QLatin1Char('"')) {
                break;
            } else {
                arg += c;
            }
        }
    } else {
        while (i < s.size() && !s.at(i).isSpace())
            arg += s.at(i++);
    }
    arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arg;
}

QString desktopEscape(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    // Leading blanks would be trimmed by a reader.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString desktopUnescape(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == s.size()) {
            out += c;
            continue;
        }
        switch (s.at(++i).unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // An unknown escape keeps its backslash, so the text passes through unchanged.
            out += QLatin1Char('\\');
            out += s.at(i);
        }
    }
    return out;
}

} // namespace platform
