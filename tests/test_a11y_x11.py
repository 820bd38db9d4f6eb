#!/usr/bin/python3
"""Every window of the real program as a screen reader meets it.

The program runs on the test X server with its accessibility bridge on, and
this test reads it through AT-SPI, the desktop's accessibility interface,
as a screen reader does. It opens each window the way a screen-reader user
would (the actions AT-SPI offers on menu items and buttons, the keys) and
checks, in each: no two visible sibling controls overlap, nothing lies
outside its window, every control one can operate has a name, and the
window's leaving key closes it.

Every window, with the frame the window manager gives it, lies wholly
within the screen's free area (_NET_WORKAREA).

Each window is a test of its own, on one program started for them all:
  python3 -m pytest tests/test_a11y_x11.py --vistrel VISTREL_BINARY --desktop DESKTOP [-k NAME]
DESKTOP is one of: plain, scale1.5 (QT_SCALE_FACTOR=1.5), dpi144 and dpi192
(Xft.dpi 144 or 192 in the X resources), liberation (Liberation Sans as the desktop's sans-serif type),
and on an X server of the test's own with openbox: 1280x720, 1280x1024, 1280x1024dpi192 (that screen at
Xft.dpi 192) and 1280x720scale2 (QT_SCALE_FACTOR=2).
"""
import os
import shutil
import subprocess
import tempfile
import time

import pyatspi
import pytest

import ready_file

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_MENU_ITEM,
}
# What a screen reader must be able to name: the controls, and pictures.
NAMED = INTERACTIVE | {pyatspi.ROLE_IMAGE}
# Controls whose insides are items of their own (list rows, a combo box's
# pop-up list), not laid-out controls.
OPAQUE = {
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_MENU_BAR,
    pyatspi.ROLE_SCROLL_PANE,
}
# Sibling pairs meant to lie over each other: the preset editor's palette
# covers its Default button while it is up.
STACKED = {("Palette", "Default")}

failures = []
DESKTOP = "plain"


def fail(text):
    failures.append(text)
    print("FAIL:", text, flush=True)


def wait_for(what, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = what()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.1)
    return None


def showing(a):
    try:
        return a.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def extents(a):
    try:
        e = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None
    return (e.x, e.y, e.width, e.height)


def children(a):
    out = []
    for i in range(a.childCount):
        c = a.getChildAtIndex(i)
        if c is not None:
            out.append(c)
    return out


def label_of(a):
    return "%s '%s'" % (a.getRoleName(), a.name)


def overlap(r, s):
    return r[0] < s[0] + s[2] and s[0] < r[0] + r[2] and r[1] < s[1] + s[3] and s[1] < r[1] + r[3]


def inside(r, outer):
    return (r[0] >= outer[0] and r[1] >= outer[1] and r[0] + r[2] <= outer[0] + outer[2]
            and r[1] + r[3] <= outer[1] + outer[3])


def check_window(window, title):
    """Everything wrong with one window, as failures."""
    frame = extents(window)
    seen = [0]

    def walk(a):
        kids = [c for c in children(a) if showing(c) and extents(c) and extents(c)[2] > 0 and extents(c)[3] > 0]
        seen[0] += len(kids)
        for c in kids:
            r = extents(c)
            if not inside(r, frame):
                fail("%s: %s %s reaches outside the window %s" % (title, label_of(c), r, frame))
            if c.getRole() in NAMED and not c.name.strip():
                fail("%s: %s has no name (description '%s')" % (title, label_of(c), c.description))
        # Pairs that matter: a control, or a label with text, over another.
        def counts(c):
            return c.getRole() in INTERACTIVE or (c.getRole() == pyatspi.ROLE_LABEL and c.name.strip())
        for i, c in enumerate(kids):
            for d in kids[i + 1:]:
                if not (counts(c) or counts(d)) or not overlap(extents(c), extents(d)):
                    continue
                if (c.name, d.name) in STACKED or (d.name, c.name) in STACKED:
                    continue
                fail("%s: %s %s overlaps %s %s" % (title, label_of(c), extents(c), label_of(d), extents(d)))
        for c in kids:
            if c.getRole() not in OPAQUE:
                walk(c)
            elif c.getRole() == pyatspi.ROLE_COMBO_BOX:
                # An editable combo box's text field is read out on its own.
                for t in children(c):
                    if t.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and showing(t) and not t.name.strip():
                        fail("%s: the text field of %s has no name" % (title, label_of(c)))

    walk(window)
    print("%s %s: %d controls read" % (title, frame, seen[0]), flush=True)


