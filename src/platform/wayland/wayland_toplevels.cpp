/*
 * Asks the compositor which windows exist, through two separate protocols, and turns its events
 * into plain records that can be searched. Both lookups run the same course: bind the list, let
 * the listeners fill one heap record for each announced toplevel during two round trips, then stop
 * the list and dispatch until its finished event before letting the handles and the list go. The
 * standard list stays bound as long as its ToplevelList lives, so that the handles it returns can
 * be used; the wlroots list lives only inside activatedToplevel(), which gives back copied names.
 * Those names can then be looked up in the standard list with named().
 */
#include "wayland_toplevels.h"

#include "wayland_connection.h"

#include <algorithm>
#include <cstring>

namespace platform::wl {
namespace {

// Given to each wait separately, not to the lookup as a whole: two slow round trips and the wait
// for the finished event can add up to about three seconds.
constexpr int kListWaitMs = 1000;

// Its address is the listener's data pointer, so a record stays where it was allocated until its
// handle is gone.
struct ExtToplevel {
    Ptr<ext_foreign_toplevel_handle_v1> handle;
    QString identifier;
    ToplevelNames names;
    // A closed toplevel keeps its record, and the searches skip it.
    bool closed = false;
};

struct WlrToplevel {
    Ptr<zwlr_foreign_toplevel_handle_v1> handle;
    ToplevelNames names;
    bool activated = false, closed = false;
};

} // namespace

// Kept on the heap because the list's listener holds its address, which must stay the same when
// the ToplevelList is moved. The connection is borrowed and has to outlive it, as the destructor
// still dispatches on it.
struct ToplevelList::State {
    Connection* connection = nullptr;
    Ptr<ext_foreign_toplevel_list_v1> list;
    std::vector<std::unique_ptr<ExtToplevel>> toplevels;
    bool finished = false;
};

ToplevelList::ToplevelList(std::unique_ptr<State> state) : state_(std::move(state))
{
}
ToplevelList::ToplevelList(ToplevelList&&) noexcept = default;
ToplevelList& ToplevelList::operator=(ToplevelList&&) noexcept = default;
ToplevelList::~ToplevelList()
{
    // Null after a move, as when take() moves its local list into the returned optional.
    if (!state_)
        return;
    // The list goes once the compositor says it sends no more: a toplevel
    // it announced meanwhile is a new object on our side too, and would be
    // lost (and every object after it misnumbered) if the list went first.
    ext_foreign_toplevel_list_v1_stop(state_->list.get());
    State* s = state_.get();
    // The listener may still append to the toplevels during this wait, so the state has to be
    // whole until it ends. On a timeout the teardown goes on regardless.
    state_->connection->dispatchUntil([s] { return s->finished; }, kListWaitMs);
    // The handles before the list they came from.
    state_->toplevels.clear();
    state_->list.reset();
}

std::optional<ToplevelList> ToplevelList::take(Connection& c)
{
    auto state = std::make_unique<State>();
    state->connection = &c;
    state->list = c.bindToplevelList();
    if (!state->list)
        return std::nullopt;
    // Static because libwayland keeps the pointer to a listener and does not copy the table.
    static const ext_foreign_toplevel_handle_v1_listener handleListener{
        [](void* data, ext_foreign_toplevel_handle_v1*) { static_cast<ExtToplevel*>(data)->closed = true; },
        [](void*, ext_foreign_toplevel_handle_v1*) {}, // done
        [](void* data, ext_foreign_toplevel_handle_v1*, const char* title) {
            static_cast<ExtToplevel*>(data)->names.title = QString::fromUtf8(title);
        },
        [](void* data, ext_foreign_toplevel_handle_v1*, const char* appId) {
            static_cast<ExtToplevel*>(data)->names.appId = QString::fromUtf8(appId);
        },
        [](void* data, ext_foreign_toplevel_handle_v1*, const char* id) {
            static_cast<ExtToplevel*>(data)->identifier = QString::fromUtf8(id);
        },
    };
    static const ext_foreign_toplevel_list_v1_listener listListener{
        [](void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* handle) {
            auto t = std::make_unique<ExtToplevel>();
            t->handle.reset(handle);
            // Added within the announcing event, so that the handle's own events, which come
            // later, find a listener. Moving the unique_ptr into the vector leaves the record's
            // address as it is.
            ext_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, t.get());
            static_cast<State*>(data)->toplevels.push_back(std::move(t));
        },
        [](void* data, ext_foreign_toplevel_list_v1*) { static_cast<State*>(data)->finished = true; },
    };
    ext_foreign_toplevel_list_v1_add_listener(state->list.get(), &listListener, state.get());
    // The toplevels, then what each says of itself.
    const bool answered = c.roundtrip(kListWaitMs) && c.roundtrip(kListWaitMs);
    // Wrapped before the answer is checked, so that a failed lookup also stops its list through
    // the destructor.
    ToplevelList list(std::move(state));
    if (!answered)
        return std::nullopt;
    return list;
}

