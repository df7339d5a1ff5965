#!/usr/bin/env python3
"""Drops a photo and then a folder on a freshly saved droplet in a real file manager (PCManFM or
Thunar) under Xvfb and openbox, with the mouse, and double-clicks the droplet there.
   file_manager_drop_test.py pcmanfm|thunar BUILD_DIR"""
import os
import subprocess
import sys

from desktop_session import Desktop, require, tree, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
GREEN_HILL = (0x4f, 0x9a, 0x55)  # flat in the droplet's icon, found nowhere else on the screen
DRAG_SOURCE = (0xff, 0x00, 0xff)
NAME = "Tilt 33"


def pixel_size(desktop, path):
    return desktop.run(["vipsheader", "-f", "width", path]).stdout.strip() + "x" + \
        desktop.run(["vipsheader", "-f", "height", path]).stdout.strip()


def drop(desktop, paths, target):
    """Drags `paths` onto `target` until the droplet answers with its warning; returns that window."""
    for attempt in range(3):
        source = desktop.start(["/usr/bin/python3", os.path.join(HERE, "drag_source.py")] + paths)
        start = wait_for(lambda: desktop.find_colour(DRAG_SOURCE), 60, "the drag source")
        desktop.drag(start, target)
        try:
            return desktop.wait_window(NAME, 90)
        except AssertionError:
            # A drop the file manager did not see ran nothing, so it is safe to try again.
            print("attempt %d: no droplet window after the drop" % (attempt + 1))
            source.terminate()
    raise AssertionError("the droplet never ran on " + " ".join(paths))


def main():
    manager, build = sys.argv[1], sys.argv[2]
    require(manager, "Xvfb", "openbox", "xdotool", "xprop", "import", "convert", "vips", "exiftool", "dbus-daemon")
    if subprocess.run(["/usr/bin/python3", "-c", "import gi; gi.require_version('Gtk', '3.0')"]).returncode != 0:
        print("skipped: GTK for Python (python3-gi, gir1.2-gtk-3.0) is not installed")
        sys.exit(77)
    desktop = Desktop(build, with_display=True, label=manager)
    try:
        desk = os.path.join(desktop.home, "Desk")
        photos = os.path.join(desktop.home, "Photos")
        album = os.path.join(photos, "Summer 2023")
        os.makedirs(desk)
        os.makedirs(album)
        photo = os.path.join(photos, "beach photo.tif")
        desktop.make_tiff(photo, 1200, 900)
        desktop.make_tiff(os.path.join(album, "b.tif"), 1000, 1000)

        droplet = desktop.save_droplet(desk, NAME, "Ann Example", 8)  # TIFF files in
        assert sorted(os.listdir(desk)) == [".hidden", NAME + ".app", NAME + ".desktop"], os.listdir(desk)
        assert open(os.path.join(desk, ".hidden")).read() == NAME + ".app\n"
        bundle_before = tree(droplet)
        photos_before = tree(photos)

        desktop.start([manager, desk])
        wait_for(lambda: desktop.run(["xdotool", "search", "--onlyvisible", "--class", manager]).stdout,
                 90, "the file manager's window")
        target = wait_for(lambda: desktop.find_colour(GREEN_HILL), 60, "the droplet's icon")
        desktop.screenshot(os.path.join(desktop.root, "%s-droplet.png" % manager))

        cases = [([photo], [os.path.join(photos, "beach photo.jpg")], "800x600"),
                 ([album], [os.path.join(album, "b.jpg")], "800x800")]
        for paths, results, size in cases:
            warning = drop(desktop, paths, target)
            running = desktop.program_of(warning)
            desktop.answer(warning, NAME, ["Return"])
            # A result's name is taken by an empty file before the tool writes it: wait for the picture.
            wait_for(lambda: all(os.path.exists(r) and pixel_size(desktop, r) == size for r in results), 120,
                     "the %s results of %s" % (size, paths[0]))
            desktop.wait_program_end(running)
            for result in results:
                artist = desktop.run(["exiftool", "-s3", "-Artist", result]).stdout.strip()
                assert artist == "Ann Example", (result, artist)
        # Nothing was moved or copied into the bundle, and the photos stayed where they were.
        assert tree(droplet) == bundle_before
        after = tree(photos)
        assert {k: v for k, v in after.items() if k in photos_before} == photos_before
        assert sorted(set(after) - set(photos_before)) == ["Summer 2023/b.jpg", "beach photo.jpg"], after
        assert sorted(os.listdir(desk)) == [".hidden", NAME + ".app", NAME + ".desktop"], os.listdir(desk)

        # A double-click runs it on nothing: its info alert. PCManFM first asks whether to run the
        # launcher, as it does for every executable file unless told not to in its preferences.
        desktop.run(["xdotool", "mousemove", str(target[0]), str(target[1]), "click", "--repeat", "2",
                     "--delay", "120", "1"], check=True)
        if manager == "pcmanfm":
            desktop.key(desktop.wait_window("Execute File", 60), ["alt+e"])
        info = desktop.wait_window(NAME, 60)
        desktop.screenshot(os.path.join(desktop.root, "%s-info-alert.png" % manager))
        running = desktop.program_of(info)
        desktop.key(info, ["Return"])
        desktop.wait_program_end(running)
        print("%s: photo and folder dropped on the droplet were processed; double-click shows its info" % manager)
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
