#include "x11_selection.h"

#include "clipboard.h"
#include "unique_fd.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr int kStallMs = 10000; // a reader that takes no piece for this long is given up
// Larger pictures go in pieces (the INCR protocol): a request may be no
// larger than the server allows, and one large property would hold the
// server's memory twice over while the reader copies it.
constexpr qsizetype kPieceMax = 1 << 20;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A picture handed over in pieces, each sent when the reader deleted the
// one before.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    QByteArray bytes;
    qsizetype sent = 0;
    QElapsedTimer idle;
};

class SelectionOwner final : public X11Selection {
public:
    explicit SelectionOwner(std::unique_ptr<xcb_connection_t, ConnectionDeleter> c, const xcb_screen_t* screen)
        : c_(std::move(c))
    {
        xcb_connection_t* c0 = c_.get();
        clipboard_ = intern(c0, "CLIPBOARD");
        targets_ = intern(c0, "TARGETS");
        incr_ = intern(c0, "INCR");
        const QStringList mimes = ImagePayload::mimeTypes();
        for (const QString& m : mimes)
            types_.push_back({intern(c0, m.toLatin1().constData()), m});
        // Never shown: it only names the owner. An input-output window, as
        // other clipboard owners have: GNOME's bridge to Wayland passes over
        // an owner whose window is input-only.
        window_ = xcb_generate_id(c0);
        xcb_create_window(c0, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        // Up to 4 bytes per unit of the server's request limit, less the
        // request's own header.
        pieceMax_ = std::min<qsizetype>(kPieceMax, qsizetype(xcb_get_maximum_request_length(c0)) * 4 - 64);
        xcb_flush(c0);
        thread_ = std::thread([this] { run(); });
    }

    ~SelectionOwner() override
    {
        stopping_ = true;
        wake();
        thread_.join();
        xcb_destroy_window(c_.get(), window_);
        xcb_flush(c_.get());
    }

    bool offer(const QImage& image) override
    {
        xcb_connection_t* c = c_.get();
        if (broken())
            return false;
        {
            const std::lock_guard lock(lock_);
            // The picture the clipboard offers already keeps its encodings.
            if (!payload_ || payload_->image().cacheKey() != image.cacheKey())
                payload_ = std::make_shared<ImagePayload>(image);
        }
        // No server time is at hand here, and every reader takes the owner
        // of now: the current time is what command-line owners give too.
        xcb_set_selection_owner(c, window_, clipboard_, XCB_CURRENT_TIME);
        const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
        // The reply may have brought events along: the thread looks at them.
        wake();
        const bool ours = owner && owner->owner == window_;
        if (!ours) {
            const std::lock_guard lock(lock_);
            payload_.reset();
        }
        return ours;
    }

    [[nodiscard]] bool broken() const override { return xcb_connection_has_error(c_.get()) != 0; }

private:
    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
    }