ext_foreign_toplevel_handle_v1* ToplevelList::withIdentifier(const QString& id) const
{
    // A toplevel whose identifier has not arrived holds an empty one and would match.
    if (id.isEmpty())
        return nullptr;
    // The handle returned still belongs to this list and is gone once the list is destroyed.
    for (const auto& t : state_->toplevels)
        if (!t->closed && t->identifier == id)
            return t->handle.get();
    return nullptr;
}

ext_foreign_toplevel_handle_v1* ToplevelList::named(const ToplevelNames& names) const
{
    ext_foreign_toplevel_handle_v1* found = nullptr;
    for (const auto& t : state_->toplevels) {
        // Closed toplevels do not count as a second match: of two windows with equal names, one of
        // them closed, the open one is found.
        if (t->closed || t->names != names)
            continue;
        if (found)
            return nullptr;
        found = t->handle.get();
    }
    return found;
}

std::optional<ToplevelNames> activatedToplevel(Connection& c)
{
    Ptr<zwlr_foreign_toplevel_manager_v1> manager = c.bindToplevelManager();
    if (!manager)
        return std::nullopt;
    struct Listed {
        std::vector<std::unique_ptr<WlrToplevel>> toplevels;
        bool finished = false;
    } listed;
    static const zwlr_foreign_toplevel_handle_v1_listener handleListener{
        [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
            static_cast<WlrToplevel*>(data)->names.title = QString::fromUtf8(title);
        },
        [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
            static_cast<WlrToplevel*>(data)->names.appId = QString::fromUtf8(appId);
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}, // output_enter
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}, // output_leave
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            auto* t = static_cast<WlrToplevel*>(data);
            // The array's size is in bytes: 8 bytes are two states. Each event carries the full
            // set, so the result replaces the old value, and an empty array clears it.
            const std::size_t count = states->size / sizeof(std::uint32_t);
            const auto* first = static_cast<const std::uint32_t*>(states->data);
            t->activated =
                std::find(first, first + count, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != first + count;
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*) {}, // done
        [](void* data, zwlr_foreign_toplevel_handle_v1*) { static_cast<WlrToplevel*>(data)->closed = true; },
        [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}, // parent
    };
    static const zwlr_foreign_toplevel_manager_v1_listener managerListener{
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
            auto t = std::make_unique<WlrToplevel>();
            t->handle.reset(handle);
            zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, t.get());
            static_cast<Listed*>(data)->toplevels.push_back(std::move(t));
        },
        [](void* data, zwlr_foreign_toplevel_manager_v1*) { static_cast<Listed*>(data)->finished = true; },
    };
    zwlr_foreign_toplevel_manager_v1_add_listener(manager.get(), &managerListener, &listed);
    std::optional<ToplevelNames> active;
    // When a round trip fails, the result stays empty but the teardown below still runs.
    if (c.roundtrip(kListWaitMs) && c.roundtrip(kListWaitMs)) {
        int activated = 0;
        for (const auto& t : listed.toplevels)
            if (t->activated && !t->closed) {
                // With two activated toplevels the second overwrites the first; the count of 2
                // then discards both.
                active = t->names;
                ++activated;
            }
        if (activated != 1) // several seats, or none: which is meant cannot be told
            active.reset();
    }
    // The manager ends with its finished event; toplevels it announced
    // until then are objects on our side too (see ToplevelList).
    zwlr_foreign_toplevel_manager_v1_stop(manager.get());
    // Events handled here still write into the records, but the names in the result are already
    // copied.
    c.dispatchUntil([&listed] { return listed.finished; }, kListWaitMs);
    listed.toplevels.clear(); // the handles before their manager
    return active;
}

} // namespace platform::wl
