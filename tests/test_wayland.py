#!/usr/bin/python3
"""Captures, crop and clipboard on a real Wayland desktop.

Runs the program natively on the test desktop's headless sway session (two
outputs, the second at scale 2, backgrounds in which every pixel differs
from its neighbours; see start_wayland in scripts/test-services.sh), as the
session's unprivileged user, and compares what another client pastes with
what grim, the wlroots screenshot tool, sees of the same outputs.

Each check is a test of its own; the checks on one program share it:
  python3 -m pytest tests/test_wayland.py --vistrel VISTREL_BINARY --wlpointer WLPOINTER_BINARY \
      --backend BACKEND [-k NAME]
BACKEND is "ext" (the standard image copy capture and data control, on a
sway that offers them), "screencopy" (the wlroots screen copy and data
control), "portal" (the desktop portal's Screenshot, forced on the same
desktop) or "kwin" (Plasma's compositor run headless beside sway, through
its own ScreenShot2). With VISTREL_TEST_SWAY_ROOT set (sway from a newer
Debian's root folder), that root's grim takes single toplevels (grim -T).
"""
import json
import os
import pwd
import re
import stat
import subprocess
import tempfile
import time

import pytest

import ready_file

HERE = os.path.dirname(os.path.abspath(__file__))
IN_SESSION = os.path.join(HERE, "..", "scripts", "in-wayland.sh")
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text, flush=True)


def run(*cmd, timeout=20, check=True, env=None, stdin=None):
    """A command in the sway session as its user; its stdout as bytes."""
    p = subprocess.run([IN_SESSION, *cmd], capture_output=True, timeout=timeout, env=env, input=stdin)
    if check and p.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")))
    return p.stdout


def wait_for(what, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(0.05)
    return None


class Picture:
    """Pixels as RGB bytes, read through ImageMagick from any format."""

    def __init__(self, data):
        ppm = subprocess.run(["convert", "-", "-depth", "8", "ppm:-"], input=data, capture_output=True,
                             timeout=30, check=True).stdout
        fields = ppm.split(maxsplit=4)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.rgb = fields[4]

    def region(self, x, y, w, h, step=1):
        """The rectangle's pixels, every `step`-th in each direction."""
        rows = []
        for row in range(y, y + h, step):
            start = (row * self.width + x) * 3
            line = self.rgb[start:start + w * 3]
            rows.append(line if step == 1 else b"".join(line[i:i + 3] for i in range(0, len(line), 3 * step)))
        return b"".join(rows)

    def whole(self):
        return self.region(0, 0, self.width, self.height)


def stacks(pid):
    """Where each thread of a process that should have answered stands, for
    the failure's text."""
    try:
        got = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 25"],
                             capture_output=True, timeout=60)
        return got.stdout.decode(errors="replace")
    except (OSError, subprocess.TimeoutExpired) as e:
        return "no stacks: %s" % e


def steady(take, timeout=5.0, settled=0.3):
    """A picture `take` gives once every look for `settled` seconds agrees
    (and at least three): what is being drawn there has been drawn, frames
    at the compositor's pace included."""
    current = take()
    since, looks = time.monotonic(), 1
    end = since + timeout
    while time.monotonic() < end:
        if looks >= 3 and time.monotonic() - since >= settled:
            return current
        time.sleep(0.05)
        shot = take()
        if shot.whole() == current.whole():
            looks += 1
        else:
            current, since, looks = shot, time.monotonic(), 1
    return current


def same(what, got, want):
    if got != want:
        differing = sum(1 for i in range(0, min(len(got), len(want)), 3) if got[i:i + 3] != want[i:i + 3])
        fail("%s: %d of %d pixels differ (%d against %d bytes)" % (what, differing, len(want) // 3, len(got),
                                                                   len(want)))
    return got == want


def tree():
    return json.loads(run("swaymsg", "-t", "get_tree", "-r"))


def views(node=None):
    node = node or tree()
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        if child.get("type") in ("con", "floating_con") and child.get("pid"):
            yield child
        yield from views(child)


def outputs():
    return {o["name"]: o for o in json.loads(run("swaymsg", "-t", "get_outputs", "-r")) if o.get("active")}


def grim(*args):
    return Picture(run("grim", "-t", "ppm", *args, "-"))


def root_grim(*args):
    """grim from the sway's root folder (1.5, which captures toplevels), as
    the session's user."""
    root = os.environ["VISTREL_TEST_SWAY_ROOT"]
    user = pwd.getpwnam(os.environ["VISTREL_TEST_WAYLAND_USER"])
    p = subprocess.run(["chroot", "--userspec=%d:%d" % (user.pw_uid, user.pw_gid), root, "env", "-i",
                        "XDG_RUNTIME_DIR=" + os.environ["VISTREL_TEST_WAYLAND_RUNTIME"],
                        "WAYLAND_DISPLAY=" + os.environ["VISTREL_TEST_WAYLAND_DISPLAY"],
                        "grim", "-t", "ppm", *args, "-"], capture_output=True, timeout=20)
    if p.returncode != 0:
        raise RuntimeError("grim %s: exit %d: %s" % (" ".join(args), p.returncode, p.stderr.decode(errors="replace")))
    return Picture(p.stdout)


def toplevels_captured(vistrel):
    """Whether Alt+Print takes the active toplevel alone here: the standard
    protocols are Vistrel's (not forced off), sway names its toplevels, and
    a grim that captures toplevels is at hand to compare with."""
    return (vistrel.env.get("VISTREL_SCREEN_BACKEND") in ("", "ext") and bool(os.environ.get("VISTREL_TEST_SWAY_ROOT"))
            and any("foreign_toplevel_identifier" in v for v in views()))


def on_kwin():
    """Whether the programs run on Plasma's compositor beside sway."""
    kwin = os.environ.get("VISTREL_TEST_KWIN_DISPLAY")
    return bool(kwin) and os.environ.get("VISTREL_TEST_WAYLAND_DISPLAY") == kwin


def paste(mime="image/png"):
    return run("wl-paste", "--no-newline", "--type", mime)


def clipboard_picture(timeout=10):
    """The PNG on the clipboard once there is one."""
    return wait_for(lambda: run("wl-paste", "--no-newline", "--type", "image/png", check=False), timeout)


def pasted(label):
    """The clipboard's picture once there is one, as PNG bytes and pixels;
    (None, None), a failure, when none comes."""
    png = clipboard_picture()
    if not png:
        fail("%s: nothing on the clipboard" % label)
        return None, None
    return png, Picture(png)


def digest(text):
    """FNV-1a, 64 bits, as Vistrel names a long path by it."""
    h = 14695981039346656037
    for c in text.encode():
        h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def instance_socket(user):
    """The socket file of the user's Vistrel on the test desktop: in the
    folder only the user can reach that every shell of the user finds alike
    (/run/user/<uid> where it is the user's and closed to others, else
    /tmp/vistrel-<uid>), named by the digest of its instance name."""
    runtime = os.environ["VISTREL_TEST_WAYLAND_RUNTIME"]
    path = os.path.normpath(os.path.join(runtime, os.environ["VISTREL_TEST_WAYLAND_DISPLAY"]))
    if len(path) > 64:
        path = digest(path)
    uid = subprocess.run(["id", "-u", user], capture_output=True, text=True).stdout.strip()
    folder = "/run/user/" + uid
    try:
        st = os.lstat(folder)
        private = stat.S_ISDIR(st.st_mode) and st.st_uid == int(uid) and st.st_mode & 0o077 == 0
    except OSError:
        private = False
    if not private:
        folder = "/tmp/vistrel-" + uid
    return os.path.join(folder, "vistrel-" + digest("vistrel-%s-wayland:%s" % (uid, path)))


# The store a test's Vistrel starts with: without the message that tells how
# to bind the keys (this desktop's portal watches none), which would take
# the focus.
QUIET_STORE = "[Settings]\nShowKeysMessage=False\n"


