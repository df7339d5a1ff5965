"""WebP, AVIF, HEIC and JPEG XL out of 12 MP camera JPEGs: sips against `vips copy` and the formats' own
encoders (cwebp, avifenc, heif-enc, cjxl), for time, CPU and bytes at a matched quality.

How quality is matched: sips writes at its default quality; `vips copy` gets the same Q and effort (the
same encoder settings through the same library); the formats' own encoders get the setting whose output comes
closest to, and not below, the SSIM of sips's output on the first photo (tools/ssim: mean SSIM of the
luminance, Gaussian window). Every output's SSIM and size are then read on the first round.
"""
import subprocess
from pathlib import Path

from .measure import BenchError, fresh_dir, helper, resolve, spawn
from .suites import Comparison, Tool

DEFAULT_Q = 85  # what sips writes without -s formatOptions


def ssim(reference, output) -> float:
    done = subprocess.run([str(helper("ssim")), str(reference), str(output)], capture_output=True, text=True)
    if done.returncode != 0:
        raise BenchError(f"ssim {output}: {done.stderr.strip()}")
    return float(done.stdout)


def _encode(argv_for, setting, sample, work: Path) -> float:
    out = fresh_dir(work / "calibrate") / "out"
    argv, output = argv_for(setting, sample, out)
    if spawn(argv).status != 0:
        raise BenchError(f"{argv[0]} failed on {sample} at setting {setting}")
    return ssim(sample, output)


def matched_setting(argv_for, settings, target, sample, work: Path):
    """The first of `settings` (ordered from worst to best quality) whose SSIM reaches `target`, by bisection."""
    lo, hi = 0, len(settings) - 1
    while lo < hi:
        mid = (lo + hi) // 2
        if _encode(argv_for, settings[mid], sample, work) >= target:
            hi = mid
        else:
            lo = mid + 1
    return settings[lo]


FORMATS = ("webp", "avif", "heic", "jxl")
# What sips asks of libvips beyond Q. Its HEIC goes through libheif at x265's medium preset, which
# `vips copy` cannot ask for: that row shows libvips' own (slow).
VIPS_OPTIONS = {"avif": ",effort=3"}


def build(sips: str, items: list, quick: bool, work: Path, log, formats=FORMATS) -> list:
    """(comparison, {tool name: setting text}, {tool name: (bytes, ssim)} filled in by the first round)."""
    camera = [i for i in items if i["kind"] == "camera" and i["orientation"] == 1]
    photos = camera[:1] if quick else camera[:3]
    sample = photos[0]["path"]
    vips = resolve("vips")
    comparisons = []
    for fmt in formats:
        def sips_argv(i, s, d, fmt=fmt):
            return [sips, "-s", "format", fmt, s, "--out", d / f"out.{fmt}"], d / f"out.{fmt}"

        options = f"Q={DEFAULT_Q}" + VIPS_OPTIONS.get(fmt, "")

        def vips_argv(i, s, d, fmt=fmt, options=options):
            return [vips, "copy", s, f"{d}/out.{fmt}[{options}]"], d / f"out.{fmt}"

        tools = [Tool("sips", sips_argv, ours=True), Tool("vips copy", vips_argv)]
        settings = {"sips": f"default (Q {DEFAULT_Q})", "vips copy": options}
        peer = _peer(fmt)
        if peer:
            name, argv_for, choices, describe = peer
            argv, out = sips_argv(None, sample, fresh_dir(work / "target"))
            if spawn(argv).status != 0:
                raise BenchError(f"sips cannot write {fmt}")
            target = ssim(sample, out)
            chosen = matched_setting(argv_for, choices, target, sample, work)
            log(f"{fmt}: sips SSIM {target:.5f}; {name} matched at {describe(chosen)}")
            tools.append(Tool(name, lambda i, s, d, a=argv_for, c=chosen: a(c, s, d / "out")))
            settings[name] = describe(chosen)
        measured = {}

        def check(tool, item, output, _stdout, measured=measured):
            if item is photos[0]:
                measured[tool.name] = (Path(output).stat().st_size, ssim(item["path"], output))
            return None

        comparisons.append((Comparison(f"{fmt}_12mp", f"12 MP camera JPEG to {fmt}", photos, tools,
                                       1 if quick else 2, check), settings, measured))
    return comparisons


def _peer(fmt):
    """(name, argv_for(setting, src, out stem), settings from worst to best, setting text) for a format's own
    encoder, or None."""
    if fmt == "webp":
        cwebp = resolve("cwebp")
        return ("cwebp", lambda q, s, o: ([cwebp, "-quiet", "-q", str(q), s, "-o", f"{o}.webp"], Path(f"{o}.webp")),
                list(range(50, 101)), lambda q: f"-q {q}")
    if fmt == "avif":
        avifenc = resolve("avifenc")
        return ("avifenc", lambda q, s, o: ([avifenc, "--min", str(q), "--max", str(q), s, f"{o}.avif"],
                                            Path(f"{o}.avif")),
                list(range(63, -1, -1)), lambda q: f"--min {q} --max {q} (speed 6)")
    if fmt == "heic":
        heif_enc = resolve("heif-enc")
        return ("heif-enc", lambda q, s, o: ([heif_enc, "-q", str(q), "-p", "preset=medium", s, "-o", f"{o}.heic"],
                                             Path(f"{o}.heic")),
                list(range(50, 101)), lambda q: f"-q {q} -p preset=medium")
    if fmt == "jxl":
        # A JPEG is otherwise transcoded without loss, which is another job than encoding its pixels.
        cjxl = resolve("cjxl")
        return ("cjxl", lambda q, s, o: ([cjxl, "-q", str(q), "--lossless_jpeg=0", s, f"{o}.jxl"],
                                         Path(f"{o}.jxl")),
                list(range(50, 101)), lambda q: f"-q {q} --lossless_jpeg=0 (effort 7)")
    return None


def table(title, series, settings, measured) -> list:
    peers = [s for s in series if not s.ours]
    fast = min(peers, key=lambda s: s.wall) if peers else None
    small = min((measured[s.tool][0] for s in peers if s.tool in measured), default=None)
    lines = [f"**{title}** ({len(series[0].walls)} runs per tool; bytes and SSIM of the first photo)", "",
             "| tool | setting | ms per file | x best peer | CPU ms | bytes | x smallest peer | SSIM |",
             "|---|---|---:|---:|---:|---:|---:|---:|"]
    for s in sorted(series, key=lambda s: (not s.ours, s.wall)):
        size, quality = measured.get(s.tool, (0, 0.0))
        name = f"**{s.tool}**" if s.ours else s.tool
        lines.append(f"| {name} | {settings[s.tool]} | {s.wall * 1000:.0f} | {s.wall / fast.wall:.2f} | "
                     f"{s.cpu * 1000:.0f} | {size} | {size / small:.2f} | {quality:.4f} |")
    return lines + [""]
