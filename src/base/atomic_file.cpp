#include "atomic_file.h"

#include "unique_fd.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace atomicfile {

QString Result::reason() const
{
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

unsigned defaultMode()
{
    return 0666u & ~currentUmask();
}

namespace detail {
namespace {

int realOpenUnnamed(const char* folder, unsigned mode)
{
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
}

int realLinkUnnamed(int fd, const char* target)
{
    // linkat(fd, "", ..., AT_EMPTY_PATH) needs a capability; the fd's entry
    // in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW);
}

int realLink(const char* from, const char* to)
{
    return ::link(from, to);
}

int realRenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int realRename(const char* from, const char* to)
{
    return ::rename(from, to);
}

FileSystemCalls g_calls = realFileSystemCalls();

} // namespace

FileSystemCalls realFileSystemCalls()
{
    return {realOpenUnnamed, realLinkUnnamed, realLink, realRenameNoReplace, realRename};
}

FileSystemCalls setFileSystemCalls(const FileSystemCalls& calls)
{
    const FileSystemCalls old = g_calls;
    g_calls = calls;
    return old;
}

} // namespace detail

namespace {

// The errors that say "this file system cannot do that" rather than "that
// name is taken" or "the disk is full".
bool unsupported(int e)
{
    return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL || e == EISDIR || e == EMLINK || e == EXDEV ||
           e == ENOTSUP;
}

Result written()
{
    return {Status::Written, 0};
}

Result exists()
{
    return {Status::Exists, EEXIST};
}

// A failure with the errno in force now.
Result failed()
{
    return {Status::Failed, errno};
}

// Writes and flushes; on failure errno says why (a short write with no
// error is a full disk).
bool writeAll(int fd, const QByteArray& bytes)
{
    errno = 0;
    if (writeAllAndSync(fd, bytes))
        return true;
    if (errno == 0)
        errno = ENOSPC;
    return false;
}

QByteArray folderOf(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).absolutePath());
}

// A hidden named file beside the target, open for writing, with the mode
// set; invalid (errno set) when none could be made.
UniqueFd namedTemporary(const QByteArray& prefix, unsigned mode, QByteArray* name)
{
    *name = prefix + "XXXXXX";
    UniqueFd fd(::mkostemp(name->data(), O_CLOEXEC));
    if (fd.valid())
        (void)::fchmod(fd.get(),
                       static_cast<mode_t>(mode)); // some file systems (FUSE mounts) refuse; the bytes matter more
    return fd;
}

// `prefix` and six random letters or digits.
QByteArray randomName(const QByteArray& prefix)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = prefix;
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(62)];
    return name;
}

} // namespace

Result writeNew(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return {Status::EmptyName, 0};
    const detail::FileSystemCalls& fs = detail::g_calls;
    const QByteArray target = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0)
        return exists();
    const QByteArray folder = folderOf(path);
    const unsigned mode = defaultMode();

    // 1. An unnamed file, linked into place when complete: a crash at any
    // moment leaves either the whole file or nothing at all.
    {
        UniqueFd fd(fs.openUnnamed(folder.constData(), mode));
        if (fd.valid()) {
            if (!writeAll(fd.get(), bytes))
                return failed();
            if (fs.linkUnnamed(fd.get(), target.constData()) == 0)
                return written();
            if (errno == EEXIST)
                return exists();
            if (!unsupported(errno) && errno != ENOENT)
                return failed();
        }
    }

    // 2. A hidden named file beside the target, linked or renamed into place.
    QByteArray temp;
    UniqueFd fd = namedTemporary(folder + '/' + kTemporaryPrefix, mode, &temp);
    if (!fd.valid())
        return failed();
    const auto discard = [&](Result r) {
        ::unlink(temp.constData());
        return r;
    };
    if (!writeAll(fd.get(), bytes))
        return discard(failed());
    if (fs.link(temp.constData(), target.constData()) == 0)
        return discard(written());
    if (errno == EEXIST || !unsupported(errno))
        return discard(errno == EEXIST ? exists() : failed());
    // No hard links here: a rename that refuses to replace.
    if (fs.renameNoReplace(temp.constData(), target.constData()) == 0)
        return written();
    if (errno == EEXIST || !unsupported(errno))
        return discard(errno == EEXIST ? exists() : failed());
    ::unlink(temp.constData());

    // 3. Neither: create the name exclusively and write in place; a failed
    // write removes what it made.
    UniqueFd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!out.valid())
        return errno == EEXIST ? exists() : failed();
    if (!writeAll(out.get(), bytes)) {
        const Result r = failed();
        ::unlink(target.constData());
        return r;
    }
    return written();
}

Result replace(const QString& path, const QByteArray& bytes, unsigned newMode, const QString& tempPrefix)
{
    if (path.isEmpty())
        return {Status::EmptyName, 0};
    const detail::FileSystemCalls& fs = detail::g_calls;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = folderOf(path);
    const QByteArray prefix = folder + '/' + QFile::encodeName(tempPrefix);
    struct stat old {};
    const unsigned mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : newMode;

    // The unnamed way: the file gets a (random) name only for the moment
    // before the rename, so a crash leaves no temporary behind.
    UniqueFd unnamed(fs.openUnnamed(folder.constData(), mode));
    if (unnamed.valid()) {
        (void)::fchmod(unnamed.get(), static_cast<mode_t>(mode)); // the old file's mode exactly, whatever the umask
        if (!writeAll(unnamed.get(), bytes))
            return failed();
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QByteArray temp = randomName(prefix);
            if (fs.linkUnnamed(unnamed.get(), temp.constData()) != 0) {
                if (errno == EEXIST)
                    continue;
                break; // no /proc or no links here: the named way below
            }
            if (fs.rename(temp.constData(), target.constData()) == 0)
                return written();
            const Result r = failed();
            ::unlink(temp.constData());
            return r;
        }
    }
    QByteArray temp;
    UniqueFd named = namedTemporary(prefix, mode, &temp);
    if (!named.valid())
        return failed();
    if (!writeAll(named.get(), bytes) || fs.rename(temp.constData(), target.constData()) != 0) {
        const Result r = failed();
        ::unlink(temp.constData());
        return r;
    }
    return written();
}

} // namespace atomicfile
