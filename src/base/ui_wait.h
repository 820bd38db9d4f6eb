#pragma once

#include <functional>

// The user-interface thread waiting for something (the quarter second of a
// capture, a print server) while it serves clipboard requests, repaints and
// signals. Meanwhile no key may be acted on and no activation may run the
// pipeline: the waits stand for the blocking waits of the design, during
// which nothing else happened. Scopes nest.
class UiWait final {
public:
    UiWait();
    ~UiWait();
    UiWait(const UiWait&) = delete;
    UiWait& operator=(const UiWait&) = delete;

    // A wait is under way.
    [[nodiscard]] static bool active();
    // Called (on the UI thread) each time the last wait ends.
    static void setOverHandler(std::function<void()> handler);
};
