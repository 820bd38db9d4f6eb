#!/usr/bin/python3
"""Print Screen on headless GNOME 48 to the picture pasteable by X11 and
Wayland programs (Vistrel offers it on XWayland's clipboard, which Mutter
carries over to Wayland programs).

Runs inside the Debian 13 root as the test user, in the session start_gnome
made (scripts/root-services.sh), beside tests/test_gnome.py, whose desktop
driver it uses: keys through Mutter's RemoteDesktop, GNOME's dialogs found
in the portal's screenshots. Each round sends Print and times until an X11
client reads a new picture, then until wl-paste has read it; the next
round waits until the picture is saved. Prints the medians.

Usage: gnome_latency.py FOLDER [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_gnome as g  # noqa: E402


last_read = {}


def clipboard_png():
    """The PNG on the clipboard as an X11 program reads it; empty if none."""
    out = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True)
    last_read.update(code=out.returncode, size=len(out.stdout), start=out.stdout[:8], err=out.stderr[:120])
    return out.stdout if out.stdout.startswith(b"\x89PNG") else b""


def clear_clipboard():
    """Text on the clipboard (an X11 owner that waits in the background
    until another takes it); whether no picture is offered any longer."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"between captures",
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
    return g.wait_for(lambda: not clipboard_png(), 10)


def main():
    folder, rounds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 9
    g.permission("", "yes")
    g.permission(g.APP_ID, "yes")
    for key in ("show-screenshot-ui", "screenshot", "screenshot-window"):
        subprocess.run(["gsettings", "set", "org.gnome.shell.keybindings", key, "[]"], check=True)
    desktop = g.Desktop(folder)
    vistrel = g.Vistrel("[Settings]\nShowKeysMessage=False\n[Properties]\nAutoSave=True\n")
    result = ""
    try:
        if not g.bind_keys(vistrel, desktop):
            result = "GNOME bound no keys"
            return 1
        offers, pastes = [], []
        for n in range(1, rounds + 1):
            # The clipboard holds text before each press, so that any
            # picture read is the new one (pictures in a row may be alike
            # to the byte).
            if not clear_clipboard():
                result = "Print %d: the clipboard could not be given text first" % n
                return 1
            # Timed from the press; the release follows at once.
            desktop.input.NotifyKeyboardKeysym(g.dbus.UInt32(g.KEYS["Print"]), True)
            start = time.monotonic()
            desktop.input.NotifyKeyboardKeysym(g.dbus.UInt32(g.KEYS["Print"]), False)
            fresh = g.wait_for(clipboard_png, 20)
            if not fresh:
                seen = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True)
                result = ("Print %d offered no new picture (%d saved; an X11 program sees the types %s; its last "
                          "read of image/png: %s)" % (n, len(vistrel.pictures()),
                                                      seen.stdout.decode(errors="replace").split() or seen.stderr[:80],
                                                      last_read))
                return 1
            offers.append(time.monotonic() - start)
            png = subprocess.run(["wl-paste", "-t", "image/png"], capture_output=True, timeout=20).stdout
            if not png.startswith(b"\x89PNG"):
                result = "wl-paste read no picture"
                return 1
            pastes.append(time.monotonic() - start)
            print("Print %d: read by xclip after %.0f ms, by wl-paste after %.0f ms"
                  % (n, 1000 * offers[-1], 1000 * pastes[-1]), flush=True)
            # Keys wait while a capture is handled: the quarter second it
            # settles in after reaching the clipboard, then the auto-save.
            # The next round starts once the picture is saved, and a pause.
            if not g.wait_for(lambda: len(vistrel.pictures()) == n, 20):
                result = "Print %d saved no picture" % n
                return 1
            time.sleep(0.5)
        result = ("Print to a new picture read by xclip, median %.0f ms; to wl-paste's last byte, median "
                  "%.0f ms over %d" % (1000 * statistics.median(offers), 1000 * statistics.median(pastes), rounds))
        return 0
    finally:
        vistrel.stop()
        desktop.stop()
        # Last, after Vistrel's own output.
        print(result or "no figures", flush=True)


if __name__ == "__main__":
    sys.exit(main())
