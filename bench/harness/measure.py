"""Running one command and measuring it: wall time and peak memory, as GNU time reports them.

Commands run under tools/measure_run, a small C program that starts them with posix_spawn and reaps
them with wait4: the same maximum resident set size that `/usr/bin/time -f %M` prints, with wall time
in nanoseconds and none of this interpreter's start-up or memory in the figures.
"""
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path


class BenchError(RuntimeError):
    """A tool under test failed or produced a wrong result: its figures would mean nothing."""


@dataclass
class Run:
    wall: float       # seconds
    rss_kib: int      # peak resident set size of the process (or the largest of its waited children)
    status: int       # exit code, or -signal
    cpu: float = 0.0  # user + system seconds, its waited children included


def resolve(program: str) -> str:
    """Absolute path of a program, so that spawning does not search PATH inside the timed window."""
    path = program if os.path.isabs(program) else shutil.which(program)
    if not path or not os.access(path, os.X_OK):
        raise BenchError(f"{program}: not found")
    return path


HELPERS = {"measure_run": [], "noop_tool": ["-static"], "spawn_loop": [],
           "vips_linked": ["-Wl,--no-as-needed", "-lvips"],
           "ssim": subprocess.run(["pkg-config", "--cflags", "--libs", "vips"], capture_output=True,
                                  text=True).stdout.split()}
_bin = {}


def build_helpers(src_dir, out_dir):
    """Compile the C helpers in tools/ into out_dir (when missing or older than their source)."""
    out_dir.mkdir(parents=True, exist_ok=True)
    for name, extra in HELPERS.items():
        target, source = out_dir / name, src_dir / f"{name}.c"
        if not target.exists() or target.stat().st_mtime < source.stat().st_mtime:
            cmd = ["cc", "-O2", "-Wall", "-Wextra", "-Wpedantic", "-o", str(target), str(source)]
            if subprocess.run(cmd + extra).returncode != 0:
                if extra != ["-static"]:
                    raise BenchError(f"cannot build {source}")
                subprocess.run(cmd, check=True)  # no static C library here: link it shared
        _bin[name] = target


def helper(name) -> Path:
    return _bin[name]


def spawn(argv, stdin=os.devnull, stdout=os.devnull, stderr=os.devnull, env=None) -> Run:
    """Run argv (argv[0] absolute) to its end with the given files as its standard streams."""
    out = subprocess.run([str(_bin["measure_run"]), str(stdin), str(stdout), str(stderr), *map(str, argv)],
                         capture_output=True, text=True, env=env)
    if out.returncode != 0:
        raise BenchError(f"cannot run {argv[0]}: {out.stderr.strip()}")
    wall, rss, status, cpu = out.stdout.split()
    return Run(float(wall), int(rss), int(status), float(cpu))


@dataclass
class Series:
    """Every run of one tool in one comparison; per_run divides a batch's wall time into per-file time."""
    tool: str
    ours: bool
    per_run: int = 1
    reference: bool = False
    walls: list = field(default_factory=list)
    rss: list = field(default_factory=list)
    cpus: list = field(default_factory=list)
    helper_cpu: float = 0.0  # seconds spent for these runs in sips' resident helper, over all of them
    child_kib: int = 0  # peak memory of the helper's children in a watched run (ChildPeak), added to every run's

    def add(self, run: Run):
        self.walls.append(run.wall / self.per_run)
        self.cpus.append(run.cpu / self.per_run)
        self.rss.append(run.rss_kib)

    @property
    def cpu(self) -> float:
        return statistics.median(self.cpus) + self.helper_cpu / (len(self.cpus) * self.per_run)

    @property
    def wall(self) -> float:
        return statistics.median(self.walls)

    @property
    def peak_mib(self) -> float:
        return (statistics.median(self.rss) + self.child_kib) / 1024.0


def fresh_dir(path: Path) -> Path:
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def warm(paths):
    """Read files once so the first tool of a round does not pay for the disk."""
    for p in paths:
        with open(p, "rb") as f:
            while f.read(1 << 20):
                pass


class Helpers:
    """CPU time of sips' resident helpers in one runtime folder, the children they waited for included.

    A run handed to the helper is done by the helper's child, which the tool does not wait for, so its
    CPU time is not in the tool's own figure. /proc counts it in clock ticks, so it is read around
    every run and summed over a whole series; a helper that has ended keeps what it had at its last
    reading (it ends only after a long idle time, when there is nothing left to count).
    """

    def __init__(self, runtime: Path):
        self.folder = runtime / "lensbrook-sips"
        self.seen = {}  # (pid, start time) -> CPU seconds
        self.tick = os.sysconf("SC_CLK_TCK")

    def pids(self):
        for path in self.folder.glob("*.sock"):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                try:
                    s.connect(str(path))
                except OSError:
                    continue  # a helper that has ended
                yield struct.unpack("3i", s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]

    def cpu(self) -> float:
        for pid in self.pids():
            try:
                fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            self.seen[(pid, fields[19])] = sum(int(f) for f in fields[11:15]) / self.tick
        return sum(self.seen.values())

    def stop(self):
        for pid in list(self.pids()):
            os.kill(pid, signal.SIGTERM)


def helper_start_ms(sips: str, sample: str, folder: Path, rounds: int = 5) -> float:
    """Median CPU time, in ms, of sips' helper itself from its start to its first child's fork:
    loading the engine library and readying libvips, paid once per batch (and again after its idle
    time). Read from /proc/PID/schedstat, in nanoseconds, as the helper runs one thread."""
    costs = []
    for _ in range(rounds):
        runtime = fresh_dir(folder)
        runtime.chmod(0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime))
        if spawn([sips, "-r", "90", sample, "--out", runtime / "out.jpg"], env=env).status != 0:
            raise BenchError(f"sips cannot rotate {sample}")
        helpers = Helpers(runtime)
        for pid in list(helpers.pids()):
            costs.append(int(Path(f"/proc/{pid}/schedstat").read_text().split()[0]) / 1e6)
        helpers.stop()
    if not costs:
        raise BenchError("sips started no helper")
    return statistics.median(costs)


class ChildPeak:
    """Peak resident memory, in KiB, of the children sips' resident helpers fork while a command runs.

    The tool does not wait for them, so their memory is not in its own figure. Each child's VmHWM (a
    high-water mark) is read every millisecond; a peak in a child's very last millisecond would be
    missed. The polling costs processor time, so only one run per tool is watched.
    """

    def __init__(self, helpers):
        self.helpers, self.kib = helpers, 0
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._done.set()
        self._thread.join()

    def _watch(self):
        parents, scanned = [], 0.0
        while not self._done.is_set():
            if time.monotonic() - scanned > 0.05:  # a batch's first run starts its helper
                parents, scanned = list(self.helpers.pids()) if self.helpers else [], time.monotonic()
            for parent in parents:
                try:
                    children = Path(f"/proc/{parent}/task/{parent}/children").read_text().split()
                except OSError:
                    continue
                for child in children:
                    try:
                        status = Path(f"/proc/{child}/status").read_text()
                    except OSError:
                        continue
                    for line in status.splitlines():
                        if line.startswith("VmHWM:"):
                            self.kib = max(self.kib, int(line.split()[1]))
            time.sleep(0.001)


_helpers = None


def watch_helpers(runtime: Path) -> Helpers:
    global _helpers
    _helpers = Helpers(runtime)
    return _helpers


def helper_cpu() -> float:
    return _helpers.cpu() if _helpers else 0.0


def child_peak() -> ChildPeak:
    return ChildPeak(_helpers)
