#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts, for tests.

Owns org.freedesktop.portal.Desktop on the session bus and answers as
xdg-desktop-portal does: CreateSession and BindShortcuts return a request
path at once and answer later with its Response signal. Every call is
written to LOG as one JSON line (Registry.Register and CreateSession with
the caller's unique name). The test drives it through the interface
org.vistrel.TestPortal on the same object:
  Activate(s id)    emits Activated for the session's shortcut
  Change()          emits ShortcutsChanged with other keys
  EndBackend()      the desktop's part of the portal (it owns
                    org.freedesktop.impl.portal.desktop.test) ends and
                    starts again, its sessions lost without a word
With --no-shortcuts the portal runs but offers no GlobalShortcuts (as
xdg-desktop-portal does without a backend for it); with --bind-none it
answers BindShortcuts with no shortcuts taken (as Plasma 5.27 does for a
program it cannot name); with --no-keys it takes them all but gives none
a key (as Hyprland's does); with --decline the user turns them down; with
--gnome it answers a binding as GNOME 48 does: ShortcutsChanged with the
keys, then a Response of code 2 that lists them.

Usage: portal_mock.py LOG [--no-shortcuts | --bind-none | --no-keys | --decline | --gnome]
"""
import json
import sys
import time

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
PROPERTIES = "org.freedesktop.DBus.Properties"
REGISTRY = "org.freedesktop.host.portal.Registry"
BACKEND = "org.freedesktop.impl.portal.desktop.test"


def plain(value):
    """D-Bus values as JSON ones."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.UInt32, dbus.Int32, dbus.UInt64)):
        return int(value)
    return str(value)


class Portal(dbus.service.Object):
    def __init__(self, bus, log, options):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log = log
        self.offer = "--no-shortcuts" not in options
        self.bind_none = "--bind-none" in options
        self.decline = "--decline" in options
        self.no_keys = "--no-keys" in options
        self.gnome = "--gnome" in options
        self.session = None
        self.shortcuts = []

    def record(self, method, *args):
        self.log.write(json.dumps({"method": method, "args": plain(list(args))}) + "\n")
        self.log.flush()

    def answer(self, sender, token, results, code=0):
        """The Response signal on the request object of this call."""
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        msg = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
        msg.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"), signature="ua{sv}")
        GLib.idle_add(lambda: self.bus.send_message(msg) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="", sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        self.record("Register", app_id, sender)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        self.record("Get", interface, prop)
        if interface == SHORTCUTS and prop == "version" and self.offer:
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("No such interface " + interface,
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.record("CreateSession", options, sender)
        if not self.offer:
            raise dbus.exceptions.DBusException("No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")
        self.session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
        return self.answer(sender, options["handle_token"], {"session_handle": self.session})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        self.record("BindShortcuts", session, shortcuts, parent, options)
        self.shortcuts = [(str(i), dict(o)) for i, o in shortcuts]
        bound = [(i, {"description": o["description"],
                      "trigger_description": "" if self.no_keys else o.get("preferred_trigger", "")})
                 for i, o in self.shortcuts]
        if self.decline:
            return self.answer(sender, options["handle_token"], {}, code=1)
        if self.bind_none:
            bound = []
        if self.gnome:
            self.ShortcutsChanged(dbus.ObjectPath(session), dbus.Array(bound, signature="(sa{sv})"))
        return self.answer(sender, options["handle_token"],
                           {"shortcuts": dbus.Array(bound, signature="(sa{sv})")}, code=2 if self.gnome else 0)

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    @dbus.service.method("org.vistrel.TestPortal", in_signature="s", out_signature="b")
    def Activate(self, shortcut):
        if not self.session:
            return False
        self.Activated(dbus.ObjectPath(self.session), shortcut, dbus.UInt64(int(time.time() * 1000)),
                       dbus.Dictionary({}, signature="sv"))
        return True

    @dbus.service.method("org.vistrel.TestPortal", in_signature="", out_signature="")
    def EndBackend(self):
        self.record("EndBackend")
        self.session = None
        self.bus.release_name(BACKEND)
        self.bus.request_name(BACKEND, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)

    @dbus.service.method("org.vistrel.TestPortal", in_signature="", out_signature="b")
    def Change(self):
        if not self.session:
            return False
        changed = [(i, {"description": o["description"], "trigger_description": "Ctrl+Alt+" + i})
                   for i, o in self.shortcuts]
        self.ShortcutsChanged(dbus.ObjectPath(self.session), dbus.Array(changed, signature="(sa{sv})"))
        return True


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(sys.argv[1], "a")
    portal = Portal(bus, log, sys.argv[2:])
    bus.request_name(BACKEND, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    # The name last: a client that sees it may call at once.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    portal.record("started")
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
