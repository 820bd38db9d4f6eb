/*
 * Copies one frame of an output or another capture source into a QImage, by way of shared memory
 * that is used again. Both protocols take the same path: wait for the compositor to describe the
 * buffer it wants, make it with target(), ask for the copy, wait again, and let picture() turn the
 * memory into an upright image. The listeners write into a state struct on the stack of the
 * copying function, which reads it between the waits. Memory goes from the BufferPool into the
 * picture and returns when the last QImage sharing it is gone. A copy that fails gives a null
 * image.
 */
#include "wayland_frames.h"

#include "unique_fd.h"
#include "wayland_connection.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform::wl {

// An anonymous file and its mapping. Both show the same memory: the compositor writes through the
// descriptor, and we read at `data`. It cannot be copied, as two owners would unmap the same range
// twice.
struct BufferPool::Buffer {
    UniqueFd fd;
    // mmap reports failure with MAP_FAILED, not null, so this is the mark for "nothing mapped"; a
    // Buffer given up halfway through take() then unmaps nothing.
    void* data = MAP_FAILED;
    std::size_t size = 0;
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer()
    {
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
};

// Held by the pool and by each lease; the mutex guards both fields.
struct BufferPool::State {
    std::mutex mutex;
    std::vector<std::unique_ptr<Buffer>> kept;
    // Set by releaseSpare and cleared by the next take(). In between, returning buffers are freed
    // instead of kept.
    bool resting = false;
};

struct BufferPool::Lease {
    std::shared_ptr<State> state; // outlives the pool while pictures are out
    std::unique_ptr<Buffer> buffer;
};

BufferPool::BufferPool() : state_(std::make_shared<State>())
{
}
// Gives up only the pool's share of the State. Pictures still out keep it alive, and it goes with
// the last of them.
BufferPool::~BufferPool() = default;

// The caller owns the result, which is null when the memory cannot be had. A kept buffer still
// holds the pixels of its last picture.
std::unique_ptr<BufferPool::Buffer> BufferPool::take(std::size_t size)
{
    {
        // The lock covers the search alone, so a picture returned on another thread need not wait
        // while new memory is being made.
        const std::lock_guard lock(state_->mutex);
        state_->resting = false;
        auto& kept = state_->kept;
        // Only the byte count has to agree: frames of 1920x1080 and 1080x1920, at four bytes a
        // pixel, both take 8294400 bytes and can share a buffer.
        const auto it = std::find_if(kept.begin(), kept.end(), [size](const auto& b) { return b->size == size; });
        if (it != kept.end()) {
            auto b = std::move(*it);
            kept.erase(it);
            return b;
        }
    }
    auto b = std::make_unique<Buffer>();
    // The file starts out empty and has to get its size before it is used: touching mapped pages
    // past its end would raise SIGBUS.
    b->fd = UniqueFd(::memfd_create("vistrel-capture", MFD_CLOEXEC));
    if (!b->fd.valid() || ::ftruncate(b->fd.get(), static_cast<off_t>(size)) != 0)
        return nullptr;
    // MAP_SHARED is what lets the compositor's writes show up in this mapping.
    b->data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd.get(), 0);
    if (b->data == MAP_FAILED)
        return nullptr;
    b->size = size;
    return b;
}

int BufferPool::fd(const Buffer& b)
{
    return b.fd.get();
}

// Wraps the memory without copying it. The lease travels with the image data, and Qt hands it to
// giveBack when the last image sharing that data lets go. `b` must not be null.
QImage BufferPool::image(std::unique_ptr<Buffer> b, int width, int height, qsizetype stride, QImage::Format format)
{
    auto* lease = new Lease{state_, std::move(b)};
    QImage out(static_cast<uchar*>(lease->buffer->data), width, height, stride, format, &giveBack, lease);
    if (out.isNull()) // Qt made no picture, and calls nothing back
        giveBack(lease);
    return out;
}

void BufferPool::releaseSpare()
{
    // Declared before the lock and so destroyed after it: the unmapping happens with the mutex
    // already free.
    std::vector<std::unique_ptr<Buffer>> gone;
    const std::lock_guard lock(state_->mutex);
    state_->resting = true;
    gone.swap(state_->kept);
}

