// The clipboard on compositors with a data control protocol, the standard
// one (ext-data-control) or its wlroots original: the picture is offered
// without keyboard focus, so a capture from a key bound in the desktop
// reaches the clipboard while Vistrel sits in the tray. The two protocols
// are the same requests and events under other names.
#include "wayland_internal.h"

#include "clipboard.h"
#include "unique_fd.h"
#include "wayland_connection.h"

#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kStallMs = 10000;    // a reader that takes nothing for this long is given up
constexpr int kSetupWaitMs = 1000; // the compositor's first answer

// Pastes being written, so that the clipboard can stop them and wait for
// them when it goes.
struct Writers {
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
    std::atomic<bool> stop{false};
};

// Writes all of `bytes` to a reader's pipe, a piece at a time as the reader
// takes them; ends early when told to stop or when the reader stalls. The
// pipe is made non-blocking first: a blocking write of more than the pipe
// holds would wait for the reader however long it sleeps.
void writeAll(int fd, const QByteArray& bytes, const std::atomic<bool>& stop)
{
    if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return;
    qsizetype done = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (done < bytes.size() && !stop.load() && stalled.elapsed() < kStallMs) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return; // the reader went
        done += n;
        stalled.restart();
    }
}

// The names of one data control protocol's objects and requests.
struct ExtDataControl {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    static Manager* manager(const wl::Connection& c) { return c.extDataControl(); }
    static Device* device(Manager* m, wl_seat* seat) { return ext_data_control_manager_v1_get_data_device(m, seat); }
    static void listen(Device* d, const DeviceListener* l, void* data)
    {
        ext_data_control_device_v1_add_listener(d, l, data);
    }
    static Source* source(Manager* m) { return ext_data_control_manager_v1_create_data_source(m); }
    static void listen(Source* s, const SourceListener* l, void* data)
    {
        ext_data_control_source_v1_add_listener(s, l, data);
    }
    static void offer(Source* s, const char* mime) { ext_data_control_source_v1_offer(s, mime); }
    static void select(Device* d, Source* s) { ext_data_control_device_v1_set_selection(d, s); }
    static void destroy(Source* s) { ext_data_control_source_v1_destroy(s); }
    static void destroy(Offer* o) { ext_data_control_offer_v1_destroy(o); }
};

struct WlrDataControl {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    static Manager* manager(const wl::Connection& c) { return c.dataControl(); }
    static Device* device(Manager* m, wl_seat* seat) { return zwlr_data_control_manager_v1_get_data_device(m, seat); }
    static void listen(Device* d, const DeviceListener* l, void* data)
    {
        zwlr_data_control_device_v1_add_listener(d, l, data);
    }
    static Source* source(Manager* m) { return zwlr_data_control_manager_v1_create_data_source(m); }
    static void listen(Source* s, const SourceListener* l, void* data)
    {
        zwlr_data_control_source_v1_add_listener(s, l, data);
    }
    static void offer(Source* s, const char* mime) { zwlr_data_control_source_v1_offer(s, mime); }
    static void select(Device* d, Source* s) { zwlr_data_control_device_v1_set_selection(d, s); }
    static void destroy(Source* s) { zwlr_data_control_source_v1_destroy(s); }
    static void destroy(Offer* o) { zwlr_data_control_offer_v1_destroy(o); }
};

