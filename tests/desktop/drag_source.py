#!/usr/bin/python3
"""For the desktop tests: a plain window from which a mouse drag carries the files named on the
command line, as a file manager's drag does (text/uri-list, offered as GTK file managers offer it).
The window is one flat colour, so that a test finds it on a screenshot; it quits once a drag ends.
   drag_source.py PATH..."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    uris = [GLib.filename_to_uri(path, None) for path in sys.argv[1:]]
    window = Gtk.Window(title="drag source")
    window.set_default_size(160, 120)
    window.move(0, 0)
    style = Gtk.CssProvider()
    style.load_from_data(b"window { background-color: #ff00ff; }")
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), style,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    box = Gtk.EventBox()
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                        Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK | Gdk.DragAction.ASK)
    box.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris(uris))
    box.connect("drag-end", lambda *args: Gtk.main_quit())
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