// Runs on whichever thread drops the last image, which is why the list needs its mutex. A buffer
// that is not kept is freed together with the lease.
void BufferPool::giveBack(void* info)
{
    // Has to come before the lock: this lease may be the last owner of the State, whose mutex must
    // still exist when the lock lets go of it.
    const std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
    const std::lock_guard lock(lease->state->mutex);
    if (!lease->state->resting && lease->state->kept.size() < kKeep)
        lease->state->kept.push_back(std::move(lease->buffer));
}

namespace {

// Wayland names the channels from the top of a little-endian word: XRGB8888 lies in memory as B,
// G, R, X, which is RGB32 on a little-endian machine, and XBGR8888 as R, G, B, X. An invalid
// result makes target() refuse the frame.
QImage::Format imageFormat(std::uint32_t shm)
{
    switch (shm) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888: // a screen has no transparency: the alpha byte is not read
        return QImage::Format_RGB32;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return QImage::Format_RGBX8888;
    default:
        return QImage::Format_Invalid;
    }
}

// The image mirrored: Qt 6.9 names it flipped, and from 6.11 on warns of
// the old name.
QImage mirror(const QImage& image, Qt::Orientations how)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    return image.flipped(how);
#else
    return image.mirrored(how.testFlag(Qt::Horizontal), how.testFlag(Qt::Vertical));
#endif
}

// The buffer as the desktop shows it. The compositor copies the output in
// its own orientation: the desktop's picture flipped about the vertical axis
// (the flipped transforms), then turned counter-clockwise by the quarter
// turns the transform names. Undone here in the reverse order: turned back
// clockwise (Qt's positive angles, with y downwards), then flipped.
QImage oriented(const QImage& image, int transform)
{
    // The transforms run from 0 to 7: the low two bits count the quarter turns, and 4 or more
    // means flipped. So 5 is turned by 90 degrees and then mirrored, while 2 is only turned by
    // 180.
    const bool flipped = transform >= WL_OUTPUT_TRANSFORM_FLIPPED;
    const int quarter = transform & 3;
    // A picture that needed no mirroring or conversion either leaves in the pool's own memory,
    // which stays out as long as the caller keeps it.
    if (!flipped && quarter == 0)
        return image;
    QImage out = quarter != 0 ? image.transformed(QTransform().rotate(90.0 * quarter)) : image;
    return flipped ? mirror(out, Qt::Horizontal) : out;
}

// Shared memory for a frame of the given layout, offered to the compositor
// as a buffer; the memory goes into the picture afterwards.
struct Target {
    // Declared first and so destroyed last: the wl_buffer goes before the memory under it.
    std::unique_ptr<BufferPool::Buffer> memory;
    Ptr<wl_buffer> buffer;
};

// Returns an empty Target when the layout cannot be used or no memory is to be had; callers test
// `buffer`.
Target target(Connection& c, BufferPool& pool, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
              std::uint32_t shmFormat)
{
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    // The accepted formats all take four bytes a pixel. Padding at the end of a row is fine: 1366
    // pixels need 5464 bytes, and a stride of 5504 passes.
    if (imageFormat(shmFormat) == QImage::Format_Invalid || size == 0 || stride < width * 4)
        return {};
    Target t;
    t.memory = pool.take(size);
    if (!t.memory)
        return {};
    // May go at the end of this function: the buffer made from it keeps the compositor's hold on
    // the memory.
    const Ptr<wl_shm_pool> shmPool(wl_shm_create_pool(c.shm(), BufferPool::fd(*t.memory), static_cast<int>(size)));
    t.buffer.reset(wl_shm_pool_create_buffer(shmPool.get(), 0, static_cast<int>(width), static_cast<int>(height),
                                             static_cast<int>(stride), shmFormat));
    return t;
}

