#pragma once

#include <QByteArray>
#include <QString>

// Files written whole or not at all. The bytes go into a file of their own
// beside the target (unnamed where the file system allows it, O_TMPFILE),
// are flushed to the disk, and only then take the target's name, so a
// crash, a full disk or a refused permission at any moment leaves the old
// file (or nothing) and never a part of the new one. Every file the program
// writes goes through here: the settings store, pictures, preset files.
namespace atomicfile {

enum class Status {
    Written,
    EmptyName, // refused: no file name
    Exists,    // refused: something is at that name already (writeNew only)
    Failed,    // the write failed (disk full, no permission); nothing changed
};

struct Result {
    Status status = Status::Failed;
    int error = 0; // the system's errno for Failed, when there was one
    [[nodiscard]] bool ok() const { return status == Status::Written; }
    // "No space left on device", or empty when the system gave no reason.
    [[nodiscard]] QString reason() const;
};

// What the hidden temporaries are called unless the caller names its own:
// this and six letters or digits, beside the file being written.
inline constexpr char kTemporaryPrefix[] = ".vistrel-";

// The mode a new file gets: 0666 less the process's umask.
[[nodiscard]] unsigned defaultMode();

// Writes the bytes to a new file, never over an existing one: link(2)
// puts it in place and refuses a name that is taken, so nothing can slip in
// between a check and the write. File systems without hard links (vfat,
// exFAT, many network shares) get a rename that refuses to replace, and
// failing that an exclusive create written in place and removed again if
// the write fails.
[[nodiscard]] Result writeNew(const QString& path, const QByteArray& bytes);

// Writes the bytes at the path, replacing an ordinary file there in one
// rename: a reader sees the old bytes or the new ones. The new file keeps
// the old one's permissions; a file that did not exist gets `newMode`. The
// temporary is called `tempPrefix` and six letters or digits (crash
// leftovers are found by that name, see removeStaleTemporaries).
[[nodiscard]] Result replace(const QString& path, const QByteArray& bytes, unsigned newMode = defaultMode(),
                             const QString& tempPrefix = QString::fromLatin1(kTemporaryPrefix));

namespace detail {
// The file-system calls that differ between file systems; tests replace them
// to act as a file system without O_TMPFILE, hard links or RENAME_NOREPLACE,
// or with a rename that fails.
struct FileSystemCalls {
    int (*openUnnamed)(const char* folder, unsigned mode);    // open(O_TMPFILE)
    int (*linkUnnamed)(int fd, const char* target);           // linkat(AT_SYMLINK_FOLLOW)
    int (*link)(const char* from, const char* to);            // link(2)
    int (*renameNoReplace)(const char* from, const char* to); // renameat2(RENAME_NOREPLACE)
    int (*rename)(const char* from, const char* to);          // rename(2)
};
[[nodiscard]] FileSystemCalls realFileSystemCalls();
// Replaces the calls (for tests); returns the ones it replaced.
FileSystemCalls setFileSystemCalls(const FileSystemCalls& calls);
} // namespace detail

} // namespace atomicfile
