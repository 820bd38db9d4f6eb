#include "core/settings.h"

#include "atomic_file.h"
#include "temp_files.h"
#include "unique_fd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <cstring>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Section levels separated by backslashes become QSettings groups.
QString settingsKey(const QString& section, const QString& key)
{
    QString s = section;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s.isEmpty() ? key : s + QLatin1Char('/') + key;
}

// Store text we must not trust: binary garbage or text that is not UTF-8.
bool looksCorrupt(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return true;
    QStringDecoder dec(QStringDecoder::Utf8);
    (void)QString(dec(bytes));
    return dec.hasError();
}

// Moves a bad store file aside under a name that does not exist yet.
QString moveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int i = 0; i < 1000; ++i) {
        QString target = path + QStringLiteral(".corrupt-") + stamp;
        if (i > 0)
            target += QLatin1Char('-') + QString::number(i);
        if (QFileInfo::exists(target))
            continue;
        if (QFile::rename(path, target))
            return target;
        return {};
    }
    return {};
}

// An exclusive lock between the processes that write the store, taken with
// a bounded wait on the store's folder itself. flock(2) belongs to the open
// file, so the kernel drops it when its holder dies, however it dies: no
// lock outlives a crash, and no lock file exists that a crash could leave
// behind. Whatever sits at "Vistrel.conf.lock" (a folder, an empty file
// that QSettings would wait half a minute on) is never looked at.
class WriteLock {
public:
    WriteLock(const QString& storePath, std::chrono::milliseconds wait)
    {
        fd_ = UniqueFd(::open(QFile::encodeName(QFileInfo(storePath).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd_.valid())
            return;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until)
                return;
            QThread::msleep(5);
        }
        held_ = true;
    }
    ~WriteLock()
    {
        if (held_)
            ::flock(fd_.get(), LOCK_UN);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    [[nodiscard]] bool held() const { return held_; }

private:
    UniqueFd fd_;
    bool held_ = false;
};

// ---- The INI text, as QSettings reads it -------------------------------

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A key or section name as QSettings writes it: letters, digits, "_-."
// as they are, "/" as "\", other Latin-1 as %XX and the rest as %UXXXX.
QByteArray escapedKey(const QString& key)
{
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/')
            out += '\\';
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                 c == u'-' || c == u'.')
            out += static_cast<char>(c);
        else if (c <= 0xFF)
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

// The reverse, for keys and section names found in the file.
QString unescapedKey(const QByteArray& raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\' || c == '/') {
            out += QLatin1Char('/');
        } else if (c == '%') {
            bool ok = false;
            if (i + 5 < raw.size() && raw[i + 1] == 'U') {
                const uint v = raw.mid(i + 2, 4).toUInt(&ok, 16);
                if (ok) {
                    out += QChar(static_cast<char16_t>(v));
                    i += 5;
                    continue;
                }
            }
            if (i + 2 < raw.size()) {
                const uint v = raw.mid(i + 1, 2).toUInt(&ok, 16);
                if (ok) {
                    out += QChar(static_cast<char16_t>(v));
                    i += 2;
                    continue;
                }
            }
            out += QLatin1Char('%');
        } else {
            out += QChar::fromLatin1(c);
        }
    }
    return out;
}

