"""The shell on real Linux desktops: one running copy per session bus, raising and restoring
windows under a window manager, the maximised round trip, a scaled screen, and weston, headless
and nested in the test's X server.

Usage: test_desktop.py --shell PATH [unittest arguments]
The window manager is openbox, or the one TARVO_TEST_WM names (openbox or metacity).
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_shell  # noqa: E402
from test_shell import ShellTest, xdotool  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testing"))
import desktop  # noqa: E402
from desktop import (Display, Weston, about_icon_problem, accessibility, alive,  # noqa: E402
                     hold_display, own_screen, port_free, private_bus, processes_using,
                     require, screen_pixels, wait_for, window_manager)

APP_ID = "com.tarvomarkets.Tarvodesk"
APP_NAME = "Tarvo Markets 公开版"  # the application's accessible name
START_TITLE = "BTCUSDT · 1h · 公开版"
TOOLS_TITLE = "工具箱 · 公开版"
ABOUT_TITLE = "关于 Tarvo Markets 公开版"


def net_wm_state(wid):
    out = subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], capture_output=True,
                         text=True).stdout
    return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))


def focused():
    return xdotool("getwindowfocus").stdout.strip()


def read_by_assistive_technologies(test, shell):
    """Lets the shell (not yet launched) be read over AT-SPI, on a private session bus whose
    accessibility bus keeps its sockets in the first such shell's runtime folder. One bus for
    the whole test: the accessibility bus also names itself on the X screen, where the next
    one would find the first one's name."""
    shell.env.pop("NO_AT_BRIDGE", None)
    if not getattr(test, "accessible_bus", None):
        test.accessible_bus = private_bus(test, shell.env["XDG_RUNTIME_DIR"])
    shell.env["DBUS_SESSION_BUS_ADDRESS"] = test.accessible_bus


def pixel_folder(test):
    """A folder for an Xvfb's pixels, removed when the test ends."""
    folder = tempfile.mkdtemp(prefix="tarvo-fb-")
    test.addCleanup(lambda: subprocess.run(["rm", "-rf", folder]))
    return folder


def menu(key, *steps):
    """Opens the menus with key on the focused window, then walks them, a moment per step."""
    for step in (key, *steps):
        xdotool("key", step)
        time.sleep(0.2)


class DesktopTest(ShellTest):
    def setUp(self):
        super().setUp()
        hold_display(self, Display.ensure())

    def second_launch(self, shell, **extra):
        """Runs the shell again in the first one's environment; its status and stderr."""
        run = subprocess.run([shell.executable], env={**shell.env, **extra}, cwd=shell.root,
                             capture_output=True, text=True, timeout=60)
        return run.returncode, run.stderr

    def services(self, shell):
        """The live service processes running in this shell's data folder."""
        return self.running_in("/usr/bin/python3", shell.data_folder)

    def shells_running(self, shell):
        """The live shell processes started from this shell's folder."""
        return self.running_in(shell.executable, shell.root)

    @staticmethod
    def running_in(program, folder):
        found = []
        for pid in processes_using(program):
            try:
                if os.readlink(f"/proc/{pid}/cwd") == folder and alive(pid):
                    found.append(pid)
            except OSError:
                pass
        return found


