#!/usr/bin/env python3
"""End-to-end tests of export and file choice in the built shell with the stand-in service
(port 18784: run under the "port18784" lock), each under its own Xvfb.

    shell_e2e.py TARVODESK CASE

The pages are driven from the keyboard: a click on the header's brand text gives the page
focus, and Tab walks the header's controls in order."""

import csv
import io
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "testing"))
from desktop import command_line, parent_of, port_free, require, web_processes  # noqa: E402
from harness import (Child, Display, Failure, Scratch, check, read_bytes,  # noqa: E402
                     run_case, wait_for)

SAVE = "^存储$"
OPEN = "^打开$"
CHART = "^BTCUSDT · 1h · 公开版$"
TOOLS = "^工具箱 · 公开版$"
ALERT = "^Tarvo Markets 公开版$"
NAME = re.compile(r"^OKX_BTCUSDT_1h_[0-9]+\.(png|csv)$")
BRAND = (24, 45)  # the header's brand text, below the menu bar, in window coordinates


class Run:
    def __init__(self, shell):
        # Another program on the service's port makes the shell fail at start: give it a
        # moment to go, then say so plainly.
        wait_for(port_free, "port 18784 to be free (another program holds it)", timeout=60,
                 step=0.5)
        self.scratch = Scratch()
        self.display = Display()
        # The save dialog opens in the toolkit's default folder, the current one.
        self.shell = Child([shell], self.scratch.env(self.display), self.scratch.path("work"))

    def close(self):
        self.shell.close()
        self.display.close()
        self.scratch.close()

    def page(self, title):
        window = self.display.window(title)
        self.display.click(window, *BRAND)
        return window

    def tab_to(self, window, count, key):
        self.display.keys(window, *(["Tab"] * count))
        self.display.keys(window, key)

    def press(self, title, count, key, expect):
        """Gives the page titled title focus, presses Tab count times and then key, and returns
        the window named expect that this brings (a panel, or the page navigated to)."""
        window = self.page(title)
        self.tab_to(window, count, key)
        return self.display.window(expect)

    def titles(self):
        return {w: self.display.x.title(w) for w in self.display.windows(".")}

    def dismiss(self, title, key):
        """Presses key in the dialog until it is gone (the location bar's completion can take
        a key first)."""
        for _ in range(5):
            found = self.display.windows(title)
            if not found:
                return
            try:
                self.display.keys(found[0], key)
            except Failure:
                pass
            try:
                wait_for(lambda: not self.display.windows(title), title + " to close", timeout=4)
                return
            except Failure:
                continue
        raise Failure(title + " stayed open")

    def choose(self, dialog, path):
        self.display.keys(dialog, "ctrl+l", "ctrl+a")
        self.display.type(dialog, path)


def work_files(run):
    return sorted(f for f in os.listdir(run.scratch.path("work")))


def written_files(run):
    """The work folder's files once a write has finished: none, while the writer's hidden
    temporary file is there, or nothing is."""
    files = work_files(run)
    return files if files and not any(f.startswith(".") for f in files) else None


def case_export_then_load_the_csv(run):
    """CSV export with the filled-in name, a cancelled PNG export, a PNG export to a typed
    path, then the exported CSV chosen for the toolbox's file input."""
    run.press(CHART, 2, "Return", SAVE)  # 导出 CSV
    run.dismiss(SAVE, "Return")
    files = wait_for(lambda: written_files(run), "the exported CSV")
    check(len(files) == 1 and NAME.match(files[0]) and files[0].endswith(".csv"),
          "one file under the page's name: %s" % files)
    exported = run.scratch.path("work", files[0])
    text = read_bytes(exported).decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    check(len(rows) > 2 and all(len(r) == len(rows[0]) for r in rows), "a CSV table")
    check(os.stat(exported).st_mode & 0o777 == 0o644, "mode 0644")

    run.press(CHART, 1, "Return", SAVE)  # 导出 PNG
    run.dismiss(SAVE, "Escape")
    check(work_files(run) == files, "cancel wrote nothing")

    target = run.scratch.path("chart.png")
    dialog = run.press(CHART, 1, "Return", SAVE)
    run.display.keys(dialog, "ctrl+a")
    run.display.type(dialog, target)
    run.dismiss(SAVE, "Return")
    png = wait_for(lambda: os.path.exists(target) and read_bytes(target), "the PNG file")
    check(png.startswith(b"\x89PNG\r\n\x1a\n") and png[-8:-4] == b"IEND", "a whole PNG image")

    # The toolbox, by the header's link; its file input is the fourth control.
    window = run.press(CHART, 3, "Return", TOOLS)
    dialog = run.press(TOOLS, 4, "space", OPEN)
    # Another type of file is not taken; the CSV file is.
    run.choose(dialog, target)
    run.display.keys(dialog, "Return")
    run.choose(dialog, exported)
    run.dismiss(OPEN, "Return")
    # The page takes the file and titles itself "工具箱 · 已载入 N 行"; the window keeps the
    # title its navigation finished with (host_e2e's chooser-csv reads what a page got).
    check(run.display.windows(TOOLS) == [window], "the toolbox keeps its window and title")