class Vistrel:
    def __init__(self, binary, backend, store=QUIET_STORE, bus=None, env=None):
        """`store`: the settings file's text; `bus`: a D-Bus session bus
        other than the desktop's; `env`: more of the program's environment."""
        self.binary = binary
        self.home = tempfile.mkdtemp(prefix="vistrel-wl-home.")
        user = os.environ["VISTREL_TEST_WAYLAND_USER"]
        if store:
            os.makedirs(os.path.join(self.home, ".config", "Vistrel"))
            with open(os.path.join(self.home, ".config", "Vistrel", "Vistrel.conf"), "w") as f:
                f.write(store)
        subprocess.run(["chown", "-R", user + ":", self.home], check=True)
        self.env = dict(os.environ, VISTREL_TEST_HOME=self.home, VISTREL_SCREEN_BACKEND=backend)
        if bus:
            self.env["VISTREL_TEST_WAYLAND_BUS"] = bus
        self.env.update(env or {})
        self.log = open(os.path.join(self.home, "vistrel.log"), "w+")
        # The program says what it is ready for in a file of its home.
        self.ready = os.path.join(self.home, "ready")
        self.env["VISTREL_TEST_READY_PATH"] = self.ready
        # Ready once it answers on its instance socket (one per user and
        # compositor socket).
        socket = instance_socket(user)
        listening = lambda: any(line.rstrip().endswith(" " + socket) for line in open("/proc/net/unix"))
        if listening():
            raise RuntimeError("another Vistrel of the test user runs on this display")
        empty = kwin_workspace().rgb if on_kwin() else None
        self.proc = subprocess.Popen([IN_SESSION, binary], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        children = "/proc/%d/task/%d/children" % (self.proc.pid, self.proc.pid)
        child = lambda: int((open(children).read().split() or ["0"])[0])
        self.pid = wait_for(lambda: listening() and child(), 20)
        if not self.pid:
            self.proc.kill()
            raise RuntimeError("Vistrel did not start: " + self.output())
        # Its instance answers and its key poll runs; the main window, unless
        # the settings hide it, is mapped.
        if not wait_for(lambda: self.announced("started"), 20):
            self.proc.kill()
            raise RuntimeError("Vistrel never said it started: " + self.output())
        if "AutoHide=True" not in (store or ""):
            if on_kwin():
                # Not in sway's tree: shown once KWin's desktop has changed.
                wait_for(lambda: kwin_workspace().rgb != empty, 10)
            else:
                wait_for(self.main_window, 10)

    def announced(self, what):
        return ready_file.announced(self.ready, what)

    def main_window(self):
        for v in views():
            if v.get("pid") == self.pid and v.get("name") == "Vistrel" and v.get("visible"):
                return v
        return None

    def command(self, *args):
        p = subprocess.run([IN_SESSION, self.binary, *args], env=self.env, capture_output=True, timeout=20)
        return p.returncode, p.stderr.decode(errors="replace")

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        code, _ = self.command("--quit")
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            # Still running: ended by its process id, so that the next test
            # starts a Vistrel of its own.
            subprocess.run(["kill", "-KILL", str(self.pid)])
            self.proc.wait(timeout=10)
        self.said = self.output()
        # A log of every Wayland message shows only Vistrel's own lines.
        shown = self.said if "WAYLAND_DEBUG" not in self.env else "".join(
            line for line in self.said.splitlines(True) if line.startswith("vistrel"))
        print("--- vistrel's output ---\n" + shown, flush=True)
        self.log.close()
        subprocess.run(["rm", "-rf", self.home])
        return code


def expected_screen(outs):
    """The whole desktop as grim sees each output, at the largest scale."""
    return {name: grim("-o", name) for name in outs}


def by_command(vistrel, *args):
    """A capture asked on the command line: started, then waited for."""
    def start():
        p = subprocess.Popen([IN_SESSION, vistrel.binary, *args], env=vistrel.env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)

        def finish(cancel=False):
            if cancel:
                p.kill()
            out, _ = p.communicate(timeout=20)
            return p.returncode, "%s exited %d: %s" % (" ".join(args), p.returncode, out.decode(errors="replace"))
        return finish
    return start


def by_keys(*wtype_args):
    """A capture asked by keys pressed on the desktop's keyboard; it is done
    when its picture is on the clipboard."""
    def start():
        run("wl-copy", "--clear")
        run("wtype", *wtype_args)
        return until_pasteable
    return start


def check_from_the_menu(vistrel, wlpointer, outs):
    """File > Capture Screen in the main window, clicked: the picture shows
    the output as it was before the menu opened (the menu gone, the menu
    bar's item no longer lit), but for the mouse pointer, which this
    headless sway draws into its frames once a pointer has moved."""
    main = vistrel.main_window()
    if not main:
        fail("from the menu: no main window")
        return
    o = outs["HEADLESS-1"]
    on_it = lambda: o["rect"]["x"] <= (vistrel.main_window() or {}).get("rect", {}).get("x", -1) < \
        o["rect"]["x"] + o["rect"]["width"]
    # The window goes back where it was for the checks after this one.
    home = next((n for n, out in outs.items()
                 if out["rect"]["x"] <= main["rect"]["x"] < out["rect"]["x"] + out["rect"]["width"]), o["name"])
    run("swaymsg", "[con_id=%d] move to output %s, focus" % (main["id"], o["name"]))
    try:
        if not wait_for(lambda: on_it() and vistrel.main_window().get("focused"), 5):
            fail("from the menu: the main window did not come to %s with the focus" % o["name"])
            return
        menu_capture(vistrel, wlpointer, outs, o)
    finally:
        run("swaymsg", "[con_id=%d] move to output %s, focus" % (main["id"], home))


def menu_capture(vistrel, wlpointer, outs, o):
    r = vistrel.main_window()["rect"]
    left = min(out["rect"]["x"] for out in outs.values())
    top = min(out["rect"]["y"] for out in outs.values())
    extent = (max(out["rect"]["x"] + out["rect"]["width"] for out in outs.values()) - left,
              max(out["rect"]["y"] + out["rect"]["height"] for out in outs.values()) - top)
    pointer = lambda x, y, *press: run(wlpointer, str(extent[0]), str(extent[1]), "move", str(x - left),
                                       str(y - top), *press)
    # Capture Screen, the first item, over the preset list, which Auto
    # Convert off disables: no hover changes what lies under the pointer.
    item = (r["x"] + 150, r["y"] + 34)
    if not (o["rect"]["x"] <= r["x"] and r["x"] + r["width"] <= o["rect"]["x"] + o["rect"]["width"]):
        fail("from the menu: the main window is not on %s: %s" % (o["name"], r))
        return
    pointer(*item)
    below = "%d,%d %dx%d" % (r["x"], r["y"] + 22, min(r["width"], 120), 50)
    under_the_menu = grim("-g", below).whole()
    before = grim("-o", o["name"])
    run("wl-copy", "--clear")
    pointer(r["x"] + 12, r["y"] + 10, "press", "release")
    if not wait_for(lambda: grim("-g", below).whole() != under_the_menu, 5):
        fail("from the menu: a click on File opened no menu")
        return
    pointer(*item, "press", "release")
    png, got = pasted("from the menu")
    if not png:
        return
    scale = max(out["scale"] for out in outs.values())
    step = int(scale // o["scale"])
    w, h = o["rect"]["width"], o["rect"]["height"]
    shot = got.region(int((o["rect"]["x"] - left) * scale), int((o["rect"]["y"] - top) * scale), w * int(scale),
                      h * int(scale), step)
    want = before.whole()
    # The pointer's box: its tip at the item, its picture below and right.
    px, py = item[0] - o["rect"]["x"], item[1] - o["rect"]["y"]
    differing = 0
    for y in range(h):
        a, b = shot[y * w * 3:(y + 1) * w * 3], want[y * w * 3:(y + 1) * w * 3]
        if a == b:
            continue
        if py - 2 <= y < py + 40:
            a = a[:max(0, px - 2) * 3] + a[(px + 32) * 3:]
            b = b[:max(0, px - 2) * 3] + b[(px + 32) * 3:]
        differing += sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    if differing:
        fail("from the menu: %d pixels of %s differ from the output before the menu" % (differing, o["name"]))


def until_pasteable(cancel=False):
    """The end of a capture that was not asked on the command line: its
    picture on the clipboard, and a moment for the main window to show it
    (a grim of the desktop must see it there)."""
    if not cancel and clipboard_picture():
        time.sleep(0.3)
    return 0, ""


def check_whole_screen(vistrel, outs, label, exact_scales_only=False, trigger=None):
    """Print Screen: the pasted picture holds every output at the largest
    scale, each where the desktop places it; a smaller scale's pixels are
    blocks of the larger's (`exact_scales_only`: outputs of a smaller scale
    are not compared, where the picture comes from a tool that smooths
    them). `trigger` asks for it (the command line by default)."""
    before = expected_screen(outs)
    code, err = (trigger or by_command(vistrel, "--capture", "screen"))()()
    if code != 0:
        fail("%s: %s" % (label, err))
        return None
    png, got = pasted(label)
    if not png:
        return None
    scale = max(o["scale"] for o in outs.values())
    left = min(o["rect"]["x"] for o in outs.values())
    top = min(o["rect"]["y"] for o in outs.values())
    width = max(o["rect"]["x"] + o["rect"]["width"] for o in outs.values()) - left
    height = max(o["rect"]["y"] + o["rect"]["height"] for o in outs.values()) - top
    if (got.width, got.height) != (width * scale, height * scale):
        fail("%s: the picture is %dx%d, the desktop %dx%d at scale %g" % (label, got.width, got.height, width,
                                                                         height, scale))
        return png
    for name, o in outs.items():
        if exact_scales_only and o["scale"] != scale:
            continue
        r, step = o["rect"], int(scale // o["scale"])
        x, y = int((r["x"] - left) * scale), int((r["y"] - top) * scale)
        same("%s: output %s" % (label, name),
             got.region(x, y, r["width"] * int(scale), r["height"] * int(scale), step), before[name].whole())
    return png


def check_turned_output(vistrel):
    """Print Screen with the second output turned (a quarter each way) and
    flipped (with and without a turn): each output as the desktop shows it,
    as grim sees it."""
    try:
        for transform in ("90", "270", "flipped", "flipped-90"):
            run("swaymsg", "output HEADLESS-2 transform %s" % transform)
            outs = wait_for(lambda: (lambda o: o if o["HEADLESS-2"].get("transform") == transform else None)(
                outputs()), 5)
            if not outs:
                fail("turned output: sway did not turn HEADLESS-2 to %s" % transform)
                continue
            # The background drawn anew for the turned output.
            steady(lambda: grim("-o", "HEADLESS-2"))
            check_whole_screen(vistrel, outs, "screen with HEADLESS-2 at %s" % transform)
    finally:
        run("swaymsg", "output HEADLESS-2 transform normal")
        wait_for(lambda: outputs()["HEADLESS-2"].get("transform") == "normal", 5)


def check_clipboard_formats(png, label):
    """An X11 program pastes the same PNG through XWayland; the BMP holds the
    same pixels. sway hands the clipboard to XWayland when an X11 window
    takes the focus, as when the user clicks into one to paste."""
    if not os.environ.get("VISTREL_TEST_XWAYLAND"):
        fail("%s: no XWayland display to paste through" % label)
    else:
        xclient = subprocess.Popen([IN_SESSION, "xmessage", "-name", "vistrel-paste-target", "paste here"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: next((v for v in views() if v.get("window_properties", {}).get("instance")
                                            == "vistrel-paste-target"), None), 10)
            if not window:
                fail("%s: the X11 window did not appear" % label)
            else:
                run("swaymsg", "[pid=%d] focus" % window["pid"])
                xpng = wait_for(lambda: run("xclip", "-selection", "clipboard", "-t", "image/png", "-o", check=False),
                                5)
                if xpng != png:
                    fail("%s: xclip through XWayland got %d bytes, wl-paste %d" % (label, len(xpng or b""),
                                                                                    len(png)))
                run("swaymsg", "[pid=%d] kill" % window["pid"])
        finally:
            xclient.wait(timeout=10)
    same("%s: the BMP" % label, Picture(paste("image/bmp")).whole(), Picture(png).whole())


def check_active_window(vistrel, outs, trigger=None):
    """Alt+Print Screen: the focused window with its title bar and border,
    on an output of each scale; where the compositor captures toplevels
    alone, that toplevel as it captures it."""
    if toplevels_captured(vistrel):
        check_active_toplevel(vistrel, outs, trigger)
        return
    for name in sorted(outs):
        pid = vistrel.pid
        run("swaymsg", "[pid=%d title=\"^Vistrel$\"] move to output %s, focus" % (pid, name))
        window = wait_for(lambda: next((v for v in views() if v.get("pid") == pid and v.get("focused")
                                        and v["rect"]["x"] >= outs[name]["rect"]["x"]
                                        and v["rect"]["x"] < outs[name]["rect"]["x"] + outs[name]["rect"]["width"]),
                                       None), 5)
        if not window:
            fail("window on %s: the main window did not move there" % name)
            continue
        # The whole frame: sway's rectangle holds the borders, the title bar
        # (its decoration) sits above them.
        r = dict(window["rect"])
        title = window.get("deco_rect", {}).get("height", 0)
        r["y"] -= title
        r["height"] += title
        # Drawn at its new place.
        want = steady(lambda: grim("-g", "%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"])))
        code, err = (trigger or by_command(vistrel, "--capture", "window"))()()
        if code != 0:
            fail("window on %s: %s" % (name, err))
            continue
        png, got = pasted("window on %s" % name)
        if not png:
            continue
        if (got.width, got.height) != (want.width, want.height):
            fail("window on %s: %dx%d, its rectangle %dx%d" % (name, got.width, got.height, want.width, want.height))
        else:
            same("window on %s" % name, got.whole(), want.whole())


def check_active_toplevel(vistrel, outs, trigger=None):
    """Alt+Print Screen where the compositor captures toplevels: a window
    that keeps drawing (as sway gives a toplevel's frames as it draws),
    focused on an output of each scale, is what grim -T takes of it."""
    helper = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(vistrel.binary))), "tests", "wlclient")
    title = "vistrel-redrawing"
    client = subprocess.Popen([IN_SESSION, helper, "window", title], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: any(v.get("name") == title for v in views()), 10):
            fail("toplevel: the drawing window did not appear")
            return
        for name in sorted(outs):
            label = "toplevel on %s" % name
            run("swaymsg", "[title=\"^%s$\"] move to output %s, focus" % (title, name))
            window = wait_for(lambda: next((v for v in views() if v.get("name") == title and v.get("focused")
                                            and outs[name]["rect"]["x"] <= v["rect"]["x"]
                                            < outs[name]["rect"]["x"] + outs[name]["rect"]["width"]), None), 5)
            if not window:
                fail("%s: the window did not move there" % label)
                continue
            ident = window.get("foreign_toplevel_identifier")
            want = steady(lambda: root_grim("-T", ident))
            code, err = (trigger or by_command(vistrel, "--capture", "window"))()()
            if code != 0:
                fail("%s: %s" % (label, err))
                continue
            png, got = pasted(label)
            if not png:
                continue
            if (got.width, got.height) != (want.width, want.height):
                fail("%s: %dx%d, grim -T %dx%d" % (label, got.width, got.height, want.width, want.height))
            else:
                same(label, got.whole(), want.whole())
    finally:
        client.stdin.close()  # the window's end
        client.wait(timeout=10)