    // Serves readers until the owner goes or the server does.
    void run()
    {
        pthread_setname_np(pthread_self(), "x11-clipboard");
        xcb_connection_t* c = c_.get();
        while (!stopping_ && !broken()) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                handle(e);
                std::free(e);
            }
            dropStalled();
            xcb_flush(c);
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            if (::poll(fds, 2, transfers_.empty() ? -1 : 1000) > 0 && (fds[1].revents & POLLIN)) {
                std::uint64_t n = 0;
                [[maybe_unused]] const auto r = ::read(wake_.get(), &n, sizeof n);
            }
        }
    }

    void handle(const xcb_generic_event_t* e)
    {
        switch (e->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            request(*reinterpret_cast<const xcb_selection_request_event_t*>(e));
            break;
        case XCB_SELECTION_CLEAR:
            cleared();
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto& p = *reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p.state == XCB_PROPERTY_DELETE)
                nextPiece(p.window, p.atom);
            break;
        }
        default: // errors (a reader that went meanwhile) and the rest
            break;
        }
    }

    void request(const xcb_selection_request_event_t& r)
    {
        xcb_connection_t* c = c_.get();
        // Readers from before ICCCM name no property: the target serves.
        const xcb_atom_t property = r.property != XCB_ATOM_NONE ? r.property : r.target;
        std::shared_ptr<ImagePayload> payload;
        {
            const std::lock_guard lock(lock_);
            payload = payload_;
        }
        bool given = false;
        if (r.selection == clipboard_ && payload) {
            if (r.target == targets_) {
                std::vector<xcb_atom_t> offered{targets_};
                for (const auto& t : types_)
                    offered.push_back(t.atom);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(offered.size()), offered.data());
                given = true;
            } else if (const auto t = std::find_if(types_.begin(), types_.end(),
                                                   [&](const Type& type) { return type.atom == r.target; });
                       t != types_.end()) {
                given = give(r.requestor, property, r.target, payload->bytes(t->mime));
            }
        }
        // The answer is a whole event of 32 bytes; the struct is shorter.
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r.time;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.property = given ? property : xcb_atom_t(XCB_ATOM_NONE);
        std::array<char, 32> event{};
        std::memcpy(event.data(), &n, sizeof n);
        xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, event.data());
    }

    bool give(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, QByteArray bytes)
    {
        xcb_connection_t* c = c_.get();
        if (bytes.isEmpty())
            return false;
        if (bytes.size() <= pieceMax_) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                                static_cast<std::uint32_t>(bytes.size()), bytes.constData());
            return true;
        }
        // In pieces: the reader's deleting the property asks for the next.
        const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &watch);
        const auto size = static_cast<std::uint32_t>(std::min<qsizetype>(bytes.size(), UINT32_MAX));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
        Transfer t{requestor, property, type, std::move(bytes), 0, {}};
        t.idle.start();
        std::erase_if(transfers_,
                      [&](const Transfer& o) { return o.requestor == requestor && o.property == property; });
        transfers_.push_back(std::move(t));
        return true;
    }

    void nextPiece(xcb_window_t window, xcb_atom_t property)
    {
        const auto t = std::find_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& o) { return o.requestor == window && o.property == property; });
        if (t == transfers_.end())
            return;
        const qsizetype n = std::min(pieceMax_, t->bytes.size() - t->sent);
        // The last piece is an empty one.
        xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, window, property, t->type, 8,
                            static_cast<std::uint32_t>(n), t->bytes.constData() + t->sent);
        t->sent += n;
        t->idle.restart();
        if (n == 0)
            finish(t);
    }

    void finish(std::vector<Transfer>::iterator t)
    {
        const xcb_window_t window = t->requestor;
        transfers_.erase(t);
        // The reader's window is watched no longer once nothing more goes
        // to it.
        if (std::none_of(transfers_.begin(), transfers_.end(),
                         [&](const Transfer& o) { return o.requestor == window; })) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c_.get(), window, XCB_CW_EVENT_MASK, &none);
        }
    }

    void dropStalled()
    {
        for (auto t = transfers_.begin(); t != transfers_.end();) {
            if (t->idle.elapsed() > kStallMs) {
                finish(t);
                t = transfers_.begin();
            } else {
                ++t;
            }
        }
    }

    // Another client took the clipboard, unless this is word of a loss that
    // an offer since then made up for.
    void cleared()
    {
        xcb_connection_t* c = c_.get();
        const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr));
        if (owner && owner->owner == window_)
            return;
        const std::lock_guard lock(lock_);
        payload_.reset();
    }

    struct Type {
        xcb_atom_t atom;
        QString mime;
    };

    std::unique_ptr<xcb_connection_t, ConnectionDeleter> c_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, incr_ = 0;
    std::vector<Type> types_;
    qsizetype pieceMax_ = 0;
    UniqueFd wake_{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<Transfer> transfers_; // the thread's own

    std::mutex lock_; // the picture, shared with the thread
    std::shared_ptr<ImagePayload> payload_;
};

} // namespace

std::unique_ptr<X11Selection> X11Selection::open(QString* why)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *why = QStringLiteral("no X server (XWayland) runs beside the desktop: DISPLAY is not set");
        return nullptr;
    }
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> c(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(c.get())) {
        *why = QStringLiteral("cannot reach the X server (XWayland) at \"%1\"").arg(qEnvironmentVariable("DISPLAY"));
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        *why = QStringLiteral("the X server at \"%1\" has no such screen").arg(qEnvironmentVariable("DISPLAY"));
        return nullptr;
    }
    return std::make_unique<SelectionOwner>(std::move(c), it.data);
}

} // namespace platform
