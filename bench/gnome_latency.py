#!/usr/bin/python3
"""Print Screen on headless GNOME 48 to the picture pasteable, with no
window of Vistrel's in focus (the picture goes through XWayland's
clipboard, which GNOME hands to Wayland programs).

Runs inside the Debian 13 root as the test user, in the session start_gnome
made (scripts/root-services.sh), beside tests/test_gnome.py, whose desktop
driver it uses: keys through Mutter's RemoteDesktop, GNOME's dialogs found
in the portal's screenshots. Each round puts text on the clipboard, sends
Print and times until an X11 client sees a picture offered, then until
wl-paste has read it. Prints the medians.

Usage: gnome_latency.py FOLDER [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_gnome as g  # noqa: E402


def offered():
    out = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True)
    return b"image/png" in out.stdout


def main():
    folder, rounds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 9
    g.permission("", "yes")
    g.permission(g.APP_ID, "yes")
    for key in ("show-screenshot-ui", "screenshot", "screenshot-window"):
        subprocess.run(["gsettings", "set", "org.gnome.shell.keybindings", key, "[]"], check=True)
    desktop = g.Desktop(folder)
    vistrel = g.Vistrel("[Settings]\nShowKeysMessage=False\n")
    result = ""
    try:
        if not vistrel.bind_keys(desktop):
            result = "GNOME bound no keys"
            return 1
        vistrel.command("--hide")
        if g.wait_for(lambda: desktop.find(g.MESSAGE_GREY, least=2000), 10):
            desktop.key("Return")
        offers, pastes = [], []
        for _ in range(rounds):
            # xclip stays behind to serve the text: it keeps none of our
            # output open.
            text = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            text.communicate(b"text")
            g.wait_for(lambda: not offered(), 5)
            # Timed from the press; the release follows at once.
            desktop.input.NotifyKeyboardKeysym(g.dbus.UInt32(g.KEYS["Print"]), True)
            start = time.monotonic()
            desktop.input.NotifyKeyboardKeysym(g.dbus.UInt32(g.KEYS["Print"]), False)
            if not g.wait_for(offered, 20):
                result = "Print offered no picture"
                return 1
            offers.append(time.monotonic() - start)
            png = subprocess.run(["wl-paste", "-t", "image/png"], capture_output=True, timeout=20).stdout
            if not png.startswith(b"\x89PNG"):
                result = "wl-paste read no picture"
                return 1
            pastes.append(time.monotonic() - start)
        result = ("Print to a picture offered (xclip sees it), median %.0f ms; to wl-paste's last byte, median "
                  "%.0f ms over %d" % (1000 * statistics.median(offers), 1000 * statistics.median(pastes), rounds))
        return 0
    finally:
        vistrel.stop()
        desktop.stop()
        # Last, after Vistrel's own output.
        print(result or "no figures", flush=True)


if __name__ == "__main__":
    sys.exit(main())
