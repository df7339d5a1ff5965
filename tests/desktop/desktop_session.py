"""A throwaway Linux desktop for the desktop tests: a private HOME and XDG folders, its own session
bus, and on request an X server (Xvfb) with a window manager (openbox) driven by xdotool. Everything
waits on windows and files; fixed pauses are used only inside a mouse drag, where the toolkits need
the motion spread over time to see a drag at all."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests


def require(*programs):
    missing = [p for p in programs if not shutil.which(p)]
    if missing:
        print("skipped: not installed: " + " ".join(missing))
        sys.exit(SKIP)


def wait_for(condition, seconds=60, what="a condition"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Desktop:
    def __init__(self, build_dir, with_display, label):
        """`label` names the screenshot a failure leaves."""
        self.build = os.path.abspath(build_dir)
        self.label = label
        self.root = tempfile.mkdtemp(prefix="lensbrook-desktop-")
        self.home = os.path.join(self.root, "home")
        self.processes = []
        # What the programs started here print, shown when a test fails.
        self.output = open(os.path.join(self.root, "programs.log"), "wb")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "QT_", "GTK_", "DESKTOP_")) and k != "DISPLAY"}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
        })
        if "ASAN_OPTIONS" in env:
            # Debian's libxkbcommon-x11 hands strndup a keymap name that is not NUL-terminated, which
            # strict string checks report as an overflow in every Qt window on a real X server.
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        self.env = env
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(env[key])
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + os.path.join(env["XDG_RUNTIME_DIR"], "bus")],
                         stdout=subprocess.PIPE)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        if with_display:
            self.start_display()

    def start(self, command, **options):
        options.setdefault("stdout", self.output)
        options.setdefault("stderr", self.output)
        process = subprocess.Popen(command, env=self.env, **options)
        self.processes.append(process)
        return process

    def start_display(self):
        # -displayfd: the server picks a free display and says which once it accepts clients.
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        self.start(["openbox", "--sm-disable"])
        wait_for(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout.count("window id"),
                 what="the window manager")

    def run(self, command, **options):
        options.setdefault("capture_output", True)
        options.setdefault("text", True)
        return subprocess.run(command, env=self.env, **options)

    def windows(self, name):
        """The visible windows whose title is exactly `name`."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name]).stdout.split()
        return found

    def wait_window(self, name, seconds=90):
        return wait_for(lambda: self.windows(name), seconds, "a window named " + name)[0]

    def program_of(self, window):
        """The process that shows `window`, as its _NET_WM_PID names it."""
        return int(self.run(["xdotool", "getwindowpid", window], check=True).stdout)

    def wait_program_end(self, pid, seconds=120):
        """Waits for the process `pid` to end. A program may map a window after its last one closed
        (a loaded window manager maps late), so a test goes on only once the program is gone, never
        merely once no window of its name is up."""
        def ended():
            try:
                with open("/proc/%d/stat" % pid) as stat:
                    return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
            except FileNotFoundError:
                return True
        wait_for(ended, seconds, "process %d to end" % pid)

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], check=True)
        shots = os.environ.get("LENSBROOK_DESKTOP_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            shutil.copy(path, shots)

    def find_colour(self, rgb, tolerance=6):
        """Centre of the screen's pixels of colour `rgb`, or None."""
        shot = os.path.join(self.root, "find.png")
        self.run(["import", "-window", "root", shot], check=True)
        size = self.run(["identify", "-format", "%w %h", shot], check=True).stdout.split()
        width = int(size[0])
        pixels = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        xs, ys = [], []
        for i in range(0, len(pixels) - 2, 3):
            if all(abs(pixels[i + c] - rgb[c]) <= tolerance for c in range(3)):
                xs.append((i // 3) % width)
                ys.append((i // 3) // width)
        if len(xs) < 4:
            return None
        return (sorted(xs)[len(xs) // 2], sorted(ys)[len(ys) // 2])

    def drag(self, start, end):
        """Presses at `start`, moves to `end` in small steps and lets go there."""
        self.run(["xdotool", "mousemove", str(start[0]), str(start[1])], check=True)
        self.run(["xdotool", "mousedown", "1"], check=True)
        steps = 24
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.run(["xdotool", "mousemove", str(x), str(y)], check=True)
            time.sleep(0.04)
        for dx in (2, 0):  # a last motion over the target, which the target answers
            time.sleep(0.4)
            self.run(["xdotool", "mousemove", str(end[0] + dx), str(end[1])], check=True)
        time.sleep(0.4)
        self.run(["xdotool", "mouseup", "1"], check=True)

    def key(self, window, keys):
        """Gives `window` the keyboard focus, once it has it, types `keys`."""
        self.run(["xdotool", "windowactivate", window])
        wait_for(lambda: self.run(["xdotool", "getwindowfocus"]).stdout.strip() == window, 30,
                 "the keyboard focus on window " + window)
        self.run(["xdotool", "key"] + keys, check=True)

    def answer(self, window, name, keys):
        """Types `keys` into the dialog `window` titled `name` until it goes: a dialog mapped and focused
        can still be setting up its default button, and then drops the first key."""
        for _ in range(5):
            self.key(window, keys)
            try:
                return wait_for(lambda: window not in self.windows(name), 10, "the answer to " + name)
            except AssertionError:
                pass
        raise AssertionError("the dialog %s took no answer" % name)

    def describe(self):
        """What a failed test leaves to look at: the windows up, the programs' output, a screenshot."""
        if "DISPLAY" in self.env:
            names = [self.run(["xdotool", "getwindowname", w]).stdout.strip()
                     for w in self.run(["xdotool", "search", "--onlyvisible", "--name", "."]).stdout.split()]
            print("visible windows:", names)
            print("keyboard focus:", self.run(["xdotool", "getwindowfocus", "-f"]).stdout.strip(),
                  self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout.strip())
            try:
                self.screenshot(os.path.join(self.root, self.label + "-failure.png"))
            except subprocess.CalledProcessError:
                pass
        self.output.flush()
        with open(self.output.name, "rb") as log:
            print("programs said:\n" + log.read()[-6000:].decode(errors="replace"))

    def close(self):
        if sys.exc_info()[0] is not None:
            self.describe()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.output.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # Pictures and droplets.
    def make_tiff(self, path, width, height):
        self.run(["vips", "black", path + ".v", str(width), str(height), "--bands", "3"], check=True)
        self.run(["vips", "linear", path + ".v", path, "1", "90", "--uchar"], check=True)
        os.remove(path + ".v")

    def save_droplet(self, folder, name, artist, file_types):
        """Saves a droplet through the real editor: fit within 800, `artist`, JPEG out."""
        tool = os.path.join(self.build, "tests/end_to_end/demo_editor")
        result = self.run([tool, folder, name, artist, "-", str(file_types)])
        if result.returncode != 0:
            raise AssertionError("saving the droplet failed: " + result.stderr)
        return os.path.join(folder, name + ".app")


def tree(path):
    """Every path below `path` with its size, to see that nothing came in or went."""
    entries = {}
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(folder, name)
            entries[os.path.relpath(full, path)] = os.lstat(full).st_size if name in files else -1
    return entries
