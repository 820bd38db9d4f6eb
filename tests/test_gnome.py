#!/usr/bin/python3
"""Keys and captures on GNOME (48 and 50), as a user meets them.

Runs inside a newer Debian's root folder as the test user, in the session that
start_gnome (scripts/root-services.sh) made: GNOME Shell headless, its
portal, and Vistrel installed under /usr/local. Keys and clicks arrive as a
user's would, through Mutter's RemoteDesktop; the desktop's own dialogs are
found in the shell's screenshots and answered by clicks and keys, not
skipped:
  - "Add Keyboard Shortcuts" when Vistrel asks for its keys: Add;
  - with GNOME's default settings Vistrel says that GNOME's screenshot tool
    holds Print, Shift+Print and Alt+Print, and --bindings gnome says so
    with the commands that free them, and that GNOME's portal already
    watches the keys; once they are run the keys are said to be Vistrel's;
  - Print captures: "Allow Vistrel to Take Screenshots?" answered Allow,
    Auto Save writes the picture, and wl-paste and an X11 program (xclip,
    through XWayland) paste it; Print again with no window of Vistrel's in
    focus captures without asking;
  - a stored Deny: each Print and each command line says so and how to
    allow it;
  - Alt+Print and Shift+Print reach Vistrel too;
  - Ctrl+Shift+H with another program's window in focus brings Vistrel's
    window to the front with the focus (the shell's own window list says
    which has it), as --show does;
  - no question asked with no window of Vistrel's in front: said as such;
  - the Debian package, installed in the root, starts and quits.

Usage: test_gnome.py FOLDER (shared with the host, for pictures and logs)
"""
import os
import subprocess
import sys
import time

import dbus

from root_desktop import Vistrel, fail, failures, pixels_apart, png_size_and_rows, wait_for

STORE = ("org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore")
APP_ID = "org.vistrel.Vistrel"
MODIFIERS = {"ctrl": 0xffe3, "shift": 0xffe1, "alt": 0xffe9}
MESSAGE_GREY = (239, 239, 239)  # a Qt message box's face
KEYS = {"Return": 0xff0d, "Tab": 0xff09, "Escape": 0xff1b, "Print": 0xff61}


