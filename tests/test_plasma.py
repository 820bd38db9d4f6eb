#!/usr/bin/python3
"""Keys and captures on Plasma 6.3 (KWin), as a user meets them.

Runs inside the Debian 13 root folder as the test user, in the session that
start_plasma (scripts/root-services.sh) made: KWin headless with its
shortcuts daemon and Plasma's desktop portal, and Vistrel installed under
/usr/local. Keys arrive as a user's would, through KWin's fake input
(kwinkeys); this script is the desktop's notification service, so that
what Vistrel tells the user is read here.
  - Vistrel's keys are bound through the portal's global shortcuts;
  - Print and Alt+Print run its captures. Where KWin can make screenshots
    (it composites with OpenGL) each saves a picture; where it cannot
    (software compositing, as on a machine without a GPU device) each key
    brings a notification that no picture was captured and why, and the
    command line exits 1 with the reason.

Usage: test_plasma.py KWINKEYS
"""
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from root_desktop import Vistrel, fail, failures, wait_for

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
KEY_CODES = {"Print": "99", "alt": "56", "shift": "42", "ctrl": "29"}


class Notifications(dbus.service.Object):
    """The desktop's notification service, keeping what it is told."""

    def __init__(self, bus):
        self.name = dbus.service.BusName("org.freedesktop.Notifications", bus, do_not_queue=True)
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.seen = []

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.seen.append((str(summary), str(body), str(hints.get("desktop-entry", ""))))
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


def check_keys(notes, kwinkeys):
    vistrel = Vistrel("[Properties]\nAutoSave=True\n[Settings]\nShowKeysMessage=False\n")
    try:
        # Plasma binds them without a question.
        if not wait_for(vistrel.bound, 30):
            fail("keys: the shortcuts were not bound: " + vistrel.output())
            return
        for n, key in enumerate((("Print",), ("alt", "Print")), start=1):
            # Plasma's portal ends where it cannot load its screenshot
            # dialog (this root has not its QML modules), taking the keys'
            # session along: Vistrel asks for them again.
            if not wait_for(served(lambda: rebound(vistrel)), 30):
                fail("keys: the keys were not bound again after the portal ended: " + vistrel.output())
                return
            told = len(notes.seen)
            press(kwinkeys, *key)
            name = "+".join(key)
            if kwin_screenshots():
                if not wait_for(served(lambda: len(vistrel.pictures()) == n), 30):
                    fail("keys: %s saved no picture: %s" % (name, vistrel.output()))
                continue
            # No picture can be made here: the user is told each time.
            if not wait_for(served(lambda: len(notes.seen) > told), 30):
                fail("keys: %s said nothing: %s" % (name, vistrel.output()))
                continue
            summary, body, entry = notes.seen[-1]
            print("%s: %s: %s" % (name, summary, body), flush=True)
            if "No picture was captured" not in summary + body or entry != "org.vistrel.Vistrel":
                fail("keys: %s told %r, %r (desktop entry %r)" % (name, summary, body, entry))
            if "GNOME" in body:
                fail("keys: %s on Plasma spoke of GNOME: %s" % (name, body))
            if "KWin offers no screenshots" not in body or "OpenGL" not in body:
                fail("keys: %s did not say that KWin makes no screenshots without OpenGL: %s" % (name, body))
        if not kwin_screenshots():
            code, said = vistrel.command("--capture", "screen")
            if code != 1 or "no picture was captured" not in said or "KWin offers no screenshots" not in said:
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
