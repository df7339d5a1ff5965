#!/usr/bin/env python3
"""Faults injected into the built image tool while it writes a large result over its input.

Usage: check_tool_faults.py SIPS

- killed with SIGKILL, again and again, at moments spread over the run and once while it is seen
  writing its unnamed result: the original is byte-identical, or the whole result when the kill came
  after it took the name, and nothing at all is added to the folder (the result has no name until
  it is complete);
- the disk fills up (a file-size limit, with SIGXFSZ ignored as a full disk sends no signal, and
  with it left at its default, which kills): the original is byte-identical and nothing is left.
"""
import filecmp
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KILLS = 12


def fail(message):
    sys.exit(message)


def make_photo(folder):
    # Noise compresses badly, so a PNG of it takes long enough to write to be caught mid-way.
    path = os.path.join(folder, "photo.jpg")
    noise = os.path.join(folder, "noise.ppm")
    with open(noise, "wb") as f:
        f.write(b"P6 4000 3000 255\n" + os.urandom(4000 * 3000 * 3))
    subprocess.run(["vips", "copy", noise, path + "[Q=95]"], check=True)
    os.unlink(noise)
    return path


def unnamed_result_size(pid, folder):
    """The size of the file the tool is writing in `folder` without a name, or 0."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target.startswith(folder + "/#") and target.endswith("(deleted)"):
                return os.stat(f"/proc/{pid}/fd/{fd}").st_size
    except OSError:
        pass
    return 0


def whole_png(path):
    """Whether `path` is a PNG written through to its end chunk."""
    with open(path, "rb") as f:
        data = f.read()
    return data.startswith(b"\x89PNG\r\n\x1a\n") and data.endswith(b"\x00\x00\x00\x00IEND\xaeB`\x82")


def killed(sips, folder, photo, original, after, while_writing):
    """Kills a run `after` seconds in, or once it has written a megabyte when `while_writing`."""
    # Without a runtime folder the tool does its run itself rather than through its resident
    # helper, so the process watched and killed here is the one that writes.
    in_process = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
    child = subprocess.Popen([sips, "-s", "format", "png", "-s", "formatOptions", "best", photo],
                             stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=in_process)
    deadline = time.monotonic() + (120 if while_writing else after)
    seen = False
    while time.monotonic() < deadline and child.poll() is None:
        if while_writing and unnamed_result_size(child.pid, folder) > (1 << 20):
            seen = True
            break
        time.sleep(0.005)
    child.send_signal(signal.SIGKILL)
    child.wait()
    if while_writing and not seen:
        fail(f"the tool ended (status {child.returncode}) before it was seen writing its result")
    # A kill that lands after the result took the name (the tool still exiting, which under a leak
    # checker takes a while) finds the run done: the whole result in place is as good as success.
    finished = child.returncode == 0 or whole_png(photo)
    if not finished and not filecmp.cmp(photo, original, shallow=False):
        fail(f"SIGKILL after {after:.2f} s changed the original")
    if sorted(os.listdir(folder)) != ["photo.jpg"]:
        fail(f"SIGKILL after {after:.2f} s left {sorted(os.listdir(folder))}")
    if finished:
        shutil.copyfile(original, photo)


def kill_loop(sips, folder, photo, original):
    killed(sips, folder, photo, original, 0, while_writing=True)
    for kill in range(KILLS):
        killed(sips, folder, photo, original, 0.1 + kill * 0.25, while_writing=False)


def disk_full(sips, folder, photo, original, ignore):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (256 << 10, 256 << 10))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignore else signal.SIG_DFL)

    done = subprocess.run([sips, "-s", "format", "png", photo], capture_output=True, preexec_fn=limit,
                          stdin=subprocess.DEVNULL, timeout=300)
    label = "full disk" if ignore else "file-size limit with its signal"
    err = done.stderr.decode(errors="replace")
    if done.returncode == 0:
        fail(f"{label}: reported success")
    if ignore and (len(err.splitlines()) != 1 or not err.startswith("Error: ")):
        fail(f"{label}: wanted one 'Error: ' line, got {err!r}")
    if not filecmp.cmp(photo, original, shallow=False):
        fail(f"{label}: the original changed")
    if sorted(os.listdir(folder)) != ["photo.jpg"]:
        fail(f"{label}: left {sorted(os.listdir(folder))}")


def main(sips):
    with tempfile.TemporaryDirectory() as root:
        folder = os.path.join(root, "photos")
        os.mkdir(folder)
        photo = make_photo(folder)
        original = os.path.join(root, "original.jpg")
        shutil.copyfile(photo, original)
        kill_loop(sips, folder, photo, original)
        disk_full(sips, folder, photo, original, ignore=True)
        disk_full(sips, folder, photo, original, ignore=False)
    print("every fault left the original whole")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