class Desktop:
    """The session: the portal for screenshots, RemoteDesktop for input."""

    def __init__(self, folder):
        self.folder = folder
        self.bus = dbus.SessionBus()
        rd = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                            "org.gnome.Mutter.RemoteDesktop")
        self.input = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", rd.CreateSession()),
                                    "org.gnome.Mutter.RemoteDesktop.Session")
        self.input.Start()
        # A key sent once gives the seat a keyboard (no client could set the
        # clipboard without one); the pointer rests in the bottom-right
        # corner, away from the Activities corner.
        self.key("Escape")
        self.shots = 0
        self.bus.request_name("org.gnome.SettingsDaemon.MediaKeys")
        self.shell_shots = dbus.Interface(self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
                                          "org.gnome.Shell.Screenshot")

    def stop(self):
        self.input.Stop()

    def key(self, *names):
        syms = [KEYS.get(n) or MODIFIERS.get(n) or ord(n) for n in names]
        for k in syms:
            self.input.NotifyKeyboardKeysym(dbus.UInt32(k), True)
            time.sleep(0.05)
        for k in reversed(syms):
            self.input.NotifyKeyboardKeysym(dbus.UInt32(k), False)
            time.sleep(0.05)

    def click(self, x, y):
        self.input.NotifyPointerMotionRelative(5000.0, 5000.0)
        time.sleep(0.1)
        self.input.NotifyPointerMotionRelative(float(x - 1279), float(y - 719))
        time.sleep(0.2)
        self.input.NotifyPointerButton(272, True)
        time.sleep(0.1)
        self.input.NotifyPointerButton(272, False)

    def screenshot(self):
        """The whole desktop as the shell draws it, as a PNG file's path.
        The shell takes screenshots for the few programs it trusts, the
        desktop's own key handler among them, whose bus name this script
        holds (no such handler runs here): the portal would ask this script
        too (GNOME 50 asks even a program without an application id, whatever
        the permission store says)."""
        self.shots += 1
        kept = os.path.join(self.folder, "gnome-%02d.png" % self.shots)
        try:
            ok, _ = self.shell_shots.Screenshot(False, False, kept, timeout=20)
        except dbus.DBusException as e:
            fail("the test's own screenshot failed: %s" % e)
            return None
        if not ok or not os.path.exists(kept):
            fail("the test's own screenshot failed")
            return None
        return kept

    def find(self, colour, tolerance=6, least=50):
        """The middle of the pixels of `colour` on the desktop (a dialog's
        suggested button), once two shots agree on it; None if absent."""
        def once():
            shot = self.screenshot()
            if not shot:
                return None
            width, height, bpp, rows = png_size_and_rows(shot)
            xs, ys = [], []
            for y in range(0, height, 2):
                row = rows[y]
                for x in range(0, width, 2):
                    p = row[x * bpp:x * bpp + 3]
                    if all(abs(p[i] - colour[i]) <= tolerance for i in range(3)):
                        xs.append(x)
                        ys.append(y)
            return (sum(xs) // len(xs), sum(ys) // len(ys)) if len(xs) >= least else None
        first = once()
        second = once() if first else None
        return first if first and second == first else None


def bind_keys(vistrel, desktop):
    """Waits for the desktop to watch its keys, answering GNOME's "Add
    Keyboard Shortcuts" with Add where it asks (its Add button is the
    accent blue one). A click in the Overview, where the shell starts,
    only leaves it, and the dialog moves: looked for and clicked again
    then. Whether the keys were bound."""
    bound = vistrel.bound
    for _ in range(4):
        if wait_for(bound, 3):
            return True
        add = wait_for(lambda: bound() or desktop.find((53, 132, 228)), 30)
        if add is True:
            return True
        if not add:
            return False
        desktop.click(*add)
    return bound()


def permission(app_id, value):
    store = dbus.Interface(dbus.SessionBus().get_object(*STORE), "org.freedesktop.impl.portal.PermissionStore")
    store.SetPermission("screenshot", True, "screenshot", app_id, dbus.Array([value], signature="s"))


# GNOME writes the keys it gave as its accelerators ("Press <Alt>Print").
GNOME_HOLDS = ("CaptureScreen: Press Print, held by GNOME's screenshot tool (show-screenshot-ui)",
               "CaptureWindow: Press <Alt>Print, held by GNOME's screenshot tool (screenshot-window)",
               "CaptureRegion: Press <Shift>Print, held by GNOME's screenshot tool (screenshot)")


def check_held_by_gnome(desktop):
    """On GNOME as it comes, its screenshot tool holds Print, Shift+Print and
    Alt+Print: Vistrel says so in its keys' status, and --bindings gnome
    names the holder and the command that frees each key; once they are
    run, the status says the keys are Vistrel's. Leaves the keys freed."""
    vistrel = Vistrel("[Settings]\nShowKeysMessage=False\n")
    try:
        if not bind_keys(vistrel, desktop):
            fail("held keys: the shortcuts were not bound: " + vistrel.output())
            return
        status = vistrel.output().split("the desktop watches Vistrel's keys:", 1)[1].split("\n", 1)[0]
        print("GNOME as it comes:", status.strip(), flush=True)
        for held in GNOME_HOLDS:
            if held not in status:
                fail("held keys: the status does not say %r: %s" % (held, status))
        done = subprocess.run(["vistrel", "--bindings", "gnome"], env=vistrel.env, capture_output=True, text=True,
                              timeout=60)
        text = done.stdout
        if "GNOME already watches Vistrel's keys" not in " ".join(text.split()):
            fail("held keys: --bindings gnome does not say that GNOME's portal holds the keys: " + text)
        commands = [line for line in text.splitlines() if line.startswith("gsettings set")]
        wanted = ["gsettings set org.gnome.shell.keybindings %s \"[]\"" % key
                  for key in ("show-screenshot-ui", "screenshot-window", "screenshot")]
        if sorted(commands) != sorted(wanted):
            fail("held keys: --bindings gnome gives the commands %r" % commands)
        # Run as a user copies them from the text.
        for command in commands:
            subprocess.run(command, shell=True, check=True)
        # Each setting changed is a change Vistrel hears of: the last word
        # it says holds them all.
        def now():
            said = vistrel.output().split("the desktop's keys for Vistrel are now")
            last = said[-1].split("\n", 1)[0] if len(said) > 1 else ""
            return last if last and "held by" not in last else None
        if not wait_for(now, 15):
            fail("held keys: after freeing, Vistrel still says a key is held: " + vistrel.output())
        elif "CaptureScreen: Press Print" not in now():
            fail("held keys: after freeing, the status is %r" % now())
    finally:
        vistrel.stop()


def focused(desktop):
    """The title of the window that has the focus, by the shell's own window
    list (it answers the portal's names: this script holds one meanwhile,
    which the shell learns of soon after); None until it answers."""
    try:
        windows = dbus.Interface(desktop.bus.get_object("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect"),
                                 "org.gnome.Shell.Introspect").GetWindows()
    except dbus.DBusException as e:
        if "AccessDenied" in e.get_dbus_name():
            return None
        raise
    for props in windows.values():
        if props.get("has-focus"):
            return str(props.get("title", "")) or str(props.get("wm-class", "?"))
    return ""


def x11_focus():
    """The X11 window that Mutter says has the focus (_NET_ACTIVE_WINDOW on
    XWayland's root): 0 while a Wayland window has it; None if it cannot
    tell."""
    done = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], capture_output=True, text=True, timeout=20)
    words = done.stdout.split()
    if done.returncode != 0 or not words or not words[-1].startswith("0x"):
        return None
    return int(words[-1].rstrip(","), 16)