class OneCopy(DesktopTest):
    """One running copy per session, under openbox."""

    def test_second_launch_raises_the_running_copy_and_exits_zero(self):
        window_manager(self)
        shell = self.start(launch=False)
        shell.env["DBUS_SESSION_BUS_ADDRESS"] = private_bus(self)
        shell.launch()
        first = self.window(shell, START_TITLE)
        shell.keys(first, "ctrl+t")
        tools = self.window(shell, TOOLS_TITLE)
        self.assertTrue(wait_for(lambda: focused() == tools, timeout=10))
        service = wait_for(shell.status)["pid"]

        # "隐藏" takes every window off the screen: nothing of the shell is left there, and
        # they come back where they were.
        frames_before = {w: shell.geometry(w) for w in (first, tools)}
        # The tools window moved by the user first.
        xdotool("windowmove", "--sync", tools, "37", "61")
        self.assertTrue(wait_for(lambda: shell.geometry(tools)[:2] != frames_before[tools][:2],
                                 timeout=10))
        frames = {w: shell.geometry(w) for w in (first, tools)}
        shell.keys(tools, "ctrl+h")
        self.assertTrue(wait_for(lambda: not shell.windows(), timeout=10),
                        f"ctrl+h left windows on screen: {shell.windows()}")

        # Launched again: every hidden window comes back, the most recently focused in front.
        status, stderr = self.second_launch(shell)
        self.assertEqual(status, 0, stderr)
        self.assertTrue(shell.wait_for_titles([START_TITLE, TOOLS_TITLE], timeout=10),
                        f"the second launch did not show the windows again: {shell.windows()}")
        self.assertTrue(wait_for(lambda: focused() == tools, timeout=10),
                        "the second launch did not bring the tools window up")
        # Where they were, as large as they were.
        self.assertTrue(wait_for(lambda: {w: shell.geometry(w) for w in frames} == frames,
                                 timeout=10), f"{frames} became "
                        f"{ {w: shell.geometry(w) for w in frames} }")
        self.assertEqual(self.shells_running(shell), [shell.process.pid])
        self.assertEqual(self.services(shell), [service])
        self.assertEqual(wait_for(shell.status)["launch_header_requests"], 1)

        shell.keys(first, "ctrl+m")
        self.assertTrue(wait_for(lambda: "_NET_WM_STATE_HIDDEN" in net_wm_state(first),
                                 timeout=10), "ctrl+m did not minimise the window")
        # The minimised first window comes back from "窗口": past its four items, the first
        # listed window.
        shell.keys(tools, "F10")
        for key in ["Right", "Down", "Down", "Down", "Down", "Down", "Return"]:
            xdotool("key", key)
            time.sleep(0.2)
        self.assertTrue(wait_for(lambda: focused() == first, timeout=10),
                        "choosing the minimised window from the list did not restore it")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", net_wm_state(first))
        self.assertTrue(shell.wait_for_titles([START_TITLE, TOOLS_TITLE], timeout=10),
                        f"windows: {shell.windows()}")

        shell.keys(first, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0)
        self.assertServiceGone(service)

    def test_without_a_session_bus_each_launch_runs_on_its_own(self):
        # No bus address and no bus socket in the runtime folder: no bus is started for the
        # shell (D-Bus's X11 autolaunch runs dbus-launch from PATH; here it would leave a
        # mark), and a second copy runs on its own: it meets the taken port and reports it.
        shell = self.start(launch=False)
        mark = os.path.join(shell.root, "dbus-launch-ran")
        fake = os.path.join(shell.root, "tools", "dbus-launch")
        with open(fake, "w") as f:
            f.write(f'#!/bin/sh\ntouch "{mark}"\nexit 1\n')
        os.chmod(fake, 0o755)
        shell.launch()
        self.window(shell, START_TITLE)
        self.assertFalse(os.path.exists(mark), "the shell tried to start a session bus")
        again = self.start(launch=False)
        again.launch()
        alert = self.window(again, test_shell.ALERT_TITLE, timeout=60)
        again.keys(alert, "Return")
        self.assertEqual(again.wait_exit(), 0)
        self.assertIsNone(shell.process.poll(), "the first copy ended with the second")


