/*
 * Connects to the Wayland compositor, binds the globals the program works with and keeps a list of
 * outputs that their own events fill in. open() sets the listeners and makes two round trips: in
 * the first global() binds or notes what is announced, in the second the new objects report their
 * state. Listeners run only while events are dispatched, as dispatchUntil does under a time limit,
 * so outputs_ can change during a wait and at no other time. They hold raw pointers to the
 * Connection and to each Output, which therefore must keep their addresses while their proxies
 * live.
 */
#include "wayland_connection.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>

namespace platform::wl {
namespace {

// Versions asked for: what the code below understands.
constexpr std::uint32_t kOutputVersion = 4; // 4 names the output
constexpr std::uint32_t kXdgOutputVersion = 3;
// From version 3 on a frame closes its description with buffer_done; the copying code also copes
// with older versions.
constexpr std::uint32_t kScreencopyVersion = 3;
constexpr std::uint32_t kDataControlVersion = 2;
constexpr std::uint32_t kExtVersion = 1; // every ext interface used here
constexpr std::uint32_t kToplevelManagerVersion = 3;

// True for the transforms that lay the picture on its side, flipped or not. Half turns and plain
// flips leave width and height as they are.
bool quarterTurn(int transform)
{
    return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
           transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

// Binds at the lower of the two versions: more than the compositor offers is a protocol error,
// which ends the connection, and more than is wanted could bring events the listeners have no
// handler for. Offered 6 and wanted 4 binds 4; offered 2 binds 2. T has to be the type `iface`
// describes, as the cast checks nothing.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* iface, std::uint32_t offered,
        std::uint32_t wanted)
{
    return static_cast<T*>(wl_registry_bind(registry, name, iface, std::min(offered, wanted)));
}

} // namespace

// unique_ptr calls these for non-null pointers only, so no overload tests for null. The registry
// has no destroy request in the protocol: this ends the client's side alone.
void Destroy::operator()(wl_registry* p) const
{
    wl_registry_destroy(p);
}
void Destroy::operator()(wl_callback* p) const
{
    wl_callback_destroy(p);
}
void Destroy::operator()(wl_shm* p) const
{
    wl_shm_destroy(p);
}
void Destroy::operator()(wl_shm_pool* p) const
{
    wl_shm_pool_destroy(p);
}
void Destroy::operator()(wl_buffer* p) const
{
    wl_buffer_destroy(p);
}
void Destroy::operator()(wl_seat* p) const
{
    wl_seat_destroy(p);
}
void Destroy::operator()(wl_output* p) const
{
    wl_output_destroy(p);
}
void Destroy::operator()(zxdg_output_manager_v1* p) const
{
    zxdg_output_manager_v1_destroy(p);
}
void Destroy::operator()(zxdg_output_v1* p) const
{
    zxdg_output_v1_destroy(p);
}
void Destroy::operator()(zwlr_screencopy_manager_v1* p) const
{
    zwlr_screencopy_manager_v1_destroy(p);
}
void Destroy::operator()(zwlr_screencopy_frame_v1* p) const
{
    zwlr_screencopy_frame_v1_destroy(p);
}
void Destroy::operator()(zwlr_data_control_manager_v1* p) const
{
    zwlr_data_control_manager_v1_destroy(p);
}
void Destroy::operator()(zwlr_data_control_device_v1* p) const
{
    zwlr_data_control_device_v1_destroy(p);
}

void Destroy::operator()(ext_data_control_manager_v1* p) const
{
    ext_data_control_manager_v1_destroy(p);
}
void Destroy::operator()(ext_data_control_device_v1* p) const
{
    ext_data_control_device_v1_destroy(p);
}
void Destroy::operator()(ext_image_copy_capture_manager_v1* p) const
{
    ext_image_copy_capture_manager_v1_destroy(p);
}
void Destroy::operator()(ext_image_copy_capture_session_v1* p) const
{
    ext_image_copy_capture_session_v1_destroy(p);
}
void Destroy::operator()(ext_image_copy_capture_frame_v1* p) const
{
    ext_image_copy_capture_frame_v1_destroy(p);
}
void Destroy::operator()(ext_image_capture_source_v1* p) const
{
    ext_image_capture_source_v1_destroy(p);
}
void Destroy::operator()(ext_output_image_capture_source_manager_v1* p) const
{
    ext_output_image_capture_source_manager_v1_destroy(p);
}
void Destroy::operator()(ext_foreign_toplevel_image_capture_source_manager_v1* p) const
{
    ext_foreign_toplevel_image_capture_source_manager_v1_destroy(p);
}
void Destroy::operator()(ext_foreign_toplevel_list_v1* p) const
{
    ext_foreign_toplevel_list_v1_destroy(p);
}
void Destroy::operator()(ext_foreign_toplevel_handle_v1* p) const
{
    ext_foreign_toplevel_handle_v1_destroy(p);
}
void Destroy::operator()(zwlr_foreign_toplevel_manager_v1* p) const
{
    // Its stop request comes first, and its finished event (see
    // wayland_toplevels.cpp); the object is then gone on both sides.
    zwlr_foreign_toplevel_manager_v1_destroy(p);
}
void Destroy::operator()(zwlr_foreign_toplevel_handle_v1* p) const
{
    zwlr_foreign_toplevel_handle_v1_destroy(p);
}

// A 1920x1080 mode under a 90 degree transform gives 1080x1920; under 180 degrees it stays
// 1920x1080.
QSize Output::orientedMode() const
{
    return quarterTurn(transform) ? mode.transposed() : mode;
}

// Divides the turned mode by the logical width, so that both widths run along the same side of the
// desktop: 3840 pixels over 2560 units give 1.5.
double Output::ratio() const
{
    const QSize m = orientedMode();
    // Without xdg-output, or before its first events, the logical width is 0; the integer scale
    // then has to do.
    if (logical.width() > 0 && m.width() > 0)
        return static_cast<double>(m.width()) / logical.width();
    return scale;
}

// On an early return the destructor of `c` releases whatever was bound by then and disconnects.
std::unique_ptr<Connection> Connection::open()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<Connection> c(new Connection);
    c->display_ = display;
    // Static because libwayland keeps the pointer, not a copy, as long as the proxy lives. The
    // same goes for the other listeners here.
    static const wl_registry_listener listener{&Connection::global, &Connection::globalRemove};
    c->registry_.reset(wl_display_get_registry(display));
    // Set before the first dispatch, or the announcements of the globals would be dropped. The
    // address passed stays valid when the unique_ptr is returned, since only the pointer moves.
    wl_registry_add_listener(c->registry_.get(), &listener, c.get());
    // The globals, then what the outputs say of themselves.
    if (!c->roundtrip(2000) || !c->roundtrip(2000))
        return nullptr;
    return c;
}

