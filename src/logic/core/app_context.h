#pragma once

class SettingsStore;
struct AppFlags;
namespace platform {
struct Services;
}

// What every window of the program is handed at construction: the store,
// the shared flags and the platform seams. Owned by main().
struct AppContext {
    SettingsStore& store;
    AppFlags& flags;
    platform::Services& platform;
};
