"""End-to-end tests of the built shell: real GTK windows and WebKitGTK views in an X server,
the real stand-in service or a stub that reports what it saw, keys sent with xdotool.

There is no window manager: windows are found by the shell's pid and their titles, and a window
gets keyboard focus only through `xdotool windowfocus --sync`.

Usage: test_shell.py --shell BUILD/shell/bin/tarvodesk [unittest arguments]
"""

import faulthandler
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testing"))
from desktop import (Display, Xdotool, alive, port_free, require, wait_for,  # noqa: E402
                     web_processes, xdotool)

SHELL = None  # the built executable, from the command line
DEFAULT_TITLE = "Tarvo Markets · 公开版"
ALERT_TITLE = "Tarvo Markets 公开版"
STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stub_service.py")


class Shell:
    """One run of the shell in a home of its own, with a recorder as the default browser.

    With stub=True the shell is a copy of the built one beside a resources folder whose
    reader/reader.py is the stub service; otherwise the built shell with its own resources.
    """

    def __init__(self, root, stub=False, markers=(), home_from=None):
        self.root = root
        self.home = os.path.join(root, "home")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.config_home = os.path.join(self.home, ".config")
        self.data_folder = os.path.join(self.data_home, "Tarvo Markets Public")
        self.browser_log = os.path.join(root, "browser.log")
        self.browser_environment_log = os.path.join(root, "browser.env")
        if home_from:
            shutil.copytree(home_from, self.home, symlinks=True)
        for folder in (self.data_home, self.config_home, os.path.join(self.home, ".cache"),
                       os.path.join(root, "runtime")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        executable = SHELL
        if stub:
            prefix = os.path.join(root, "prefix")
            os.makedirs(os.path.join(prefix, "bin"))
            os.makedirs(os.path.join(prefix, "share", "tarvodesk", "reader"))
            executable = os.path.join(prefix, "bin", "tarvodesk")
            shutil.copy2(SHELL, executable)
            # The web process extension, where the shell looks for it from its own path.
            built = os.path.join(os.path.dirname(SHELL), "..", "lib", "tarvodesk")
            shutil.copytree(built, os.path.join(prefix, "lib", "tarvodesk"))
            shutil.copy2(STUB, os.path.join(prefix, "share", "tarvodesk", "reader", "reader.py"))
        # Files in the data folder that change what the stub does (see stub_service.py).
        for marker in markers:
            os.makedirs(self.data_folder, mode=0o700, exist_ok=True)
            open(os.path.join(self.data_folder, marker), "w").close()
        self.executable = executable
        self.env = self._environment()
        self.process = None

    def launch(self):
        # Kept so a failing test can say what the shell said.
        with open(os.path.join(self.root, "shell.stderr"), "wb") as stderr:
            self.process = subprocess.Popen([self.executable], env=self.env, cwd=self.root,
                                            stdout=subprocess.DEVNULL, stderr=stderr,
                                            start_new_session=True)
        return self

    def said(self):
        """The shell's exit status so far (None while it runs) and the end of its stderr."""
        try:
            with open(os.path.join(self.root, "shell.stderr"), "rb") as f:
                text = f.read()[-2000:].decode("utf-8", "replace")
        except FileNotFoundError:
            text = ""
        return self.process.poll() if self.process else None, text

    def _environment(self):
        # The default browser, whichever way the toolkit asks for it: GIO's handler for https,
        # xdg-open on PATH and BROWSER all record the URL instead of opening it.
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        recorder = os.path.join(tools, "record-url")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nenv > "{self.browser_environment_log}"\n'
                    f'printf "%s\\n" "$1" >> "{self.browser_log}"\n')
        os.chmod(recorder, 0o755)
        os.symlink(recorder, os.path.join(tools, "xdg-open"))
        applications = os.path.join(self.data_home, "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "tarvo-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec={recorder} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n")
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=tarvo-test-browser.desktop\n")
        return {
            "DISPLAY": Display.ensure(),
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "PATH": tools + ":/usr/bin:/bin",
            "BROWSER": recorder,
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        }

    # ---- windows ----

    def windows(self):
        """{window id: title} of the shell's visible windows."""
        return Xdotool().titles(self.process.pid)

    def wait_for_titles(self, expected, timeout=40.0):
        """Waits until the visible windows' titles, sorted, are exactly `expected`."""
        want = sorted(expected)
        return wait_for(lambda: sorted(self.windows().values()) == want and self.windows(),
                        timeout)

    def window_titled(self, title, timeout=40.0):
        found = wait_for(lambda: [w for w, t in self.windows().items() if t == title], timeout)
        return found[0] if found else None

    def keys(self, wid, *keys):
        Xdotool().keys(wid, *keys)

    def geometry(self, wid):
        return Xdotool().geometry(wid)

    # ---- the service ----

    def status(self):
        """The real service's counters, or None before it has written any."""
        try:
            with open(os.path.join(self.data_folder, "reader-status.json")) as f:
                return json.load(f)
        except (OSError, json.JSONDecodeError):
            return None

    def stub_log(self):
        try:
            with open(os.path.join(self.data_folder, "stub-log.jsonl")) as f:
                return [json.loads(line) for line in f if line.endswith("\n")]
        except (FileNotFoundError, NotADirectoryError):
            return []

    def stub_requests(self, path=None):
        return [e for e in self.stub_log()
                if e["event"] == "request" and (path is None or e["path"] == path)]

    def release(self):
        os.remove(os.path.join(self.data_folder, "hold"))

    def browser_urls(self):
        try:
            with open(self.browser_log) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def browser_environment(self):
        """The names of the variables the browser was last started with."""
        with open(self.browser_environment_log) as f:
            return {line.split("=", 1)[0] for line in f if "=" in line}

    def wait_exit(self, timeout=30.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        """Ends the shell's whole session (shell, service, web processes) if anything is left."""
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()


class ShellTest(unittest.TestCase):
    def setUp(self):
        # Another program may still hold the port for a moment (a previous run's service).
        self.assertTrue(wait_for(port_free, timeout=60), "port 18784 stays taken")
        self.tmp = tempfile.TemporaryDirectory(prefix="tarvo-e2e-")
        self.addCleanup(self.tmp.cleanup)
        self.shells = []
        self.addCleanup(self._end_shells)

    def _end_shells(self):
        for shell in self.shells:
            shell.kill()
        wait_for(port_free, timeout=20)

    def start(self, launch=True, **options):
        shell = Shell(os.path.join(self.tmp.name, f"run{len(self.shells)}"), **options)
        self.shells.append(shell)
        return shell.launch() if launch else shell

    def window(self, shell, title, timeout=40.0):
        """The id of the shell's window with this title; fails, saying what there is, if none."""
        wid = shell.window_titled(title, timeout)
        if wid is None:
            status, stderr = shell.said()
            self.fail(f"no window {title!r}; windows: {shell.windows()}; "
                      f"service: {shell.status() or shell.stub_log()[-3:]}; "
                      f"shell exit status: {status}; shell stderr: {stderr!r}")
        return wid

    def assertServiceGone(self, pid):
        self.assertTrue(wait_for(lambda: not alive(pid), timeout=20),
                        f"service process {pid} is still running")


class StartPage(ShellTest):
    """The built shell with its own stand-in service."""

    def test_start_page_tools_window_and_quit_by_closing_the_last_window(self):
        shell = self.start()
        first = self.window(shell, "BTCUSDT · 1h · 公开版")
        status = wait_for(shell.status)
        # One request carried the launch header, and it bought the session.
        self.assertEqual(status["launch_header_requests"], 1)
        self.assertEqual(status["sessions_opened"], 1)
        self.assertEqual(status["refused"], 0)
        service = status["pid"]
        self.assertTrue(alive(service))

        # The tools window carries the session cookie (nothing refused) and no launch header.
        shell.keys(first, "ctrl+t")
        tools = self.window(shell, "工具箱 · 公开版")
        status = shell.status()
        self.assertEqual(status["served"].get("/hub.html"), 1)
        self.assertEqual(status["refused"], 0)
        self.assertEqual(status["launch_header_requests"], 1)
        # Later windows are cascaded from the focused window's top-left corner.
        fx, fy, _, _ = shell.geometry(first)
        tx, ty, _, _ = shell.geometry(tools)
        self.assertEqual((tx - fx, ty - fy), (22, 22))

        shell.keys(tools, "ctrl+w")
        self.assertTrue(shell.wait_for_titles(["BTCUSDT · 1h · 公开版"]))
        self.assertIsNone(shell.process.poll(), "closing one of two windows quit the shell")
        shell.keys(first, "ctrl+w")
        self.assertEqual(shell.wait_exit(), 0)
        self.assertServiceGone(service)

    def test_four_windows_come_back_once_their_shared_web_process_ends(self):
        shell = self.start()
        first = self.window(shell, "BTCUSDT · 1h · 公开版")
        for count in (2, 3, 4):
            shell.keys(first, "ctrl+n")
            self.assertTrue(shell.wait_for_titles(["BTCUSDT · 1h · 公开版"] * count),
                            shell.windows())
        web = web_processes(shell.process.pid)
        self.assertEqual(len(web), 1, "four windows, one web process")
        loaded = lambda: shell.status()["served"].get("/", 0)
        self.assertTrue(wait_for(lambda: loaded() == 4, timeout=10), shell.status())
        os.kill(web[0], signal.SIGKILL)
        # Every window's page is asked for again, and nothing else is shown: a first end
        # is reported by loading the pages again, not by a dialog per window.
        self.assertTrue(wait_for(lambda: loaded() == 8, timeout=30), shell.status())
        self.assertTrue(shell.wait_for_titles(["BTCUSDT · 1h · 公开版"] * 4), shell.windows())
        self.assertEqual(shell.status()["refused"], 0)
        self.assertTrue(web_processes(shell.process.pid))
        self.assertNotIn(web[0], web_processes(shell.process.pid))

    def test_every_window_carries_the_product_icon(self):
        # The icon is looked up once the first window is open: that window takes it then,
        # a later one (the tools window) from the default.
        def icon(wid):
            out = subprocess.run(["xprop", "-id", wid, "_NET_WM_ICON"], capture_output=True,
                                 text=True).stdout
            return "_NET_WM_ICON(CARDINAL) =" in out

        require("xprop")
        shell = self.start()
        first = self.window(shell, "BTCUSDT · 1h · 公开版")
        self.assertTrue(wait_for(lambda: icon(first), timeout=10), "the first window has no icon")
        shell.keys(first, "ctrl+t")
        tools = self.window(shell, "工具箱 · 公开版")
        self.assertTrue(wait_for(lambda: icon(tools), timeout=10), "a later window has no icon")

    def test_killed_shell_leaves_no_service(self):
        shell = self.start()
        self.window(shell, "BTCUSDT · 1h · 公开版")
        service = wait_for(shell.status)["pid"]
        os.kill(shell.process.pid, signal.SIGKILL)
        shell.process.wait()
        # The service sees the end of its input and goes, without anyone signalling it.
        self.assertServiceGone(service)
        self.assertTrue(wait_for(port_free, timeout=20))

    def test_data_folder_that_cannot_be_made_is_reported_over_the_first_window(self):
        blocked = self.start(launch=False)
        # A file where the data folder should be: it cannot be made.
        open(blocked.data_folder, "w").close()
        blocked.launch()
        alert = self.window(blocked, ALERT_TITLE, timeout=20)
        self.assertEqual(sorted(blocked.windows().values()), sorted([ALERT_TITLE, DEFAULT_TITLE]))
        blocked.keys(alert, "Return")
        self.assertEqual(blocked.wait_exit(), 0)
        self.assertTrue(port_free())

    def test_first_window_frame_is_kept_for_the_next_run(self):
        shell = self.start()
        first = self.window(shell, "BTCUSDT · 1h · 公开版")
        xdotool("windowmove", "--sync", first, "100", "80")
        xdotool("windowsize", "--sync", first, "900", "600")
        frames = os.path.join(shell.config_home, "tarvodesk", "frames.ini")
        def saved():
            try:
                with open(frames) as f:
                    text = f.read()
            except FileNotFoundError:
                return False
            return "x=100" in text and "y=80" in text and "width=900" in text
        self.assertTrue(wait_for(saved, timeout=10), "the moved frame was not saved")
        service = shell.status()["pid"]
        shell.keys(first, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0)
        self.assertServiceGone(service)
        self.assertTrue(wait_for(port_free, timeout=20))

        # The same home again: the next run's first window takes the saved frame.
        again = self.start(home_from=shell.home)
        wid = self.window(again, "BTCUSDT · 1h · 公开版")
        self.assertEqual(again.geometry(wid), (100, 80, 900, 600))


class StubService(ShellTest):
    """A copy of the shell beside a stub service that reports what the shell sent."""

    def test_first_load_carries_the_token_once_and_commands_wait_for_start_up(self):
        shell = self.start(stub=True, markers=["hold"])
        first = self.window(shell, DEFAULT_TITLE)
        self.assertTrue(wait_for(lambda: shell.stub_log(), timeout=20), "stub never started")
        start = shell.stub_log()[0]
        self.assertEqual(start["line_length"], 65)
        self.assertTrue(start["line_ok"])

        # Still starting: new chart and toolbox do nothing.
        shell.keys(first, "ctrl+n")
        shell.keys(first, "ctrl+t")
        time.sleep(3)
        self.assertEqual(list(shell.windows().values()), [DEFAULT_TITLE])

        # Another program on this machine may have taken the port meanwhile.
        self.assertTrue(wait_for(port_free, timeout=15), "port 18784 taken")
        shell.release()
        self.window(shell, "Stub Chart · 公开版")
        requests = shell.stub_requests()
        self.assertEqual(len(requests), 1, requests)
        load = requests[0]
        self.assertEqual((load["path"], load["launch_headers"], load["launch_matches"]),
                         ("/", 1, True))
        # The disk cache is bypassed for the first load.
        self.assertEqual((load["cache_control"], load["pragma"]), ("no-cache", "no-cache"))

        shell.keys(first, "ctrl+n")
        shell.keys(first, "ctrl+t")
        self.assertTrue(shell.wait_for_titles(
            ["Stub Chart · 公开版", "Stub Chart · 公开版", "Stub Hub · 公开版"]),
            f"windows: {shell.windows()}")
        later = shell.stub_requests()[1:]
        self.assertEqual(sorted(r["path"] for r in later), ["/", "/hub.html"])
        self.assertTrue(all(r["launch_headers"] == 0 for r in later), later)

    def test_the_page_gets_the_computed_content_size_below_the_menu_bar(self):
        # 95 % of the 1440 × 900 screen's width and 91 % of its height; the window is taller
        # than its page by the menu bar.
        shell = self.start(stub=True)
        first = self.window(shell, "Stub Chart · 公开版")
        sizes = lambda: [e["size"] for e in shell.stub_log() if e["event"] == "size"]
        self.assertTrue(wait_for(sizes, timeout=20))
        self.assertEqual(sizes(), ["1368x819"])
        _, _, width, height = shell.geometry(first)
        self.assertEqual(width, 1368)
        self.assertGreater(height, 819)

    def test_followed_https_link_goes_to_the_browser_only(self):
        shell = self.start(stub=True)
        wid = self.window(shell, "Stub Chart · 公开版")
        xdotool("mousemove", "--window", wid, "600", "400")
        xdotool("click", "1")
        urls = wait_for(shell.browser_urls, timeout=20)
        self.assertEqual(urls, ["https://example.invalid/followed"])
        # The renderer the shell chose for its own web views is not the browser's.
        for name in ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE", "GDK_GL"):
            self.assertNotIn(name, shell.browser_environment())
        time.sleep(1)
        # The window kept its page and nothing else opened or was asked of the service.
        self.assertEqual(list(shell.windows().values()), ["Stub Chart · 公开版"])
        self.assertEqual([r["path"] for r in shell.stub_requests()], ["/"])

    def test_page_opens_a_local_window_cascaded_from_its_own(self):
        shell = self.start(stub=True)
        first = self.window(shell, "Stub Chart · 公开版")
        shell.keys(first, "ctrl+t")
        hub = self.window(shell, "Stub Hub · 公开版")
        xdotool("windowfocus", "--sync", hub)
        xdotool("mousemove", "--window", hub, "600", "400")
        xdotool("click", "1")
        popup = self.window(shell, "Stub Popup · 公开版")
        hx, hy, _, _ = shell.geometry(hub)
        px, py, pw, ph = shell.geometry(popup)
        # One step right of and below its opener, or back at the screen's edge on an axis
        # where that step would take it off the screen.
        sw, sh = (int(v) for v in xdotool("getdisplaygeometry").stdout.split())
        expected = (hx + 22 if hx + 22 + pw <= sw else 0, hy + 22 if hy + 22 + ph <= sh else 0)
        self.assertEqual((px, py), expected)
        self.assertEqual([r["launch_headers"] for r in shell.stub_requests("/popup.html")], [0])
        # The page's window closes like any other; the rest stay.
        shell.keys(popup, "ctrl+w")
        self.assertTrue(shell.wait_for_titles(["Stub Chart · 公开版", "Stub Hub · 公开版"]))
        shell.keys(hub, "ctrl+w")
        self.assertTrue(shell.wait_for_titles(["Stub Chart · 公开版"]))
        self.assertIsNone(shell.process.poll())
        self.assertEqual(shell.browser_urls(), [])

    def test_window_menu_lists_the_open_windows(self):
        shell = self.start(stub=True)
        first = self.window(shell, "Stub Chart · 公开版")
        shell.keys(first, "ctrl+t")
        hub = self.window(shell, "Stub Hub · 公开版")
        # From the tools window: "窗口", past its four items, the first listed window.
        shell.keys(hub, "F10")
        for key in ["Right", "Down", "Down", "Down", "Down", "Down", "Return"]:
            xdotool("key", key)
            time.sleep(0.2)
        focused = wait_for(lambda: xdotool("getwindowfocus").stdout.strip() == first, timeout=10)
        self.assertTrue(focused, "choosing the first window from the list did not bring it up")
        self.assertEqual(sorted(shell.windows().values()), ["Stub Chart · 公开版", "Stub Hub · 公开版"])

    def test_edit_commands_act_on_the_focused_page(self):
        shell = self.start(stub=True)
        first = self.window(shell, "Stub Chart · 公开版")
        shell.keys(first, "ctrl+t")
        hub = self.window(shell, "Stub Hub · 公开版")
        # The field has the focus; the page sends its text (and makes it the document's title).
        typed = lambda text: wait_for(lambda: shell.stub_requests("/typed?" + text), timeout=40)
        shell.keys(hub, "a", "b")
        self.assertTrue(typed("ab"))
        shell.keys(hub, "ctrl+a", "ctrl+c", "End", "ctrl+v")
        self.assertTrue(typed("abab"))
        shell.keys(hub, "ctrl+a", "ctrl+x")
        self.assertTrue(typed("empty"))
        shell.keys(hub, "ctrl+v", "ctrl+v")
        self.assertTrue(typed("abababab"))
        # The window keeps the title its navigation finished with.
        self.assertEqual(sorted(shell.windows().values()), ["Stub Chart · 公开版", "Stub Hub · 公开版"])

    def test_failed_first_load_is_not_a_finished_start(self):
        # The service is ready but the start page never arrives: no error page stands in for
        # it, the window keeps its first title, the commands stay inert and the start-up
        # budget (24 s) runs out into the alert.
        shell = self.start(stub=True, markers=["drop-pages"])
        first = self.window(shell, DEFAULT_TITLE)
        self.assertTrue(wait_for(lambda: shell.stub_requests("/"), timeout=20))
        shell.keys(first, "ctrl+n")
        alert = self.window(shell, ALERT_TITLE, timeout=40)
        self.assertEqual(sorted(shell.windows().values()), sorted([ALERT_TITLE, DEFAULT_TITLE]))
        shell.keys(alert, "Return")
        self.assertEqual(shell.wait_exit(), 0)

    def test_service_end_is_reported_once_then_the_shell_quits(self):
        shell = self.start(stub=True)
        self.window(shell, "Stub Chart · 公开版")
        service = shell.stub_log()[0]["pid"]
        os.kill(service, signal.SIGKILL)
        alert = self.window(shell, ALERT_TITLE, timeout=20)
        shell.keys(alert, "Return")  # its one button, "退出"
        self.assertEqual(shell.wait_exit(), 0)


def run_tests(usage, stub=None, hang_after=None):
    """Runs the calling script's tests: --shell BUILD/shell/bin/tarvodesk [unittest arguments].
    stub: the test service the shells start instead of the stub; hang_after: seconds after which
    a hung run prints where it is and ends, before ctest's own timeout ends it without a word."""
    global SHELL, STUB
    args = sys.argv[1:]
    if len(args) < 2 or args[0] != "--shell":
        sys.exit(usage)
    SHELL = os.path.abspath(args[1])
    if stub:
        STUB = stub
    if hang_after:
        faulthandler.dump_traceback_later(hang_after, exit=True)
    try:
        unittest.main(module="__main__", argv=[sys.argv[0], *args[2:]])
    finally:
        Display.stop()


def main():
    run_tests(__doc__)


if __name__ == "__main__":
    main()
