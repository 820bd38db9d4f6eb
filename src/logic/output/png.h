#pragma once

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <optional>

namespace output {

// A picture as PNG for the clipboard, where a paste waits for it: 8-bit
// RGB, no alpha, each row as its difference from the row above (the Up
// filter: photos and gradients shrink by a third or more, screens of text
// too), deflated by ISA-L's igzip where rows shrink well and coded as
// literals alone where they are photo-like. The rows are cut into bands
// compressed on all cores at once and joined into one stream. nullopt when
// the picture is null, encoding fails, or `cancel` became true meanwhile.
[[nodiscard]] std::optional<QByteArray> encodeFastPng(const QImage& picture, const std::atomic<bool>* cancel = nullptr);

// The encoder keeps its threads and their working memory from picture to
// picture; this gives the memory back to the system (the next picture takes
// it again). Waits for a picture being coded.
void releasePngMemory();

namespace detail {
// The same cut into at most `bands` bands, with IDAT chunks of at most
// `chunkLimit` bytes (for tests).
[[nodiscard]] std::optional<QByteArray> encodeFastPng(const QImage& picture, const std::atomic<bool>* cancel, int bands,
                                                      qsizetype chunkLimit);
} // namespace detail

} // namespace output
