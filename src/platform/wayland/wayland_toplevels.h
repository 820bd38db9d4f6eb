#pragma once

// The compositor's lists of toplevels (windows), for finding the active one:
// the standard list, whose handles make capture sources, and the wlroots
// list, which says which toplevel is activated. Each is bound for one
// lookup and let go after it.
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct ext_foreign_toplevel_handle_v1;

namespace platform::wl {

class Connection;

// A toplevel's names, as a list of toplevels says them.
struct ToplevelNames {
    QString appId, title;
    friend bool operator==(const ToplevelNames&, const ToplevelNames&) = default;
};

// The standard list of toplevels at one moment.
class ToplevelList {
public:
    // The toplevels the compositor lists now; nullopt where it offers no list
    // or does not answer in time.
    [[nodiscard]] static std::optional<ToplevelList> take(Connection& c);
    ToplevelList(ToplevelList&&) noexcept;
    ToplevelList& operator=(ToplevelList&&) noexcept;
    ~ToplevelList();

    // The toplevel with this identifier; null when none has it.
    [[nodiscard]] ext_foreign_toplevel_handle_v1* withIdentifier(const QString& id) const;
    // The one toplevel with these names; null when none or several have
    // them (then which one is meant cannot be told).
    [[nodiscard]] ext_foreign_toplevel_handle_v1* named(const ToplevelNames& names) const;

private:
    struct State;
    explicit ToplevelList(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The names of the toplevel the wlroots list says is activated; nullopt
// where the compositor offers no such list, none is activated or it does
// not answer in time.
[[nodiscard]] std::optional<ToplevelNames> activatedToplevel(Connection& c);

} // namespace platform::wl
