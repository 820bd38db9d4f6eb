#!/usr/bin/python3
"""The clipboard on Plasma 6.5 and later, whose KWin offers only the
standard data control protocol (ext_data_control_manager_v1).

KWin from a newer Debian's root folder runs headless (start_plasma in
scripts/root-services.sh). KWin makes no screenshots there (it composites in
software), so Vistrel's clipboard is given its picture directly: a client
(helpers/wlclient "offer") sets it through the same clipboard Vistrel uses,
with no window of its own, while another client's window has the keyboard
focus; the root's wl-paste then pastes it. WAYLAND_DEBUG's log of the
offering client shows the standard protocol's requests.

Usage: test_kwin_clipboard.py WLCLIENT_BINARY ROOT RUNTIME
(RUNTIME: the Plasma session's XDG_RUNTIME_DIR, with its socket wayland-p)
with VISTREL_TEST_WAYLAND_USER set.
"""
import os
import pwd
import re
import subprocess
import sys
import tempfile

import test_wayland as wl
from test_wayland import fail


def main():
    wlclient, root, runtime = sys.argv[1], sys.argv[2], sys.argv[3]
    user = pwd.getpwnam(os.environ["VISTREL_TEST_WAYLAND_USER"])
    session = ["XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=wayland-p", "XDG_CURRENT_DESKTOP=KDE"]

    def client(*args, env=()):
        """This machine's helper on the session's compositor, as its user."""
        return subprocess.Popen(["runuser", "-u", user.pw_name, "--", "env", "-i", "PATH=/usr/bin:/bin",
                                 "HOME=" + user.pw_dir, *session, *env, wlclient, *args],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    folder = tempfile.mkdtemp(prefix="vistrel-kwin-clip.")
    os.chown(folder, user.pw_uid, user.pw_gid)
    expected = os.path.join(folder, "offered.png")
    focused = client("window", "vistrel-focus", env=["QT_QPA_PLATFORM=wayland"])
    offer = None
    try:
        if focused.stdout.readline().strip() != b"active":
            fail("the other client's window never had the focus")
            print(focused.communicate(timeout=10)[1].decode(errors="replace"))
            return 1
        offer = client("offer", expected, env=["QT_QPA_PLATFORM=offscreen", "WAYLAND_DEBUG=1"])
        said = offer.stdout.readline().strip()
        if said != b"offered":
            fail("the clipboard offered nothing")
            print(offer.communicate(timeout=10)[1].decode(errors="replace")[-2000:])
            return 1
        paste = subprocess.run(["chroot", "--userspec=%d:%d" % (user.pw_uid, user.pw_gid), root, "env", "-i",
                                "PATH=/usr/bin:/bin", *session, "wl-paste", "--no-newline", "--type", "image/png"],
                               capture_output=True, timeout=20)
        if paste.returncode != 0 or not paste.stdout:
            fail("wl-paste got nothing: %s" % paste.stderr.decode(errors="replace"))
        else:
            with open(expected, "rb") as f:
                want = wl.Picture(f.read())
            got = wl.Picture(paste.stdout)
            if (got.width, got.height) != (want.width, want.height):
                fail("pasted %dx%d, offered %dx%d" % (got.width, got.height, want.width, want.height))
            else:
                wl.same("the pasted picture", got.whole(), want.whole())
    finally:
        log = b""
        for p in (offer, focused):
            if p:
                try:
                    # Each ends when its input closes, as communicate() does.
                    out, err = p.communicate(timeout=10)
                except subprocess.TimeoutExpired:
                    subprocess.run(["kill", str(p.pid)])
                    out, err = p.communicate(timeout=10)
                if p is offer:
                    log = err
        subprocess.run(["rm", "-rf", folder])
    text = log.decode(errors="replace")
    if not re.search(r"-> ext_data_control_device_v1[@#]\d+\.set_selection\(", text):
        fail("no set_selection of ext_data_control_device_v1 in the offering client's log")
    if failures_left := wl.failures:
        print("%d failures" % len(failures_left))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
