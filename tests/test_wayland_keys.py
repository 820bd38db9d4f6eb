#!/usr/bin/python3
"""Vistrel's keys on a Wayland desktop, where only the desktop sees them.

On the test desktop's headless sway session (see test_wayland.py):
- sway has no global shortcuts service: the first start says how to bind
  the keys; the lines `vistrel --bindings sway` prints, loaded into sway,
  make Print Screen, Alt+Print Screen and Shift+Print Screen work, pressed
  on the session's keyboard.
- A stand-in for the desktop portal with GlobalShortcuts
  (helpers/portal_mock.py) on a bus of its own: the shortcuts Vistrel asks
  for, a press of one, the user changing them, the portal restarting and
  going away; one answering as GNOME does; a portal without that service,
  one that takes none, the user turning them down, and no portal at all.
- Plasma's own portal (xdg-desktop-portal-kde 5.27) on the headless KWin
  beside sway, for real; not with "sway", which runs the rest only (against
  another sway, with no KWin of this machine's in its session).

Each check is a test of its own, with programs of its own:
  python3 -m pytest tests/test_wayland_keys.py --vistrel VISTREL_BINARY --wlpointer WLPOINTER_BINARY \
      [--sway-only] [-k NAME]
"""
import json
import os
import shutil
import subprocess
import tempfile
import time

import pytest

import test_wayland as wl
from test_wayland import IN_SESSION, fail, run, wait_for
# The test desktop's session and outputs, as the capture tests have them.
from test_wayland import backend, outs, session  # noqa: F401 (fixtures)

HERE = os.path.dirname(os.path.abspath(__file__))
MOCK = os.path.join(HERE, "helpers", "portal_mock.py")
KEYS_TITLE = "Keys on This Desktop"


def keys_window(vistrel):
    return next((v for v in wl.views() if v.get("pid") == vistrel.pid and v.get("name") == KEYS_TITLE), None)


def check_sway_bindings(binary, wlpointer, outs):
    """A user who follows the first start's message gets the three captures
    from the keys."""
    vistrel = wl.Vistrel(binary, "", store="")
    bound = []
    folder = None
    try:
        window = wait_for(lambda: keys_window(vistrel), 10)
        if not window:
            fail("sway: the first start did not say how to bind the keys")
        else:
            run("swaymsg", "[con_id=%d] kill" % window["id"])
        if "see vistrel --bindings" not in vistrel.output():
            fail("sway: stderr does not say the desktop watches no keys")
        # The lines name the program by its path, here one with a space,
        # which sway must hand to the shell whole.
        folder = tempfile.mkdtemp(prefix="vistrel keys.")
        os.chmod(folder, 0o755)
        for name in ("vistrel", "vistrel-gui.so"):
            shutil.copy2(os.path.join(os.path.dirname(binary), name), folder)
        text = run(os.path.join(folder, "vistrel"), "--bindings", "sway", env=vistrel.env).decode()
        if "exec \"'%s/vistrel' --capture screen\"" % folder not in text:
            fail("sway: the lines do not name the program by its quoted path:\n" + text)
        for line in text.splitlines():
            if line.startswith("bindsym "):
                reply = json.loads(run("swaymsg", line))
                if not all(r.get("success") for r in reply):
                    fail("sway refused %r: %s" % (line, reply))
                bound.append(line.split()[1])
        if bound != ["Print", "Alt+Print", "Shift+Print"]:
            fail("sway: the lines bind %s" % bound)
        # The message gone and the main window drawn again where it was
        # (on a loaded machine a while after the kill): the desktop as it
        # is when the key is pressed.
        wait_for(lambda: not keys_window(vistrel), 10)
        for name in outs:
            wl.steady(lambda: wl.grim("-o", name))
        wl.check_whole_screen(vistrel, outs, "Print Screen", trigger=wl.by_keys("-k", "Print"))
        # Alt+Print Screen: the main window, moved to one output and
        # another, is the active one.
        wl.check_active_window(vistrel, outs, trigger=wl.by_keys("-M", "alt", "-k", "Print", "-m", "alt"))
        wl.check_crop(vistrel, wlpointer, outs, trigger=wl.by_keys("-M", "shift", "-k", "Print", "-m", "shift"),
                      cases=[("HEADLESS-2", (40, 100), (140, 200), (80, 200, 201, 201))])
    finally:
        for chord in bound:
            run("swaymsg", "unbindsym " + chord, check=False)
        if folder:
            shutil.rmtree(folder)
        if vistrel.stop() != 0:
            fail("sway: --quit exited with an error")


