/*
 * Offers a Windows-style registry on top of two stores. Ordinary keys of the current user live in
 * an INI file as type and hex bytes, while values of the Run key become desktop entries in the
 * autostart folder. Writing turns a typed value into raw bytes and a type number, and reading
 * reverses this through a buffer that grows on demand. Program paths pass through two layers, Exec
 * quoting and then desktop-file escaping, which must be undone in the opposite order.
 */
#include "core/registry.h"

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace reg {
namespace {

// Size of the first read buffer in bytes; a longer value costs RegFetchValue a second query.
constexpr std::uint32_t kFirstBuffer = 1024;

// Decides which of the two stores a call uses. Case and trailing backslashes don't matter, and
// under another root the same path is not the Run key.
bool isRunKey(Root root, const QString& path)
{
    QString p = path;
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return root == HKEY_CURRENT_USER && p.compare(kRunKey, Qt::CaseInsensitive) == 0;
}

// QSettings group of a key path: one group per level, each level
// percent-encoded so that no character of a key name can split or merge levels.
QString groupOf(const QString& path)
{
    // Lowercasing makes key paths case-insensitive, and skipping empty parts makes doubled or
    // trailing backslashes harmless: "Software\My App" becomes "HKCU/software/my%20app".
    QStringList parts;
    for (const QString& level : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(level.toLower()));
    return QStringLiteral("HKCU/") + parts.join(QLatin1Char('/'));
}

// The prefix keeps value names apart from the key marker: a value called "key" is stored as
// "v_key". Unlike key paths, value names keep their case.
QString valueKey(const QString& name)
{
    return QStringLiteral("v_") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Entry written into each key that is created, so that queryValue can tell a missing key from a
// key without the value.
const QString kKeyMarker = QStringLiteral("key");

// Lowest byte first, whatever the machine's own order: 0x12345678 gives 78 56 34 12.
QByteArray littleEndian32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
    return b;
}

// Bytes missing from a short input count as zero. The cast to unsigned char stops a byte of 0x80
// or more from spreading its sign into the higher bits.
std::int32_t readLittleEndian32(const QByteArray& b)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && i < b.size(); ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// The [Desktop Entry] group of an entry file as key → raw value.
QHash<QString, QString> readDesktopEntry(const QString& file, bool* ok)
{
    // A file that opens but has no such group gives an empty hash with ok true; ok is false only
    // when opening fails.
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
            inMain = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them. A repeated
        // key keeps its last value.
        const auto eq = line.indexOf(QLatin1Char('='));
        if (inMain && eq > 0)
            out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
}

} // namespace

Registry::Registry(QString storeFile, QString autostartDir)
    : storeFile_(std::move(storeFile)), autostartDir_(std::move(autostartDir))
{
}

Registry Registry::forCurrentUser()
{
    const QString home = SettingsStore::configHome();
    return Registry(home + QStringLiteral("/Vistrel/registry.conf"), home + QStringLiteral("/autostart"));
}

QString Registry::autostartFile(const QString& name) const
{
    // The name becomes a file name, so one with a slash or a leading dot is refused. Callers take
    // the empty result as "no such entry".
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!safe.match(name).hasMatch())
        return {};
    return autostartDir_ + QLatin1Char('/') + name.toLower() + QStringLiteral(".desktop");
}