def case_failed_write_shows_one_alert(run):
    dialog = run.press(CHART, 2, "Return", SAVE)
    run.display.keys(dialog, "ctrl+a")
    target = "/sys/kernel/export.csv"  # sysfs refuses new files even to root
    run.display.type(dialog, target)
    run.dismiss(SAVE, "Return")
    alert = run.display.window(ALERT)  # exactly one
    run.display.keys(alert, "Return")
    wait_for(lambda: not run.display.windows(ALERT), "the alert to close")
    check(not os.path.exists(target), "no file")
    check(work_files(run) == [], "nothing written elsewhere")
    check(run.shell.process.poll() is None, "the shell keeps running")
    run.display.window(CHART)


def case_quit_over_an_open_error_alert(run):
    """The service ends while an export's error alert is open: the failure alert's "退出" ends
    the shell all the same, within seconds."""
    dialog = run.press(CHART, 2, "Return", SAVE)
    run.display.keys(dialog, "ctrl+a")
    run.display.type(dialog, "/sys/kernel/export.csv")
    run.dismiss(SAVE, "Return")
    error = run.display.window(ALERT)  # left open
    service = [pid for pid in os.listdir("/proc")
               if pid.isdigit() and parent_of(pid) == run.shell.process.pid
               and any(arg.endswith("reader.py") for arg in command_line(pid))]
    check(len(service) == 1, "one service process: %s" % service)
    os.kill(int(service[0]), signal.SIGKILL)
    failure = wait_for(lambda: [w for w in run.display.windows(ALERT) if w != error],
                       "the failure alert")[0]
    run.display.keys(failure, "Return")  # its one button, "退出"
    status = wait_for(lambda: run.shell.process.poll() is not None, "the shell to exit",
                      timeout=10)
    check(status and run.shell.process.returncode == 0,
          "exit status %s" % run.shell.process.returncode)


def transient_for(run, dialog):
    require("xprop")
    out = subprocess.run(["xprop", "-display", run.display.name, "-id", dialog,
                          "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
    found = re.search(r"0x[0-9a-f]+", out)
    return int(found.group(0), 16) if found else None


def case_four_windows_each_get_their_own_panels(run):
    """Four chart windows and four toolboxes share one web process: each window's export
    opens its save panel over that window, and each toolbox's file input its chooser over
    that toolbox."""
    first = run.display.window(CHART)
    for key, title in (("ctrl+n", CHART), ("ctrl+t", TOOLS)):
        for _ in range(4 if key == "ctrl+t" else 3):
            before = len(run.display.windows(title))
            run.display.keys(first, key)
            wait_for(lambda: len(run.display.windows(title)) == before + 1, "one more " + title)
    web = web_processes(run.shell.process.pid)
    check(len(web) == 1, "one web process for eight windows: %s" % web)
    for title, control, key, panel in ((CHART, 2, "Return", SAVE), (TOOLS, 4, "space", OPEN)):
        windows = wait_for(lambda: (lambda found: len(found) == 4 and found)(
            run.display.windows(title)), "four windows named " + title)
        for window in windows:
            # No window manager here: the windows overlap, and a click goes to the top one.
            run.display.xdotool("windowraise", window)
            run.display.click(window, *BRAND)
            run.tab_to(window, control, key)
            dialog = run.display.window(panel)
            check(transient_for(run, dialog) == int(window),
                  "the %s panel over its own window %s, not %s"
                  % (panel, window, transient_for(run, dialog)))
            run.dismiss(panel, "Escape")
    check(work_files(run) == [], "nothing was written")


CASES = {
    "four-windows": case_four_windows_each_get_their_own_panels,
    "export-then-load": case_export_then_load_the_csv,
    "failed-write": case_failed_write_shows_one_alert,
    "quit-over-error": case_quit_over_an_open_error_alert,
}


def main():
    shell, name = sys.argv[1], sys.argv[2]
    run = Run(shell)

    def explain():
        # Who holds the service's port, if anyone: the usual cause of a shell that quits at start.
        held = subprocess.run(["ss", "-Hltnp", "sport", "=", ":18784"], capture_output=True,
                              text=True).stdout
        for pid in re.findall(r"pid=([0-9]+)", held):
            subprocess.run(["ps", "-o", "pid,ppid,args", "-p", pid], check=False)
        status, stderr = run.shell.said()
        print("the shell was pid", run.shell.process.pid, "exit status:", status,
              "windows:", run.titles(),
              "focus:", run.display.x.run("getwindowfocus").stdout.strip(),
              "stderr:", stderr[-2000:], file=sys.stderr)

    run_case(name, run, CASES[name], explain)


if __name__ == "__main__":
    main()
