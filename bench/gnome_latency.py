#!/usr/bin/python3
"""Print Screen on headless GNOME 48 to the picture pasteable, with
Vistrel's window in front (GNOME takes the clipboard only from the focused
window).

Runs inside the Debian 13 root as the test user, in the session start_gnome
made (scripts/root-services.sh), beside tests/test_gnome.py, whose desktop
driver it uses: keys through Mutter's RemoteDesktop, GNOME's dialogs found
in the portal's screenshots. Each round sends Print and times until an X11
client reads a new picture, then until wl-paste has read it. Prints the
medians.

Usage: gnome_latency.py FOLDER [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_gnome as g  # noqa: E402


def clipboard_png():
    """The PNG on the clipboard as an X11 program reads it; empty if none."""
    out = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], capture_output=True)
    return out.stdout if out.stdout.startswith(b"\x89PNG") else b""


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
        if not vistrel.bind_keys(desktop):
            result = "GNOME bound no keys"
            return 1
        offers, pastes = [], []
        last = clipboard_png()
        for _ in range(rounds):
            # Timed from the press; the release follows at once. Each
            # picture differs from the one before: Vistrel's window, in it,
            # shows the one before.
            desktop.input.NotifyKeyboardKeysym(g.dbus.UInt32(g.KEYS["Print"]), True)
            start = time.monotonic()
            desktop.input.NotifyKeyboardKeysym(g.dbus.UInt32(g.KEYS["Print"]), False)
            fresh = g.wait_for(lambda: (lambda png: png if png and png != last else None)(clipboard_png()), 20)
            if not fresh:
                seen = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True)
                result = "Print offered no new picture (%d saved; an X11 program sees the types %s)" % (
                    len(vistrel.pictures()), seen.stdout.decode(errors="replace").split() or seen.stderr[:80])
                return 1
            offers.append(time.monotonic() - start)
            last = fresh
            png = subprocess.run(["wl-paste", "-t", "image/png"], capture_output=True, timeout=20).stdout
            if not png.startswith(b"\x89PNG"):
                result = "wl-paste read no picture"
                return 1
            pastes.append(time.monotonic() - start)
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
