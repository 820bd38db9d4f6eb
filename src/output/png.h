#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace output {

// A picture as PNG for the clipboard: 8-bit RGB, no alpha, zlib's fastest
// level and no row filter. Screen pictures compress about as well that way
// as with libpng's adaptive filtering, at a quarter of its time, and a paste
// waits for this encoding. nullopt when the picture is null or encoding
// fails.
[[nodiscard]] std::optional<QByteArray> encodeFastPng(const QImage& picture);

} // namespace output