def check_focus_follows(desktop, vistrel):
    """With another program's window in focus (xmessage, through XWayland),
    Ctrl+Shift+H brings Vistrel's window to the front with the focus: the
    key's activation token from the portal is handed on. Mutter's own word
    on the focus (its X11 active window) leaves xmessage's window, and the
    screen shows Vistrel's window in front. (A --show typed in a terminal
    brings no token, and GNOME then gives no focus; one the desktop starts,
    with XDG_ACTIVATION_TOKEN, hands it on as the key does.)"""
    other = subprocess.Popen(["xmessage", "-geometry", "900x500+100+100", "another program's window"])

    def focus_other():
        # A click in it gives it the focus, as a user's would (Mutter names
        # the frame it put around it).
        for _ in range(3):
            desktop.click(550, 350)
            if wait_for(lambda: x11_focus(), 5):
                return x11_focus()
        return None

    try:
        for how in ("Ctrl+Shift+H",):
            # Vistrel's window out of sight (minimised: said once, before).
            code, said = vistrel.command("--hide")
            if code != 0:
                fail("focus: --hide exited %d: %s" % (code, said))
            held = focus_other()
            if not held:
                fail("focus: xmessage's window never had the focus (%r)" % held)
                return
            before = desktop.screenshot()
            # What the portal tells Vistrel of the key, for when it goes wrong.
            heard = subprocess.Popen(["dbus-monitor", "--session", "type='signal',interface="
                                      "'org.freedesktop.portal.GlobalShortcuts',member='Activated'"],
                                     stdout=subprocess.PIPE, text=True)
            if how == "--show":
                code, said = vistrel.command("--show")
                if code != 0:
                    fail("focus: --show exited %d: %s" % (code, said))
            else:
                desktop.key("ctrl", "shift", "h")
            moved = wait_for(lambda: x11_focus() not in (held, None), 20)
            heard.kill()
            portal_said = heard.communicate()[0]
            if "activation_token" not in portal_said and "ToggleHidden" in portal_said:
                # GNOME 48's portal gives none: without one GNOME gives no
                # window the focus, whoever asks.
                print("focus: this GNOME's portal gives no activation token with a key: no focus to be had",
                      flush=True)
                continue
            if not moved:
                fail("focus: %s left the focus with xmessage's window (0x%x); the portal said: %s; Vistrel: %s"
                     % (how, held, portal_said[-1500:], vistrel.output()[-500:]))
            after = desktop.screenshot()
            if before and after and pixels_apart(before, after) < 0.05:
                fail("focus: %s changed nothing on the screen (%s, %s)" % (how, before, after))
            print("focus: after %s Mutter's X11 active window is 0x%x (xmessage's was 0x%x); the screen: %s"
                  % (how, x11_focus() or 0, held, after), flush=True)
    finally:
        other.kill()
        other.wait(timeout=10)


