// Screen captures on wlroots compositors: each output copied by the
// compositor into shared memory of ours (the screen copy protocol), without
// the pointer and without asking the user.
#include "wayland_internal.h"

#include "sway_ipc.h"
#include "unique_fd.h"
#include "wayland_connection.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr int kCaptureWaitMs = 2000;

// Shared memory the compositor copies an output into. A buffer no picture
// holds any more serves the next capture of the same size: the pages of a
// fresh one cost the compositor a fault each as it writes them (a fifth of
// its copy of a full-HD output on sway). Buffers kept are let go at rest,
// and those given back afterwards go at once until the next capture.
class BufferPool {
public:
    static constexpr std::size_t kKeep = 4; // buffers kept that no picture holds

    struct Buffer {
        UniqueFd fd;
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

    // A buffer of `size` bytes, kept or new; null when there is no memory.
    std::unique_ptr<Buffer> take(std::size_t size)
    {
        {
            const std::lock_guard lock(state_->mutex);
            state_->resting = false;
            auto& kept = state_->kept;
            const auto it = std::find_if(kept.begin(), kept.end(), [size](const auto& b) { return b->size == size; });
            if (it != kept.end()) {
                auto b = std::move(*it);
                kept.erase(it);
                return b;
            }
        }
        auto b = std::make_unique<Buffer>();
        b->fd = UniqueFd(::memfd_create("vistrel-capture", MFD_CLOEXEC));
        if (!b->fd.valid() || ::ftruncate(b->fd.get(), static_cast<off_t>(size)) != 0)
            return nullptr;
        b->data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd.get(), 0);
        if (b->data == MAP_FAILED)
            return nullptr;
        b->size = size;
        return b;
    }

    // A picture of the buffer's pixels, which gives the buffer back when its
    // last copy goes, on whichever thread that is.
    QImage image(std::unique_ptr<Buffer> b, int width, int height, qsizetype stride, QImage::Format format)
    {
        auto* lease = new Lease{state_, std::move(b)};
        QImage out(static_cast<uchar*>(lease->buffer->data), width, height, stride, format, &giveBack, lease);
        if (out.isNull()) // Qt made no picture, and calls nothing back
            giveBack(lease);
        return out;
    }

    void releaseSpare()
    {
        std::vector<std::unique_ptr<Buffer>> gone;
        const std::lock_guard lock(state_->mutex);
        state_->resting = true;
        gone.swap(state_->kept);
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::unique_ptr<Buffer>> kept;
        bool resting = false;
    };
    struct Lease {
        std::shared_ptr<State> state; // outlives the pool while pictures are out
        std::unique_ptr<Buffer> buffer;
    };

    static void giveBack(void* info)
    {
        const std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
        const std::lock_guard lock(lease->state->mutex);
        if (!lease->state->resting && lease->state->kept.size() < kKeep)
            lease->state->kept.push_back(std::move(lease->buffer));
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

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

// The buffer as the output shows it: the compositor copies it in the
// output's own orientation, before the output's rotation or mirroring.
QImage oriented(const QImage& image, int transform)
{
    const bool flipped = transform >= WL_OUTPUT_TRANSFORM_FLIPPED;
    const int quarter = transform & 3; // counter-clockwise quarter turns
    if (!flipped && quarter == 0)
        return image;
    QImage out = flipped ? mirror(image, Qt::Horizontal) : image;
    if (quarter != 0)
        out = out.transformed(QTransform().rotate(-90.0 * quarter));
    return out;
}

struct FrameState {
    std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
    bool shm = false, described = false, ready = false, failed = false, legacy = false;
};

const zwlr_screencopy_frame_v1_listener kFrameListener{
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w, std::uint32_t h,
       std::uint32_t stride) {
        auto* f = static_cast<FrameState*>(data);
        f->format = format;
        f->width = w;
        f->height = h;
        f->stride = stride;
        f->shm = true;
        if (f->legacy) // before version 3 no buffer_done follows
            f->described = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) { static_cast<FrameState*>(data)->flags = flags; },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<FrameState*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->described = true; },
};

class ScreencopyScreen final : public ScreenSource {
public:
    explicit ScreencopyScreen(std::unique_ptr<wl::Connection> conn) : conn_(std::move(conn)) {}

    QImage snapshot() override
    {
        wl::Connection* c = connection();
        if (!c || c->outputs().empty())
            return {};
        const wl::Output* out = nullptr;
        if (const auto outputs = sway::ask(sway::Message::GetOutputs))
            out = c->outputNamed(sway::focusedOutput(*outputs));
        if (!out)
            out = c->outputs().front().get();
        QImage image = capture(*c, *out);
        // The corner in the desktop's logical units, where Qt finds the screen.
        image.setOffset(out->logical.topLeft());
        return image;
    }

    void releaseSpare() override { buffers_.releaseSpare(); }

    QImage wholeScreen() override
    {
        wl::Connection* c = connection();
        if (!c)
            return {};
        return compose(*c);
    }