class Frames(DesktopTest):
    """The maximised round trip under openbox, and a scaled screen."""

    @staticmethod
    def frames(shell):
        try:
            with open(os.path.join(shell.config_home, "tarvodesk", "frames.ini")) as f:
                return dict(line.strip().split("=", 1) for line in f if "=" in line)
        except FileNotFoundError:
            return {}

    def test_maximised_state_is_kept_beside_the_unmaximised_frame(self):
        window_manager(self)
        shell = self.start()
        first = self.window(shell, START_TITLE)
        xdotool("windowsize", "--sync", first, "900", "600")
        self.assertTrue(wait_for(lambda: self.frames(shell).get("width") == "900", timeout=10))
        subprocess.run(["wmctrl", "-i", "-r", first, "-b", "add,maximized_vert,maximized_horz"])
        kept = lambda: self.frames(shell).get("maximised") == "true" and self.frames(shell)
        frame = wait_for(kept, timeout=10)
        self.assertTrue(frame, f"the maximised state was not kept: {self.frames(shell)}")
        self.assertEqual((frame["width"], frame["height"]), ("900", "600"))

        # A new window from the maximised one: the unmaximised size, not maximised itself.
        shell.keys(first, "ctrl+n")
        second = wait_for(lambda: [w for w in shell.windows() if w != first], timeout=40)
        self.assertTrue(second)
        second = second[0]
        self.assertTrue(wait_for(lambda: shell.geometry(second)[2:] == (900, 600), timeout=10),
                        f"second window {shell.geometry(second)}")
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED_HORZ", net_wm_state(second))
        shell.keys(first, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0)

        # The next run: maximised again, and back to 900 × 600 when unmaximised.
        again = self.start(home_from=shell.home)
        first = self.window(again, START_TITLE)
        self.assertTrue(wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in net_wm_state(first),
                                 timeout=10), "the first window was not restored maximised")
        subprocess.run(["wmctrl", "-i", "-r", first, "-b",
                        "remove,maximized_vert,maximized_horz"])
        self.assertTrue(wait_for(lambda: again.geometry(first)[2:] == (900, 600), timeout=10),
                        f"unmaximised to {again.geometry(first)}")
        again.keys(first, "ctrl+q")
        self.assertEqual(again.wait_exit(), 0)

    def test_a_scaled_small_screen_holds_the_window(self):
        # 1920 × 1080 at scale 2 is a 960 × 540 screen: the window and its minimum fit on it.
        display = own_screen(self, "1920x1080x24")
        shell = self.start(launch=False)
        shell.env.update({"DISPLAY": display, "GDK_SCALE": "2"})
        shell.launch()
        first = self.window(shell, START_TITLE)
        # Its size, title bar included, fits the screen (where it goes is the window
        # manager's call: metacity places new windows itself).
        _, _, width, height = shell.geometry(first)
        extents = subprocess.run(["xprop", "-id", first, "_NET_FRAME_EXTENTS"],
                                 capture_output=True, text=True).stdout
        left, right, top, bottom = (int(v) for v in re.findall(r"\d+", extents.split("=")[-1]))
        self.assertLessEqual(left + width + right, 1920, (width, height, extents))
        self.assertLessEqual(top + height + bottom, 1080, (width, height, extents))
        hints = subprocess.run(["xprop", "-id", first, "WM_NORMAL_HINTS"], capture_output=True,
                               text=True).stdout
        minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
        self.assertTrue(minimum, hints)
        self.assertLessEqual(int(minimum.group(1)), 1920)
        self.assertLessEqual(int(minimum.group(2)), 1080 - 60)  # room for the title bar
        shell.keys(first, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0)


