#!/usr/bin/env python3
"""What the add-in costs the host at start-up: time and memory, and where the memory goes.

Starts the stand-in host (xlhost.exe) under Wine to start-up complete, in turn without
the add-in registered and with it, several times, and prints the start-up time ratio,
beside its floor: the host started without the add-in by startup_floor.exe, which then
makes the windows the add-in makes at start-up as plain windows (same kinds, styles,
order and placements, no engine),
the peak memory the add-in adds and a breakdown of that memory. Wine's process counters
stay at 0, so the memory is read from the Linux side: the peak from the kernel's
accounting of the finished process, with the high-water mark so far read when start-up
completes and again once the first paints are in (a peak above the resident figure comes
from memory allocated and freed again before then, or after), the breakdown from the
process's page map at start-up complete, each resident page put down to what the host's
own region map (xlhost --memory-map) says lies there, or else to the Linux mapping it
belongs to.

Run it through bench/startup_footprint.sh, which builds, starts a display and Wine and
makes the prefix; by hand it needs WINEPREFIX, DISPLAY and a running wineserver:

  startup_footprint.py --wine WINE64 --bin BUILD/win64/bin [--runs N] [--version 12.0]
                       [--library OTHER/Marrowick.dll]
"""
import argparse
import bisect
import collections
import os
import re
import statistics
import subprocess
import sys
import threading
import time

PAGE = os.sysconf("SC_PAGE_SIZE")
RUN_TIMEOUT = 120  # seconds for one start of the host
SETTLE_MS = 500    # messages served after start-up complete, before the pages are counted
# The pane stores its region here; the bench removes the store again when it made it.
REGION_STORE = r"HKCU\Software\Microsoft\Office\Excel\Addins\VLMXLForm"
MIB = 1024.0 * 1024.0

# What each part of the breakdown is, as measured on Wine 8 (see the README's benchmark
# line); groups not named here are printed as they are.
NOTES = [
    (r"^section Marrowick\.dll:\.debug", "debug information: waste, the shipped library must be stripped"),
    (r"^image Marrowick\.dll", "the add-in's code, data and resources (inherent; debug sections listed are not)"),
    (r"^image (oleaut32|ole32|combase|rpcrt4|user32|gdi32|win32u|gdiplus|uxtheme|kernelbase|ntdll|msvcrt)\.dll",
     "pages of a system library the host loads too, touched by the add-in's calls (inherent)"),
    (r"^image ", "a library loaded only for the add-in: waste unless the add-in needs it at start-up"),
    (r"^stack wine_rpcrt4_server", "OLE's RPC server thread, started when the pane registers its drop target (inherent)"),
    (r"^stack ", "the stack of a thread (Wine keeps about 1 MiB of each resident)"),
    (r"^heap ", "heap blocks: the add-in's objects, GDI+ objects, cached bitmaps"),
    (r"^private", "private allocations outside the heaps: bitmap bits (back buffers), thunks, large blocks"),
    (r"^mapped ", "a file mapped by the Windows side"),
    (r"^unix .*\.(ttf|otf|ttc|fon)$", "a font file the text rendering loaded"),
    (r"^unix libc\.so", "the C library under Wine (inherent)"),
    (r"^unix .*\.so", "a Linux library under a Wine library loaded only for the add-in: see the images above"),
    (r"^unix \[heap\]|^unix anonymous", "memory of Wine's Linux side: fonts, X11 and GDI state"),
]


def note_for(group):
    for pattern, note in NOTES:
        if re.search(pattern, group):
            return note
    return ""


