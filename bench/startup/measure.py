"""Start-up of the shell against the minimal WebKitGTK window, measured from outside.

For each run: a fresh home, the program launched in a session of its own, then every ~10 ms its
process tree is read from /proc (peak RSS = VmHWM of each process, kept until the process goes)
and its windows' titles are read with xdotool, until the start page's title is on a window of the
program's and one more second has passed; then the program is ended and its whole session with
it. Reported: launch → first window on screen, launch → service process started (from the
processes' start times, 10 ms ticks), launch → start page finished (its title on the window),
and the peak RSS of the UI process, WebKitWebProcess, WebKitNetworkProcess and the service.

Run by run.sh, which finds the programs and the display.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from desktop import Xdotool, fresh_home, port_free, wait_for  # noqa: E402

PAGE_TITLE = "BTCUSDT"  # the start page's <title> begins so; the shell adds " · 公开版"
TICK = os.sysconf("SC_CLK_TCK")
ROLES = ("ui", "web", "network", "service")


def wait_port_free(timeout=120.0):
    if not wait_for(port_free, timeout):
        sys.exit("port 18784 stays taken (another shell or service is running)")


def stat_of(pid):
    """(session id, start time in ticks) of a live process, or None."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
    except (OSError, IndexError):
        return None
    if fields[0] == b"Z":
        return None
    return int(fields[3]), int(fields[19])


def status_of(pid):
    """(name, VmHWM in KiB) of a process, or None once it is gone."""
    name, hwm = None, None
    try:
        with open(f"/proc/{pid}/status", "rb") as f:
            for line in f:
                if line.startswith(b"Name:"):
                    name = line.split(None, 1)[1].strip().decode()
                elif line.startswith(b"VmHWM:"):
                    hwm = int(line.split()[1])
    except OSError:
        return None
    return (name, hwm) if hwm is not None else None


def session_members(sid):
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = stat_of(entry)
            if st and st[0] == sid:
                members.append((int(entry), st[1]))
    return members


def role_of(pid, ui, name):
    if pid == ui:
        return "ui"
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    if name.startswith("python3"):
        return "service"
    return None


def titles(pid):
    return list(Xdotool().titles(pid).values())


def environment(root, display, compositing):
    env = {**fresh_home(root), "DISPLAY": display, "LANG": os.environ.get("LANG", "C.UTF-8")}
    if not compositing:
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    return env


