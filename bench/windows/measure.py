"""The shell against a plain WebKitGTK program, side by side, measured from outside.

One run of a program: a fresh home and a private session bus, the program launched, then
- start: launch → its first window carries the start page's title (the load finished);
- the PSS of its whole process tree (every descendant: web, network, bubblewrap and D-Bus
  proxy processes, the shell's service) once the first window has settled;
- Ctrl+N until 8 windows are open, each timed from the key to the new window's page title, the
  tree's PSS taken at 2 and at 8 windows (the slope between them is the cost of a window);
- the processes of the tree at 8 windows, by name.
Runs alternate between the programs (ABBA) after one unrecorded run of each; medians are
printed with the ratios shell / minimal.

Run by run.sh, which builds the programs and owns the display, the window manager and the
minimal program's page server.
"""

import argparse
import os
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from desktop import Xdotool, fresh_home, port_free, wait_for  # noqa: E402

PAGE_TITLE = "BTCUSDT"  # the start page's <title> begins so
WINDOWS = 8
SETTLE = 2.0  # seconds after a page showed before the tree's PSS is read
# Seconds between runs, once the last run's processes are gone: the kernel frees their
# sandboxes' namespaces in the background, and a start measured meanwhile waits for that.
PAUSE = 3.0


def children_map():
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[0] == b"Z":
            continue
        kids.setdefault(int(fields[1]), []).append(int(entry))
    return kids