# The requests that say which protocols a capture and a clipboard offer
# went through, as WAYLAND_DEBUG logs them ("@" before libwayland 1.23,
# "#" after).
REQUESTS = {
    "ext": [r"ext_image_copy_capture_manager_v1[@#]\d+\.create_session\(",
            r"ext_data_control_device_v1[@#]\d+\.set_selection\("],
    "screencopy": [r"zwlr_screencopy_manager_v1[@#]\d+\.capture_output\(",
                   r"zwlr_data_control_device_v1[@#]\d+\.set_selection\("],
}


def check_protocols(binary, outs, backend, expected):
    """Which protocols a capture of the screen and its clipboard offer go
    through, from WAYLAND_DEBUG's log of Vistrel's own requests (Qt's
    connection makes none of these): `expected`'s ("ext" or "screencopy")
    and not the other kind's; the paste is grim's picture all the same.
    `backend` is what VISTREL_SCREEN_BACKEND says ("" for Vistrel's own
    choice)."""
    label = "protocols (%s)" % (backend or "chosen by Vistrel")
    vistrel = Vistrel(binary, backend, env={"WAYLAND_DEBUG": "1"})
    try:
        run("wl-copy", "--clear")
        check_whole_screen(vistrel, outs, label)
    finally:
        vistrel.stop()
    log = vistrel.said
    other = "screencopy" if expected == "ext" else "ext"
    for pattern in REQUESTS[expected]:
        if not re.search(r"-> " + pattern, log):
            fail("%s: no request %s in Vistrel's log" % (label, pattern))
    for pattern in REQUESTS[other]:
        if re.search(r"-> " + pattern, log):
            fail("%s: a request %s of the other protocols in Vistrel's log" % (label, pattern))


# The capture requests with their cursor option, as WAYLAND_DEBUG logs
# them: the wlroots frame's overlay_cursor, the standard session's options.
CURSOR_OPTIONS = {
    "ext": r"-> ext_image_copy_capture_manager_v1[@#]\d+\.create_session\([^,]+, [^,]+, (\d+)\)",
    "screencopy": r"-> zwlr_screencopy_manager_v1[@#]\d+\.capture_output\([^,]+, (\d+), ",
}


def check_cursor_option(binary, outs, backend):
    """--pointer asks the compositor for the pointer through the protocol's
    own option, for each output; a capture without it does not (on a
    compositor that draws the pointer into the output itself, the pictures
    alone cannot tell)."""
    label = "cursor option (%s)" % backend
    vistrel = Vistrel(binary, backend, env={"WAYLAND_DEBUG": "1"})
    try:
        for args in (("--capture", "screen", "--pointer"), ("--capture", "screen")):
            code, err = vistrel.command(*args)
            if code != 0:
                fail("%s: %s exited %d: %s" % (label, " ".join(args), code, err))
    finally:
        vistrel.stop()
    asked = re.findall(CURSOR_OPTIONS[backend], vistrel.said)
    want = ["1"] * len(outs) + ["0"] * len(outs)
    if asked != want:
        fail("%s: the captures asked with the options %s, not %s" % (label, asked, want))

def check_crop(vistrel, wlpointer, outs, trigger=None, cases=None):
    """Shift+Print Screen: the overlay opens on the focused output and cuts
    exactly the device pixels under the drag, also at scale 2 and where the
    drag lands between two logical units."""
    left = min(o["rect"]["x"] for o in outs.values())
    top = min(o["rect"]["y"] for o in outs.values())
    extent = (max(o["rect"]["x"] + o["rect"]["width"] for o in outs.values()) - left,
              max(o["rect"]["y"] + o["rect"]["height"] for o in outs.values()) - top)
    # (output, press and release in logical units from its corner, the
    # device pixels cut: x, y, width, height)
    cases = cases or [
        ("HEADLESS-1", (100, 50), (300, 120), (100, 50, 201, 71)),
        ("HEADLESS-2", (40, 100), (140, 200), (80, 200, 201, 201)),
        ("HEADLESS-2", (40.5, 100.5), (140, 200), (81, 201, 200, 200)),
        ("HEADLESS-2", (140, 200), (40, 100), (80, 200, 201, 201)),  # dragged up and to the left
    ]
    for name, press, release, cut in cases:
        label = "crop on %s from %s to %s" % (name, press, release)
        o = outs[name]["rect"]
        run("swaymsg", "focus output %s" % name)
        before = grim("-o", name)
        finish = (trigger or by_command(vistrel, "--capture", "region"))()
        overlay = wait_for(lambda: next((v for v in views() if v.get("fullscreen_mode") and v.get("focused")
                                         and v["rect"]["x"] == o["x"]), None), 10)
        if not overlay:
            fail("%s: no full-screen overlay on the output" % label)
            finish(cancel=True)
            continue
        # Ready once it shows the frozen screen (the main window, which
        # stepped aside, is drawn on it where it was).
        wait_for(lambda: grim("-o", name).whole() == before.whole(), 5)
        same("%s: the overlay shows the frozen screen" % label, grim("-o", name).whole(), before.whole())
        at = lambda p: ["move", str(o["x"] - left + p[0]), str(o["y"] - top + p[1])]
        middle = ((press[0] + release[0]) / 2, (press[1] + release[1]) / 2)
        run(wlpointer, str(extent[0]), str(extent[1]), *at(press), "press", *at(middle), *at(release), "release")
        code, err = finish()
        if code != 0:
            fail("%s: %s" % (label, err))
            continue
        png, got = pasted(label)
        if not png:
            continue
        x, y, w, h = cut
        if (got.width, got.height) != (w, h):
            fail("%s: cut %dx%d, the drag covers %dx%d" % (label, got.width, got.height, w, h))
        else:
            same(label, got.whole(), before.region(x, y, w, h))