// The resets are done by hand because members are destroyed after this body, which would be after
// the disconnect. A new Ptr member needs its reset here too. Objects from bindToplevelList and
// bindToplevelManager belong to their callers and have to be gone before this runs.
Connection::~Connection()
{
    // Every proxy goes before the connection it belongs to.
    outputs_.clear();
    toplevelSources_.reset();
    outputSources_.reset();
    imageCopy_.reset();
    extDataControl_.reset();
    dataControl_.reset();
    screencopy_.reset();
    xdgOutputs_.reset();
    seat_.reset();
    shm_.reset();
    registry_.reset();
    if (display_)
        wl_display_disconnect(display_);
}

// The match is exact, case included. The pointer dies when globalRemove erases that output, so it
// should not be kept across a dispatch.
const Output* Connection::outputNamed(const QString& name) const
{
    for (const auto& o : outputs_)
        if (o->name == name)
            return o.get();
    return nullptr;
}

// Runs for each announced global, both at the start and for those that turn up later. Managers are
// bound at once, the two lists of toplevels are only noted, and each output gets an entry. Of
// several seats the first one stays; an interface without a branch is ignored.
void Connection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version)
{
    auto* c = static_cast<Connection*>(data);
    const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (is(wl_shm_interface))
        c->shm_.reset(bind<wl_shm>(registry, name, &wl_shm_interface, version, 1));
    else if (is(wl_seat_interface) && !c->seat_)
        c->seat_.reset(bind<wl_seat>(registry, name, &wl_seat_interface, version, 1));
    else if (is(zxdg_output_manager_v1_interface)) {
        c->xdgOutputs_.reset(bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version,
                                                          kXdgOutputVersion));
        // Globals come in no promised order: outputs announced before this manager could not be
        // described then and are caught up on here. Later ones are described by addOutput.
        for (auto& o : c->outputs_)
            c->describe(*o);
    } else if (is(zwlr_screencopy_manager_v1_interface))
        c->screencopy_.reset(bind<zwlr_screencopy_manager_v1>(registry, name, &zwlr_screencopy_manager_v1_interface,
                                                              version, kScreencopyVersion));
    else if (is(zwlr_data_control_manager_v1_interface))
        c->dataControl_.reset(bind<zwlr_data_control_manager_v1>(
            registry, name, &zwlr_data_control_manager_v1_interface, version, kDataControlVersion));
    else if (is(ext_data_control_manager_v1_interface))
        c->extDataControl_.reset(bind<ext_data_control_manager_v1>(
            registry, name, &ext_data_control_manager_v1_interface, version, kExtVersion));
    else if (is(ext_image_copy_capture_manager_v1_interface))
        c->imageCopy_.reset(bind<ext_image_copy_capture_manager_v1>(
            registry, name, &ext_image_copy_capture_manager_v1_interface, version, kExtVersion));
    else if (is(ext_output_image_capture_source_manager_v1_interface))
        c->outputSources_.reset(bind<ext_output_image_capture_source_manager_v1>(
            registry, name, &ext_output_image_capture_source_manager_v1_interface, version, kExtVersion));
    else if (is(ext_foreign_toplevel_image_capture_source_manager_v1_interface))
        c->toplevelSources_.reset(bind<ext_foreign_toplevel_image_capture_source_manager_v1>(
            registry, name, &ext_foreign_toplevel_image_capture_source_manager_v1_interface, version, kExtVersion));
    else if (is(ext_foreign_toplevel_list_v1_interface))
        c->toplevelList_ = {name, version};
    else if (is(zwlr_foreign_toplevel_manager_v1_interface))
        c->toplevelManager_ = {name, version};
    else if (is(wl_output_interface))
        c->addOutput(name, version);
}