    QImage activeWindow() override
    {
        wl::Connection* c = connection();
        if (!c)
            return {};
        const auto tree = sway::ask(sway::Message::GetTree);
        if (!tree) {
            if (!saidNoWindows_)
                std::fputs("vistrel: this compositor does not say which window is active: the whole screen is taken "
                           "instead\n",
                           stderr);
            saidNoWindows_ = true;
            return compose(*c);
        }
        const auto window = sway::focusedWindow(*tree);
        if (!window)
            return {};
        for (const auto& out : c->outputs()) {
            if (!out->logical.contains(window->center()))
                continue;
            const QImage shot = capture(*c, *out);
            const double r = out->ratio();
            const QRect cut = QRectF((window->x() - out->logical.x()) * r, (window->y() - out->logical.y()) * r,
                                     window->width() * r, window->height() * r)
                                  .toAlignedRect()
                                  .intersected(shot.rect());
            return cut.isEmpty() ? QImage() : shot.copy(cut);
        }
        return {};
    }

private:
    // Our connection, made again when the compositor went away meanwhile.
    wl::Connection* connection()
    {
        if (conn_ && conn_->broken())
            conn_.reset();
        if (!conn_)
            conn_ = wl::Connection::open();
        // Outputs added, removed or moved since the last capture.
        if (conn_ && !conn_->roundtrip(kCaptureWaitMs))
            conn_.reset();
        if (conn_ && !conn_->screencopy())
            return nullptr;
        return conn_.get();
    }

    // Every output at the largest scale among them, placed as on the
    // desktop; an output of a smaller scale is enlarged pixel by pixel.
    QImage compose(wl::Connection& c)
    {
        std::vector<std::pair<const wl::Output*, QImage>> shots;
        QRect all;
        double ratio = 1.0;
        for (const auto& out : c.outputs()) {
            QImage shot = capture(c, *out);
            if (shot.isNull())
                continue;
            all |= out->logical;
            ratio = std::max(ratio, out->ratio());
            shots.emplace_back(out.get(), std::move(shot));
        }
        if (shots.size() == 1)
            return shots.front().second;
        if (shots.empty() || all.isEmpty())
            return {};
        QImage canvas(static_cast<int>(std::ceil(all.width() * ratio)),
                      static_cast<int>(std::ceil(all.height() * ratio)), QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        for (const auto& [out, shot] : shots) {
            const QRect target = QRectF((out->logical.x() - all.x()) * ratio, (out->logical.y() - all.y()) * ratio,
                                        out->logical.width() * ratio, out->logical.height() * ratio)
                                     .toAlignedRect();
            if (target.size() == shot.size())
                p.drawImage(target.topLeft(), shot);
            else
                p.drawImage(target, shot); // no smoothing: each pixel becomes a block
        }
        return canvas;
    }

    // One output in its own device pixels, turned as the desktop shows it.
    QImage capture(wl::Connection& c, const wl::Output& out)
    {
        FrameState state;
        state.legacy = zwlr_screencopy_manager_v1_get_version(c.screencopy()) < 3;
        wl::Ptr<zwlr_screencopy_frame_v1> frame(
            zwlr_screencopy_manager_v1_capture_output(c.screencopy(), 0, out.output.get()));
        zwlr_screencopy_frame_v1_add_listener(frame.get(), &kFrameListener, &state);
        if (!c.dispatchUntil([&] { return state.described || state.failed; }, kCaptureWaitMs) || state.failed ||
            !state.shm)
            return {};
        const QImage::Format format = imageFormat(state.format);
        const std::size_t size = static_cast<std::size_t>(state.stride) * state.height;
        if (format == QImage::Format_Invalid || size == 0 || state.stride < state.width * 4)
            return {};
        auto memory = buffers_.take(size);
        if (!memory)
            return {};
        wl::Ptr<wl_buffer> buffer;
        {
            wl::Ptr<wl_shm_pool> pool(wl_shm_create_pool(c.shm(), memory->fd.get(), static_cast<int>(size)));
            buffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, static_cast<int>(state.width),
                                                   static_cast<int>(state.height), static_cast<int>(state.stride),
                                                   state.format));
        }
        zwlr_screencopy_frame_v1_copy(frame.get(), buffer.get());
        const bool copied = c.dispatchUntil([&] { return state.ready || state.failed; }, kCaptureWaitMs) && state.ready;
        buffer.reset();
        frame.reset();
        // The image holds the buffer from here on, also when it is dropped.
        QImage image = buffers_.image(std::move(memory), static_cast<int>(state.width), static_cast<int>(state.height),
                                      static_cast<qsizetype>(state.stride), format);
        if (!copied)
            return {};
        if (state.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT)
            image = mirror(image, Qt::Vertical);
        if (format != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        return oriented(image, out.transform);
    }

    BufferPool buffers_;
    std::unique_ptr<wl::Connection> conn_;
    bool saidNoWindows_ = false;
};

} // namespace

std::unique_ptr<ScreenSource> createScreencopyScreen()
{
    auto conn = wl::Connection::open();
    if (!conn || !conn->screencopy() || !conn->shm())
        return nullptr;
    return std::make_unique<ScreencopyScreen>(std::move(conn));
}

} // namespace platform
