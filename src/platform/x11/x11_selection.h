#pragma once

#include <QImage>
#include <QString>

#include <memory>

namespace platform {

// The CLIPBOARD selection of an X server, held on a connection of its own
// and served from a thread of its own (the UI thread may be busy).
//
// On a Wayland desktop that lets only the focused window set the clipboard
// (GNOME has no data control protocol), a picture captured from a key bound
// in the desktop has no focused window to go through. Any X11 client may own
// an X selection through XWayland, and the compositor carries it over to
// Wayland programs: this is the way to the clipboard there.
class X11Selection {
public:
    // Connects to the X server that DISPLAY names; null, with the reason,
    // when there is none.
    [[nodiscard]] static std::unique_ptr<X11Selection> open(QString* why);
    virtual ~X11Selection() = default;

    // Offers the picture (PNG and BMP, large ones in pieces) until another
    // client takes the clipboard. False when the server gave it to someone
    // else or the connection is lost.
    virtual bool offer(const QImage& image) = 0;
    // The server went away: a new connection is needed.
    [[nodiscard]] virtual bool broken() const = 0;
};

} // namespace platform
