#pragma once

// A connection of our own to the Wayland compositor, beside Qt's: the
// globals Vistrel uses (outputs with their places and scales, shared memory,
// the seat, the managers of screen copies and data control in their
// standard (ext) and wlroots forms), and waits on the compositor that always
// end.
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform::wl {

// Ends a Wayland object with its destroy request (one overload per kind).
struct Destroy {
    void operator()(wl_registry* p) const;
    void operator()(wl_callback* p) const;
    void operator()(wl_shm* p) const;
    void operator()(wl_shm_pool* p) const;
    void operator()(wl_buffer* p) const;
    void operator()(wl_seat* p) const;
    void operator()(wl_output* p) const;
    void operator()(zxdg_output_manager_v1* p) const;
    void operator()(zxdg_output_v1* p) const;
    void operator()(zwlr_screencopy_manager_v1* p) const;
    void operator()(zwlr_screencopy_frame_v1* p) const;
    void operator()(zwlr_data_control_manager_v1* p) const;
    void operator()(zwlr_data_control_device_v1* p) const;
    void operator()(ext_data_control_manager_v1* p) const;
    void operator()(ext_data_control_device_v1* p) const;
    void operator()(ext_image_copy_capture_manager_v1* p) const;
    void operator()(ext_image_copy_capture_session_v1* p) const;
    void operator()(ext_image_copy_capture_frame_v1* p) const;
    void operator()(ext_image_capture_source_v1* p) const;
    void operator()(ext_output_image_capture_source_manager_v1* p) const;
    void operator()(ext_foreign_toplevel_image_capture_source_manager_v1* p) const;
    void operator()(ext_foreign_toplevel_list_v1* p) const;
    void operator()(ext_foreign_toplevel_handle_v1* p) const;
    void operator()(zwlr_foreign_toplevel_manager_v1* p) const;
    void operator()(zwlr_foreign_toplevel_handle_v1* p) const;
};
// A Wayland object owned by its destroy request.
template <typename T> using Ptr = std::unique_ptr<T, Destroy>;

// One output (monitor) as the compositor describes it.
struct Output {
    std::uint32_t globalName = 0;
    Ptr<wl_output> output;
    Ptr<zxdg_output_v1> xdg;
    QString name;      // "HEADLESS-1", "DP-2"
    QRect logical;     // place and size in the desktop's logical units
    QSize mode;        // the current mode, in the output's device pixels
    int scale = 1;     // the integer scale the output announces
    int transform = 0; // WL_OUTPUT_TRANSFORM_*
    // Device pixels per logical unit: 2 on an output at scale 2, 1.5 at a
    // fractional 1.5 (the logical size then says what the integer scale
    // cannot).
    [[nodiscard]] double ratio() const;
    // The mode as seen on the desktop (a quarter turn swaps its sides).
    [[nodiscard]] QSize orientedMode() const;
};

class Connection {
public:
    // Null when no compositor answers on WAYLAND_DISPLAY.
    [[nodiscard]] static std::unique_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] wl_display* display() const { return display_; }
    [[nodiscard]] wl_shm* shm() const { return shm_.get(); }
    [[nodiscard]] wl_seat* seat() const { return seat_.get(); }
    [[nodiscard]] zwlr_screencopy_manager_v1* screencopy() const { return screencopy_.get(); }
    [[nodiscard]] zwlr_data_control_manager_v1* dataControl() const { return dataControl_.get(); }
    [[nodiscard]] ext_data_control_manager_v1* extDataControl() const { return extDataControl_.get(); }
    // The standard capture: sessions on sources made of an output or of a
    // toplevel (each manager null where not offered).
    [[nodiscard]] ext_image_copy_capture_manager_v1* imageCopy() const { return imageCopy_.get(); }
    [[nodiscard]] ext_output_image_capture_source_manager_v1* outputSources() const { return outputSources_.get(); }
    // Whether wlroots' list of toplevels, which marks the active one, is offered.
    [[nodiscard]] bool offersToplevelManager() const { return toplevelManager_.name != 0; }
    [[nodiscard]] ext_foreign_toplevel_image_capture_source_manager_v1* toplevelSources() const
    {
        return toplevelSources_.get();
    }
    // The lists of toplevels, which stream every window to whoever binds
    // them: bound only for a lookup, by whoever asks (null where not
    // offered).
    [[nodiscard]] Ptr<ext_foreign_toplevel_list_v1> bindToplevelList() const;
    [[nodiscard]] Ptr<zwlr_foreign_toplevel_manager_v1> bindToplevelManager() const;
    [[nodiscard]] const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
    [[nodiscard]] const Output* outputNamed(const QString& name) const;

    // Reads and handles the compositor's events until `done` says so, at most
    // `timeoutMs`. False on a timeout or a broken connection.
    bool dispatchUntil(const std::function<bool()>& done, int timeoutMs);
    // Every request sent so far has been handled and its events dispatched.
    bool roundtrip(int timeoutMs);
    // The connection broke (the compositor went or spoke an error).
    [[nodiscard]] bool broken() const;

private:
    Connection() = default;
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void addOutput(std::uint32_t name, std::uint32_t version);
    void describe(Output& out);

    wl_display* display_ = nullptr;
    Ptr<wl_registry> registry_;
    Ptr<wl_shm> shm_;
    Ptr<wl_seat> seat_;
    Ptr<zxdg_output_manager_v1> xdgOutputs_;
    Ptr<zwlr_screencopy_manager_v1> screencopy_;
    Ptr<zwlr_data_control_manager_v1> dataControl_;
    Ptr<ext_data_control_manager_v1> extDataControl_;
    Ptr<ext_image_copy_capture_manager_v1> imageCopy_;
    Ptr<ext_output_image_capture_source_manager_v1> outputSources_;
    Ptr<ext_foreign_toplevel_image_capture_source_manager_v1> toplevelSources_;
    struct Global {
        std::uint32_t name = 0, version = 0;
    };
    Global toplevelList_, toplevelManager_; // name 0: not offered
    std::vector<std::unique_ptr<Output>> outputs_;
};

// Reads and handles the events of `queue` (null: the display's default
// queue) until `done` says so, at most `timeoutMs`. False on a timeout or a
// broken connection.
bool dispatchUntil(wl_display* display, wl_event_queue* queue, const std::function<bool()>& done, int timeoutMs);

} // namespace platform::wl
