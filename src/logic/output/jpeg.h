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

namespace detail {
// The encoder with its first buffer size and comment chosen by the caller.
[[nodiscard]] std::optional<QByteArray> encodeJpeg(const QImage& picture, int quality, std::size_t firstBuffer,
                                                   const QByteArray& comment);

} // namespace detail

} // namespace output