class Bus:
    """A D-Bus session bus of the test's own, in the session user's runtime
    folder."""

    def __init__(self):
        runtime = os.environ["VISTREL_TEST_WAYLAND_RUNTIME"]
        self.path = os.path.join(runtime, "test-bus-%d" % os.getpid())
        self.address = "unix:path=" + self.path
        # Nothing is started by the bus: the portal is there only when a
        # test starts its stand-in.
        self.config = os.path.join(runtime, "test-bus-%d.conf" % os.getpid())
        with open(self.config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    '<busconfig><type>session</type><listen>%s</listen><policy context="default">'
                    '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>'
                    '</policy></busconfig>\n' % self.address)
        self.proc = subprocess.Popen([IN_SESSION, "dbus-daemon", "--config-file=" + self.config, "--nofork",
                                      "--nopidfile"], stdout=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(self.path), 10):
            raise RuntimeError("the test's bus did not start")

    def run(self, *cmd, check=True):
        env = dict(os.environ, VISTREL_TEST_WAYLAND_BUS=self.address)
        return run(*cmd, env=env, check=check)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        os.unlink(self.config)


class Portal:
    """The stand-in portal on a bus; its calls as a list of dicts."""

    def __init__(self, bus, *options):
        self.bus = bus
        fd, self.log = tempfile.mkstemp(prefix="portal-mock.", suffix=".log")
        os.close(fd)
        os.chmod(self.log, 0o666)
        env = dict(os.environ, VISTREL_TEST_WAYLAND_BUS=bus.address)
        self.proc = subprocess.Popen([IN_SESSION, "/usr/bin/python3", MOCK, self.log, *options], env=env)
        if not wait_for(lambda: self.calls("started"), 10):
            raise RuntimeError("the stand-in portal did not start")

    def calls(self, method=None):
        with open(self.log) as f:
            return [c for c in map(json.loads, f) if method is None or c["method"] == method]

    def ask(self, method, *args):
        out = self.bus.run("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                           "/org/freedesktop/portal/desktop", "org.vistrel.TestPortal." + method, *args)
        return b"boolean true" in out

    def stop(self):
        # runuser hands the signal on to the portal and waits for it.
        self.proc.terminate()
        self.proc.wait(timeout=10)
        os.unlink(self.log)


def activate_screen(vistrel, portal, outs, label):
    """The desktop reports Print Screen: the picture lands on the clipboard."""
    def trigger():
        run("wl-copy", "--clear")
        if not portal.ask("Activate", "string:CaptureScreen"):
            fail("%s: the portal has no session to activate" % label)
        return wl.until_pasteable
    wl.check_whole_screen(vistrel, outs, label, trigger=trigger)


def check_portal(binary, outs):
    """GlobalShortcuts through the portal: asked with [Keys]; a press
    captures; changes by the user and a restarted portal are survived."""
    bus = Bus()
    portal = Portal(bus)
    vistrel = wl.Vistrel(binary, "", store="[Keys]\nCaptureWindow=Meta+F9\nQuit=\n", bus=bus.address)
    try:
        if not wait_for(lambda: portal.calls("BindShortcuts"), 10):
            fail("portal: no shortcuts were bound")
            return
        bind = portal.calls("BindShortcuts")[0]["args"]
        got = [(i, o.get("description"), o.get("preferred_trigger")) for i, o in bind[1]]
        want = [("CaptureScreen", "Capture the whole screen", "Print"),
                ("CaptureWindow", "Capture the active window", "LOGO+F9"),
                ("CaptureRegion", "Capture a region of the screen", "SHIFT+Print"),
                ("ToggleHidden", "Hide or show the Vistrel window", "CTRL+SHIFT+h"),
                ("SaveDialog", "Save the picture as a file", "CTRL+SHIFT+x"),
                ("ConvertDialog", "Convert the picture's colours by a preset", "CTRL+SHIFT+c"),
                ("PrintDialog", "Open the print dialog", "CTRL+SHIFT+i"),
                ("Print", "Print the picture", "CTRL+SHIFT+p")]
        if got != want:
            fail("portal: the shortcuts asked for are %s" % got)
        session = portal.calls("CreateSession")[0]["args"][0]
        if not bind[0].endswith("/" + session["session_handle_token"]):
            fail("portal: the shortcuts went to session %s" % bind[0])
        time.sleep(1)  # asserts that no message comes
        if keys_window(vistrel):
            fail("portal: the desktop watches the keys, yet the message came")

        activate_screen(vistrel, portal, outs, "portal: CaptureScreen")
        # The user gives the shortcuts other keys in the desktop's settings.
        portal.ask("Change")
        if not wait_for(lambda: "keys for Vistrel are now" in vistrel.output(), 5):
            fail("portal: the changed keys went unnoticed")
        if len(portal.calls("BindShortcuts")) != 1:
            fail("portal: the shortcuts were bound again over the user's keys")
        # A shortcut of no command with a key is ignored.
        run("wl-copy", "--clear")
        before = len(list(wl.views()))
        portal.ask("Activate", "string:OpenFolder")
        portal.ask("Activate", "string:NoSuchThing")
        portal.ask("Activate", "string:Help")
        time.sleep(1)  # asserts that nothing happens
        if run("wl-paste", "--list-types", check=False) or len(list(wl.views())) != before:
            fail("portal: a shortcut of no keyed command did something")
        activate_screen(vistrel, portal, outs, "portal: CaptureScreen after the change")

        # The desktop's part of the portal ends and is started again, the
        # session lost with it: the keys are asked for again, in a new one.
        portal.ask("EndBackend")
        if not wait_for(lambda: len(portal.calls("BindShortcuts")) == 2, 10):
            fail("portal: the keys were not bound again after the desktop's part of the portal ended")
        else:
            activate_screen(vistrel, portal, outs, "portal: CaptureScreen after the desktop's part restarted")

        # The portal restarts: the session is made again.
        portal.stop()
        portal = Portal(bus)
        if not wait_for(lambda: portal.calls("BindShortcuts"), 10):
            fail("portal: no shortcuts bound after the portal restarted")
        else:
            # The new portal knows no id: it is told again first.
            calls = [c for c in portal.calls() if c["method"] != "started"]
            if not calls or calls[0]["method"] != "Register" or calls[0]["args"][0] != "org.vistrel.Vistrel":
                fail("portal: the restarted portal was not told the application id first: %s" % calls[:3])
            activate_screen(vistrel, portal, outs, "portal: CaptureScreen after a restart")
        # Gone for good: Vistrel goes on, and keeps quiet about binding keys.
        portal.stop()
        portal = None
        time.sleep(0.5)  # the portal's name gone from the bus: no sign of it reaches the test
        code, err = vistrel.command("--show")
        if code != 0:
            fail("portal: after the portal ended, --show exited %d: %s" % (code, err))
        if keys_window(vistrel):
            fail("portal: the message came when the portal ended")
    finally:
        if vistrel.stop() != 0:
            fail("portal: --quit exited with an error")
        if portal:
            portal.stop()
        bus.stop()


def check_gnome_answers(binary, outs):
    """A portal that answers as GNOME 48 does (ShortcutsChanged with the keys
    it is binding, then code 2 with the list): the keys are bound, a press
    captures, and nothing is said of a change."""
    bus = Bus()
    portal = Portal(bus, "--gnome")
    vistrel = wl.Vistrel(binary, "", bus=bus.address)
    try:
        if not wait_for(lambda: "the desktop watches Vistrel's keys" in vistrel.output(), 10):
            fail("gnome: the bound shortcuts were not taken as bound: " + vistrel.output())
            return
        # GNOME takes shortcuts only from a connection that said first, by a
        # reverse-DNS id, which program it is.
        calls = portal.calls()
        session = next((i for i, c in enumerate(calls) if c["method"] == "CreateSession"), None)
        registered = [c["args"] for c in calls[:session] if c["method"] == "Register"]
        if session is None or registered != [["org.vistrel.Vistrel", calls[session]["args"][1]]]:
            fail("gnome: the session's connection did not register as org.vistrel.Vistrel first: %s" % calls)
        activate_screen(vistrel, portal, outs, "gnome: CaptureScreen")
        if "keys for Vistrel are now" in vistrel.output():
            fail("gnome: the keys it was binding were said as a change")
        if keys_window(vistrel):
            fail("gnome: the desktop watches the keys, yet the message came")
    finally:
        if vistrel.stop() != 0:
            fail("gnome: --quit exited with an error")
        portal.stop()
        bus.stop()


# No GlobalShortcuts: what the portal is, and whether the message comes.
NO_SERVICE = (("a portal without global shortcuts", ["--no-shortcuts"], True),
              ("a portal that takes none of the shortcuts", ["--bind-none"], True),
              ("a portal that gives the shortcuts no keys", ["--no-keys"], True),
              ("no portal", None, True),
              ("the user turns the shortcuts down", ["--decline"], False))


def check_no_service(binary, cases=NO_SERVICE):
    """No GlobalShortcuts: a portal without that backend, one that takes
    none of them, and no portal at all. The message comes at start-up, until
    "Don't show again"; not when the user turned the shortcuts down."""
    bus = Bus()
    try:
        for label, options, message in cases:
            portal = Portal(bus, *options) if options is not None else None
            try:
                for store, wanted in (("", message), (wl.QUIET_STORE, False)):
                    vistrel = wl.Vistrel(binary, "", store=store, bus=bus.address)
                    try:
                        shown = wait_for(lambda: keys_window(vistrel), 5 if wanted else 2)
                        if bool(shown) != wanted:
                            fail("%s, %s: the message %s" % (label, "after \"Don't show again\"" if store else
                                                             "first start", "did not come" if wanted else "came"))
                        if portal and not store and not portal.calls("Get"):
                            fail("%s: the portal was not asked" % label)
                        if options == ["--no-keys"] and not store:
                            # Keys the user gives them later still work.
                            activate_screen(vistrel, portal, wl.outputs(), label + ", a key given later")
                    finally:
                        if vistrel.stop() != 0:
                            fail("%s: --quit exited with an error" % label)
            finally:
                if portal:
                    portal.stop()
    finally:
        bus.stop()


def check_plasma_portal(binary):
    """Plasma 5.27's portal on KWin takes the session and the shortcuts as
    Vistrel sends them, but binds none for a program started outside a
    desktop entry (the portal of Debian 12 cannot tell it by name): Vistrel
    then says the desktop watches no keys, and tells how to bind them."""
    if not os.environ.get("VISTREL_TEST_KWIN_DISPLAY"):
        fail("plasma: no KWin on the test desktop (start_kwin)")
        return
    saved = {k: os.environ.get(k) for k in ("VISTREL_TEST_WAYLAND_DISPLAY", "VISTREL_TEST_WAYLAND_BUS")}
    os.environ["VISTREL_TEST_WAYLAND_DISPLAY"] = os.environ["VISTREL_TEST_KWIN_DISPLAY"]
    os.environ["VISTREL_TEST_WAYLAND_BUS"] = os.environ["VISTREL_TEST_KWIN_BUS"]
    os.environ["VISTREL_TEST_DESKTOP"] = "KDE"
    try:
        vistrel = wl.Vistrel(binary, "", store="")
        try:
            said = wait_for(lambda: "does not watch keys" in vistrel.output() or "watches Vistrel's keys" in
                            vistrel.output(), 30)
            if not said:
                fail("plasma: no answer from Plasma's portal: " + vistrel.output())
            elif "it took none of the shortcuts" not in vistrel.output():
                fail("plasma: unexpected answer: " + vistrel.output())
        finally:
            if vistrel.stop() != 0:
                fail("plasma: --quit exited with an error")
    finally:
        del os.environ["VISTREL_TEST_DESKTOP"]
        for k, v in saved.items():
            os.environ[k] = v


def test_sway_bindings(binary, wlpointer, outs):
    check_sway_bindings(binary, wlpointer, outs)


def test_portal(binary, outs):
    check_portal(binary, outs)


def test_gnome_answers(binary, outs):
    check_gnome_answers(binary, outs)


@pytest.mark.parametrize("case", NO_SERVICE, ids=["no-shortcuts", "bind-none", "no-keys", "no-portal", "declined"])
def test_no_service(binary, session, case):
    check_no_service(binary, [case])


def test_plasma_portal(binary, session, request):
    if request.config.getoption("--sway-only"):
        pytest.skip("sway alone: no KWin of this machine's in its session")
    check_plasma_portal(binary)
