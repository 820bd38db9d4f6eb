#!/usr/bin/python3
"""Keys and captures on Plasma (KWin 6.3 and 6.7), as a user meets them.

Runs inside a newer Debian's root folder as the test user, in the session that
start_plasma (scripts/root-services.sh) made: KWin headless with its
shortcuts daemon and Plasma's desktop portal, and Vistrel installed under
/usr/local. Keys arrive as a user's would, through KWin's fake input
(kwinkeys); this script is the desktop's notification service, so that
what Vistrel tells the user is read here.
  - Vistrel's keys are bound through the portal's global shortcuts;
  - Spectacle's shortcuts are installed as Plasma ships them: Vistrel says
    that Spectacle holds Print and Shift+Print (its keys' status, and
    --bindings kde), and once they are freed as it says, says so again;
  - Print and Alt+Print run its captures. Where KWin can make screenshots
    (it composites with OpenGL) each saves a picture; where it cannot
    (software compositing, as on a machine without a GPU device) each key
    brings a notification that no picture was captured and why, and the
    command line exits 1 with the reason.

Usage: test_plasma.py KWINKEYS
"""
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from root_desktop import Vistrel, fail, failures, wait_for

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
KEY_CODES = {"Print": "99", "alt": "56", "shift": "42", "ctrl": "29", "Return": "28"}


class Notifications(dbus.service.Object):
    """The desktop's notification service, keeping what it is told."""

    def __init__(self, bus):
        self.name = dbus.service.BusName("org.freedesktop.Notifications", bus, do_not_queue=True)
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.seen = []

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.seen.append((str(summary), str(body), str(hints.get("desktop-entry", "")),
                          int(hints.get("urgency", -1)), time.monotonic()))
        return dbus.UInt32(len(self.seen))

    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "vistrel-tests", "1", "1.2")

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u")
    def CloseNotification(self, number):
        pass


def served(what):
    """`what`, asked after the bus calls that came meanwhile were answered."""
    def once():
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return what()
    return once


def press(kwinkeys, *names):
    chord = "+".join(KEY_CODES[n] for n in names)
    done = subprocess.run([kwinkeys, chord], capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        fail("kwinkeys %s: %s" % (chord, done.stderr.strip()))


# What Vistrel says where KWin composites in software: KWin 6.3 offers no
# screenshot interface then, KWin 6.7 cancels each screenshot.
SOFTWARE_COMPOSITING = ("KWin offers no screenshots", "as it does while it composites in software")


def kwin_screenshots():
    """Whether KWin offers its screenshot interface (only when it composites
    with OpenGL)."""
    try:
        dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2").Introspect(
            dbus_interface="org.freedesktop.DBus.Introspectable")
        return True
    except dbus.DBusException:
        return False


def rebound(vistrel):
    """Whether the keys are bound since they were last asked for again."""
    said = vistrel.output()
    return said.rfind("the desktop watches Vistrel's keys") > said.rfind("keys are asked for again")


# What Plasma ships for Spectacle, and what Vistrel must say of it.
SPECTACLE_HOLDS = (("CaptureScreen: Print, held by Spectacle (Launch Spectacle)", "_launch", "Spectacle"),
                   ("CaptureRegion: Shift+Print, held by Spectacle (Capture Entire Desktop)", "FullScreenScreenShot",
                    "Capture Entire Desktop"))


def check_held_by_spectacle(vistrel):
    """Vistrel names Spectacle as the holder of Print and Shift+Print, in the
    keys' status and in --bindings kde; freed through KGlobalAccel as System
    Settings frees them, the status says the keys are Vistrel's. Whether
    they were freed."""
    said = vistrel.output()
    for status, _, _ in SPECTACLE_HOLDS:
        if status not in said:
            fail("held keys: the status does not say %r: %s" % (status, said))
    done = subprocess.run([vistrel.program, "--bindings", "kde"], env=vistrel.env, capture_output=True, text=True,
                          timeout=60)
    text = " ".join(done.stdout.split())
    for expected in ("Print Screen is held by Spectacle (Launch Spectacle); free it in System Settings > Keyboard > "
                     "Shortcuts > Spectacle > Launch Spectacle",
                     "Shift+Print Screen is held by Spectacle (Capture Entire Desktop)"):
        if expected not in text:
            fail("held keys: --bindings kde does not say %r: %s" % (expected, done.stdout))
    accel = dbus.Interface(dbus.SessionBus().get_object("org.kde.kglobalaccel", "/kglobalaccel"),
                           "org.kde.KGlobalAccel")
    for _, action, name in SPECTACLE_HOLDS:
        accel.setForeignShortcutKeys(["org.kde.spectacle.desktop", action, "Spectacle", name],
                                     dbus.Array([], signature="(ai)"))
    if not wait_for(lambda: "the desktop's keys for Vistrel are now" in vistrel.output(), 15):
        fail("held keys: freeing Spectacle's keys changed nothing Vistrel says: " + vistrel.output())
        return False
    now = vistrel.output().rsplit("the desktop's keys for Vistrel are now", 1)[1].split("\n", 1)[0]
    if "held by" in now or "CaptureScreen: Print" not in now:
        fail("held keys: after freeing, the status is %r" % now)
    return True


