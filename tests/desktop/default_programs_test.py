#!/usr/bin/env python3
"""Saved droplets as the desktop's own tools see them, in a private HOME with a viewer and file
managers installed: they are offered for what they accept and for folders, never become the
program that opens anything, start through gio launch and xdg-open with any path, and leave no
entry once deleted.
   default_programs_test.py BUILD_DIR"""
import os
import re
import subprocess
import sys

from desktop_session import Desktop, require, wait_for

TYPES = ["image/jpeg", "image/png", "image/tiff", "image/gif", "inode/directory"]


def gio_mime(desktop, mime_type):
    """(default desktop id or "", every registered id) as `gio mime` gives them."""
    lines = desktop.run(["gio", "mime", mime_type]).stdout.splitlines()
    ids = [word for line in lines for word in line.split() if word.endswith(".desktop")]
    default = ids[0] if lines and lines[0].startswith("Default") else ""
    return default, ids[1:] if default else ids


def defaults(desktop):
    return {t: (desktop.run(["xdg-mime", "query", "default", t]).stdout.strip(), gio_mime(desktop, t)[0])
            for t in TYPES}


def entry_of(desktop, bundle):
    applications = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
    for name in os.listdir(applications):
        path = os.path.join(applications, name)
        if name.endswith(".desktop") and "X-lensBrook-Droplet=%s\n" % bundle in open(path, encoding="utf-8").read():
            return name, path
    raise AssertionError("no entry for " + bundle)


def run_on(desktop, command, bundle_name, result):
    """Starts the droplet through `command`, accepts its warning and waits for `result`."""
    desktop.start(command)
    warning = desktop.wait_window(bundle_name, 90)
    droplet = desktop.program_of(warning)
    desktop.answer(warning, bundle_name, ["Return"])
    wait_for(lambda: os.path.exists(result), 120, result)
    desktop.wait_program_end(droplet)


def main():
    require("gio", "xdg-mime", "xdg-open", "update-desktop-database", "desktop-file-validate", "Xvfb",
            "openbox", "xdotool", "xprop", "vips", "feh", "dbus-daemon")
    desktop = Desktop(sys.argv[1], with_display=True, label="default-programs")
    try:
        before = defaults(desktop)
        assert before["image/jpeg"][1] and before["inode/directory"][1], before  # a viewer and a file manager

        folder = os.path.join(desktop.home, "My Droplets 'n \"quotes\"")
        os.makedirs(folder)
        tiff_only = desktop.save_droplet(folder, "Web Ünï 50%", "Ann", 8)
        all_images = desktop.save_droplet(folder, "All", "Ann", 0)
        applications = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
        tiff_id, tiff_entry = entry_of(desktop, tiff_only)
        all_id, all_entry = entry_of(desktop, all_images)
        mime_line = re.search(r"^MimeType=(.*)$", open(tiff_entry, encoding="utf-8").read(), re.M).group(1)
        assert mime_line == "image/tiff;inode/directory;", mime_line
        for refresh in (False, True):  # as the editor leaves it, and after any installer refreshed it
            if refresh:
                desktop.run(["update-desktop-database", applications], check=True)
            assert defaults(desktop) == before, (refresh, defaults(desktop), before)
            offered = {t: gio_mime(desktop, t)[1] for t in TYPES}
            assert tiff_id in offered["image/tiff"] and tiff_id in offered["inode/directory"], offered
            assert tiff_id not in offered["image/jpeg"] and tiff_id not in offered["image/png"], offered
            assert all(all_id in offered[t] for t in TYPES), offered
        for entry in (tiff_entry, all_entry, os.path.join(folder, "Web Ünï 50%.desktop")):
            check = desktop.run(["desktop-file-validate", entry])
            assert check.returncode == 0 and "error" not in check.stdout, (entry, check.stdout)

        # Both ways of starting a program from its entry, on paths with spaces.
        pictures = os.path.join(desktop.home, "My Pictures")
        os.makedirs(pictures)
        for name in ("a b.tif", "c d.tif"):
            desktop.make_tiff(os.path.join(pictures, name), 1000, 500)
        run_on(desktop, ["gio", "launch", tiff_entry, os.path.join(pictures, "a b.tif")], "Web Ünï 50%",
               os.path.join(pictures, "a b.jpg"))
        # xdg-open runs the default program; only for this step is the droplet made the default.
        desktop.run(["xdg-mime", "default", tiff_id, "image/tiff"], check=True)
        run_on(desktop, ["xdg-open", os.path.join(pictures, "c d.tif")], "Web Ünï 50%",
               os.path.join(pictures, "c d.jpg"))
        os.remove(os.path.join(desktop.env["XDG_CONFIG_HOME"], "mimeapps.list"))

        # A deleted droplet leaves the menus at once, and its entry goes with the next save.
        subprocess.run(["rm", "-rf", all_images, os.path.join(folder, "All.desktop")], check=True)
        assert all(all_id not in gio_mime(desktop, t)[1] for t in TYPES)
        desktop.save_droplet(folder, "Another", "Ann", 8)
        assert not os.path.exists(all_entry)
        assert os.path.exists(tiff_entry)
        print("defaults kept, droplets offered for what they accept, started with any path, deleted ones gone")
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