def tree(root):
    kids = children_map()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(kids.get(pid, []))
    return found


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return None


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup", "rb") as f:
            for line in f:
                if line.startswith(b"Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss(root):
    return sum(pss_kib(pid) for pid in tree(root)) / 1024.0


def tree_names(root):
    counts = {}
    for pid in tree(root):
        name = name_of(pid)
        if name:
            counts[name] = counts.get(name, 0) + 1
    return counts


def environment(root, display, bus):
    # No dconf service or accessibility bus on the private bus, for both programs alike.
    return {**fresh_home(root), "DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus,
            "LANG": os.environ.get("LANG", "C.UTF-8")}


def start_bus(root):
    read, write = os.pipe()
    daemon = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", f"--print-address={write}",
         f"--address=unix:path={os.path.join(root, 'bus')}"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return daemon, f.readline().strip()


def page_windows(xdo, pid):
    # One program runs at a time on the display: every window with the page's title is its.
    del pid
    return xdo.run("search", "--all", "--onlyvisible", "--name", "^" + PAGE_TITLE).stdout.split()


def one_run(command, display, windows=WINDOWS, timeout=60.0):
    """The figures of one run, or None when a page never showed."""
    xdo = Xdotool(display)
    if not wait_for(port_free, 120.0):
        sys.exit("port 18784 stays taken (another shell or service is running)")
    with tempfile.TemporaryDirectory(prefix="tarvo-windows-") as root:
        bus, address = start_bus(root)
        env = environment(root, display, address)
        launched = time.monotonic()
        process = subprocess.Popen(command, env=env, cwd=root, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        pid = process.pid
        figures = None
        try:
            figures = drive(xdo, pid, launched, windows, timeout)
        finally:
            members = tree(pid)
            try:
                os.killpg(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
            for each in members:
                try:
                    os.kill(each, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            process.wait()
            bus.terminate()
            bus.wait()
            wait_for(lambda: not any(os.path.exists(f"/proc/{each}") for each in members), 10.0)
            time.sleep(PAUSE)
        return figures


def wait_pages(xdo, pid, count, deadline):
    while time.monotonic() < deadline:
        found = page_windows(xdo, pid)
        if len(found) >= count:
            return time.monotonic(), found
        time.sleep(0.005)
    return None, []


def drive(xdo, pid, launched, windows, timeout):
    shown, found = wait_pages(xdo, pid, 1, launched + timeout)
    if shown is None:
        return None
    start = shown - launched
    time.sleep(SETTLE)
    one = tree_pss(pid)
    latencies, pss = [], {1: one}
    for count in range(2, windows + 1):
        # The key goes to the newest window, which the window manager gave the focus.
        xdo.run("windowactivate", "--sync", found[-1])
        sent = time.monotonic()
        xdo.run("key", "--clearmodifiers", "ctrl+n", check=True)
        shown, now = wait_pages(xdo, pid, count, sent + timeout)
        if shown is None:
            return None
        latencies.append(shown - sent)
        found = now_order(found, now)
        if count in (2, windows):
            time.sleep(SETTLE)
            pss[count] = tree_pss(pid)
    names = tree_names(pid)
    return {"start": start, "pss1": one, "slope": (pss[windows] - pss[2]) / max(windows - 2, 1),
            "ctrl_n": statistics.median(latencies), "latencies": latencies,
            "processes": sum(names.values()), "names": names, "pss8": pss[windows]}


def now_order(previous, now):
    """The page windows with the one that just appeared last."""
    old = [wid for wid in previous if wid in now]
    return old + [wid for wid in now if wid not in old]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def describe(names):
    keys = (("WebKitWebProces", "web"), ("WebKitNetworkPr", "network"), ("bwrap", "bwrap"),
            ("xdg-dbus-proxy", "xdg-dbus-proxy"))
    return ", ".join(f"{names.get(key, 0)} {label}" for key, label in keys)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shell", required=True, help="the shell's command line (shell words)")
    parser.add_argument("--minimal", required=True, help="the minimal's command line")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--windows", type=int, default=WINDOWS)
    parser.add_argument("--url", default="", help="replaces @URL@ in the commands' words")
    parser.add_argument("--names", nargs=2, default=["shell", "minimal"], metavar=("A", "B"),
                        help="what to call the two commands (when measuring variants)")
    args = parser.parse_args()
    display = os.environ.get("DISPLAY")
    if not display:
        sys.exit("needs DISPLAY")

    first, second = args.names
    fill = lambda command: [word.replace("@URL@", args.url) for word in shlex.split(command)]
    programs = {first: fill(args.shell), second: fill(args.minimal)}
    results = {name: [] for name in programs}
    for name, command in programs.items():
        one_run(command, display, windows=2)  # unrecorded: the files are cached from then on
    order = list(programs)
    for i in range(args.runs):
        for name in (order if i % 2 == 0 else order[::-1]):
            figures = None
            for _ in range(3):
                figures = one_run(programs[name], display, args.windows)
                if figures is not None:
                    break
            if figures is None:
                print(f"run {i + 1} {name}: a page never showed", file=sys.stderr)
                continue
            results[name].append(figures)
            print(f"run {i + 1} {name}: start {figures['start'] * 1000:.0f} ms, one window "
                  f"{figures['pss1']:.0f} MiB, per window {figures['slope']:.1f} MiB, Ctrl+N "
                  f"{figures['ctrl_n'] * 1000:.0f} ms "
                  f"({' '.join(f'{v * 1000:.0f}' for v in figures['latencies'])}), "
                  f"{figures['processes']} processes ({describe(figures['names'])})",
                  flush=True)

    rows = [
        ("launch → first page's title (ms)", "start", 1000.0, "{:.0f}"),
        ("PSS of the whole tree, one window (MiB)", "pss1", 1.0, "{:.0f}"),
        (f"PSS added per further window, 2→{args.windows} (MiB)", "slope", 1.0, "{:.1f}"),
        ("Ctrl+N → the new window's page loaded (ms)", "ctrl_n", 1000.0, "{:.0f}"),
        (f"processes at {args.windows} windows", "processes", 1.0, "{:.0f}"),
    ]
    print()
    print(f"medians of {len(results[first])} {first} and {len(results[second])} {second} runs")
    print(f"| {'':46s} | {first:>8s} | {second:>8s} | {'ratio':>6s} |")
    print(f"|{'-' * 48}|{'-' * 10}|{'-' * 10}|{'-' * 8}|")
    for label, key, scale, form in rows:
        shell = median([r[key] for r in results[first]])
        minimal = median([r[key] for r in results[second]])
        cell = lambda v: "-" if v is None else form.format(v * scale)
        ratio = f"{shell / minimal:.2f}" if shell is not None and minimal else "-"
        print(f"| {label:46s} | {cell(shell):>8s} | {cell(minimal):>8s} | {ratio:>6s} |")
    for name, runs in results.items():
        if runs:
            print(f"{name} at {args.windows} windows: {describe(runs[-1]['names'])}")


if __name__ == "__main__":
    main()