// Type and size are set for both Ok and MoreData, so the caller can enlarge the buffer and ask
// again. The buffer is written only on Ok.
Registry::Query Registry::queryValue(Root root, const QString& path, const QString& name, QByteArray& buffer,
                                     std::uint32_t& type, std::uint32_t& size) const
{
    Raw raw;
    if (isRunKey(root, path)) {
        const QString file = autostartFile(name);
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return Query::NoValue;
        bool ok = false;
        const auto entry = readDesktopEntry(file, &ok);
        if (!ok)
            return Query::NoValue;
        // A user who switched the entry off in the desktop's settings has no
        // logon start.
        if (entry.value(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return Query::NoValue;
        raw.type = REG_SZ;
        // Escapes are undone before quotes, the reverse of writeAutostart. The NUL added next is
        // the terminator RegFetchValue takes off, so an entry without Exec reads as an empty text.
        raw.data = programFromDesktopExec(desktopUnescape(entry.value(QStringLiteral("Exec")))).toUtf8();
        raw.data.append('\0');
    } else {
        if (root != HKEY_CURRENT_USER)
            return Query::NoKey;
        QSettings s(storeFile_, QSettings::IniFormat);
        s.beginGroup(groupOf(path));
        if (!s.contains(kKeyMarker))
            return Query::NoKey;
        // The stored form is the decimal type, a colon and the bytes in hex; a DWORD of 5 has
        // 05000000 after the colon. An absent value gives an empty text, which has no colon and so
        // ends as NoValue.
        const QString stored = s.value(valueKey(name)).toString();
        const auto colon = stored.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return Query::NoValue;
        raw.type = stored.left(colon).toUInt();
        raw.data = QByteArray::fromHex(stored.mid(colon + 1).toLatin1());
    }
    type = raw.type;
    size = static_cast<std::uint32_t>(raw.data.size());
    if (static_cast<std::uint32_t>(buffer.size()) < size)
        return Query::MoreData;
    std::copy(raw.data.begin(), raw.data.end(), buffer.begin());
    return Query::Ok;
}

bool Registry::writeAutostart(const QString& name, const Raw& raw)
{
    if (raw.type != REG_SZ && raw.type != REG_EXPAND_SZ)
        return false; // an autostart entry can only name a program
    const QString file = autostartFile(name);
    if (file.isEmpty())
        return false;
    // The terminator belongs to the registry form and must not reach the Exec line.
    QByteArray text = raw.data;
    while (text.endsWith('\0'))
        text.chop(1);
    QString program = QString::fromUtf8(text);
    // Variables are expanded now, because desktopExecForProgram doubles percent signs and so makes
    // them literal.
    if (raw.type == REG_EXPAND_SZ)
        program = ExpandEnvText(program);
    QByteArray entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=" + desktopEscape(name).toUtf8() + "\n";
    entry += "Comment=Start at logon\n";
    // Quoting comes first and escaping second, so a backslash added by quoting is itself doubled:
    // a$b becomes "a\$b" and then "a\\$b" in the file.
    entry += "Exec=" + desktopEscape(desktopExecForProgram(program)).toUtf8() + "\n";
    entry += "Icon=vistrel\n";
    entry += "Terminal=false\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    // QSaveFile replaces the old entry only on commit, which also fails after a write error; the
    // write itself therefore needs no check.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(entry);
    return out.commit();
}

bool Registry::RegPutValue(Root root, const QString& path, const QString& name, const Value& value, int kind)
{
    // Only the current user's keys exist in this store.
    if (root != HKEY_CURRENT_USER)
        return false;

    std::optional<Raw> raw;
    // Small integers are widened as signed numbers, so an int8 of -1 is stored as FF FF FF FF and
    // reads back as -1. Every integer comes back as an int32.
    if (const auto* i8 = std::get_if<std::int8_t>(&value)) {
        raw = Raw{REG_DWORD, littleEndian32(static_cast<std::uint32_t>(static_cast<std::int32_t>(*i8)))};
    } else if (const auto* i16 = std::get_if<std::int16_t>(&value)) {
        raw = Raw{REG_DWORD, littleEndian32(static_cast<std::uint32_t>(static_cast<std::int32_t>(*i16)))};
    } else if (const auto* i32 = std::get_if<std::int32_t>(&value)) {
        raw = Raw{REG_DWORD, littleEndian32(static_cast<std::uint32_t>(*i32))};
    } else if (const auto* text = std::get_if<QString>(&value)) {
        // Only texts look at kind: 1 is expandable, 2 is a multi-string and any other number a
        // plain string.
        raw = Raw{kind == 1 ? REG_EXPAND_SZ : kind == 2 ? REG_MULTI_SZ : REG_SZ, text->toUtf8()};
        raw->data.append('\0');
    } else if (const auto* bytes = std::get_if<QByteArray>(&value)) {
        raw = Raw{REG_BINARY, *bytes};
    }

    if (isRunKey(root, path)) {
        // The folder must exist before QSaveFile can open a file in it. A value of no known kind
        // makes just the folder and still succeeds.
        if (!QDir().mkpath(autostartDir_))
            return false;
        return !raw || writeAutostart(name, *raw);
    }
    // The key (created with its missing levels) and the value land in one save;
    // a value of no known kind leaves just the key.
    QSettings s(storeFile_, QSettings::IniFormat);
    s.beginGroup(groupOf(path));
    s.setValue(kKeyMarker, QStringLiteral("1"));
    if (raw)
        s.setValue(valueKey(name),
                   QString::number(raw->type) + QLatin1Char(':') + QString::fromLatin1(raw->data.toHex()));
    s.endGroup();
    // Without the sync the data could still be waiting in memory, and the status would not yet
    // show a failed write.
    s.sync();
    return s.status() == QSettings::NoError;
}

std::optional<Value> Registry::RegFetchValue(Root root, const QString& path, const QString& name,
                                             const Value& def) const
{
    QByteArray buffer(kFirstBuffer, '\0');
    std::uint32_t type = REG_NONE;
    std::uint32_t size = 0;
    Query q = queryValue(root, path, name, buffer, type, size);
    // The first query reported the size needed, so one retry is enough unless the value grows in
    // between; then the default is returned.
    if (q == Query::MoreData) {
        buffer.resize(static_cast<qsizetype>(size));
        q = queryValue(root, path, name, buffer, type, size);
    }
    // A missing key and a missing value both give the default, whereas nullopt is kept for a
    // stored text too short to hold its terminator.
    if (q != Query::Ok)
        return def;

    const auto text = [&](std::uint32_t drop) -> std::optional<QString> {
        // The sizes are unsigned, so without this check the subtraction below would wrap to a huge
        // length.
        if (size < drop)
            return std::nullopt;
        return QString::fromUtf8(buffer.constData(), static_cast<qsizetype>(size - drop));
    };
    switch (type) {
    case REG_SZ:
        if (auto t = text(1))
            return Value(*t);
        return std::nullopt;
    case REG_EXPAND_SZ:
        if (auto t = text(1))
            return Value(ExpandEnvText(*t));
        return std::nullopt;
    case REG_DWORD:
        // The buffer is usually longer than the value, so it is cut to the value's size, and to
        // four bytes at most.
        return Value(readLittleEndian32(buffer.left(static_cast<qsizetype>(std::min<std::uint32_t>(size, 4)))));
    case REG_DWORD_BIG_ENDIAN:
        // The bytes are read as little-endian first, and swapping them then gives the big-endian
        // number.
        return Value(
            SwapLongBytes(readLittleEndian32(buffer.left(static_cast<qsizetype>(std::min<std::uint32_t>(size, 4))))));
    case REG_MULTI_SZ:
        if (auto t = text(2))
            return Value(*t);
        return std::nullopt;
    default:
        // Binary and unknown types return their bytes as they are, without the unused rest of the
        // buffer.
        return Value(buffer.left(static_cast<qsizetype>(size)));
    }
}

// True only when the value existed and its removal succeeded; a missing value or key gives false.
bool Registry::RegDropValue(Root root, const QString& path, const QString& name)
{
    if (isRunKey(root, path)) {
        const QString file = autostartFile(name);
        return !file.isEmpty() && QFileInfo(file).isFile() && QFile::remove(file);
    }
    if (root != HKEY_CURRENT_USER)
        return false;
    QSettings s(storeFile_, QSettings::IniFormat);
    s.beginGroup(groupOf(path));
    if (!s.contains(kKeyMarker) || !s.contains(valueKey(name)))
        return false;
    // The key marker stays, so a key that has lost its last value still exists.
    s.remove(valueKey(name));
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

// Replaces %NAME% with the environment variable in one pass; text that comes from a variable is
// not expanded again.
QString ExpandEnvText(const QString& text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        const auto close = text.indexOf(QLatin1Char('%'), i + 1);
        // A percent sign without a partner ends the search, and the rest is copied unchanged.
        if (close < 0) {
            out += text.mid(i);
            break;
        }
        const QString name = text.mid(i + 1, close - i - 1);
        // An empty name is never looked up, so "%%" stays "%%".
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Not a known variable: the reference stays as written.
            out += QLatin1Char('%') + name + QLatin1Char('%');
            i = close + 1;
        }
    }
    return out;
}

QString desktopExecForProgram(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty program needs quotes as well, or the argument would vanish from the line.
    const bool needsQuotes =
        program.isEmpty() || std::any_of(program.begin(), program.end(), [](QChar c) { return reserved.contains(c); });
    QString arg;
    if (needsQuotes) {
        arg = QStringLiteral("\"");
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                arg += QLatin1Char('\\');
            arg += c;
        }
        arg += QLatin1Char('"');
    } else {
        arg = program;
    }
    // A single percent sign starts a field code in an Exec line, so it is doubled with or without
    // quotes: /opt/50% off becomes "/opt/50%% off".
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return arg;
}

// Gives the first argument of an Exec line, the program, and ignores the rest, such as a trailing
// %U.
QString programFromDesktopExec(const QString& exec)
{
    QString s = exec.trimmed();
    QString arg;
    qsizetype i = 0;
    if (s.startsWith(QLatin1Char('"'))) {
        for (i = 1; i < s.size(); ++i) {
            const QChar c = s.at(i);
            // Inside quotes a backslash makes the next character literal, so an escaped quote
            // doesn't end the argument. Without a closing quote the argument runs to the end.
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
        // A lone backslash at the end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == s.size()) {
            out += c;
            continue;
        }
        // Taking both characters together keeps pairs apart: an escaped backslash followed by n
        // gives a backslash and an n, not a line break.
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
            // An unknown escape keeps its backslash, so no character is lost.
            out += QLatin1Char('\\');
            out += s.at(i);
        }
    }
    return out;
}

} // namespace reg