// A text value as QSettings writes it: escapes for control characters,
// quotes and backslashes, UTF-8 for the rest, in quotes when it holds a
// separator or starts or ends with a blank; a leading "@" doubled.
QByteArray escapedValue(QString text)
{
    if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    QByteArray out;
    bool quotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u';' || c == u',' || c == u'=')
            quotes = true;
        if (escapeNextIfDigit && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        // The C escapes for the control characters that have one.
        static constexpr char16_t kControls[] = u"\a\b\f\n\r\t\v";
        static constexpr char kLetters[] = "abfnrtv";
        const char16_t* named = std::char_traits<char16_t>::find(kControls, 7, c);
        if (named) {
            out += '\\';
            out += kLetters[named - kControls];
        } else if (c == u'\0') {
            out += "\\0";
            escapeNextIfDigit = true;
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c <= 0x1F) {
            out += "\\x" + QByteArray::number(c, 16);
            escapeNextIfDigit = true;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            out += text.mid(i, 2).toUtf8();
            ++i;
        } else {
            out += QString(text.at(i)).toUtf8();
        }
    }
    if (quotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

// A stored value as QSettings reads it: escapes, double quotes, commas
// between the items of a list (given back joined by ", ", as typed), ";"
// starting a comment, blanks around unquoted text dropped, UTF-8 bytes,
// a leading "@@" read as "@".
QString unescapedValue(const QByteArray& raw)
{
    QStringList items;
    QString item;
    QByteArray literal;     // bytes of the current run, decoded as UTF-8
    qsizetype keepUpTo = 0; // item length up to the last quoted or escaped character
    bool quoted = false;
    // Appends the pending bytes; a run inside quotes keeps its blanks.
    const auto flush = [&](bool keep) {
        item += QString::fromUtf8(literal);
        literal.clear();
        if (keep)
            keepUpTo = item.size();
    };
    const auto endItem = [&] {
        flush(quoted);
        // Trailing blanks outside quotes do not count.
        qsizetype end = item.size();
        while (end > keepUpTo && item.at(end - 1).isSpace())
            --end;
        items << item.left(end);
        item.clear();
        keepUpTo = 0;
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!quoted && (c == ' ' || c == '\t') && item.isEmpty() && literal.isEmpty())
            continue; // leading blanks
        if (c == '\\' && i + 1 < raw.size()) {
            flush(quoted);
            const char e = raw[++i];
            static constexpr char kLetters[] = "abfnrtv";
            static constexpr char kControls[] = "\a\b\f\n\r\t\v";
            if (const char* at = std::strchr(kLetters, e); at && e) {
                item += QChar::fromLatin1(kControls[at - kLetters]);
            } else if (e == 'x') {
                uint v = 0;
                while (i + 1 < raw.size() && isHexDigit(static_cast<char16_t>(raw[i + 1])))
                    v = v * 16 + static_cast<uint>(QByteArray(1, raw[++i]).toUInt(nullptr, 16));
                item += QChar(static_cast<char16_t>(v));
            } else if (e >= '0' && e <= '7') {
                uint v = static_cast<uint>(e - '0');
                while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7')
                    v = v * 8 + static_cast<uint>(raw[++i] - '0');
                item += QChar(static_cast<char16_t>(v));
            } else {
                item += QChar::fromLatin1(e);
            }
            keepUpTo = item.size();
            continue;
        }
        if (c == '"') {
            flush(quoted);
            quoted = !quoted;
            keepUpTo = item.size();
            continue;
        }
        if (!quoted && c == ',') {
            endItem();
            continue;
        }
        if (!quoted && c == ';')
            break;
        literal += c;
    }
    endItem();
    QString text = items.join(QStringLiteral(", "));
    if (text.startsWith(QStringLiteral("@@")))
        text.remove(0, 1);
    return text;
}

// Every key of the store's text with its value; later lines win. Lines
// that are neither a section header, a key, a comment nor blank are skipped
// and their numbers (from 1) go to `unread`; a header without its "]" (a
// file cut short, a stray line) is read as QSettings reads it, up to the
// line's end, and counted too.
QMap<QString, QString> parseIni(const QByteArray& text, QList<int>* unread = nullptr)
{
    QMap<QString, QString> out;
    QString section;
    int number = 0;
    for (const QByteArray& line : text.split('\n')) {
        ++number;
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
            continue;
        if (t.startsWith('[')) {
            const auto close = t.indexOf(']');
            if (close < 0 && unread)
                unread->append(number);
            section = unescapedKey(t.mid(1, close < 0 ? -1 : close - 1).trimmed());
            if (section == QLatin1String("General"))
                section.clear();
            continue;
        }
        const auto eq = t.indexOf('=');
        if (eq <= 0) {
            if (unread)
                unread->append(number);
            continue;
        }
        const QString key = unescapedKey(t.left(eq).trimmed());
        out.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key, unescapedValue(t.mid(eq + 1)));
    }
    return out;
}