class Repaint(DesktopTest):
    """What a closed menu leaves over the page, under openbox, which composites nothing."""

    def test_a_closed_menu_leaves_the_page_as_it_was(self):
        pixels = tempfile.mkdtemp(prefix="tarvo-fb-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", pixels]))
        display = own_screen(self, "1600x1000x24", fbdir=pixels)
        shell = self.start(launch=False)
        shell.env["DISPLAY"] = display
        shell.launch()
        first = self.window(shell, START_TITLE)
        # The area the first menu opens over: the page just below the menu bar. The pointer
        # stays off the window: the page would answer it (the chart shows what it points at).
        x, y, _, _ = shell.geometry(first)
        xdotool("mousemove", "1", "999")
        area = (x + 2, y + 40, 180, 120)
        # The page has settled once two looks a moment apart agree.
        page = wait_for(lambda: (lambda a: a == screen_pixels(pixels, *area) and a)(
            (time.sleep(0.3), screen_pixels(pixels, *area))[1]), timeout=20)
        self.assertTrue(page, "the page never settled")
        shell.keys(first, "F10")
        self.assertTrue(wait_for(lambda: screen_pixels(pixels, *area) != page, timeout=10),
                        "the menu never opened over the page")
        shell.keys(first, "Escape")
        restored = wait_for(lambda: screen_pixels(pixels, *area) == page, timeout=10)
        left = screen_pixels(pixels, *area)
        changed = [(column // 4, row) for row, (now, was) in enumerate(zip(left, page))
                   for column in range(0, len(now), 4) if now[column:column + 4] != was[column:column + 4]]
        self.assertTrue(restored, f"the menu's area was not drawn again: {len(changed)} pixels "
                        f"differ, from {min(changed, default=None)} to {max(changed, default=None)}")
        shell.keys(first, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0)


class About(DesktopTest):
    """The About panel under openbox: an ordinary window, not a modal one."""

    def test_keys_and_menus_work_while_it_is_open_and_quit_closes_it(self):
        pixels = pixel_folder(self)
        own_screen(self, "1600x1000x24", fbdir=pixels)
        shell = self.start(launch=False)
        shell.env["DISPLAY"] = os.environ["DISPLAY"]
        read_by_assistive_technologies(self, shell)
        shell.launch()
        first = self.window(shell, START_TITLE)
        shell.keys(first, "F10")
        menu("Down", "Return")  # the first menu's first item
        about = self.window(shell, ABOUT_TITLE)
        self.assertTrue(wait_for(lambda: focused() == about, timeout=10))

        # The product's icon, not the toolkit's missing-image one.
        problem = about_icon_problem(shell.env, APP_NAME, ABOUT_TITLE, pixels)
        self.assertIsNone(problem, problem)

        # Its own keys are the menus' keys: a new chart from the panel.
        shell.keys(about, "ctrl+n")
        charts = lambda: [w for w, t in shell.windows().items() if t == START_TITLE]
        self.assertTrue(wait_for(lambda: len(charts()) == 2, timeout=40),
                        f"ctrl+n in the About panel opened nothing: {shell.windows()}")
        # The other windows keep their keys and menus while it stays open: the tools window
        # from the first window's keys, the About panel brought forward from its menu.
        shell.keys(first, "ctrl+t")
        tools = self.window(shell, TOOLS_TITLE)
        self.assertIn(ABOUT_TITLE, shell.windows().values())
        shell.keys(tools, "F10")
        menu("Down", "Return")
        self.assertTrue(wait_for(lambda: focused() == about, timeout=10),
                        "the menu did not bring the open About panel forward")
        self.assertEqual(list(shell.windows().values()).count(ABOUT_TITLE), 1)

        service = wait_for(shell.status)["pid"]
        shell.keys(about, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0, shell.said())
        self.assertServiceGone(service)


class Wayland(DesktopTest):
    """Under weston: headless (start, the start page, a second launch, the quit action) and
    nested in the test's X server, whose keyboard and pointer drive it (the window list,
    minimise, hide, a second launch)."""

    def weston(self, shell, nested=False):
        """A weston for this shell, which is pointed at it (and at a private session bus)."""
        display = Display.ensure() if nested else None
        weston = Weston(shell.env["XDG_RUNTIME_DIR"], shell.home, display)
        self.addCleanup(weston.close)
        del shell.env["DISPLAY"]
        shell.env.update({**weston.client_env(), "DBUS_SESSION_BUS_ADDRESS": private_bus(self)})
        return weston

    def assertCleanEnd(self, shell, service):
        self.assertEqual(shell.wait_exit(), 0, shell.said())
        self.assertServiceGone(service)
        self.assertTrue(wait_for(port_free, timeout=20))
        _, said = shell.said()
        own = [line for line in said.splitlines() if line.startswith("(tarvodesk:")]
        self.assertEqual([line for line in own if "CRITICAL" in line], [], said)

    def assertSizeKeptWithoutPosition(self, shell):
        frame = wait_for(lambda: Frames.frames(shell), timeout=20)
        self.assertTrue(frame, "no frame was kept")
        self.assertNotIn("x", frame)
        self.assertNotIn("y", frame)
        self.assertGreater(int(frame["width"]), 0)

    def test_headless_weston_start_second_launch_and_quit(self):
        shell = self.start(launch=False)
        self.weston(shell)
        shell.launch()
        status = wait_for(lambda: (shell.status() or {}).get("sessions_opened") and shell.status(),
                          timeout=60)
        self.assertTrue(status, f"no start page: {shell.said()}")
        self.assertEqual(status["served"].get("/"), 1)
        service = status["pid"]

        again, stderr = self.second_launch(shell)
        self.assertEqual(again, 0, stderr)
        self.assertEqual(self.shells_running(shell), [shell.process.pid])
        self.assertEqual(self.services(shell), [service])
        self.assertSizeKeptWithoutPosition(shell)

        require("gdbus")
        quit = subprocess.run(
            ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
             "/" + APP_ID.replace(".", "/"), "--method", "org.gtk.Actions.Activate", "quit",
             "[]", "{}"], env=shell.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(quit.returncode, 0, quit.stderr)
        self.assertCleanEnd(shell, service)

    def test_nested_weston_window_list_minimise_hide_and_second_launch(self):
        shell = self.start(launch=False)
        weston = self.weston(shell, nested=True)
        shell.launch()
        shown = lambda *titles: wait_for(lambda: weston.toplevels() == list(titles), timeout=40)
        self.assertTrue(shown(START_TITLE), f"{weston.toplevels()}; {shell.said()}")
        service = wait_for(shell.status)["pid"]
        compositor = weston.x_window()
        self.assertTrue(compositor, "no weston window")
        xdotool("windowfocus", "--sync", compositor)

        def press(*keys):
            for key in keys:
                xdotool("key", "--clearmodifiers", key)
                time.sleep(0.2)

        def click_title_bar(title):
            # Past the client-side shadow, on the title bar: focus, nothing else.
            x, y, right, _ = weston.toplevel_area(title)
            weston.click((x + right) // 2, y + 40)

        def open_menu(key, opened):
            # Held until the menu is on screen: GTK asks for the menu's grab with the serial
            # of the key's latest event, and weston grants it only for the press; a release
            # sent at once (as xdotool does, and no hand does) can come first.
            xdotool("keydown", key)
            menus = wait_for(lambda: opened(weston.popups()), timeout=10)
            xdotool("keyup", key)
            return menus

        def choose_listed(index):
            # "窗口" is the second menu; the open windows follow its four items.
            first = open_menu("F10", lambda menus: menus)
            self.assertTrue(first, "F10 opened no menu")
            # The next menu opens further right; the keys wait until it is the only one open.
            self.assertTrue(open_menu("Right", lambda menus: len(menus) == 1 and menus != first),
                            f"the second menu did not open: {weston.popups()}")
            press(*["Down"] * (5 + index), "Return")
            self.assertTrue(wait_for(lambda: not weston.popups(), timeout=10), "a menu stays")

        def until_shown(act, before, *titles):
            # On a loaded machine a key typed into the nested compositor is now and then lost,
            # and the start page's title can show before start-up has ended, while commands
            # are still ignored: an act that left the windows as they were is made once more.
            for _ in range(2):
                act()
                if wait_for(lambda: weston.toplevels() == list(titles), timeout=15):
                    return True
                if weston.toplevels() != list(before):
                    return False
            return False

        def new_tools():
            click_title_bar(START_TITLE)  # the key goes to the window weston has focused
            press("ctrl+t")

        self.assertTrue(until_shown(new_tools, [START_TITLE], TOOLS_TITLE, START_TITLE),
                        weston.toplevels())

        # Minimised with Ctrl+M, then back from the other window's "窗口", in front.
        press("ctrl+m")
        self.assertTrue(shown(START_TITLE), weston.toplevels())
        click_title_bar(START_TITLE)
        self.assertTrue(until_shown(lambda: choose_listed(1), [START_TITLE], TOOLS_TITLE,
                                    START_TITLE),
                        f"the minimised window did not come back: {weston.toplevels()}")
        # weston offers no activation: a window behind another comes to the front too.
        self.assertTrue(until_shown(lambda: choose_listed(0), [TOOLS_TITLE, START_TITLE],
                                    START_TITLE, TOOLS_TITLE),
                        f"the window behind did not come forward: {weston.toplevels()}")

        # "隐藏" leaves nothing on screen; a second launch shows every window again, the most
        # recently focused in front, and the running copy stays the only one.
        press("ctrl+h")
        self.assertTrue(shown(), f"ctrl+h left windows: {weston.toplevels()}")
        status, stderr = self.second_launch(shell)
        self.assertEqual(status, 0, stderr)
        # weston offers no activation: which comes up in front is the order they are mapped.
        self.assertTrue(wait_for(lambda: sorted(weston.toplevels()) ==
                                 sorted([START_TITLE, TOOLS_TITLE]), timeout=40),
                        f"after a second launch: {weston.toplevels()}")
        self.assertEqual(self.shells_running(shell), [shell.process.pid])
        self.assertEqual(self.services(shell), [service])

        # From there the window behind comes forward from the list.
        front = weston.toplevels()[0]
        behind, index = (START_TITLE, 0) if front == TOOLS_TITLE else (TOOLS_TITLE, 1)
        click_title_bar(front)
        self.assertTrue(until_shown(lambda: choose_listed(index), [front, behind], behind,
                                    front), weston.toplevels())
        self.assertSizeKeptWithoutPosition(shell)
        press("ctrl+q")
        self.assertCleanEnd(shell, service)


class Mutter(DesktopTest):
    """Under a headless mutter (Wayland), which brings a window forward only for an
    activation it vouched for: hidden windows still come back at a second launch. Keys are
    typed over mutter's remote desktop interface; what is on screen is read over AT-SPI."""

    def test_hide_then_a_second_launch_shows_the_windows_again(self):
        shell = self.start(launch=False)
        del shell.env["DISPLAY"]
        del shell.env["NO_AT_BRIDGE"]
        shell.env["DBUS_SESSION_BUS_ADDRESS"] = private_bus(self, shell.env["XDG_RUNTIME_DIR"])
        mutter = desktop.Mutter(shell.env)
        self.addCleanup(mutter.close)
        shell.env.update(mutter.client_env())
        shell.launch()
        frames = lambda state="showing": accessibility.showing(
            accessibility.tree(shell.env, APP_NAME), state=state)
        self.assertTrue(wait_for(lambda: frames() == [START_TITLE], timeout=60),
                        f"no start window: {frames()}; {shell.said()}")
        mutter.keys()  # a keyboard, so that a window can have its focus
        self.assertTrue(wait_for(lambda: frames("active") == [START_TITLE], timeout=20),
                        f"the start window has no keyboard focus: {frames()}")
        service = wait_for(shell.status)["pid"]
        mutter.keys("ctrl+t")
        self.assertTrue(wait_for(lambda: frames("active") == [TOOLS_TITLE], timeout=40),
                        f"no focused tools window: {frames()}")

        mutter.keys("ctrl+h")
        self.assertTrue(wait_for(lambda: frames() == [], timeout=20),
                        f"ctrl+h left windows: {frames()}")
        status, stderr = self.second_launch(shell)
        self.assertEqual(status, 0, stderr)
        self.assertTrue(wait_for(lambda: frames() == sorted([START_TITLE, TOOLS_TITLE]),
                                 timeout=20), f"after a second launch: {frames()}")
        self.assertEqual(self.shells_running(shell), [shell.process.pid])
        self.assertEqual(self.services(shell), [service])

        # The application's "hide" action (as a dock asks for it) does the same, and the
        # desktop's application list activates the running copy over D-Bus.
        self.assertEqual(self.app_call(shell, "org.gtk.Actions.Activate", "hide", "[]", "{}")
                         .returncode, 0)
        self.assertTrue(wait_for(lambda: frames() == [], timeout=20),
                        f"the hide action left windows: {frames()}")
        activate = self.app_call(shell, "org.freedesktop.Application.Activate", "{}")
        self.assertEqual(activate.returncode, 0, activate.stderr)
        self.assertTrue(wait_for(lambda: frames() == sorted([START_TITLE, TOOLS_TITLE]),
                                 timeout=20), f"after the list's activation: {frames()}")

        mutter.keys("ctrl+q")
        self.assertEqual(shell.wait_exit(), 0, shell.said())
        self.assertServiceGone(service)

    @staticmethod
    def app_call(shell, method, *args):
        """Calls a method of the running copy's application object on the session bus."""
        require("gdbus")
        return subprocess.run(
            ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
             "/" + APP_ID.replace(".", "/"), "--method", method, *args], env=shell.env,
            capture_output=True, text=True, timeout=30)


class NoDisplay(unittest.TestCase):
    """Neither X11 nor Wayland: one line that says so, and a failure status."""

    def test_one_line_and_a_failure_status(self):
        env = {"PATH": "/usr/bin:/bin", "HOME": "/nonexistent", "XDG_RUNTIME_DIR": "/nonexistent"}
        run = subprocess.run([test_shell.SHELL], env=env, capture_output=True, text=True,
                             timeout=60)
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(run.stdout, "")
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertIn("graphical session (X11 or Wayland)", lines[0])


def main():
    test_shell.run_tests(__doc__, hang_after=280)  # ctest allows 300 s


if __name__ == "__main__":
    main()
