#pragma once

class SettingsStore;
struct AppFlags;
namespace reg {
class Registry;
}
namespace platform {
struct Services;
}

// What every window of the program is handed at construction: the stores,
// the shared flags and the platform seams. Owned by main().
struct AppContext {
    SettingsStore& store;
    reg::Registry& registry;
    AppFlags& flags;
    platform::Services& platform;
};
