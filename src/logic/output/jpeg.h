#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <optional>

// Baseline JFIF files from libjpeg-turbo: quality 90 with the standard
// tables, no chroma subsampling, optimised Huffman tables, one comment.
namespace output {

// The comment every file carries: three lines, CR LF between them.
[[nodiscard]] QByteArray jpegCredit();

// The whole stream in memory; nullopt when the picture is empty.
// Quality 0 becomes 1, above 100 becomes 100.
[[nodiscard]] std::optional<QByteArray> encodeJpeg(const QImage& picture, int quality);

enum class WriteResult {
    Written = 0,
    EmptyName = 1, // refused: no file name
    Exists = 2,    // refused: something is at that name already
    Failed = 3,    // the write failed (disk full, no permission); nothing left behind
};

// Writes the bytes to a new file, never over an existing one, and leaves
// nothing behind when the write fails. The file is built beside its place,
// unnamed where the file system allows it (O_TMPFILE), and put in place with
// link(2), which refuses an existing name, so nothing can slip in between a
// check and the write. File systems without hard links (vfat, exFAT, many
// network shares) get a rename that refuses to replace, and failing that an
// exclusive create written in place and removed again if the write fails.
[[nodiscard]] WriteResult writeNewFile(const QString& path, const QByteArray& bytes);

// What the hidden temporaries of writeNewFile are called: this and six
// letters or digits, beside the file being written.
inline constexpr char kTemporaryPrefix[] = ".vistrel-";

namespace detail {
// The encoder with its first buffer size and comment chosen by the caller.
[[nodiscard]] std::optional<QByteArray> encodeJpeg(const QImage& picture, int quality, std::size_t firstBuffer,
                                                   const QByteArray& comment);

// The file-system calls that differ between file systems; tests replace them
// to act as a file system without O_TMPFILE, hard links or RENAME_NOREPLACE.
struct FileSystemCalls {
    int (*openUnnamed)(const char* folder, unsigned mode);    // open(O_TMPFILE)
    int (*linkUnnamed)(int fd, const char* target);           // linkat(AT_SYMLINK_FOLLOW)
    int (*link)(const char* from, const char* to);            // link(2)
    int (*renameNoReplace)(const char* from, const char* to); // renameat2(RENAME_NOREPLACE)
};
[[nodiscard]] FileSystemCalls realFileSystemCalls();
// Replaces the calls (for tests); returns the ones it replaced.
FileSystemCalls setFileSystemCalls(const FileSystemCalls& calls);
} // namespace detail

} // namespace output