// Merges changed values into the store's text. Every line that is not one
// of the changed keys stays byte for byte (other writers' keys, comments,
// hand edits); a changed key keeps its place and spelling; a new key goes
// to its section, which is added at the end when it is missing.
QByteArray mergeIni(const QByteArray& old, const QMap<QString, QString>& changes)
{
    struct Section {
        QString name; // unescaped; empty before the first header
        QList<QByteArray> lines;
    };
    QList<Section> sections{Section{}};
    QMap<QString, QString> left = changes;
    QSet<QString> replaced;
    for (QByteArray line : old.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('[')) {
            const auto close = t.indexOf(']');
            sections.append(Section{unescapedKey(t.mid(1, close < 0 ? -1 : close - 1).trimmed()), {line}});
            continue;
        }
        const auto eq = line.indexOf('=');
        if (!t.isEmpty() && !t.startsWith(';') && !t.startsWith('#') && eq > 0) {
            const QByteArray rawKey = line.left(eq);
            const QString key = unescapedKey(rawKey.trimmed());
            const QString& section = sections.last().name;
            const QString full =
                section.isEmpty() || section == QLatin1String("General") ? key : section + QLatin1Char('/') + key;
            // Every copy of a key (a hand edit may repeat one; readers take
            // the last) gets the new value.
            if (const auto it = changes.find(full); it != changes.end()) {
                line = rawKey + '=' + escapedValue(*it) + (line.endsWith('\r') ? "\r" : "");
                replaced.insert(full);
            }
        }
        sections.last().lines.append(line);
    }
    for (const QString& k : replaced)
        left.remove(k);
    // The text ended with a line break: the last "line" is empty.
    if (sections.last().lines.size() > 0 && sections.last().lines.last().isEmpty())
        sections.last().lines.removeLast();

    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        const auto slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        const QByteArray line = escapedKey(key) + '=' + escapedValue(it.value());
        Section* target = nullptr;
        for (Section& s : sections)
            if (s.name == section)
                target = &s;
        if (!target) {
            Section& last = sections.last();
            if (!last.lines.isEmpty() && !last.lines.last().trimmed().isEmpty())
                last.lines.append(QByteArray());
            sections.append(Section{section, {'[' + escapedKey(section) + ']'}});
            target = &sections.last();
        }
        // After the section's last key, before its trailing blank lines.
        auto at = target->lines.size();
        while (at > 1 && target->lines.at(at - 1).trimmed().isEmpty())
            --at;
        target->lines.insert(at, line);
    }
    QByteArray out;
    for (const Section& s : sections)
        for (const QByteArray& l : s.lines)
            out += l + '\n';
    return out;
}

// What the store's temporaries are called: the store's name, ".tmp-" and
// six letters or digits. Only we make such names.
QString temporaryPrefix(const QString& storePath)
{
    return QFileInfo(storePath).fileName() + QStringLiteral(".tmp-");
}

constexpr std::chrono::milliseconds kLockWait{2000};

} // namespace

SettingsStore::SettingsStore(const QString& filePath) : path_(filePath)
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Temporaries of ours that a crash left beside the store.
    removeStaleTemporaries(QFileInfo(path_).absolutePath(), temporaryPrefix(path_));
    // A file is set aside only when nothing in it can be read: binary
    // data, text that is not UTF-8, or lines none of which is a setting. A
    // file cut short or with a stray line keeps every setting around it.
    QFile f(path_);
    bool bad = false;
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            bad = true;
        } else {
            const QByteArray text = f.readAll();
            bad = looksCorrupt(text);
            if (!bad) {
                const QMap<QString, QString> readable = parseIni(text, &unreadLines_);
                bad = readable.isEmpty() && !unreadLines_.isEmpty();
                keptValues_ = static_cast<int>(readable.size());
            }
        }
        f.close();
    }
    if (bad) {
        unreadLines_.clear();
        keptValues_ = 0;
        setAside_ = moveAside(path_);
        // If the bad file cannot be moved, keep it intact: run on defaults
        // without writing over it.
        if (setAside_.isEmpty())
            writable_ = false;
    }
    reload();
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::reload() const
{
    // The file is read again only when it changed: another inode (every
    // write renames a new file into place), size or change time.
    // The file last read stays open: its inode cannot be handed to the next
    // file while we hold it, so a new file always shows as another inode.
    const auto stampOf = [](const struct stat& st) {
        return FileStamp{static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
                         static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    };
    struct stat st {};
    const FileStamp now = ::stat(QFile::encodeName(path_).constData(), &st) == 0 ? stampOf(st) : FileStamp{};
    if (loaded_ && now == stamp_)
        return;
    UniqueFd fd(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC));
    QFile f;
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 &&
        f.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        values_ = parseIni(f.readAll());
        stamp_ = stampOf(st);
    } else {
        values_.clear();
        stamp_ = FileStamp{};
    }
    pinned_ = std::move(fd);
    loaded_ = true;
}

