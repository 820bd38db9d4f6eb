#!/usr/bin/python3
"""Captures and the clipboard on labwc, a wlroots desktop that is not sway.

labwc from a newer Debian's root folder runs headless (start_labwc in
scripts/root-services.sh, one 1280x720 output); Vistrel, built on this
machine, runs on it as the test user. labwc has no command channel: the
window Vistrel takes on Alt+Print is the one its list of toplevels says is
activated. The root's grim (1.5) takes the references.

- Print Screen: the pasted picture is grim's of the output, and the
  capture and the clipboard went through the standard protocols
  (WAYLAND_DEBUG's log of Vistrel's own requests).
- Alt+Print Screen: a window that keeps drawing, activated, is what
  grim -T takes of that toplevel.

Usage: test_labwc.py VISTREL_BINARY WLCLIENT_BINARY ROOT
with VISTREL_TEST_LABWC_RUNTIME and VISTREL_TEST_WAYLAND_USER set.
"""
import os
import re
import subprocess
import sys

import test_wayland as wl
from test_wayland import IN_SESSION, fail, run, wait_for


def check_screen(binary):
    vistrel = wl.Vistrel(binary, "", env={"WAYLAND_DEBUG": "1"})
    try:
        want = wl.steady(lambda: wl.root_grim())
        code, err = wl.by_command(vistrel, "--capture", "screen")()()
        if code != 0:
            fail("screen: %s" % err)
        else:
            png, got = wl.pasted("screen")
            if png:
                if (got.width, got.height) != (want.width, want.height):
                    fail("screen: %dx%d, grim %dx%d" % (got.width, got.height, want.width, want.height))
                else:
                    wl.same("screen", got.whole(), want.whole())
    finally:
        vistrel.stop()
    for pattern in wl.REQUESTS["ext"]:
        if not re.search(r"-> " + pattern, vistrel.said):
            fail("screen: no request %s in Vistrel's log" % pattern)


def check_window(binary, wlclient):
    """The activated toplevel alone: which one it was comes from the log of
    Vistrel's requests (the identifier of the handle its capture source was
    made of), and grim -T of that toplevel is the reference."""
    vistrel = wl.Vistrel(binary, "", env={"WAYLAND_DEBUG": "1"})
    client = subprocess.Popen([IN_SESSION, wlclient, "window", "vistrel-redrawing"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        if client.stdout.readline().strip() != b"active":
            fail("window: the drawing window never had the focus")
            return
        code, err = wl.by_command(vistrel, "--capture", "window")()()
        if code != 0:
            fail("window: %s" % err)
            return
        png, got = wl.pasted("window")
        if not png:
            return
        # The debug log is written as each message goes (standard error).
        log = vistrel.output()
        made = re.findall(r"-> ext_foreign_toplevel_image_capture_source_manager_v1[@#]\d+\.create_source\("
                          r"new id ext_image_capture_source_v1[@#]\d+, ext_foreign_toplevel_handle_v1[@#](\d+)\)", log)
        if not made:
            fail("window: no capture source was made of a toplevel (%dx%d taken)" % (got.width, got.height))
            return
        handle = r"ext_foreign_toplevel_handle_v1[@#]%s\." % made[-1]
        ids = re.findall(handle + r"identifier\(\"([^\"]+)\"\)", log)
        titles = re.findall(handle + r"title\(\"([^\"]*)\"\)", log)
        if not ids or titles[-1:] != ["vistrel-redrawing"]:
            fail("window: the toplevel taken is %s, not the activated window" % (titles or "unnamed"))
            return
        want = wl.steady(lambda: wl.root_grim("-T", ids[-1]))
        if (got.width, got.height) != (want.width, want.height):
            fail("window: %dx%d, grim -T %dx%d" % (got.width, got.height, want.width, want.height))
        else:
            wl.same("window", got.whole(), want.whole())
    finally:
        client.stdin.close()  # the window's end
        client.wait(timeout=10)
        vistrel.stop()


def main():
    binary, wlclient, root = sys.argv[1], sys.argv[2], sys.argv[3]
    runtime = os.environ.get("VISTREL_TEST_LABWC_RUNTIME")
    if not runtime:
        print("no labwc: run under scripts/root-tests.sh (start_labwc)", file=sys.stderr)
        return 1
    # The session's environment for in-wayland.sh and test_wayland's tools.
    os.environ.update(VISTREL_TEST_WAYLAND_RUNTIME=runtime, VISTREL_TEST_WAYLAND_DISPLAY="wayland-0",
                      VISTREL_TEST_WAYLAND_BUS="unix:path=%s/bus" % runtime, VISTREL_TEST_SWAYSOCK="",
                      VISTREL_TEST_XWAYLAND="", VISTREL_TEST_SWAY_ROOT=root, VISTREL_TEST_DESKTOP="labwc:wlroots")
    check_screen(binary)
    check_window(binary, wlclient)
    if wl.failures:
        print("%d failures" % len(wl.failures))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