def winepath(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class HostRun:
    """One start of the host: times, peak and, at start-up complete, the resident pages."""

    def __init__(self, wine, exe, version, env, memory=True):
        self.ok = False
        self.memory = memory        # whether the host prints its region map to count pages
        self.startup_ms = None      # Host::Start, timed inside the host
        self.launch_ms = None       # from launch to the start-up complete line
        self.peak_kib = None        # the process's high-water mark of resident memory
        self.resident_kib = None    # VmRSS at start-up complete
        self.hwm_start_kib = None   # VmHWM when the host reports start-up complete
        self.hwm_settled_kib = None # VmHWM once the first paints are served (before the count)
        self.groups = collections.Counter()  # bytes resident per group at start-up complete
        self.connected = []
        self.error = ""
        self._run(wine, exe, version, env)

    def _run(self, wine, exe, version, env):
        launched = time.monotonic()
        proc = subprocess.Popen([wine, exe, "--version", version, "--exit-after-startup",
                                 "--settle", str(SETTLE_MS)] + (["--memory-map"] if self.memory else []),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=env, text=True, errors="replace")
        regions = []
        watchdog = threading.Timer(RUN_TIMEOUT, proc.kill)
        watchdog.start()
        try:
            for line in proc.stdout:
                line = line.strip()
                if line.startswith("xlhost: start-up complete") and self.launch_ms is None:
                    self.launch_ms = (time.monotonic() - launched) * 1000.0
                    self.hwm_start_kib = status_kib(proc.pid, "VmHWM")
                elif line.startswith("xlhost: start-up took "):
                    self.startup_ms = float(line.split()[3])
                elif line.startswith("xlhost: add-in "):
                    self.connected.append(line[len("xlhost: add-in "):])
                elif line == "xlhost: region end":
                    self.hwm_settled_kib = status_kib(proc.pid, "VmHWM")
                    self.resident_kib = status_kib(proc.pid, "VmRSS")
                    self.groups = attribute_pages(proc.pid, regions)
                    proc.stdin.write("\n")
                    proc.stdin.flush()
                elif line.startswith("xlhost: region "):
                    _, _, base, size, kind, owner = line.split(" ", 5)
                    regions.append((int(base, 16), int(size, 16), kind, owner))
            proc.stdin.close()
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
        finally:
            watchdog.cancel()
            if proc.returncode is None:
                proc.kill()
                proc.wait()
        err = proc.stderr.read()
        self.peak_kib = usage.ru_maxrss
        if proc.returncode != 0 or self.startup_ms is None or (self.memory and not self.groups):
            self.error = "xlhost exited with %s: %s" % (proc.returncode, err.strip()[-400:])
            return
        self.ok = True


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


def read_maps(pid):
    """The process's Linux mappings with resident memory: (start, end, name)."""
    maps = []
    current = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                start, end = (int(x, 16) for x in head[0].split("-"))
                current = [start, end, head[5] if len(head) > 5 else "", 0]
                maps.append(current)
            elif head and head[0] == "Rss:" and current is not None:
                current[3] = int(head[1])
    return [(s, e, n) for s, e, n, rss in maps if rss > 0]


def resident_pages(pid, maps):
    """Every present page of those mappings, with the name of its mapping."""
    pages = {}
    with open("/proc/%d/pagemap" % pid, "rb") as f:
        for start, end, name in maps:
            count = (end - start) // PAGE
            f.seek(start // PAGE * 8)
            data = f.read(count * 8)
            for i in range(len(data) // 8):
                if data[i * 8 + 7] & 0x80:  # bit 63: present
                    pages[start + i * PAGE] = name
    return pages


def group_of_region(kind, owner):
    if kind == "image":
        return "image " + owner.split(":")[0]
    if kind in ("heap", "mapped", "stack"):
        return "%s %s" % (kind, owner)
    return kind


def group_of_mapping(name):
    if not name:
        return "unix anonymous"
    if name.startswith("["):
        return "unix " + name
    base = os.path.basename(name)
    return "unix " + base


def attribute_pages(pid, regions):
    pages = resident_pages(pid, read_maps(pid))
    groups = collections.Counter()
    for base, size, kind, owner in regions:
        group = group_of_region(kind, owner)
        section = "section " + owner if kind == "image" else None
        for page in range(base, base + size, PAGE):
            if pages.pop(page, None) is not None:
                groups[group] += PAGE
                if section:
                    groups[section] += PAGE
    for name in pages.values():
        groups[group_of_mapping(name)] += PAGE
    return groups


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wine", required=True, help="the 64-bit Wine loader")
    parser.add_argument("--bin", required=True, help="the win64 build's bin folder")
    parser.add_argument("--runs", type=int, default=5, help="counted runs of each kind (default 5)")
    parser.add_argument("--version", default="12.0", help="the host version (default 12.0)")
    parser.add_argument("--library", help="the add-in library to register (default BIN/Marrowick.dll)")
    args = parser.parse_args()

    exe = os.path.join(args.bin, "xlhost.exe")
    floor_exe = os.path.join(args.bin, "startup_floor.exe")
    library = args.library or os.path.join(args.bin, "Marrowick.dll")
    env = dict(os.environ)
    with open(os.path.splitext(library)[0] + ".ini", "wb") as f:
        f.write(b"[CONFIG]\r\nPRIVILEGES=USER\r\n")

    def register(on):
        command = [args.wine, "regsvr32", "/s"] + ([] if on else ["/u"]) + [winepath(library)]
        subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reg(*words):
        return subprocess.run([args.wine, "reg"] + list(words), env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    store_existed = reg("query", REGION_STORE)
    load_before = os.getloadavg()
    try:
        pairs = measure(args, exe, floor_exe, library, env, register)
    finally:
        register(False)
        if not store_existed:
            reg("delete", REGION_STORE, "/f")
    if pairs is None:
        return 1
    report(*pairs)
    # Other work on the machine stretches the times of both kinds of run, not always alike.
    print()
    print("machine load (1, 5, 15 min) before %.2f %.2f %.2f, after %.2f %.2f %.2f, on %d cores"
          % (load_before + os.getloadavg() + (os.cpu_count(),)))
    return 0


def measure(args, exe, floor_exe, library, env, register):
    print("stand-in host %s, %d runs each after one warm-up, in turn without, with the add-in's windows made "
          "plain (startup_floor.exe: the floor) and with %s (%.1f MiB)"
          % (args.version, args.runs, os.path.basename(library), os.path.getsize(library) / MIB))
    pairs = []
    floors = []  # the floor run of each pair
    for i in range(args.runs + 1):
        register(False)
        without = HostRun(args.wine, exe, args.version, env)
        floor = HostRun(args.wine, floor_exe, args.version, env, memory=False)
        register(True)
        with_ = HostRun(args.wine, exe, args.version, env)
        for run, label in ((without, "without"), (floor, "with the plain windows of"), (with_, "with")):
            if not run.ok:
                print("run %d %s the add-in failed: %s" % (i, label, run.error), file=sys.stderr)
                return None
        if not any(c.endswith(" connected") for c in with_.connected):
            print("the add-in did not connect: %s" % with_.connected, file=sys.stderr)
            return None
        if i > 0:
            pairs.append((without, with_))
            floors.append(floor)
    return pairs, floors


def report(pairs, floors):
    """Medians over the pairs; ratios and differences are taken pair by pair."""
    def row(label, get, unit, scale=1.0):
        a = [get(w) / scale for w, _ in pairs]
        b = [get(x) / scale for _, x in pairs]
        print("%-36s without %8.2f %s   with %8.2f %s" % (label, median(a), unit, median(b), unit), end="")
        return a, b

    def ratio(a, b, get):
        ratios = [y / x for x, y in zip(a, b)]
        floor = [get(f) / x for x, f in zip(a, floors)]
        print("   ratio %.2f (floor %.2f, target 1.20 or less; pairs %.2f .. %.2f; ratio/floor %.2f)"
              % (median(ratios), median(floor), min(ratios), max(ratios),
                 median([r / f for r, f in zip(ratios, floor)])))

    startup = lambda r: r.startup_ms
    launch = lambda r: r.launch_ms
    ratio(*row("start-up (Host::Start, in the host)", startup, "ms"), startup)
    ratio(*row("launch to start-up complete", launch, "ms"), launch)
    a, b = row("peak resident memory", lambda r: r.peak_kib, "MiB", 1024.0)
    print("   added %+.2f MiB (target +5 MiB or less)" % median([y - x for x, y in zip(a, b)]))
    # Where in the run the peak is reached: the high-water mark so far at two points.
    a, b = row("  of it, reached by start-up complete", lambda r: r.hwm_start_kib, "MiB", 1024.0)
    print("   added %+.2f MiB" % median([y - x for x, y in zip(a, b)]))
    a, b = row("  reached once the first paints are in", lambda r: r.hwm_settled_kib, "MiB", 1024.0)
    print("   added %+.2f MiB" % median([y - x for x, y in zip(a, b)]))
    a, b = row("resident at start-up complete", lambda r: r.resident_kib, "MiB", 1024.0)
    print("   added %+.2f MiB" % median([y - x for x, y in zip(a, b)]))

    # The breakdown: each group's median difference over the pairs.
    names = set()
    for w, x in pairs:
        names.update(w.groups)
        names.update(x.groups)
    added = {n: median([(x.groups[n] - w.groups[n]) / MIB for w, x in pairs]) for n in names}
    total = median([(sum(v for k, v in x.groups.items() if not k.startswith("section "))
                     - sum(v for k, v in w.groups.items() if not k.startswith("section "))) / MIB
                    for w, x in pairs])
    kinds = [("image", "module images (code, data, resources)"), ("stack", "thread stacks"),
             ("heap", "heaps (objects, GDI+ objects, small bitmaps)"),
             ("private", "private blocks (bitmap bits, back buffers, thunks)"), ("mapped", "mapped files"),
             ("unix", "Wine's Linux side (libraries, fonts, X11)")]
    print()
    print("the added memory by kind (resident pages at start-up complete, median of with minus without):")
    for kind, label in kinds:
        def of_kind(run):
            return sum(v for k, v in run.groups.items() if k.split(" ")[0] == kind)
        print("  %+8.2f MiB  %s" % (median([(of_kind(x) - of_kind(w)) / MIB for w, x in pairs]), label))
    print()
    print("where the added memory goes, group by group:")
    shown = 0.0
    for name in sorted((n for n in names if not n.startswith("section ")), key=lambda n: -abs(added[n])):
        if abs(added[name]) < 0.05:
            continue
        shown += added[name]
        print("  %+8.2f MiB  %-36s %s" % (added[name], name, note_for(name)))
        if name.startswith("image "):
            module = name[len("image "):]
            for section in sorted(n for n in names if n.startswith("section " + module + ":")):
                if abs(added[section]) >= 0.05:
                    print("  %8s      %+7.2f MiB %-20s %s" % ("", added[section], section[len("section " + module) + 1:],
                                                          note_for(section) if ".debug" in section else ""))
    print("  %+8.2f MiB  %-36s" % (total - shown, "smaller groups (each under 0.05 MiB)"))
    print("  %+8.2f MiB  total" % total)


if __name__ == "__main__":
    sys.exit(main())