class Vistrel:
    def __init__(self, binary, env):
        self.home = tempfile.mkdtemp(prefix="vistrel-a11y-")
        # The program says what it is ready for in this file.
        self.ready = os.path.join(self.home, "ready")
        env = dict(env, XDG_CONFIG_HOME=self.home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   VISTREL_TEST_READY_PATH=self.ready)
        self.proc = subprocess.Popen([binary], env=env)
        self.app = wait_for(self._find_app, 20)
        if not self.app:
            raise RuntimeError("Vistrel never appeared on the accessibility bus")

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app.get_process_id() == self.proc.pid:
                return app
        return None

    def window(self, title, timeout=15.0):
        def find():
            for w in children(self.app):
                if w.name == title and showing(w) and extents(w):
                    return w
            return None
        return wait_for(find, timeout)

    def announced(self, what):
        return ready_file.announced(self.ready, what)

    def gone(self, title):
        return wait_for(lambda: not self.window(title, 0.01), 10)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def find(root, role, name):
    """The first showing descendant with that role and name."""
    for c in children(root):
        if c.getRole() == role and c.name == name:
            return c
        if c.getRole() not in OPAQUE or c.getRole() == pyatspi.ROLE_MENU_BAR:
            hit = find(c, role, name)
            if hit:
                return hit
    return None


def act(root, role, name):
    """Runs the first action of a control or menu item, as a screen reader's
    user does with it."""
    target = wait_for(lambda: find(root, role, name), 10)
    if not target:
        fail("nothing named '%s' to act on in %s" % (name, label_of(root)))
        return False
    target.queryAction().doAction(0)
    return True


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout.strip()


def x_windows(pid, title):
    """The X windows of the process with exactly that title, shown."""
    return xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^%s$" % title).split()


def numbers(text):
    return [int(n) for n in text.replace(",", " ").split() if n.lstrip("-").isdigit()]


def frame_of(window_id):
    """The window with its frame in the screen's pixels, once the window
    manager has framed it (x, y, width, height); None before."""
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
    try:
        field = lambda name: int(info.split(name)[1].split()[0])
        x, y = field("Absolute upper-left X:"), field("Absolute upper-left Y:")
        w, h = field("Width:"), field("Height:")
    except (IndexError, ValueError):
        return None
    extents = numbers(subprocess.run(["xprop", "-id", window_id, "_NET_FRAME_EXTENTS"], capture_output=True,
                                     text=True).stdout.split("=")[-1])
    if len(extents) != 4:
        return None
    left, right, top, bottom = extents
    return (x - left, y - top, w + left + right, h + top + bottom)


def work_area():
    """The screen's free area: _NET_WORKAREA of the first desktop, else the
    whole screen."""
    area = numbers(subprocess.run(["xprop", "-root", "_NET_WORKAREA"], capture_output=True,
                                  text=True).stdout.split("=")[-1])
    if len(area) >= 4:
        return tuple(area[:4])
    size = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout.split("dimensions:")[1].split()[0]
    w, h = size.split("x")
    return (0, 0, int(w), int(h))


def check_on_screen(pid, title):
    """The window with its frame lies wholly within the screen's free area."""
    ids = x_windows(pid, title)
    frame = wait_for(lambda: frame_of(ids[-1]), 5) if ids else None
    if not frame:
        fail("%s: no framed X window to measure" % title)
        return
    area = work_area()
    if not inside(frame, area):
        fail("%s: with its frame %s it does not lie within the screen's free area %s" % (title, frame, area))


def press(pid, title, keys):
    """Activates the program's window with that title and presses keys
    (xdotool's names, separated by spaces). A window that a closing
    message box has just given back may take a moment to show again."""
    ids = wait_for(lambda: x_windows(pid, title), 5)
    if not ids:
        # What the process has instead, shown or not, for the reason.
        others = [(w, xdotool("getwindowname", w)) for w in
                  xdotool("search", "--all", "--pid", str(pid), "--name", ".").split()]
        fail("%s: no X window to press %s in (its windows: %s)" % (title, keys, others))
        return
    xdotool("windowactivate", "--sync", ids[-1])
    if not wait_for(lambda: xdotool("getactivewindow") == ids[-1], 5):
        fail("%s: its window did not become the active one" % title)
    xdotool("key", "--clearmodifiers", *keys.split())


