#pragma once

class SettingsStore;
namespace platform {
struct Services;
}

// What every window of the program is handed at construction: the store
// and the platform seams. Owned by main().
struct AppContext {
    SettingsStore& store;
    platform::Services& platform;
};
