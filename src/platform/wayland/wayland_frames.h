#pragma once

// Single frames copied by the compositor into shared memory of ours, through
// the standard image copy capture (of an output or of one toplevel) or the
// wlroots screen copy (of an output). Each call is one frame of its own,
// every wait on the compositor bounded. `pointer` asks the compositor to
// paint the mouse pointer in (the protocols' own cursor option); without it
// the compositor leaves it out, except where it draws the pointer into the
// output itself (wlroots without a hardware cursor plane: headless, most
// virtual machines), where every frame holds it.
#include <QImage>

#include <cstddef>
#include <memory>

struct ext_image_capture_source_v1;

namespace platform::wl {

class Connection;
struct Output;

// Shared memory the compositor copies a frame into. A buffer no picture
// holds any more serves the next capture of the same size: the pages of a
// fresh one cost the compositor a fault each as it writes them (a fifth of
// its copy of a full-HD output on sway). Buffers kept are let go at rest,
// and those given back afterwards go at once until the next capture.
class BufferPool {
public:
    static constexpr std::size_t kKeep = 4; // buffers kept that no picture holds

    struct Buffer;
    BufferPool();
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A buffer of `size` bytes, kept or new; null when there is no memory.
    std::unique_ptr<Buffer> take(std::size_t size);
    // The buffer's file descriptor, to hand to the compositor.
    [[nodiscard]] static int fd(const Buffer& b);
    // A picture of the buffer's pixels, which gives the buffer back when its
    // last copy goes, on whichever thread that is.
    QImage image(std::unique_ptr<Buffer> b, int width, int height, qsizetype stride, QImage::Format format);
    void releaseSpare();

private:
    struct State;
    struct Lease;
    static void giveBack(void* info);
    std::shared_ptr<State> state_;
};

// How long a copy may take: each wait on the compositor ends by then.
constexpr int kCaptureWaitMs = 2000;

// One output through the wlroots screen copy, turned as the desktop shows
// it; null when the compositor fails or does not answer in time.
[[nodiscard]] QImage copyScreencopy(Connection& c, BufferPool& pool, const Output& out, bool pointer = false);

// One frame of a capture source through the standard image copy capture,
// turned as the compositor says its buffer lies; null on a failure or when
// no frame comes within `frameWaitMs`. The source stays the caller's.
[[nodiscard]] QImage copyExt(Connection& c, BufferPool& pool, ext_image_capture_source_v1* source,
                             int frameWaitMs = kCaptureWaitMs, bool pointer = false);

// One output through the standard capture (its source made and let go here).
[[nodiscard]] QImage copyExtOutput(Connection& c, BufferPool& pool, const Output& out, bool pointer = false);

} // namespace platform::wl