def leave(v, title, keys):
    press(v.proc.pid, title, keys)
    if not v.gone(title):
        fail("%s: %s does not close it" % (title, keys))


def look(v, title):
    w = v.window(title)
    if not w:
        fail("window '%s' never showed" % title)
        return None
    time.sleep(0.3)  # laid out and drawn: no sign of it reaches AT-SPI
    check_window(w, title)
    check_on_screen(v.proc.pid, title)
    # For a person to look at: VISTREL_SCREENSHOT_DIR=<folder> keeps each
    # window as the X server shows it.
    folder = os.environ.get("VISTREL_SCREENSHOT_DIR")
    ids = x_windows(v.proc.pid, title) if folder else []
    if ids:
        shot = os.path.join(folder, "%s-%s-%d.png" % (DESKTOP, title.replace(" ", "_"), len(os.listdir(folder))))
        subprocess.run(["import", "-window", ids[-1], shot], timeout=20)
    return w


class OwnXServer:
    """An X server of the test's own at another screen size, with the test
    command's window manager; DISPLAY names it while it runs. Both are
    ended by their process ids."""

    def __init__(self, size):
        self.home = tempfile.mkdtemp(prefix="vistrel-a11y-x-")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten",
                                      "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb %s did not start" % size)
        self.previous = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = ":" + number
        config = os.path.join(self.home, "openbox.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0"?><openbox_config xmlns="http://openbox.org/3.4/rc">'
                    '<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>'
                    '<placement><policy>Smart</policy></placement><desktops><number>1</number></desktops>'
                    '<keyboard></keyboard><mouse></mouse></openbox_config>')
        self.wm = subprocess.Popen(["openbox", "--config-file", config], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        managed = lambda: b"window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                         capture_output=True).stdout
        if not wait_for(managed, 20):
            self.stop()
            raise RuntimeError("openbox did not start on the test's own X server")

    def stop(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if self.previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.previous
        shutil.rmtree(self.home, ignore_errors=True)


# Desktops on a screen of their own: size, Xft.dpi, QT_SCALE_FACTOR.
SMALL_SCREENS = {
    "1280x720": ("1280x720", None, None),
    "1280x1024": ("1280x1024", None, None),
    "1280x1024dpi192": ("1280x1024", "192", None),
    "1280x720scale2": ("1280x720", None, "2"),
}


@pytest.fixture(scope="module")
def desktop(request):
    """The desktop the windows are read on, set up for the module and put
    back after it."""
    global DESKTOP
    name = request.config.getoption("--desktop")
    DESKTOP = name
    restore = None
    server = None
    scale = os.environ.get("QT_SCALE_FACTOR")
    fontconfig = os.environ.get("FONTCONFIG_FILE")
    fonts = tempfile.TemporaryDirectory(prefix="vistrel-fonts-")
    if name in SMALL_SCREENS:
        size, dpi, factor = SMALL_SCREENS[name]
        server = OwnXServer(size)
        if dpi:
            subprocess.run(["xrdb", "-merge"], input=b"Xft.dpi: %s\n" % dpi.encode(), check=True)
        if factor:
            os.environ["QT_SCALE_FACTOR"] = factor
    elif name == "scale1.5":
        os.environ["QT_SCALE_FACTOR"] = "1.5"
    elif name in ("dpi144", "dpi192"):
        restore = subprocess.run(["xrdb", "-query"], capture_output=True).stdout
        subprocess.run(["xrdb", "-merge"], input=b"Xft.dpi: %s\n" % name[3:].encode(), check=True)
    elif name == "liberation":
        with open(os.path.join(fonts.name, "fonts.conf"), "w") as f:
            f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                    '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
                    '<alias binding="strong"><family>sans-serif</family><prefer><family>Liberation Sans</family>'
                    '</prefer></alias></fontconfig>')
        os.environ["FONTCONFIG_FILE"] = os.path.join(fonts.name, "fonts.conf")
    elif name != "plain":
        pytest.fail("unknown desktop " + name, pytrace=False)
    yield name
    if restore is not None:
        subprocess.run(["xrdb", "-load"], input=restore)
    for variable, value in (("QT_SCALE_FACTOR", scale), ("FONTCONFIG_FILE", fontconfig)):
        if value is None:
            os.environ.pop(variable, None)
        else:
            os.environ[variable] = value
    fonts.cleanup()
    if server:
        server.stop()


@pytest.fixture(scope="module")
def vistrel(binary, desktop):
    """One program for every window, with a picture to show, save, print
    and preview."""
    v = Vistrel(binary, os.environ)
    try:
        if not v.window("Vistrel"):
            pytest.fail("the main window never showed", pytrace=False)
        subprocess.run(["xdotool", "key", "Print"], timeout=20)
        if not wait_for(lambda: v.announced("settled"), 20):
            pytest.fail("Print Screen gave no picture", pytrace=False)
        yield v
    finally:
        v.stop()


@pytest.fixture
def main(vistrel):
    w = vistrel.window("Vistrel")
    if not w:
        pytest.fail("the main window is not showing", pytrace=False)
    return w


def test_main_window(vistrel):
    look(vistrel, "Vistrel")


def test_preset_editor(vistrel, main):
    act(main, pyatspi.ROLE_PUSH_BUTTON, "Color Conversion")
    if look(vistrel, "Convert Colors"):
        editor = vistrel.window("Convert Colors")
        act(editor, pyatspi.ROLE_PUSH_BUTTON, "Palette for colour 1")
        look(vistrel, "Convert Colors")  # with the palette up
        leave(vistrel, "Convert Colors", "Escape Escape")  # the palette goes first


@pytest.mark.parametrize("item,title", [("Export To File", "Export"), ("Import From File", "Import")])
def test_preset_files(vistrel, main, item, title):
    v = vistrel
    act(main, pyatspi.ROLE_PUSH_BUTTON, "Color Conversion")
    editor = v.window("Convert Colors")
    if not editor:
        fail("the preset editor did not open")
        return
    act(editor, pyatspi.ROLE_MENU_ITEM, item)
    dialog = look(v, title)
    if dialog and title == "Export":
        # A name that cannot be a file name: the message box.
        name_box = wait_for(lambda: find(dialog, pyatspi.ROLE_TEXT, "File name"))
        if name_box:
            name_box.queryEditableText().setTextContents("a/b")
            act(dialog, pyatspi.ROLE_PUSH_BUTTON, "Save")
            box = wait_for(lambda: next((w for w in children(v.app) if showing(w) and w.getRole() in (
                pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)), None))
            if box:
                time.sleep(0.3)  # laid out and drawn: no sign of it reaches AT-SPI
                check_window(box, "message box")
                act(box, pyatspi.ROLE_PUSH_BUTTON, "OK")
            else:
                fail("Export: no message box for the name 'a/b'")
        else:
            fail("Export: no text box named 'File name'")
    leave(v, title, "Escape")
    leave(v, "Convert Colors", "Escape")


@pytest.mark.parametrize("menu_item,title,keys", [
    ("Save As", "Save", "Escape"), ("Convert", "Convert", "alt+x"), ("Print", "Print", "alt+x"),
    ("Help Contents", "Help", "Escape"), ("Keys on This Desktop", "Keys on This Desktop", "Escape")])
def test_dialog(vistrel, main, menu_item, title, keys):
    if act(main, pyatspi.ROLE_MENU_ITEM, menu_item) and look(vistrel, title):
        leave(vistrel, title, keys)


def test_preview(vistrel, main):
    """The preview: a left click on the picture."""
    v = vistrel
    picture = find(main, pyatspi.ROLE_IMAGE, "Captured picture") or find(main, pyatspi.ROLE_IMAGE, "No picture yet")
    ids = x_windows(v.proc.pid, "Vistrel")
    if not (picture and ids):
        fail("no picture on the main window to click")
        return
    info = subprocess.run(["xwininfo", "-id", ids[-1]], capture_output=True, text=True).stdout
    device_width = int(info.split("Width:")[1].split()[0])
    ratio = device_width / extents(main)[2]
    x, y, w, h = extents(picture)
    xdotool("mousemove", str(int((x + w / 2) * ratio)), str(int((y + h / 2) * ratio)), "click", "1")
    if look(v, "Preview"):
        leave(v, "Preview", "Escape")