// The picture of a frame copied into `t`, in the screen's RGB32, turned
// as the desktop shows it (null when the copy failed; the memory then goes
// back to the pool all the same).
QImage picture(BufferPool& pool, Target t, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
               std::uint32_t shmFormat, bool copied, bool yInverted, int transform)
{
    // Given up before the memory can return to the pool, where another capture may take it.
    t.buffer.reset();
    const QImage::Format format = imageFormat(shmFormat);
    // Made before `copied` is looked at, because the image's cleanup is the way back to the pool.
    QImage image = pool.image(std::move(t.memory), static_cast<int>(width), static_cast<int>(height),
                              static_cast<qsizetype>(stride), format);
    if (!copied)
        return {};
    if (yInverted)
        image = mirror(image, Qt::Vertical);
    if (format != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return oriented(image, transform);
}

// `described` ends the first wait and `ready` the second; `failed` can end either.
struct ScreencopyState {
    std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
    bool shm = false, described = false, ready = false, failed = false, legacy = false;
};

// In the protocol's order of events: buffer, flags, ready, failed, damage, linux_dmabuf,
// buffer_done.
const zwlr_screencopy_frame_v1_listener kScreencopyListener{
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w, std::uint32_t h,
       std::uint32_t stride) {
        auto* f = static_cast<ScreencopyState*>(data);
        f->format = format;
        f->width = w;
        f->height = h;
        f->stride = stride;
        // Tells an offer of shared memory from a description with dmabuf layouts alone, which
        // copyScreencopy turns down.
        f->shm = true;
        if (f->legacy) // before version 3 no buffer_done follows
            f->described = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<ScreencopyState*>(data)->flags = flags;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<ScreencopyState*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<ScreencopyState*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<ScreencopyState*>(data)->described = true; },
};

// What a capture session says of the buffers it takes, and of its frame.
struct ExtState {
    // One state serves both the session's and the frame's listener, so a session that stops can
    // also end the wait for the frame.
    std::uint32_t width = 0, height = 0, format = 0, transform = WL_OUTPUT_TRANSFORM_NORMAL;
    bool haveFormat = false, described = false, stopped = false, ready = false, failed = false;
};

// The shm formats in the order taken: the screen's own first, which needs
// no conversion.
constexpr std::array kFormatsByChoice{WL_SHM_FORMAT_XRGB8888, WL_SHM_FORMAT_ARGB8888, WL_SHM_FORMAT_XBGR8888,
                                      WL_SHM_FORMAT_ABGR8888};

// The rank of a format, lower being better: 0 for XRGB8888, 3 for ABGR8888, and 4, past the end,
// for one not in the list.
int choice(std::uint32_t format)
{
    const auto it = std::find(kFormatsByChoice.begin(), kFormatsByChoice.end(), format);
    return it == kFormatsByChoice.end() ? static_cast<int>(kFormatsByChoice.size())
                                        : static_cast<int>(it - kFormatsByChoice.begin());
}

const ext_image_copy_capture_session_v1_listener kSessionListener{
    [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t w, std::uint32_t h) {
        auto* s = static_cast<ExtState*>(data);
        s->width = w;
        s->height = h;
    },
    [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
        auto* s = static_cast<ExtState*>(data);
        // Keeps the best format whatever order they come in: ABGR8888 followed by XRGB8888 leaves
        // XRGB8888. haveFormat is needed because the initial 0 is itself the value of ARGB8888.
        if (choice(format) < static_cast<int>(kFormatsByChoice.size()) &&
            (!s->haveFormat || choice(format) < choice(s->format))) {
            s->format = format;
            s->haveFormat = true;
        }
    },
    [](void*, ext_image_copy_capture_session_v1*, wl_array*) {},                // dmabuf_device
    [](void*, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) {}, // dmabuf_format
    [](void* data, ext_image_copy_capture_session_v1*) { static_cast<ExtState*>(data)->described = true; },
    [](void* data, ext_image_copy_capture_session_v1*) { static_cast<ExtState*>(data)->stopped = true; },
};

// The compositor sends the transform before ready, so it is known once the wait for the frame
// succeeds.
const ext_image_copy_capture_frame_v1_listener kExtFrameListener{
    [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
        static_cast<ExtState*>(data)->transform = transform;
    },
    [](void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, ext_image_copy_capture_frame_v1*) { static_cast<ExtState*>(data)->ready = true; },
    [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t) { static_cast<ExtState*>(data)->failed = true; },
};

} // namespace