// Each call makes a new object without a listener; the caller has to add one before dispatching,
// or the first toplevels go unnoticed.
Ptr<ext_foreign_toplevel_list_v1> Connection::bindToplevelList() const
{
    if (toplevelList_.name == 0)
        return nullptr;
    return Ptr<ext_foreign_toplevel_list_v1>(bind<ext_foreign_toplevel_list_v1>(registry_.get(), toplevelList_.name,
                                                                                &ext_foreign_toplevel_list_v1_interface,
                                                                                toplevelList_.version, kExtVersion));
}

Ptr<zwlr_foreign_toplevel_manager_v1> Connection::bindToplevelManager() const
{
    if (toplevelManager_.name == 0)
        return nullptr;
    return Ptr<zwlr_foreign_toplevel_manager_v1>(bind<zwlr_foreign_toplevel_manager_v1>(
        registry_.get(), toplevelManager_.name, &zwlr_foreign_toplevel_manager_v1_interface, toplevelManager_.version,
        kToplevelManagerVersion));
}

// A removal gives only the number, so it is compared with those noted. A forgotten list goes back
// to name 0, and later binds return null instead of asking for a global that is gone.
void Connection::globalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* c = static_cast<Connection*>(data);
    if (c->toplevelList_.name == name)
        c->toplevelList_ = {};
    if (c->toplevelManager_.name == name)
        c->toplevelManager_ = {};
    std::erase_if(c->outputs_, [name](const auto& o) { return o->globalName == name; });
}

// Only sends the requests: the fields keep their defaults until a later dispatch brings the
// answers.
void Connection::addOutput(std::uint32_t name, std::uint32_t version)
{
    auto out = std::make_unique<Output>();
    out->globalName = name;
    out->output.reset(bind<wl_output>(registry_.get(), name, &wl_output_interface, version, kOutputVersion));
    // The entries stand in the protocol's order of events: geometry, mode, done, scale, name,
    // description.
    static const wl_output_listener listener{
        // geometry: only the transform matters here
        [](void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
           const char*, std::int32_t transform) { static_cast<Output*>(data)->transform = transform; },
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
            // An output may list modes it is not using; those are passed over.
            if (flags & WL_OUTPUT_MODE_CURRENT)
                static_cast<Output*>(data)->mode = QSize(width, height);
        },
        [](void*, wl_output*) {}, // done
        [](void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = factor; },
        [](void* data, wl_output*, const char* n) { static_cast<Output*>(data)->name = QString::fromUtf8(n); },
        [](void*, wl_output*, const char*) {}, // description
    };
    // The listener gets the address of the Output itself, which stays put when the unique_ptr
    // moves into outputs_ and when the vector grows.
    wl_output_add_listener(out->output.get(), &listener, out.get());
    describe(*out);
    outputs_.push_back(std::move(out));
}