template <typename P> class DataControlClipboard final : public Clipboard {
public:
    explicit DataControlClipboard(std::unique_ptr<wl::Connection> conn) : conn_(std::move(conn))
    {
        static const typename P::DeviceListener deviceListener{
            [](void*, typename P::Device*, typename P::Offer*) {}, // offers are never read
            [](void* data, typename P::Device*, typename P::Offer* offer) {
                static_cast<DataControlClipboard*>(data)->selected(offer);
            },
            [](void*, typename P::Device*) {}, // finished: the seat went
            [](void*, typename P::Device*, typename P::Offer* offer) {
                if (!offer) // the primary selection is not ours to read
                    return;
                P::destroy(offer);
            },
        };
        device_.reset(P::device(P::manager(*conn_), conn_->seat()));
        P::listen(device_.get(), &deviceListener, this);
        conn_->roundtrip(kSetupWaitMs);
        thread_ = std::thread([this] { run(); });
    }

    ~DataControlClipboard() override
    {
        writers_->stop = true;
        stopping_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
        thread_.join();
        {
            std::unique_lock lock(writers_->lock);
            writers_->idle.wait_for(lock, std::chrono::seconds(2), [this] { return writers_->running == 0; });
        }
        const std::lock_guard lock(lock_);
        for (auto* s : sources_) {
            P::destroy(s->source);
            delete s;
        }
        if (selection_)
            P::destroy(selection_);
        device_.reset();
    }

    void setImage(const QImage& image) override
    {
        const std::lock_guard lock(lock_);
        // The picture the clipboard offers already: its encodings stay.
        if (owned_ && owned_->payload->image().cacheKey() == image.cacheKey())
            return;
        auto* s = new Source{this, std::make_shared<ImagePayload>(image), nullptr};
        static const typename P::SourceListener sourceListener{
            [](void* data, typename P::Source*, const char* mime, std::int32_t fd) {
                auto* src = static_cast<Source*>(data);
                src->owner->send(src->payload, QString::fromUtf8(mime), UniqueFd(fd));
            },
            [](void* data, typename P::Source*) {
                auto* src = static_cast<Source*>(data);
                src->owner->cancelled(src);
            },
        };
        s->source = P::source(P::manager(*conn_));
        P::listen(s->source, &sourceListener, s);
        for (const QString& mime : ImagePayload::mimeTypes())
            P::offer(s->source, mime.toUtf8().constData());
        P::select(device_.get(), s->source);
        sources_.push_back(s);
        owned_ = s;
        wl_display_flush(conn_->display());
    }

private:
    struct Source {
        DataControlClipboard* owner;
        std::shared_ptr<ImagePayload> payload;
        typename P::Source* source;
    };

    // Reads and handles the compositor's events until the clipboard goes.
    void run()
    {
        wl_display* d = conn_->display();
        while (!stopping_) {
            while (wl_display_prepare_read(d) != 0)
                if (wl_display_dispatch_pending(d) < 0)
                    return;
            wl_display_flush(d);
            pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) || !(fds[0].revents & POLLIN)) {
                wl_display_cancel_read(d);
                if (fds[0].revents & (POLLERR | POLLHUP))
                    return;
                continue;
            }
            if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0)
                return;
        }
    }

    // Events, on the clipboard's thread.
    void selected(typename P::Offer* offer)
    {
        const std::lock_guard lock(lock_);
        if (selection_ && selection_ != offer)
            P::destroy(selection_);
        selection_ = offer;
    }

    void cancelled(Source* s)
    {
        const std::lock_guard lock(lock_);
        if (owned_ == s)
            owned_ = nullptr; // another program took the clipboard
        std::erase(sources_, s);
        P::destroy(s->source);
        delete s;
    }

    void send(std::shared_ptr<ImagePayload> payload, const QString& mime, UniqueFd fd)
    {
        // The PNG may still be in the making and the reader may be slow: the
        // writing has a thread of its own, so the next event is not held up.
        auto writers = writers_;
        {
            const std::lock_guard lock(writers->lock);
            ++writers->running;
        }
        std::thread([writers, payload = std::move(payload), mime, fd = std::move(fd)]() mutable {
            // Named, so that a look at the process tells pastes being written.
            pthread_setname_np(pthread_self(), "paste-writer");
            // A reader that closes early makes the write fail, not the process end.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            if (!writers->stop.load())
                writeAll(fd.get(), payload->bytes(mime), writers->stop);
            fd = UniqueFd();
            payload.reset();
            const std::lock_guard lock(writers->lock);
            --writers->running;
            writers->idle.notify_all();
        }).detach();
    }

    std::unique_ptr<wl::Connection> conn_;
    wl::Ptr<typename P::Device> device_;
    UniqueFd wake_{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::shared_ptr<Writers> writers_ = std::make_shared<Writers>();

    std::mutex lock_; // everything below, shared with the clipboard's thread
    std::vector<Source*> sources_;
    Source* owned_ = nullptr; // the source of the picture we offer now
    typename P::Offer* selection_ = nullptr;
};

} // namespace

std::unique_ptr<Clipboard> createDataControlClipboard(CopyProtocol protocol)
{
    auto conn = wl::Connection::open();
    if (!conn || !conn->seat())
        return nullptr;
    if (protocol == CopyProtocol::Ext)
        return conn->extDataControl() ? std::make_unique<DataControlClipboard<ExtDataControl>>(std::move(conn))
                                      : nullptr;
    return conn->dataControl() ? std::make_unique<DataControlClipboard<WlrDataControl>>(std::move(conn)) : nullptr;
}

} // namespace platform