def kwin_version():
    """KWin's version as a tuple of numbers ("kwin 6.3.6": (6, 3, 6))."""
    said = subprocess.run(["kwin_wayland", "--version"], capture_output=True, text=True, timeout=20).stdout
    return tuple(int(n) for n in said.split()[-1].split("."))


def check_keys(notes, kwinkeys):
    vistrel = Vistrel("[Properties]\nAutoSave=True\n[Settings]\nShowKeysMessage=False\n")
    try:
        # Plasma 6.3 binds them without a question; from 6.4 on its portal
        # shows "Global Shortcuts Requested" with the keys Vistrel asks for,
        # OK the default button: Return answers it.
        if not wait_for(vistrel.bound, 10):
            press(kwinkeys, "Return")
            if not wait_for(vistrel.bound, 20):
                fail("keys: the shortcuts were not bound (Return pressed on the portal's question): " +
                     vistrel.output())
                return
        if "CaptureScreen: Print" not in vistrel.output():
            fail("keys: Print is not among the keys bound: " + vistrel.output())
        if not check_held_by_spectacle(vistrel):
            return
        # Plasma 6.3 leaves a key that was another program's when Vistrel
        # asked for it without effect once freed, until Vistrel asks again
        # at its next start (as the README says): there Print is not
        # pressed, Alt+Print (never Spectacle's) is.
        keys = (("Print",), ("alt", "Print")) if kwin_version() >= (6, 4) else (("alt", "Print"),)
        for n, key in enumerate(keys, start=1):
            # Plasma's portal ends where it cannot load its screenshot
            # dialog (this root has not its QML modules), taking the keys'
            # session along: Vistrel asks for them again.
            if not wait_for(served(lambda: rebound(vistrel)), 30):
                fail("keys: the keys were not bound again after the portal ended: " + vistrel.output())
                return
            told = len(notes.seen)
            pressed = time.monotonic()
            press(kwinkeys, *key)
            name = "+".join(key)
            # A picture saved, or the user told why none could be made.
            if not wait_for(served(lambda: len(vistrel.pictures()) == n or len(notes.seen) > told), 30):
                fail("keys: %s saved no picture and said nothing: %s" % (name, vistrel.output()))
                continue
            if len(vistrel.pictures()) == n:
                continue
            summary, body, entry, urgency, when = notes.seen[-1]
            print("%s: %s: %s (%.2f s after the key)" % (name, summary, body, when - pressed), flush=True)
            # Critical: GNOME shows only those over a full-screen window.
            if urgency != 2:
                fail("keys: %s's word of a lost capture came with urgency %d, not critical" % (name, urgency))
            if "No picture was captured" not in summary + body or entry != "org.vistrel.Vistrel":
                fail("keys: %s told %r, %r (desktop entry %r)" % (name, summary, body, entry))
            if "GNOME" in body:
                fail("keys: %s on Plasma spoke of GNOME: %s" % (name, body))
            if not any(reason in body for reason in SOFTWARE_COMPOSITING):
                fail("keys: %s did not say that KWin makes no screenshots while it composites in software: %s"
                     % (name, body))
        if not vistrel.pictures():
            # Past KWin's check of the caller: the installed desktop entry
            # names the program by its path, as KWin wants.
            code, said = vistrel.command("--capture", "screen")
            if code != 1 or "no picture was captured" not in said or \
                    not any(reason in said for reason in SOFTWARE_COMPOSITING):
                fail("--capture screen with no screenshots to be had exited %d: %s" % (code, said))
    finally:
        code = vistrel.stop()
        if code != 0:
            fail("vistrel ended with %d" % code)


def main():
    kwinkeys = sys.argv[1]
    notes = Notifications(dbus.SessionBus())
    print("KWin's screenshots: %s" % ("offered" if kwin_screenshots() else "not offered (no OpenGL compositing)"),
          flush=True)
    check_keys(notes, kwinkeys)
    print("%d failures" % len(failures) if failures else "all passed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