def focus_output(name):
    """Sway's focus on the output `name`, once sway says it is there."""
    run("swaymsg", "focus output %s" % name)
    return wait_for(lambda: outputs()[name].get("focused"), 5)


def main_window_to(vistrel, name, outs):
    """Vistrel's main window moved to the output `name` (the other output
    then shows only the background), once sway has it there."""
    run("swaymsg", "[pid=%d title=\"^Vistrel$\"] move to output %s" % (vistrel.pid, name))
    o = outs[name]["rect"]
    return wait_for(lambda: (lambda w: w and o["x"] <= w["rect"]["x"] < o["x"] + o["width"])(vistrel.main_window()), 5)


def check_monitor(vistrel, outs):
    """--capture monitor: the output sway has focused, in its own pixels:
    equal to that output's part of the whole screen as Vistrel's own Print
    Screen and grim see it."""
    scale = max(o["scale"] for o in outs.values())
    left = min(o["rect"]["x"] for o in outs.values())
    top = min(o["rect"]["y"] for o in outs.values())
    if not main_window_to(vistrel, "HEADLESS-1", outs):
        fail("monitor: the main window did not move to HEADLESS-1")
        return
    try:
        for name in sorted(outs):
            label = "monitor %s" % name
            if not focus_output(name):
                fail("%s: sway did not focus it" % label)
                continue
            # The whole screen first; then the monitor, the main window
            # on it showing that picture (what grim sees of it next).
            code, err = by_command(vistrel, "--capture", "screen")()()
            whole = Picture(paste()) if code == 0 else None
            before = steady(lambda: grim("-o", name))
            code, err = by_command(vistrel, "--capture", "monitor")()()
            if code != 0 or not whole:
                fail("%s: %s" % (label, err))
                continue
            png, got = pasted(label)
            if not png:
                continue
            r = outs[name]["rect"]
            size = (r["width"] * int(outs[name]["scale"]), r["height"] * int(outs[name]["scale"]))
            if (got.width, got.height) != size:
                fail("%s: %dx%d, the output %dx%d" % (label, got.width, got.height, *size))
                continue
            same("%s: as grim sees it" % label, got.whole(), before.whole())
            # The part of the whole screen (every output at the largest
            # scale, a smaller scale's pixels as blocks): each of this
            # output's pixels in it.
            if outs[name]["scale"] == scale:
                step = int(scale // outs[name]["scale"])
                x, y = int((r["x"] - left) * scale), int((r["y"] - top) * scale)
                part = whole.region(x, y, r["width"] * int(scale), r["height"] * int(scale), step)
                if name != "HEADLESS-1":  # where the main window shows each new picture
                    same("%s: its part of the whole screen" % label, got.whole(), part)
    finally:
        focus_output("HEADLESS-1")


class PointerDevice:
    """A virtual pointer plugged in while the block runs (the headless
    desktop has none, and sway draws no pointer without one), placed with
    sway's own command."""

    def __init__(self, wlpointer, outs):
        self.wlpointer = wlpointer
        self.extent = (max(o["rect"]["x"] + o["rect"]["width"] for o in outs.values()),
                       max(o["rect"]["y"] + o["rect"]["height"] for o in outs.values()))

    def __enter__(self):
        self.proc = subprocess.Popen([IN_SESSION, self.wlpointer, str(self.extent[0]), str(self.extent[1]),
                                      "wait", "120000"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seats = lambda: json.loads(run("swaymsg", "-t", "get_seats", "-r"))
        if not wait_for(lambda: any(s.get("capabilities", 0) & 1 for s in seats()), 10):
            raise RuntimeError("the virtual pointer never joined the seat")
        return self

    def place(self, x, y):
        run("swaymsg", "seat - cursor set %d %d" % (x, y))

    def __exit__(self, *exc):
        # The helper under runuser, then runuser: each by its process id.
        children = "/proc/%d/task/%d/children" % (self.proc.pid, self.proc.pid)
        for child in open(children).read().split():
            subprocess.run(["kill", str(child)])
        self.proc.wait(timeout=10)


def check_pointer(vistrel, wlpointer, outs):
    """--pointer: the compositor paints the pointer in where it is: the
    output at scale 2 (no window there) in the whole screen's picture is
    what grim -c (grim's own cursor option) sees of it, with the pointer at
    two places, drawn around where sway placed it each time (sway places it
    to within a device pixel or two at scale 2)."""
    name = "HEADLESS-2"
    o = outs[name]["rect"]
    scale = max(oo["scale"] for oo in outs.values())
    left = min(oo["rect"]["x"] for oo in outs.values())
    top = min(oo["rect"]["y"] for oo in outs.values())
    far = (o["x"] + 450, o["y"] + 500)
    box_size = 64 * int(scale)
    if not main_window_to(vistrel, "HEADLESS-1", outs):
        fail("pointer: the main window did not move to HEADLESS-1")
        return

    def around(picture, x0, y0, place):
        """The pixels from a little above and left of `place` (the theme's
        pointers have their hot spot near their corner)."""
        return picture.region(x0 + int((place[0] - o["x"] - 8) * scale), y0 + int((place[1] - o["y"] - 8) * scale),
                              box_size, box_size)

    def drawn(a, b):
        """Where two pictures of the same place differ, (x0, y0, x1, y1)."""
        xs, ys = [], []
        for i in range(0, min(len(a), len(b)), 3):
            if a[i:i + 3] != b[i:i + 3]:
                xs.append((i // 3) % box_size)
                ys.append((i // 3) // box_size)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    with PointerDevice(wlpointer, outs) as device:
        device.place(*far)
        away = steady(lambda: grim("-c", "-o", name))
        boxes = []
        for place in ((o["x"] + 200, o["y"] + 150), (o["x"] + 217, o["y"] + 159)):
            label = "pointer at %s" % (place,)
            device.place(*place)
            want = steady(lambda: grim("-c", "-o", name))
            code, err = by_command(vistrel, "--capture", "screen", "--pointer")()()
            if code != 0:
                fail("%s: %s" % (label, err))
                return
            png, got = pasted(label)
            if not png:
                return
            x0, y0 = int((o["x"] - left) * scale), int((o["y"] - top) * scale)
            same(label, got.region(x0, y0, o["width"] * int(scale), o["height"] * int(scale)), want.whole())
            box = drawn(around(got, x0, y0, place), around(away, 0, 0, place))
            hot = 8 * int(scale)
            if not box or not (box[0] - 4 <= hot <= box[2] and box[1] - 4 <= hot <= box[3]):
                fail("%s: drawn at %s from %d, %d above and left of it" % (label, box, hot, hot))
                return
            boxes.append(box)
        shift = (boxes[1][0] - boxes[0][0], boxes[1][1] - boxes[0][1])
        if abs(shift[0]) > 3 or abs(shift[1]) > 3:
            fail("pointer: moved by (17, 9) units, its picture by %s pixels more than that" % (shift,))
        # Without --pointer: what grim sees without its cursor option (the
        # pointer left out, where the compositor does not draw it into the
        # output itself).
        want = steady(lambda: grim("-o", name))
        code, err = by_command(vistrel, "--capture", "screen")()()
        png, got = pasted("pointer not asked for") if code == 0 else (None, None)
        if not png:
            fail("pointer not asked for: %s" % err)
            return
        x0, y0 = int((o["x"] - left) * scale), int((o["y"] - top) * scale)
        same("pointer not asked for", got.region(x0, y0, o["width"] * int(scale), o["height"] * int(scale)),
             want.whole())
        print("pointer: %s without the cursor option" % (
            "left out" if want.whole() != steady(lambda: grim("-c", "-o", name)).whole() else
            "drawn all the same (the compositor draws it into the output)"), flush=True)

def counting_down(vistrel):
    """Whether the running Vistrel says a delayed capture counts down (it
    refuses --show with that reason meanwhile)."""
    code, said = vistrel.command("--show")
    return code == 1 and "counting down" in said


def check_delay(vistrel):
    """--capture screen --delay: nothing is taken while it counts down, and
    a window opened meanwhile is in the picture, as grim sees it."""
    helper = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(vistrel.binary))), "tests", "wlclient")
    title = "vistrel-opened-meanwhile"
    run("wl-copy", "--clear")
    finish = by_command(vistrel, "--capture", "screen", "--delay", "3")()
    if not wait_for(lambda: counting_down(vistrel), 10):
        fail("delay: no countdown: %s" % finish(cancel=True)[1])
        return
    if run("wl-paste", "--list-types", check=False).strip():
        fail("delay: a picture on the clipboard before the delay's end")
    client = subprocess.Popen([IN_SESSION, helper, "window", title], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: next((v for v in views() if v.get("name") == title and v.get("visible")), None), 10)
        if not window or not counting_down(vistrel):
            fail("delay: the window was not up before the delay's end")
            finish(cancel=True)
            return
        code, err = finish()
        if code != 0:
            fail("delay: %s" % err)
            return
        png, got = pasted("delay")
        if not png:
            return
        r = window["rect"]
        want = steady(lambda: grim("-g", "%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"])))
        scale = max(o["scale"] for o in outputs().values())
        same("delay: the window opened meanwhile",
             got.region(int(r["x"] * scale), int(r["y"] * scale), r["width"] * int(scale), r["height"] * int(scale),
                        int(scale)), want.whole())
    finally:
        client.stdin.close()  # the window's end
        client.wait(timeout=10)
    # What cancels it here, where only the keys bound to commands arrive:
    # the same capture asked again (its key pressed again), or --cancel.
    for label, delayed, cancel in (("asked again", "screen", ("--capture", "screen")),
                                   ("--cancel", "window", ("--cancel",))):
        run("wl-copy", "--clear")
        finish = by_command(vistrel, "--capture", delayed, "--delay", "30")()
        if not wait_for(lambda: counting_down(vistrel), 10):
            fail("delay, %s: no countdown: %s" % (label, finish(cancel=True)[1]))
            continue
        code, said = vistrel.command(*cancel)
        if code != 0:
            fail("delay, %s: %s exited %d: %s" % (label, " ".join(cancel), code, said))
        code, said = finish()
        if code != 1 or "cancelled" not in said:
            fail("delay, %s: the delayed capture %s" % (label, said))
        if run("wl-paste", "--list-types", check=False).strip():
            fail("delay, %s: a picture on the clipboard all the same" % label)
    code, said = vistrel.command("--cancel")
    if code != 1 or "no delayed capture is counting down" not in said:
        fail("delay: --cancel with nothing to cancel exited %d: %s" % (code, said))


def check_png_auto_save(binary, backend):
    """Auto Save in PNG: Vistrel1.png decodes to exactly the picture on the
    clipboard."""
    vistrel = Vistrel(binary, backend,
                      store=QUIET_STORE + "[Properties]\nAutoSave=True\nAutoSaveFormat=PNG\n")
    try:
        code, err = vistrel.command("--capture", "screen")
        if code != 0:
            fail("PNG auto-save: %s" % err)
            return
        png, got = pasted("PNG auto-save")
        saved = [os.path.join(d, f) for d, _, files in os.walk(vistrel.home) for f in files
                 if f.startswith("Vistrel") and f.endswith((".png", ".jpg"))]
        if [os.path.basename(f) for f in saved] != ["Vistrel1.png"]:
            fail("PNG auto-save: saved %s" % saved)
            return
        with open(saved[0], "rb") as f:
            data = f.read()
        if not data.startswith(b"\x89PNG\r\n\x1a\n"):
            fail("PNG auto-save: Vistrel1.png is no PNG")
        elif png:
            kept = Picture(data)
            if (kept.width, kept.height) != (got.width, got.height):
                fail("PNG auto-save: %dx%d, the clipboard's %dx%d" % (kept.width, kept.height, got.width,
                                                                     got.height))
            else:
                same("PNG auto-save: as on the clipboard", kept.whole(), got.whole())
    finally:
        if vistrel.stop() != 0:
            fail("PNG auto-save: --quit exited with an error")


def writers(pid):
    """The clipboard's threads writing a paste (named paste-writer)."""
    count = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            count += open("/proc/%d/task/%s/comm" % (pid, tid)).read().strip() == "paste-writer"
        except OSError:
            pass  # the thread ended meanwhile
    return count


def check_preview_fits(vistrel, wlpointer, outs):
    """The preview, opened by a click on the picture of a main window on the
    small scale-2 output (640x360 logical), fits on that output, so that its
    buttons are in reach. (sway centres a floating window's inside on the
    output, so the title above it may still be cut on an output this small.)"""
    main_window = vistrel.main_window()
    o = outs["HEADLESS-2"]["rect"]
    run("swaymsg", "[con_id=%d] move to output HEADLESS-2, focus" % main_window["id"])
    moved = wait_for(lambda: (vistrel.main_window() or {}).get("rect", {}).get("x", -1) >= o["x"], 5)
    if not moved:
        fail("preview: the main window did not move to the scale-2 output")
        return
    r = vistrel.main_window()["rect"]
    left = min(out["rect"]["x"] for out in outs.values())
    top = min(out["rect"]["y"] for out in outs.values())
    extent = (max(out["rect"]["x"] + out["rect"]["width"] for out in outs.values()) - left,
              max(out["rect"]["y"] + out["rect"]["height"] for out in outs.values()) - top)
    # The middle of the picture, below the menus and the toolbar strip.
    run(wlpointer, str(extent[0]), str(extent[1]), "move", str(r["x"] + r["width"] // 2 - left),
        str(r["y"] + r["height"] * 3 // 5 - top), "press", "release")
    preview = wait_for(lambda: next((v for v in views() if v.get("pid") == vistrel.pid and v.get("name") == "Preview"),
                                    None), 10)
    if not preview:
        fail("preview: a click on the picture opened no preview")
    else:
        p = preview["rect"]
        if p["x"] < o["x"] or p["y"] < o["y"] or p["x"] + p["width"] > o["x"] + o["width"] or \
                p["y"] + p["height"] > o["y"] + o["height"]:
            fail("preview: %dx%d at %d,%d does not fit the output %s" % (p["width"], p["height"], p["x"], p["y"], o))
        run("swaymsg", "[con_id=%d] kill" % preview["id"])
    run("swaymsg", "[con_id=%d] move to output HEADLESS-1" % main_window["id"])


def check_second_start(vistrel):
    """A second start while the window is out of sight (on a workspace not
    shown): it says Vistrel runs, and once answered the running window is
    in view and focused."""
    main_window = vistrel.main_window()
    # Onto a workspace of the first output that it does not show (a
    # workspace made on an output with nothing else in view would be shown).
    run("swaymsg", "[con_id=%d] move to output HEADLESS-1" % main_window["id"])
    run("swaymsg", "focus output HEADLESS-1, workspace 1")
    run("swaymsg", "[con_id=%d] move to workspace aside" % main_window["id"])
    if not wait_for(lambda: not vistrel.main_window(), 5):
        where = next((v for v in views() if v["id"] == main_window["id"]), {})
        fail("second start: the main window did not go out of sight: %s" % json.dumps(
            {k: where.get(k) for k in ("rect", "visible", "focused")}) + " " + run("swaymsg", "-t", "get_workspaces").decode()[:600])
        return
    second = subprocess.Popen([IN_SESSION, vistrel.binary], env=vistrel.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
    known = {v["id"] for v in views()}
    message = wait_for(lambda: next((v for v in views() if v["id"] not in known and v.get("name") == "Vistrel"
                                     and v.get("focused")), None), 15)
    if not message:
        second.kill()
        fail("second start: no focused message")
    else:
        run("wtype", "-k", "Return")
    try:
        code = second.wait(timeout=15)
    except subprocess.TimeoutExpired:
        second.kill()
        code = "still running"
    if code != 0:
        fail("second start: exited %s: %s" % (code, second.stdout.read().decode(errors="replace")))
    if not wait_for(lambda: (vistrel.main_window() or {}).get("focused"), 10):
        fail("second start: the running window did not come forward")


def check_stalled_readers(vistrel):
    """Readers that stop reading (a paste piped into a program that sleeps)
    hold a writer thread each only until the stall limit (10 s)."""
    code, said = vistrel.command("--capture", "screen")
    if code != 0 or not clipboard_picture():
        fail("stalled readers: no capture to paste: " + said)
        return
    readers = [subprocess.Popen([IN_SESSION, "sh", "-c", "wl-paste --type image/bmp | sleep 30"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(3)]
    try:
        if not wait_for(lambda: writers(vistrel.pid) == 3, 10):
            fail("stalled readers: %d writers for 3 readers" % writers(vistrel.pid))
        elif not wait_for(lambda: writers(vistrel.pid) == 0, 20):
            fail("stalled readers: %d writers left 20 s on" % writers(vistrel.pid))
    finally:
        for r in readers:
            r.wait(timeout=60)


def check_hide_without_tray(vistrel):
    """No tray host in the session: hiding must not leave the user with no
    window and no icon. The window asks to be minimised (sway keeps it in
    view, having no minimised state) and says why, once per run."""
    ours = lambda: [v for v in views() if v.get("pid") == vistrel.pid]
    main_window = vistrel.main_window()
    if not main_window:
        fail("hide: no main window to hide")
        return
    for attempt in (1, 2):
        code, err = vistrel.command("--hide")
        if code != 0:
            fail("hide %d: --hide exited %d: %s" % (attempt, code, err))
            return
        if attempt == 1:
            # The message saying why comes.
            wait_for(lambda: any(v["id"] != main_window["id"] for v in ours()), 5)
        else:
            time.sleep(0.5)  # asserts that no message comes again
        shown = ours()
        if not any(v["id"] == main_window["id"] and v.get("visible") for v in shown):
            fail("hide %d: the main window is out of view with no tray to bring it back from" % attempt)
        boxes = [v for v in shown if v["id"] != main_window["id"]]
        if attempt == 1:
            if not boxes:
                fail("hide: no word of why the window stays")
            else:
                # The message takes every other window's input while it
                # waits: an overlay over it could be neither used nor closed.
                code, err = vistrel.command("--capture", "region")
                if code == 0 or "waits for an answer" not in err:
                    fail("hide: a crop over the waiting message was not refused: %d %s" % (code, err))
                run("swaymsg", "[con_id=%d] kill" % boxes[0]["id"])  # closed by the user
                if not wait_for(lambda: len(ours()) == len(shown) - 1, 5):
                    fail("hide: the message did not close")
        elif boxes:
            fail("hide 2: the message came again")


class KeyboardPlugged:
    """The headless desktop has no keyboard, and a client learns of one only
    when wtype makes its own, too late for the first key wtype sends. While
    this holds, the seat has a keyboard (another wtype, idle), as a user's
    desktop does."""
    def __enter__(self):
        keyboards = lambda: sum(i.get("type") == "keyboard" for i in json.loads(run("swaymsg", "-r", "-t", "get_inputs")))
        before = keyboards()
        self.holder = subprocess.Popen([IN_SESSION, "wtype", "-s", "600000"])
        if not wait_for(lambda: keyboards() > before, 10):
            fail("no keyboard plugged in for the test")
        return self

    def __exit__(self, *exc):
        self.holder.terminate()  # runuser hands it on to wtype
        self.holder.wait(timeout=10)


def check_escape_over_dialog(vistrel):
    """A crop asked while a dialog is open: the overlay has the keyboard,
    Escape closes it, and the commands that follow run."""
    with KeyboardPlugged():
        escape_over_dialog(vistrel)


def escape_over_dialog(vistrel):
    ours = lambda name: next((v for v in views() if v.get("pid") == vistrel.pid and v.get("name") == name), None)
    code, err = vistrel.command("--dialog", "save")
    if code != 0 or not wait_for(lambda: ours("Save"), 10):
        fail("escape: no save dialog: %d %s" % (code, err))
        return
    overlay = lambda: next((v for v in views() if v.get("pid") == vistrel.pid and v.get("fullscreen_mode")), None)
    # The crop's command answers once the overlay has closed: Escape cancels.
    finish = by_command(vistrel, "--capture", "region")()
    if not wait_for(lambda: (overlay() or {}).get("focused"), 10):
        fail("escape: no focused overlay: %s" % finish(cancel=True)[1])
        return
    run("wtype", "-k", "Escape")
    if not wait_for(lambda: not overlay(), 10):
        fail("escape: the overlay is still up after Escape")
        finish(cancel=True)
        return
    code, err = finish()
    if code != 1 or "cancelled" not in err:
        fail("escape: the cancelled crop's command did not say so: %s" % err)
    code, err = vistrel.command("--capture", "screen")
    if code != 0:
        fail("escape: a capture after the overlay was refused: %s" % err)
    save = ours("Save")
    if save:
        run("swaymsg", "[con_id=%d] kill" % save["id"])


def check_windows_stay_drawn(binary, wlpointer, outs):
    """Dialogs keep their whole drawing: at their first paint, and after a
    message box closed over them (the print dialog's word that no print
    server answers, over the save dialog; with no printer the print dialog
    itself stays closed). Each is shot on a workspace of its
    own: no pixel inside may be the desktop's background showing through,
    and the save dialog must look as it did before the message."""
    vistrel = Vistrel(binary, "screencopy", env={"CUPS_SERVER": "/nonexistent/cups.sock"})
    try:
        with KeyboardPlugged():
            stay_drawn(vistrel, wlpointer, outs)
        check_no_gl(vistrel, "drawn")
    finally:
        run("swaymsg", "workspace 1")
        if vistrel.stop() != 0:
            fail("drawn: --quit exited with an error")


def check_windows_stay_drawn_at_scale_2(binary, outs):
    """On the scale-2 output (640x360 logical), in a fresh Vistrel that
    starts there, every window lies wholly on the output, and each dialog
    with a message box of its own looks after OK as it did before the box
    came: the quick convert dialog with no picture to convert, and the save
    dialog saving into a folder it may not write."""
    readonly = tempfile.mkdtemp(prefix="vistrel-readonly.")
    os.chmod(readonly, 0o555)
    run("swaymsg", "focus output HEADLESS-2, workspace drawn2")
    vistrel = Vistrel(binary, "screencopy", store=QUIET_STORE + "[Properties]\nPath=%s\n" % readonly)
    try:
        with KeyboardPlugged():
            drawn_at_scale_2(vistrel, outs)
    finally:
        run("swaymsg", "workspace 1")
        if vistrel.stop() != 0:
            fail("drawn at scale 2: --quit exited with an error")
        os.rmdir(readonly)


def drawn_at_scale_2(vistrel, outs):
    o = outs["HEADLESS-2"]
    scale = int(o["scale"])
    ours = lambda name: next((v for v in views() if v.get("pid") == vistrel.pid and v.get("name") == name), None)
    main_window = vistrel.main_window()
    if not main_window or main_window["rect"]["x"] < o["rect"]["x"]:
        fail("drawn at scale 2: the main window did not open on the scale-2 output: %s" % main_window)
        return
    desktop = grim("-o", "HEADLESS-2")

    def fits(name):
        """The window, with the title and border sway gives it, lies on the
        output."""
        v = ours(name)
        if not v:
            fail("drawn at scale 2: no window '%s'" % name)
            return
        r, deco, out = v["rect"], v.get("deco_rect") or {"height": 0}, o["rect"]
        top = r["y"] - deco["height"]
        if r["x"] < out["x"] or top < out["y"] or r["x"] + r["width"] > out["x"] + out["width"] or \
                r["y"] + r["height"] > out["y"] + out["height"]:
            fail("drawn at scale 2: %s: %dx%d at %d,%d (its title from %d) runs off the output %s" % (
                name, r["width"], r["height"], r["x"], r["y"], top, out))

    fits("Vistrel")

    def shot(name):
        """The dialog, focused, as the compositor shows it, and how many of
        its pixels are the desktop's."""
        v = ours(name)
        run("swaymsg", "[con_id=%d] focus" % v["id"])
        wait_for(lambda: (ours(name) or {}).get("focused"), 5)
        r = v["rect"]
        got = steady(lambda: grim("-g", "%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"])))
        below = desktop.region((r["x"] - o["rect"]["x"]) * scale, (r["y"] - o["rect"]["y"]) * scale,
                               r["width"] * scale, r["height"] * scale)
        return got, below

    def box_answered(label, trigger):
        """The box that `trigger` (wtype's arguments) brings, answered OK."""
        known = {v["id"] for v in views() if v.get("pid") == vistrel.pid}
        run("wtype", *trigger)
        box = wait_for(lambda: next((v for v in views() if v.get("pid") == vistrel.pid and v["id"] not in known
                                     and v.get("focused")), None), 10)
        if not box:
            fail("drawn at scale 2: %s: no message box" % label)
            return False
        run("wtype", "-k", "Return")
        if not wait_for(lambda: not any(v["id"] == box["id"] for v in views()), 10):
            fail("drawn at scale 2: %s: the message box did not close on Return" % label)
            return False
        return True

    def after_its_box(label, name, trigger):
        """The dialog before and after the box that `trigger` brings is
        answered. The focus is on the control `trigger` presses, so both
        pictures show the same."""
        before, below = shot(name)
        was = before.whole()
        # Of the desktop's pixels, which all differ from their neighbours,
        # a few are equal by chance (more in the save dialog's preview of
        # the desktop itself); the holes seen were a fifth of the window.
        through = sum(1 for i in range(0, len(was), 3) if was[i:i + 3] == below[i:i + 3])
        if through > len(was) // 3 // 50:
            fail("drawn at scale 2: %s: %d of %d pixels show the desktop through the window" % (label, through,
                                                                                              len(was) // 3))
        if not box_answered(label, trigger):
            return
        after, _ = shot(name)
        # Holes show the desktop: its pixels all differ from their
        # neighbours, so a few equal by chance (as some in the picture the
        # save dialog previews do), a hole never.
        now = after.whole()
        holes = sum(1 for i in range(0, len(now), 3) if now[i:i + 3] == below[i:i + 3] != was[i:i + 3])
        if holes:
            fail("drawn at scale 2: %s: %d of %d pixels show the desktop after the box" % (label, holes,
                                                                                         len(now) // 3))
        same("drawn at scale 2: %s after its message box" % label, now, was)

    # No picture yet: Convert says there is nothing to convert.
    code, err = vistrel.command("--dialog", "convert")
    if code != 0 or not wait_for(lambda: ours("Convert"), 10):
        fail("drawn at scale 2: no convert dialog: %d %s" % (code, err))
        return
    # Its key puts the focus on Convert and presses it; the first box
    # leaves the focus there for the second.
    convert = ["-M", "alt", "c", "-m", "alt"]
    if box_answered("the convert dialog", convert):
        after_its_box("the convert dialog", "Convert", convert)
    fits("Convert")
    run("swaymsg", "[con_id=%d] kill" % ours("Convert")["id"])

    code, err = vistrel.command("--capture", "screen")
    if code != 0:
        fail("drawn at scale 2: no capture to save: %s" % err)
        return
    code, err = vistrel.command("--dialog", "save")
    if code != 0 or not wait_for(lambda: ours("Save"), 10):
        fail("drawn at scale 2: no save dialog: %d %s" % (code, err))
        return
    # A name, then the focus on Save (before the name, in reading order),
    # which Space presses.
    run("wtype", "shot")
    run("wtype", "-M", "shift", "-k", "Tab", "-m", "shift")
    after_its_box("the save dialog", "Save", ["-k", "space"])
    fits("Save")
    run("swaymsg", "[con_id=%d] kill" % ours("Save")["id"])

    # The help and the keys' text, from the Help menu of the main window.
    for item, name in (("Return", "Help"), ("k", "Keys on This Desktop")):
        run("swaymsg", "[con_id=%d] focus" % main_window["id"])
        wait_for(lambda: (vistrel.main_window() or {}).get("focused"), 5)
        run("wtype", "-M", "alt", "h", "-m", "alt")
        run("wtype", "-k", item) if item == "Return" else run("wtype", item)
        if not wait_for(lambda: ours(name), 10):
            fail("drawn at scale 2: the Help menu opened no '%s'" % name)
            continue
        fits(name)
        run("swaymsg", "[con_id=%d] kill" % ours(name)["id"])


def stay_drawn(vistrel, wlpointer, outs):
    ours = lambda name: next((v for v in views() if v.get("pid") == vistrel.pid and v.get("name") == name), None)
    main_window = vistrel.main_window()
    run("swaymsg", "focus output HEADLESS-1, workspace drawn")
    desktop = grim("-o", "HEADLESS-1")
    extent = (max(o["rect"]["x"] + o["rect"]["width"] for o in outs.values()),
              max(o["rect"]["y"] + o["rect"]["height"] for o in outs.values()))
    click = lambda x, y: run(wlpointer, str(extent[0]), str(extent[1]), "move", str(x), str(y), "press", "release")

    def shot(name):
        v = ours(name)
        r = v["rect"]  # inside the border and title, which sway draws
        return r, steady(lambda: grim("-g", "%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"])))

    def opaque(label, name):
        r, got = shot(name)
        below = desktop.region(r["x"], r["y"], r["width"], r["height"])
        pixels = got.whole()
        through = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == below[i:i + 3])
        # The background's pixels all differ from their neighbours: a few
        # equal to the window's by chance, a see-through area never.
        if through > len(pixels) // 3 // 200:
            fail("drawn: %s: %d of %d pixels show the desktop through the window" % (label, through,
                                                                                     len(pixels) // 3))
        return got

    for word, name in (("save", "Save"), ("convert", "Convert")):
        code, err = vistrel.command("--dialog", word)
        if code != 0 or not wait_for(lambda: ours(name), 10):
            fail("drawn: no %s dialog: %d %s" % (word, code, err))
            return
        opaque("the %s dialog at its first paint" % word, name)
    before = shot("Save")[1]
    known = {v["id"] for v in views() if v.get("pid") == vistrel.pid}
    code, err = vistrel.command("--dialog", "print")
    message = wait_for(lambda: next((v for v in views() if v.get("pid") == vistrel.pid and v["id"] not in known
                                     and v.get("focused")), None), 10)
    if code != 0 or not message:
        fail("drawn: no message about the print server: %d %s" % (code, err))
        return
    run("wtype", "-k", "Return")
    if not wait_for(lambda: not any(v["id"] == message["id"] for v in views()), 10):
        fail("drawn: the message did not close on Return")
        return
    same("drawn: the save dialog after the message over it", opaque("the save dialog after the message", "Save").whole(),
         before.whole())
    run("swaymsg", "[con_id=%d] kill" % ours("Save")["id"])
    run("swaymsg", "[con_id=%d] kill" % ours("Convert")["id"])

    # The preset editor, from the main window's "Color Conversion" button;
    # its palette shown and put away by the first pair's ">" button, six
    # times over.
    run("swaymsg", "[con_id=%d] move to workspace drawn, move position 40 40, focus" % main_window["id"])
    wait_for(lambda: (vistrel.main_window() or main_window)["rect"] != main_window["rect"], 5)
    r = vistrel.main_window()["rect"]
    click(r["x"] + 207, r["y"] + 38)
    editor = wait_for(lambda: ours("Convert Colors"), 10)
    if not editor:
        fail("drawn: the Color Conversion button opened no editor")
        return
    run("swaymsg", "[con_id=%d] move position 700 200, focus" % editor["id"])
    wait_for(lambda: ours("Convert Colors")["rect"]["x"] != editor["rect"]["x"], 5)
    alone = opaque("the preset editor at its first paint", "Convert Colors")
    e = ours("Convert Colors")["rect"]
    for attempt in range(1, 7):
        click(e["x"] + 137, e["y"] + 54)
        if not wait_for(lambda: shot("Convert Colors")[1].whole() != alone.whole(), 5):
            fail("drawn: the palette did not show (%d)" % attempt)
            return
        opaque("the preset editor with its palette (%d)" % attempt, "Convert Colors")
        click(e["x"] + 137, e["y"] + 54)
        wait_for(lambda: shot("Convert Colors")[1].whole() == alone.whole(), 5)
        same("drawn: the preset editor after its palette was put away (%d)" % attempt,
             opaque("the preset editor after its palette (%d)" % attempt, "Convert Colors").whole(), alone.whole())


def check_portal_leaves_no_file(vistrel, outs):
    """The portal's file for our request is read and removed."""
    written = "/tmp/out.png"  # where the wlroots portal writes every picture
    # The wlroots portal hands the picture grim makes, whose larger outputs
    # are smoothed, not blocks.
    check_whole_screen(vistrel, outs, "portal", exact_scales_only=True)
    if os.path.exists(written):
        fail("the portal's picture %s was left behind" % written)


def check_portal_refuses_pointer(vistrel):
    """The portal's Screenshot has no cursor option: --pointer is refused
    with that reason, and the clipboard stays as it was."""
    run("wl-copy", "--clear")
    code, said = vistrel.command("--capture", "screen", "--pointer")
    if code != 1 or "no way to ask for the mouse pointer" not in said:
        fail("portal: --capture screen --pointer exited %d: %s" % (code, said))
    if run("wl-paste", "--list-types", check=False).strip():
        fail("portal: --pointer, refused, still put a picture on the clipboard")


def check_no_way_to_capture(binary):
    """A desktop where no way of capturing works: the command fails with its
    reason, another program's clipboard stays, and Auto Save writes nothing."""
    vistrel = Vistrel(binary, "none", store=QUIET_STORE + "[Properties]\nAutoSave=True\n")
    try:
        # wl-copy leaves a server behind that keeps offering the text: its
        # output is not waited for.
        subprocess.run([IN_SESSION, "wl-copy", "theirs"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=20, check=True)
        theirs = lambda: run("wl-paste", "--no-newline", "--type", "text/plain", check=False) == b"theirs"
        if not wait_for(theirs):
            fail("no backend: wl-copy's text never reached the clipboard")
        code, said = vistrel.command("--capture", "screen")
        if code != 1 or "no picture was captured" not in said:
            fail("no backend: --capture screen exited %d: %s" % (code, said))
        if not theirs():
            fail("no backend: another program's clipboard was changed")
        saved = [os.path.join(d, f) for d, _, files in os.walk(vistrel.home) for f in files if f.endswith(".jpg")]
        if saved:
            fail("no backend: pictures were saved: %s" % saved)
    finally:
        if vistrel.stop() != 0:
            fail("no backend: --quit exited with an error")


def check_x11_inside_wayland(binary):
    """--platform x11 in a Wayland session runs on XWayland, which shows an
    X11 program no Wayland program's pixels: the capture is refused, with
    the reason, instead of a black picture."""
    if not os.environ.get("VISTREL_TEST_XWAYLAND"):
        fail("x11 inside wayland: the test desktop has no XWayland")
        return
    home = tempfile.mkdtemp(prefix="vistrel-xw-home.")
    user = os.environ["VISTREL_TEST_WAYLAND_USER"]
    os.makedirs(os.path.join(home, ".config", "Vistrel"))
    with open(os.path.join(home, ".config", "Vistrel", "Vistrel.conf"), "w") as f:
        f.write(QUIET_STORE + "[Properties]\nAutoSave=True\n")
    subprocess.run(["chown", "-R", user + ":", home], check=True)
    env = dict(os.environ, VISTREL_TEST_HOME=home)
    log = open(os.path.join(home, "vistrel.log"), "w+")
    proc = subprocess.Popen([IN_SESSION, binary, "--platform", "x11", "--capture", "screen"], env=env, stdout=log,
                            stderr=subprocess.STDOUT)
    said = lambda: open(log.name).read()
    try:
        if not wait_for(lambda: "XWayland" in said(), 30):
            fail("x11 inside wayland: no word of XWayland: " + said())
        if "no picture was captured" not in said():
            fail("x11 inside wayland: the capture was not refused: " + said())
        saved = [f for _, _, files in os.walk(home) for f in files if f.endswith(".jpg")]
        if saved:
            fail("x11 inside wayland: pictures were saved: %s" % saved)
    finally:
        code = subprocess.run([IN_SESSION, binary, "--platform", "x11", "--quit"], env=env, capture_output=True,
                              timeout=20).returncode
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            # Ended by its process id: the program under runuser, then runuser.
            children = "/proc/%d/task/%d/children" % (proc.pid, proc.pid)
            for child in open(children).read().split():
                print("--- where the stuck Vistrel stood ---\n" + stacks(child), flush=True)
                subprocess.run(["kill", "-KILL", child])
            proc.kill()
            proc.wait(timeout=10)
            fail("x11 inside wayland: --quit did not end it (exit %d)" % code)
        print("--- vistrel on XWayland ---\n" + said(), flush=True)
        log.close()
        subprocess.run(["rm", "-rf", home])


def check_no_gl(vistrel, label):
    """Vistrel's windows, the crop overlay and the picker draw without GL:
    after they were shown, no GL driver is loaded (Qt loads Mesa, and with
    its software renderer LLVM, once a client buffer integration is)."""
    with open("/proc/%d/maps" % vistrel.pid) as f:
        loaded = {line.split()[-1] for line in f if "/" in line}
    gl = sorted(p for p in loaded if re.search(r"/(libEGL_mesa|libGLX_mesa|libLLVM|[a-z0-9_]+_dri)[.-]", p))
    if gl:
        fail("%s: a GL stack is loaded: %s" % (label, ", ".join(gl)))


def kwin_workspace(method="CaptureWorkspace", cursor=False):
    """The whole KWin desktop (or what `method` takes, with the pointer
    where `cursor` says) through KWin's own interface, asked here without
    Vistrel: the reference for Vistrel's picture."""
    script = (
        "import dbus, os, sys\n"
        "o = dbus.SessionBus().get_object('org.kde.KWin', '/org/kde/KWin/ScreenShot2')\n"
        "r, w = os.pipe()\n"
        "res = o.METHOD({'native-resolution': True, 'include-cursor': CURSOR}, dbus.types.UnixFd(w),\n"
        "               dbus_interface='org.kde.KWin.ScreenShot2')\n"
        "os.close(w)\n"
        "want, data = int(res['stride']) * int(res['height']), b''\n"
        "while len(data) < want:\n"
        "    chunk = os.read(r, want - len(data))\n"
        "    if not chunk: break\n"
        "    data += chunk\n"
        "sys.stdout.buffer.write(b'%d %d %d %d\\n' % (res['width'], res['height'], res['stride'], res['format']) + data)\n")
    script = script.replace("METHOD", method).replace("CURSOR", str(cursor))
    out = run("/usr/bin/python3", "-c", script)
    header, raw = out.split(b"\n", 1)
    width, height, stride, fmt = map(int, header.split())
    if fmt not in (4, 5, 6):  # QImage's 32-bit formats: bytes B, G, R, A in memory
        raise RuntimeError("KWin answered in format %d" % fmt)
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = raw[y * stride:y * stride + width * 4]
        rgb[y * width * 3:(y + 1) * width * 3:3] = row[2::4]
        rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[1::4]
        rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[0::4]
    picture = Picture.__new__(Picture)
    picture.width, picture.height, picture.rgb = width, height, bytes(rgb)
    return picture


def check_kwin(vistrel):
    """Plasma's compositor: the whole desktop and the active window through
    KWin's ScreenShot2, pasted through data control."""
    want = kwin_workspace()
    code, err = vistrel.command("--capture", "screen")
    if code != 0:
        fail("kwin: --capture screen exited %d: %s" % (code, err))
    else:
        got = Picture(paste())
        if (got.width, got.height) != (want.width, want.height):
            fail("kwin: the picture is %dx%d, the desktop %dx%d" % (got.width, got.height, want.width, want.height))
        else:
            same("kwin: the whole desktop", got.whole(), want.whole())
    # One monitor: the screen KWin counts active; the pointer: painted in
    # by KWin as its own option paints it.
    for label, args, want in (("monitor", ("--capture", "monitor"), lambda: kwin_workspace("CaptureActiveScreen")),
                              ("pointer", ("--capture", "screen", "--pointer"), lambda: kwin_workspace(cursor=True))):
        reference = want()
        code, err = vistrel.command(*args)
        if code != 0:
            fail("kwin: %s exited %d: %s" % (" ".join(args), code, err))
            continue
        got = Picture(paste())
        if (got.width, got.height) != (reference.width, reference.height):
            fail("kwin: %s: %dx%d, KWin's %dx%d" % (label, got.width, got.height, reference.width,
                                                   reference.height))
        else:
            same("kwin: %s" % label, got.whole(), reference.whole())
    print("kwin: its include-cursor %s" % ("draws a pointer" if kwin_workspace(cursor=True).whole() !=
                                           kwin_workspace().whole() else "draws no pointer here (none is shown)"),
          flush=True)
    want = kwin_workspace()
    code, err = vistrel.command("--capture", "window")
    if code != 0:
        fail("kwin: --capture window exited %d: %s" % (code, err))
        return
    got = Picture(paste())
    if not (0 < got.width < want.width and 0 < got.height < want.height):
        fail("kwin: the active window is %dx%d on a %dx%d desktop" % (got.width, got.height, want.width, want.height))
        return
    # The window's picture is a piece of the desktop's: found by its first
    # row, then compared whole.
    first = got.region(0, 0, got.width, 1)
    for y in range(want.height - got.height + 1):
        x = want.region(0, y, want.width, 1).find(first)
        if x >= 0 and x % 3 == 0:
            same("kwin: the active window", got.whole(), want.region(x // 3, y, got.width, got.height))
            return
    fail("kwin: the active window's picture is nowhere on the desktop")


@pytest.fixture(scope="module")
def backend(request):
    return request.config.getoption("--backend")


@pytest.fixture(scope="module")
def session(backend):
    """The test desktop's headless sway session (scripts/test-services.sh),
    and for "kwin" Plasma's compositor beside it, on a bus of its own."""
    for name in ("VISTREL_TEST_WAYLAND_USER", "VISTREL_TEST_SWAYSOCK"):
        if not os.environ.get(name):
            pytest.fail("no Wayland test desktop: run under scripts/test.sh (start_wayland)", pytrace=False)
    saved = {name: os.environ.get(name) for name in ("VISTREL_TEST_WAYLAND_DISPLAY", "VISTREL_TEST_WAYLAND_BUS")}
    if backend == "kwin":
        if not os.environ.get("VISTREL_TEST_KWIN_DISPLAY"):
            pytest.fail("no KWin on the test desktop: run under scripts/test.sh (start_kwin)", pytrace=False)
        os.environ["VISTREL_TEST_WAYLAND_DISPLAY"] = os.environ["VISTREL_TEST_KWIN_DISPLAY"]
        os.environ["VISTREL_TEST_WAYLAND_BUS"] = os.environ["VISTREL_TEST_KWIN_BUS"]
    yield backend
    for name, value in saved.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value


@pytest.fixture(scope="module")
def outs(session):
    return outputs()


class SharedVistrel:
    """One program for the checks that can share it, started by the first
    that asks and ended before a check that starts programs of its own."""

    def __init__(self, binary, backend):
        self.binary, self.backend, self.vistrel = binary, backend, None

    def get(self):
        if self.vistrel is None:
            self.vistrel = Vistrel(self.binary, "" if self.backend == "kwin" else self.backend)
        return self.vistrel

    def stop(self):
        if self.vistrel is not None:
            vistrel, self.vistrel = self.vistrel, None
            code = vistrel.stop()
            assert code == 0, "--quit exited %d" % code


@pytest.fixture(scope="module")
def shared(binary, session):
    program = SharedVistrel(binary, session)
    yield program
    program.stop()


@pytest.fixture
def vistrel(shared):
    """The program under test, as the checks before this one left it."""
    return shared.get()


@pytest.fixture
def alone(shared):
    """No program of the module's runs: the check starts its own."""
    shared.stop()


@pytest.mark.backends("ext", "screencopy")
def test_protocols(binary, outs, backend, alone):
    # With both offered, "ext" is Vistrel's own choice.
    check_protocols(binary, outs, "" if backend == "ext" else backend, backend)


@pytest.mark.backends("ext", "screencopy")
def test_cursor_option(binary, outs, backend, alone):
    check_cursor_option(binary, outs, backend)


@pytest.mark.backends("ext", "screencopy")
def test_whole_screen(vistrel, outs):
    png = check_whole_screen(vistrel, outs, "screen")
    if png:
        check_clipboard_formats(png, "screen")


@pytest.mark.backends("ext", "screencopy")
def test_from_the_menu(vistrel, wlpointer, outs):
    check_from_the_menu(vistrel, wlpointer, outs)


@pytest.mark.backends("ext", "screencopy")
def test_active_window(vistrel, outs):
    check_active_window(vistrel, outs)


@pytest.mark.backends("ext", "screencopy")
def test_crop(vistrel, wlpointer, outs):
    check_crop(vistrel, wlpointer, outs)


@pytest.mark.backends("ext", "screencopy")
def test_monitor(vistrel, outs):
    check_monitor(vistrel, outs)


@pytest.mark.backends("ext", "screencopy")
def test_pointer(vistrel, wlpointer, outs):
    check_pointer(vistrel, wlpointer, outs)


@pytest.mark.backends("ext", "screencopy")
def test_delay(vistrel):
    check_delay(vistrel)


@pytest.mark.backends("ext", "screencopy")
def test_escape_over_dialog(vistrel):
    check_escape_over_dialog(vistrel)


@pytest.mark.backends("ext", "screencopy")
def test_preview_fits(vistrel, wlpointer, outs):
    check_preview_fits(vistrel, wlpointer, outs)


@pytest.mark.backends("ext", "screencopy")
def test_second_start(vistrel):
    with KeyboardPlugged():
        check_second_start(vistrel)


@pytest.mark.backends("ext", "screencopy")
def test_stalled_readers(vistrel):
    check_stalled_readers(vistrel)


@pytest.mark.backends("ext", "screencopy")
def test_hide_without_tray(vistrel):
    check_hide_without_tray(vistrel)


@pytest.mark.backends("ext", "screencopy")
def test_turned_output(vistrel):
    check_turned_output(vistrel)


@pytest.mark.backends("kwin")
def test_kwin(vistrel):
    check_kwin(vistrel)


@pytest.mark.backends("portal")
def test_portal_leaves_no_file(vistrel, outs):
    check_portal_leaves_no_file(vistrel, outs)


@pytest.mark.backends("portal")
def test_portal_refuses_pointer(vistrel):
    check_portal_refuses_pointer(vistrel)


@pytest.mark.backends("ext", "screencopy", "kwin")
def test_no_gl(vistrel, backend):
    check_no_gl(vistrel, "kwin" if backend == "kwin" else "screen copy")


@pytest.mark.backends("ext", "screencopy")
def test_no_way_to_capture(binary, session, alone):
    check_no_way_to_capture(binary)


@pytest.mark.backends("ext", "screencopy")
def test_png_auto_save(binary, backend, session, alone):
    check_png_auto_save(binary, backend)


@pytest.mark.backends("ext", "screencopy")
def test_windows_stay_drawn(binary, wlpointer, outs, backend, alone):
    check_windows_stay_drawn(binary, wlpointer, outs)


@pytest.mark.backends("ext", "screencopy")
def test_windows_stay_drawn_at_scale_2(binary, outs, alone):
    check_windows_stay_drawn_at_scale_2(binary, outs)


@pytest.mark.backends("ext", "screencopy")
def test_x11_inside_wayland(binary, session, alone):
    check_x11_inside_wayland(binary)