def one_run(command, display, compositing, timeout=60.0, linger=1.0):
    """The figures of one run, or None when the page never showed."""
    wait_port_free()
    with tempfile.TemporaryDirectory(prefix="tarvo-startup-") as root:
        env = environment(root, display, compositing)
        launched = time.monotonic()
        process = subprocess.Popen(command, env=env, cwd=root, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        ui = process.pid
        peaks = {role: 0 for role in ROLES}
        started = {}  # role -> start time in ticks
        seen = {}  # pid -> role
        window_at = page_at = None
        deadline = launched + timeout
        while True:
            now = time.monotonic()
            for pid, start in session_members(ui):
                if pid not in seen:
                    st = status_of(pid)
                    if st is None:
                        continue
                    seen[pid] = role_of(pid, ui, st[0])
                    if seen[pid] and seen[pid] not in started:
                        started[seen[pid]] = start
            for pid, role in seen.items():
                if role:
                    st = status_of(pid)
                    if st:
                        peaks[role] = max(peaks[role], st[1])
            if page_at is None:
                shown = titles(ui)
                if shown and window_at is None:
                    window_at = now - launched
                if any(t.startswith(PAGE_TITLE) for t in shown):
                    page_at = now - launched
            if page_at is not None and now - launched > page_at + linger:
                break
            if now > deadline or process.poll() is not None:
                break
            # The service went before the page showed (the port was taken): this run is lost.
            if page_at is None and "service" in started and not any(
                    role == "service" and stat_of(pid) for pid, role in seen.items()):
                break
            time.sleep(0.01)
        try:
            os.killpg(ui, signal.SIGTERM)
            process.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
        try:
            os.killpg(ui, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        if page_at is None:
            return None
        trace = read_trace(os.path.join(env["XDG_DATA_HOME"], "Tarvo Markets Public"), launched)
        ui_start = started.get("ui")
        since_ui = lambda role: (None if ui_start is None or role not in started
                                 else (started[role] - ui_start) / TICK)
        return {"window": window_at, "service": since_ui("service"), "page": page_at, **trace,
                "web_started": since_ui("web"), "network_started": since_ui("network"),
                **{f"rss_{role}": peaks[role] for role in ROLES}}


def read_trace(folder, launched):
    """Milestones of the traced service (seconds after launch), when it ran traced."""
    try:
        with open(os.path.join(folder, "startup-trace.log"), encoding="utf-8") as f:
            events = [line.split(" ", 1) for line in f.read().splitlines()]
    except FileNotFoundError:
        return {}
    times = [(float(t) - launched, event) for t, event in events]
    first = lambda name: next((t for t, e in times if e == name), None)
    requests = [t for t, e in times if e.startswith("request ")]
    return {"py_started": first("started"), "listening": first("listening"),
            "first_request": first("request /"), "last_request": max(requests, default=None)}


def traced_copies(shell, script, root):
    """A copy of the shell's install layout and a service script, both with the traced service."""
    prefix = os.path.join(root, "prefix")
    os.makedirs(os.path.join(prefix, "bin"))
    shutil.copy2(shell, os.path.join(prefix, "bin", "tarvodesk"))
    # The web process extension beside it, as installed: the copy loads the same one.
    shutil.copytree(os.path.join(os.path.dirname(os.path.dirname(shell)), "lib", "tarvodesk"),
                    os.path.join(prefix, "lib", "tarvodesk"))
    resources = os.path.join(prefix, "share", "tarvodesk")
    shutil.copytree(os.path.dirname(os.path.dirname(script)), resources)
    reader = os.path.join(resources, "reader")
    os.replace(os.path.join(reader, "reader.py"), os.path.join(reader, "reader_untraced.py"))
    shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(__file__)), "traced_reader.py"),
                 os.path.join(reader, "reader.py"))
    return os.path.join(prefix, "bin", "tarvodesk"), os.path.join(reader, "reader.py")


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shell", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--script", required=True, help="reader/reader.py for the minimal window")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--compositing", action="store_true",
                        help="leave WebKit's compositing mode on (the tests turn it off)")
    parser.add_argument("--trace", action="store_true",
                        help="both programs run a copy of the service that notes when it listens "
                             "and when requests arrive; adds those milestones")
    args = parser.parse_args()
    display = os.environ.get("DISPLAY")
    if not display or shutil.which("xdotool") is None:
        sys.exit("needs DISPLAY and xdotool")

    shell, script = args.shell, args.script
    if args.trace:
        copies = tempfile.TemporaryDirectory(prefix="tarvo-startup-traced-")
        shell, script = traced_copies(args.shell, args.script, copies.name)
    programs = {"shell": [shell], "minimal": [args.minimal, script]}
    results = {name: [] for name in programs}
    # One unrecorded run each first: the files are in the page cache for both from then on.
    for name, command in programs.items():
        for _ in range(3):
            if one_run(command, display, args.compositing):
                break
    order = list(programs)
    for i in range(args.runs):
        # ABBA order, so a drift of the machine's load falls on both alike.
        for name in (order if i % 2 == 0 else order[::-1]):
            # Another program may take the port between the check and the service's bind.
            for _ in range(3):
                figures = one_run(programs[name], display, args.compositing)
                if figures is not None:
                    break
            if figures is None:
                print(f"run {i + 1} {name}: the start page never showed", file=sys.stderr)
                continue
            results[name].append(figures)
            ms = lambda v: "-" if v is None else f"{v * 1000:.0f}"
            print(f"run {i + 1} {name:7s}: window {ms(figures['window'])} ms, service "
                  f"{ms(figures['service'])} ms, page {ms(figures['page'])} ms; peak RSS MiB ui "
                  f"{figures['rss_ui'] / 1024:.1f} web {figures['rss_web'] / 1024:.1f} "
                  f"network {figures['rss_network'] / 1024:.1f} service "
                  f"{figures['rss_service'] / 1024:.1f}", flush=True)

    rows = [
        ("launch → first window shown (ms)", "window", 1000.0),
        ("launch → service started (ms)", "service", 1000.0),
        ("launch → WebKitNetworkProcess started (ms)", "network_started", 1000.0),
        ("launch → WebKitWebProcess started (ms)", "web_started", 1000.0),
        ("launch → service's interpreter running (ms)", "py_started", 1000.0),
        ("launch → service listening (ms)", "listening", 1000.0),
        ("launch → first request (GET /) (ms)", "first_request", 1000.0),
        ("launch → last sub-resource request (ms)", "last_request", 1000.0),
        ("launch → start page finished (ms)", "page", 1000.0),
        ("peak RSS, UI process (MiB)", "rss_ui", 1 / 1024),
        ("peak RSS, WebKitWebProcess (MiB)", "rss_web", 1 / 1024),
        ("peak RSS, WebKitNetworkProcess (MiB)", "rss_network", 1 / 1024),
        ("peak RSS, UI + web + network (MiB)", "rss_sum", 1 / 1024),
        ("peak RSS, service (python3) (MiB)", "rss_service", 1 / 1024),
    ]
    for runs in results.values():
        for r in runs:
            r["rss_sum"] = r["rss_ui"] + r["rss_web"] + r["rss_network"]
    print()
    print(f"medians of {args.runs} runs "
          f"({len(results['shell'])} shell, {len(results['minimal'])} minimal"
          f"{', compositing on' if args.compositing else ''})")
    print(f"| {'':44s} | {'shell':>8s} | {'minimal':>8s} | {'ratio':>6s} |")
    print(f"|{'-' * 46}|{'-' * 10}|{'-' * 10}|{'-' * 8}|")
    for label, key, scale in rows:
        if not args.trace and key in ("py_started", "listening", "first_request", "last_request"):
            continue
        shell = median([r[key] for r in results["shell"]])
        minimal = median([r[key] for r in results["minimal"]])
        cell = lambda v: "-" if v is None else f"{v * scale:.0f}" if scale > 1 else f"{v * scale:.1f}"
        ratio = f"{shell / minimal:.2f}" if shell and minimal else "-"
        print(f"| {label:44s} | {cell(shell):>8s} | {cell(minimal):>8s} | {ratio:>6s} |")


if __name__ == "__main__":
    main()