def check_keys_and_capture(desktop):
    # GNOME's screenshot tool gives up Print, as --bindings gnome says.
    for key in ("show-screenshot-ui", "screenshot", "screenshot-window"):
        subprocess.run(["gsettings", "set", "org.gnome.shell.keybindings", key, "[]"], check=True)
    # The first start's word on GNOME's keys is checked elsewhere; here it
    # would hold the focus.
    vistrel = Vistrel("[Properties]\nAutoSave=True\n[Settings]\nShowKeysMessage=False\n")
    try:
        if not bind_keys(vistrel, desktop):
            fail("keys: the shortcuts were not bound (Add Keyboard Shortcuts answered Add): " + vistrel.output())
            return
        if "Press Print" not in vistrel.output():
            fail("keys: Print is not among the keys bound: " + vistrel.output())
        # Print, with Vistrel's window in front as GNOME wants it for its
        # question whether Vistrel may take screenshots: Deny is focused, Tab
        # moves to Allow.
        before = desktop.screenshot()
        desktop.key("Print")
        # The question dims the whole desktop behind it.
        if not wait_for(lambda: dimmed(before, desktop.screenshot()), 20):
            fail("keys: Print brought no question whether Vistrel may take screenshots: " + vistrel.output())
            return
        desktop.key("Tab")
        desktop.key("Return")
        if not wait_for(vistrel.pictures, 30):
            fail("keys: Print after Allow saved no picture: " + vistrel.output())
            return
        check_pasted(desktop, before)
        # From now on no window of Vistrel's has the focus when the keys
        # come, as when it waits in the background. With no tray on GNOME it
        # minimises, and says so once in a message box: Return answers it.
        code, said = vistrel.command("--hide")
        if code != 0:
            fail("keys: --hide exited %d: %s" % (code, said))
        if not wait_for(lambda: desktop.find(MESSAGE_GREY, least=2000), 20):
            fail("keys: --hide brought no word of minimising instead")
        desktop.key("Return")
        if not wait_for(lambda: not desktop.find(MESSAGE_GREY, least=2000), 20):
            fail("keys: the message about minimising stayed up after Return")
        # Print again: no question now.
        hidden = desktop.screenshot()
        desktop.key("Print")
        if not wait_for(lambda: len(vistrel.pictures()) == 2, 30):
            fail("keys: the second Print saved no picture: " + vistrel.output())
            return
        check_pasted(desktop, hidden)
        check_denied(desktop, vistrel)
        # Before the other keys, while no window of Vistrel's has come in
        # front since --hide (on GNOME 50 one had after the crop's checks).
        check_not_asked(desktop, vistrel)
        check_other_keys(desktop, vistrel)
        check_focus_follows(desktop, vistrel)
    finally:
        vistrel.stop()


