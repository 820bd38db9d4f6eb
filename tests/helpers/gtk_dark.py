#!/usr/bin/python3
"""A GTK 3 window in the dark variant of its theme, with known text: the
paper corpus's GTK window. Usage: gtk_dark.py TITLE WIDTH HEIGHT"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

title, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
Gtk.Settings.get_default().set_property("gtk-application-prefer-dark-theme", True)
win = Gtk.Window(title=title)
win.set_default_size(width, height)
win.move(0, 0)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6, margin=16)
lines = [
    "The quick brown fox jumps over the lazy dog near the river bank",
    "Compiling module parser with optimisation level two enabled",
    '<span foreground="#ff5555">error:</span> undefined reference to function main in object file',
    '<span foreground="#50fa7b">passed</span> tests seventeen of seventeen finished cleanly',
    '<span foreground="#8be9fd">azure</span> and <span foreground="#ffb86c">orange</span> words',
] + ["Line number %d holds several ordinary words for reading" % i for i in range(1, 7)]
for text in lines:
    label = Gtk.Label(xalign=0)
    label.set_markup(text)
    box.pack_start(label, False, False, 0)
row = Gtk.Box(spacing=12)
for caption in ("Open", "Save", "Close"):
    row.pack_start(Gtk.Button(label=caption), False, False, 0)
box.pack_start(row, False, False, 8)
entry = Gtk.Entry(text="Printers should save their ink")
box.pack_start(entry, False, False, 0)
win.add(box)
win.connect("destroy", Gtk.main_quit)
win.show_all()
Gtk.main()
