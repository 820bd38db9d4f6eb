// Screen captures on compositors that copy the screen for a client: each
// output copied into shared memory of ours, without the pointer and without
// asking the user, through the standard image copy capture where the
// compositor offers it and the wlroots screen copy otherwise. One window
// (Alt+Print) is the active toplevel as a capture source of its own where
// the compositor says which one is active; else cut from its output on sway.
#include "wayland_internal.h"

#include "sway_ipc.h"
#include "wayland_connection.h"
#include "wayland_frames.h"
#include "wayland_toplevels.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

using wl::kCaptureWaitMs;
// A window that draws gives its next frame within a refresh or two.
constexpr int kToplevelFrameWaitMs = 500;

bool offers(const wl::Connection& c, CopyProtocol protocol)
{
    return protocol == CopyProtocol::Ext ? c.imageCopy() && c.outputSources() : c.screencopy() != nullptr;
}

class CopyScreen final : public ScreenSource {
public:
    CopyScreen(std::unique_ptr<wl::Connection> conn, CopyProtocol protocol)
        : conn_(std::move(conn)), protocol_(protocol)
    {
        // One window alone: where sway's tree says where the focused window
        // is, or where the compositor captures toplevels and marks the
        // active one in its list.
        const bool toplevels =
            protocol_ == CopyProtocol::Ext && conn_->toplevelSources() && conn_->offersToplevelManager();
        if (!toplevels && !sway::ask(sway::Message::GetOutputs)) {
            can_.oneWindow = false;
            can_.whyNoWindow = QStringLiteral("this compositor does not say which window is active");
        }
    }

    [[nodiscard]] ScreenCapabilities capabilities() const override { return can_; }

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
        const Toplevel toplevel = activeToplevel(*c, tree);
        if (toplevel.found == Toplevel::Taken)
            return toplevel.picture;
        if (!tree) {
            if (toplevel.found == Toplevel::Unknown && !saidNoWindows_)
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
        if (conn_ && !offers(*conn_, protocol_))
            return nullptr;
        return conn_.get();
    }

    // The active toplevel as a capture source of its own, as the compositor
    // draws it: where the compositor offers such sources and says which
    // toplevel is active (sway's tree names its identifier, the wlroots list
    // marks it activated); a null picture taken when no window is active.
    // sway makes a window's frames only as the window draws, and one that
    // sits still may give none in time.
    struct Toplevel {
        enum Found { Unknown, NoFrame, Taken } found = Unknown;
        QImage picture;
    };
    Toplevel activeToplevel(wl::Connection& c, const std::optional<QJsonDocument>& tree)
    {
        if (protocol_ != CopyProtocol::Ext || !c.toplevelSources())
            return {};
        auto list = wl::ToplevelList::take(c);
        if (!list)
            return {};
        ext_foreign_toplevel_handle_v1* handle = nullptr;
        if (tree) {
            if (!sway::focusedWindow(*tree))
                return {Toplevel::Taken, QImage()}; // an empty workspace has the focus
            handle = list->withIdentifier(sway::focusedToplevel(*tree));
        } else if (const auto names = wl::activatedToplevel(c)) {
            handle = list->named(*names);
        }
        if (!handle)
            return {};
        const wl::Ptr<ext_image_capture_source_v1> source(
            ext_foreign_toplevel_image_capture_source_manager_v1_create_source(c.toplevelSources(), handle));
        QImage shot = wl::copyExt(c, buffers_, source.get(), kToplevelFrameWaitMs);
        if (shot.isNull()) {
            if (!saidNoFrame_)
                std::fputs("vistrel: the compositor gave no picture of the active window alone (it makes one only "
                           "while the window draws): it is taken from the screen instead\n",
                           stderr);
            saidNoFrame_ = true;
            return {Toplevel::NoFrame, QImage()};
        }
        return {Toplevel::Taken, shot};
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
        return protocol_ == CopyProtocol::Ext ? wl::copyExtOutput(c, buffers_, out)
                                              : wl::copyScreencopy(c, buffers_, out);
    }

    wl::BufferPool buffers_;
    std::unique_ptr<wl::Connection> conn_;
    CopyProtocol protocol_;
    ScreenCapabilities can_;
    bool saidNoWindows_ = false;
    bool saidNoFrame_ = false;
};

} // namespace

std::unique_ptr<ScreenSource> createCopyScreen(CopyProtocol protocol)
{
    auto conn = wl::Connection::open();
    if (!conn || !conn->shm() || !offers(*conn, protocol))
        return nullptr;
    return std::make_unique<CopyScreen>(std::move(conn), protocol);
}

} // namespace platform
