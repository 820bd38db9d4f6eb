#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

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

// Writes the bytes to a new file: built beside it under a temporary name and
// put in place with link(2), which refuses an existing name, so nothing can
// slip in between a check and the write and a failed write leaves nothing.
[[nodiscard]] WriteResult writeNewFile(const QString& path, const QByteArray& bytes);

} // namespace output
