// Screen captures on wlroots compositors: each output copied by the
// compositor into shared memory of ours (the screen copy protocol), without
// the pointer and without asking the user.
#include "wayland_internal.h"

#include "sway_ipc.h"
#include "unique_fd.h"
#include "wayland_connection.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kCaptureWaitMs = 2000;

// Memory mapped for one capture, given back when the last QImage copy goes.
struct Mapping {
    void* data = nullptr;
    std::size_t size = 0;
    static void release(void* info)
    {
        auto* m = static_cast<Mapping*>(info);
        ::munmap(m->data, m->size);
        delete m;
    }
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

// The buffer as the output shows it: the compositor copies it in the
// output's own orientation, before the output's rotation or mirroring.
QImage oriented(const QImage& image, int transform)
{
    const bool flipped = transform >= WL_OUTPUT_TRANSFORM_FLIPPED;
    const int quarter = transform & 3; // counter-clockwise quarter turns
    if (!flipped && quarter == 0)
        return image;
    QImage out = flipped ? image.mirrored(true, false) : image;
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
    static QImage compose(wl::Connection& c)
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
    static QImage capture(wl::Connection& c, const wl::Output& out)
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
        UniqueFd fd(::memfd_create("vistrel-capture", MFD_CLOEXEC));
        if (!fd.valid() || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
            return {};
        void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (data == MAP_FAILED)
            return {};
        auto* mapping = new Mapping{data, size};
        wl::Ptr<wl_buffer> buffer;
        {
            wl::Ptr<wl_shm_pool> pool(wl_shm_create_pool(c.shm(), fd.get(), static_cast<int>(size)));
            buffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, static_cast<int>(state.width),
                                                   static_cast<int>(state.height), static_cast<int>(state.stride),
                                                   state.format));
        }
        zwlr_screencopy_frame_v1_copy(frame.get(), buffer.get());
        const bool copied = c.dispatchUntil([&] { return state.ready || state.failed; }, kCaptureWaitMs) && state.ready;
        buffer.reset();
        frame.reset();
        // The image owns the mapping from here on, also when it is dropped.
        QImage image(static_cast<uchar*>(data), static_cast<int>(state.width), static_cast<int>(state.height),
                     static_cast<qsizetype>(state.stride), format, &Mapping::release, mapping);
        if (!copied)
            return {};
        if (state.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT)
            image = image.mirrored(false, true);
        if (format != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        return oriented(image, out.transform);
    }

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
