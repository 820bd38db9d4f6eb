/*
 * Picks numbered auto-save names and tells what occupies a path. NextAutoName() has
 * nextAutoNumber() probe the names that autoName() builds, and autoNumberOf() turns such a name
 * back into its number. FileExists() follows symbolic links, while the other path checks look at
 * the link itself.
 */
#include "output/image_files.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace output {
namespace {

// Anything at all at the path, a folder or a dangling link included: such a
// name cannot be written, so the auto-save moves on past it.
bool taken(const QString& path)
{
    struct stat st {};
    // An error other than ENOENT, such as a folder that may not be searched, counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

} // namespace

QString autoName(const QString& folder, int n, QLatin1StringView extension)
{
    return folder + QStringLiteral("/Vistrel") + QString::number(n) + extension;
}

int nextAutoNumber(const std::function<bool(int)>& taken)
{
    for (int n = 1; n < kLastAutoNumber; ++n)
        if (!taken(n))
            return n;
    // The last number is returned without asking taken(), so it comes back even when its name is
    // in use.
    return kLastAutoNumber;
}

int autoNumberOf(QStringView fileName, QLatin1StringView extension)
{
    const QLatin1StringView prefix("Vistrel"), suffix = extension;
    if (!fileName.startsWith(prefix) || !fileName.endsWith(suffix))
        return 0;
    const QStringView digits = fileName.mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    // Three digits at most keep n below 1000, and a leading zero is refused because autoName()
    // writes none: "Vistrel12" plus the extension gives 12, "Vistrel012" gives 0.
    if (digits.isEmpty() || digits.size() > 3 || digits.front() == QLatin1Char('0'))
        return 0;
    int n = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    return n <= kLastAutoNumber ? n : 0;
}

QString NextAutoName(const QString& folder, const std::function<bool(const QString&)>& reserved)
{
    // Reserved first: a queued write that ends meanwhile is then found on
    // the disk.
    return autoName(folder, nextAutoNumber([&](int n) {
                        const QString name = autoName(folder, n);
                        return (reserved && reserved(name)) || taken(name);
                    }));
}

bool FileExists(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    // A name too long for the file system names no file either.
    return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG;
}

QString whatIsAt(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return errno == ENOENT || errno == ENAMETOOLONG ? QString()
                                                        : QStringLiteral("something that cannot be looked at");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link");
    if (S_ISREG(st.st_mode))
        return (st.st_mode & 0222) == 0 || ::access(p.constData(), W_OK) != 0 ? QStringLiteral("a read-only file")
                                                                              : QStringLiteral("a file");
    return QStringLiteral("something that is not a file");
}

QString inTheWay(const QString& path)
{
    struct stat st {};
    // A regular file, even a read-only one, is not reported as being in the way.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return {};
    return whatIsAt(path).isEmpty() ? QString() : standsInTheWay(path);
}

QString standsInTheWay(const QString& path)
{
    // Something must be at the path, since whatIsAt() returns empty text for a free one and the
    // sentence would lose its subject.
    return path + QStringLiteral(" could not be written: ") + whatIsAt(path) + QStringLiteral(" is there.");
}

} // namespace output