QImage copyScreencopy(Connection& c, BufferPool& pool, const Output& out, bool pointer)
{
    if (!c.screencopy())
        return {};
    // Declared before the frame, so that it outlives the proxy whose listener writes to it.
    ScreencopyState state;
    // Below version 3 the buffer event itself has to end the first wait, which would otherwise run
    // into its timeout.
    state.legacy = zwlr_screencopy_manager_v1_get_version(c.screencopy()) < 3;
    Ptr<zwlr_screencopy_frame_v1> frame(
        zwlr_screencopy_manager_v1_capture_output(c.screencopy(), pointer ? 1 : 0, out.output.get()));
    zwlr_screencopy_frame_v1_add_listener(frame.get(), &kScreencopyListener, &state);
    if (!c.dispatchUntil([&] { return state.described || state.failed; }, kCaptureWaitMs) || state.failed || !state.shm)
        return {};
    Target t = target(c, pool, state.width, state.height, state.stride, state.format);
    if (!t.buffer)
        return {};
    // The plain copy, unlike the one with damage, does not wait for the screen to change.
    zwlr_screencopy_frame_v1_copy(frame.get(), t.buffer.get());
    // A failure ends the wait as well, so `ready` decides whether there is a picture.
    const bool copied = c.dispatchUntil([&] { return state.ready || state.failed; }, kCaptureWaitMs) && state.ready;
    frame.reset();
    // With this protocol the frame tells only whether its rows run upside down; the turn comes
    // from what the output said of itself.
    return picture(pool, std::move(t), state.width, state.height, state.stride, state.format, copied,
                   (state.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0, out.transform);
}

// `frameWaitMs` limits only the wait for the frame. The session's description has kCaptureWaitMs
// of its own, so a call can take up to the sum of both.
QImage copyExt(Connection& c, BufferPool& pool, ext_image_capture_source_v1* source, int frameWaitMs, bool pointer)
{
    if (!c.imageCopy() || !source)
        return {};
    // A session of its own for the one frame: a frame asked again on the
    // same session would wait for the screen to change.
    ExtState state;
    const Ptr<ext_image_copy_capture_session_v1> session(ext_image_copy_capture_manager_v1_create_session(
        c.imageCopy(), source, pointer ? EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_OPTIONS_PAINT_CURSORS : 0));
    ext_image_copy_capture_session_v1_add_listener(session.get(), &kSessionListener, &state);
    if (!c.dispatchUntil([&] { return state.described || state.stopped; }, kCaptureWaitMs) || state.stopped ||
        !state.haveFormat)
        return {};
    // The session gives no stride and leaves it to the client: rows are packed, 7680 bytes for
    // 1920 pixels.
    const std::uint32_t stride = state.width * 4;
    Target t = target(c, pool, state.width, state.height, stride, state.format);
    if (!t.buffer)
        return {};
    // The protocol wants a buffer attached before the capture request, and accepts neither buffer
    // nor damage after it.
    Ptr<ext_image_copy_capture_frame_v1> frame(ext_image_copy_capture_session_v1_create_frame(session.get()));
    ext_image_copy_capture_frame_v1_add_listener(frame.get(), &kExtFrameListener, &state);
    ext_image_copy_capture_frame_v1_attach_buffer(frame.get(), t.buffer.get());
    // All of the buffer is new to us: the compositor copies all of it.
    ext_image_copy_capture_frame_v1_damage_buffer(frame.get(), 0, 0, static_cast<std::int32_t>(state.width),
                                                  static_cast<std::int32_t>(state.height));
    ext_image_copy_capture_frame_v1_capture(frame.get());
    // A session can stop while the frame is pending, so that ends the wait too, without a picture.
    const bool copied =
        c.dispatchUntil([&] { return state.ready || state.failed || state.stopped; }, frameWaitMs) && state.ready;
    frame.reset();
    // The standard protocol knows no upside-down rows, hence the false, and reports the transform
    // with the frame itself.
    return picture(pool, std::move(t), state.width, state.height, stride, state.format, copied, false,
                   static_cast<int>(state.transform));
}

// The source is owned here and lives through the whole copy; copyExt only borrows it.
QImage copyExtOutput(Connection& c, BufferPool& pool, const Output& out, bool pointer)
{
    if (!c.outputSources())
        return {};
    const Ptr<ext_image_capture_source_v1> source(
        ext_output_image_capture_source_manager_v1_create_source(c.outputSources(), out.output.get()));
    return copyExt(c, pool, source.get(), kCaptureWaitMs, pointer);
}

} // namespace platform::wl