// Asks for the logical place and size. Does nothing without the manager or for an output already
// asked about, so global() and addOutput can both call it in whatever order the globals come.
void Connection::describe(Output& out)
{
    if (!xdgOutputs_ || out.xdg)
        return;
    out.xdg.reset(zxdg_output_manager_v1_get_xdg_output(xdgOutputs_.get(), out.output.get()));
    static const zxdg_output_v1_listener listener{
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            // Moving keeps the size and setSize keeps the corner, so neither event undoes the
            // other.
            static_cast<Output*>(data)->logical.moveTopLeft({x, y});
        },
        [](void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
            static_cast<Output*>(data)->logical.setSize({w, h});
        },
        [](void*, zxdg_output_v1*) {}, // done
        [](void* data, zxdg_output_v1*, const char* n) {
            auto* o = static_cast<Output*>(data);
            // Only fills a gap: the name from wl_output, sent from its version 4 on, overwrites
            // this one whichever comes first.
            if (o->name.isEmpty())
                o->name = QString::fromUtf8(n);
        },
        [](void*, zxdg_output_v1*, const char*) {}, // description
    };
    zxdg_output_v1_add_listener(out.xdg.get(), &listener, &out);
}

// Such an error is final: libwayland accepts no further use of the display, and a new connection
// has to be opened.
bool Connection::broken() const
{
    return wl_display_get_error(display_) != 0;
}

// Follows libwayland's scheme for displays read by several threads: empty the queue, announce the
// read, flush, poll, then read or cancel. A successful prepare must be matched by one read or
// cancel, or other readers would block. `done` is asked repeatedly, so it should be cheap and free
// of side effects.
bool dispatchUntil(wl_display* display, wl_event_queue* queue, const std::function<bool()>& done, int timeoutMs)
{
    const auto dispatchPending = [&] {
        return queue ? wl_display_dispatch_queue_pending(display, queue) : wl_display_dispatch_pending(display);
    };
    const auto prepareRead = [&] {
        return queue ? wl_display_prepare_read_queue(display, queue) : wl_display_prepare_read(display);
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Events may be queued already. They are handled before the clock is looked at, so a
        // condition already met returns true even with a timeout of 0.
        if (dispatchPending() < 0)
            return false;
        if (done())
            return true;
        // Preparing fails as long as the queue holds events, hence the loop that dispatches them
        // first.
        while (prepareRead() != 0)
            if (dispatchPending() < 0)
                return false;
        // The handlers just run may have met the condition; polling now could wait for an event
        // that has already come.
        if (done()) {
            wl_display_cancel_read(display);
            return true;
        }
        // Requests are buffered on our side: unsent, the one whose answer is awaited might never
        // reach the compositor.
        wl_display_flush(display);
        // Counted from the start of the call, so unrelated events cannot stretch the wait: with
        // 2000 allowed and 1500 gone, poll gets 500. With nothing left poll is skipped, as a
        // negative timeout would make it wait without end.
        const auto left = timeoutMs - clock.elapsed();
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            // A signal is not a failure; the next pass waits for the time that remains.
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        // This only sorts the events into their queues. Their handlers run at the top of the next
        // pass.
        if (wl_display_read_events(display) < 0)
            return false;
    }
}

bool Connection::dispatchUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The qualified name is needed, since the plain one would find this method.
    return wl::dispatchUntil(display_, nullptr, done, timeoutMs);
}

// The compositor handles requests in order, so its answer to the sync comes after the events that
// earlier requests set off.
bool Connection::roundtrip(int timeoutMs)
{
    // Declared before the callback and so destroyed after it: following a timeout, a late answer
    // finds no listener that could write here.
    bool synced = false;
    Ptr<wl_callback> callback(wl_display_sync(display_));
    static const wl_callback_listener listener{
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback.get(), &listener, &synced);
    return dispatchUntil([&synced] { return synced; }, timeoutMs);
}

} // namespace platform::wl