QString SettingsStore::homeFolder()
{
    const QString env = qEnvironmentVariable("HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    // No HOME (a service, a stripped environment): the password database.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return QFile::decodeName(pw->pw_dir);
    return {};
}

QString SettingsStore::configHome()
{
    QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

QString SettingsStore::defaultPath()
{
    const QString config = configHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/Vistrel/Vistrel.conf");
}

QString SettingsStore::ReadSetting(const QString& section, const QString& key, const QString& defaultText) const
{
    const QString k = settingsKey(section, key);
    if (const auto it = pending_.constFind(k); it != pending_.cend())
        return *it;
    if (!writable_)
        return defaultText;
    reload(); // picks up what another process wrote meanwhile
    return values_.value(k, defaultText);
}

QString SettingsStore::ReadSetting(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadSetting(section, key, boolText(defaultValue));
}

bool SettingsStore::hasSection(const QString& section) const
{
    const QString prefix = settingsKey(section, QString());
    const auto under = [&prefix](const QMap<QString, QString>& m) {
        const auto it = m.lowerBound(prefix);
        return it != m.cend() && it.key().startsWith(prefix);
    };
    if (under(pending_))
        return true;
    if (!writable_)
        return false;
    reload();
    return under(values_);
}

void SettingsStore::WriteSetting(const QString& section, const QString& key, const QString& text)
{
    if (!writable_) {
        lastWriteOk_ = false;
        fail(path_, QStringLiteral("the file could not be read nor set aside, so it is left as it is"));
        return;
    }
    pending_.insert(settingsKey(section, key), text);
    if (batch_ == 0)
        commit();
}

QString SettingsStore::storedSetting(const QString& section, const QString& key, const QString& defaultText) const
{
    if (!writable_)
        return defaultText;
    reload();
    return values_.value(settingsKey(section, key), defaultText);
}

void SettingsStore::endBatch()
{
    if (batch_ > 0 && --batch_ == 0 && writable_)
        commit();
}

bool SettingsStore::retryPending()
{
    if (writable_ && batch_ == 0)
        commit();
    return pending_.isEmpty();
}

void SettingsStore::fail(const QString& file, const QString& cause)
{
    lastWriteOk_ = false;
    lastFailure_ = cause;
    if (failed_)
        failed_(file, cause);
}

void SettingsStore::commit()
{
    if (pending_.isEmpty())
        return;
    // Through a symbolic link (a store kept elsewhere, such as in a dotfile
    // repository) the file it names is replaced, never the link.
    const QFileInfo info(path_);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path_;
    // Read, merge and replace under the lock, so writes that another process
    // made meanwhile are kept.
    const WriteLock lock(target, kLockWait);
    if (!lock.held())
        qWarning("vistrel: the lock on %s could not be taken within %lld ms; writing without it",
                 qPrintable(QFileInfo(target).absolutePath()), static_cast<long long>(kLockWait.count()));
    // Temporaries that a writer killed between its write and its rename
    // left. While we hold the lock no writer is in the middle of one, but
    // for one that waited for the lock in vain and writes without it: its
    // temporary is younger than a few seconds.
    removeStaleTemporaries(QFileInfo(target).absolutePath(), temporaryPrefix(target),
                           lock.held() ? std::chrono::seconds(5) : std::chrono::seconds(60));
    const QByteArray file = QFile::encodeName(target);
    struct stat st {};
    // A file the user made read-only stays as it is: its folder would let a
    // rename replace it, but the user said no.
    if (::stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & 0222) == 0 || ::access(file.constData(), W_OK) != 0)) {
        fail(target, QStringLiteral("the file is read-only"));
        return;
    }
    QFile current(target);
    QByteArray old;
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            fail(target, current.errorString()); // never replace a store we could not read
            return;
        }
        old = current.readAll();
    }
    // Replaced in one step: a crash at any moment leaves the old text or
    // the new, never a mixture. New stores are the user's own (0600).
    const atomicfile::Result r = atomicfile::replace(target, mergeIni(old, pending_), 0600, temporaryPrefix(target));
    if (!r.ok()) {
        fail(target, r.reason().isEmpty() ? QStringLiteral("it could not be written") : r.reason());
        return;
    }
    lastWriteOk_ = true;
    lastFailure_.clear();
    pending_.clear();
    loaded_ = false; // read our own write back at the next read
}