def dimmed(before, after):
    """Whether most of the desktop got darker from one shot to the next, as
    behind a system question."""
    if not before or not after:
        return False
    _, height, bpp, a = png_size_and_rows(before)
    _, _, bpp2, b = png_size_and_rows(after)
    darker = total = 0
    for y in range(0, height, 16):
        for x in range(0, len(a[y]) // bpp, 16):
            total += 1
            darker += sum(b[y][x * bpp2:x * bpp2 + 3]) + 30 < sum(a[y][x * bpp:x * bpp + 3])
    return darker > total // 2


def check_pasted(desktop, reference):
    """The picture of the last Print, with Vistrel's window in front or with
    none of its windows in focus, pastes in a Wayland program and in an X11
    one, and equals the desktop's own screenshot from just before the key
    (the clock may have moved on)."""
    pastes = {"wl-paste": ["wl-paste", "-t", "image/png"],
              "xclip through XWayland": ["xclip", "-selection", "clipboard", "-t", "image/png", "-o"]}
    for name, command in pastes.items():
        try:
            got = subprocess.run(command, capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            fail("clipboard: %s did not finish" % name)
            continue
        path = os.path.join(desktop.folder, "pasted-%s.png" % command[0])
        with open(path, "wb") as f:
            f.write(got.stdout)
        if got.returncode != 0 or not got.stdout.startswith(b"\x89PNG"):
            fail("clipboard: %s pasted no picture (exit %d): %s" % (name, got.returncode, got.stderr[:200]))
        elif reference and pixels_apart(path, reference) > 0.01:
            fail("clipboard: %s pasted a picture unlike the desktop's own (%.1f %% of pixels apart)"
                 % (name, 100 * pixels_apart(path, reference)))


def captures_failed(vistrel):
    return vistrel.output().count("No picture was captured")


def check_denied(desktop, vistrel):
    """The permission turned to Deny: every capture says so, each time, and
    where to allow it."""
    permission(APP_ID, "no")
    try:
        for attempt in (1, 2):
            before = captures_failed(vistrel)
            desktop.key("Print")
            if not wait_for(lambda: captures_failed(vistrel) > before, 20):
                fail("denied %d: Print said nothing: %s" % (attempt, vistrel.output()))
            elif "privacy settings" not in vistrel.output().split("No picture was captured")[-1]:
                fail("denied %d: Print did not say where to allow it: %s" % (attempt, vistrel.output()))
            code, said = vistrel.command("--capture", "screen")
            if code != 1 or "privacy settings" not in said:
                fail("denied %d: --capture screen exited %d: %s" % (attempt, code, said))
    finally:
        permission(APP_ID, "yes")


def check_other_keys(desktop, vistrel):
    """Alt+Print and Shift+Print, freed from GNOME's screenshot tool too,
    reach Vistrel: the window capture, which the portal cannot make (it
    takes the whole screen only), is refused with that reason rather than
    passing the screen off as the window; the crop opens its frozen
    screen."""
    desktop.key("alt", "Print")
    if not wait_for(lambda: "captures the whole screen only, not one window" in vistrel.output(), 30):
        fail("keys: Alt+Print was not refused as a window the portal cannot capture: " + vistrel.output())
    if len(vistrel.pictures()) != 2:
        fail("keys: Alt+Print saved a picture through a portal that cannot capture one window")
    desktop.key("shift", "Print")
    # Any command is refused while the overlay is open; --hide does nothing
    # else to the hidden window (a capture as the probe would take keys
    # away meanwhile: keys wait while a capture is handled).
    overlay = lambda: "crop overlay is open" in vistrel.command("--hide")[1]
    if not wait_for(overlay, 20):
        fail("keys: Shift+Print opened no crop overlay: " + vistrel.output())
        return
    # A click that does not drag closes it.
    desktop.click(640, 360)
    if not wait_for(lambda: not overlay(), 20):
        fail("keys: the crop overlay stayed up after a click")


def check_not_asked(desktop, vistrel):
    """GNOME asks whether Vistrel may take screenshots only while a window
    of Vistrel's is in front: a capture without one is told so. (A question
    left unanswered is told apart by the time GNOME took to give up; the
    texts are checked in test_platform.)"""
    store = dbus.Interface(dbus.SessionBus().get_object(*STORE), "org.freedesktop.impl.portal.PermissionStore")
    try:
        store.DeletePermission("screenshot", "screenshot", APP_ID)
        code, said = vistrel.command("--capture", "screen")
        if code != 1 or "could not ask" not in said or "in front" not in said:
            fail("not asked: --capture screen with no window in front exited %d: %s" % (code, said))
    finally:
        permission(APP_ID, "yes")


def check_package(desktop):
    """The Debian package, installed in this root, starts here, takes its
    keys and quits when told."""
    program = "/usr/bin/vistrel"
    if not os.path.exists(program):
        fail("package: %s is not installed" % program)
        return
    vistrel = Vistrel("[Settings]\nShowKeysMessage=False\n", program)
    try:
        if not bind_keys(vistrel, desktop):
            fail("package: %s started but its keys were not bound: %s" % (program, vistrel.output()))
    finally:
        code = vistrel.stop()
    if code != 0:
        fail("package: %s ended with %d" % (program, code))


def main():
    folder = sys.argv[1]
    desktop = Desktop(folder)
    try:
        check_held_by_gnome(desktop)
        check_keys_and_capture(desktop)
        check_package(desktop)
    finally:
        desktop.stop()
    print("%d failures" % len(failures) if failures else "all passed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
