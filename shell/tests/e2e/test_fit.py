"""Windows and panels on small and scaled screens: under openbox in Xvfb and under weston, the
first window, a second one, the save panel and the CSV chooser lie inside the screen, whole,
and windows can still be made smaller.

Usage: test_fit.py --shell PATH [unittest arguments]
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_shell  # noqa: E402
from test_desktop import START_TITLE, TOOLS_TITLE, DesktopTest, private_bus  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testing"))
from desktop import Weston, Xdotool, own_screen, port_free, require, wait_for  # noqa: E402

SAVE = "存储"
OPEN = "打开"


def extents(wid):
    """(left, right, top, bottom) of the window manager's frame around the window."""
    out = subprocess.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], capture_output=True,
                         text=True).stdout
    found = [int(v) for v in re.findall(r"\d+", out.split("=")[-1])]
    return tuple(found) if len(found) == 4 else (0, 0, 0, 0)


def x_frame(wid):
    """(x, y, right, bottom) of the window with its frame, in device pixels. (xwininfo: the
    position xdotool reports for a window inside a frame is not the window's own.)"""
    require("xwininfo")
    out = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    values = {key: int(value) for key, value in re.findall(
        r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)", out,
        re.M)}
    if len(values) != 4:
        return (-1, -1, -1, -1)
    x, y = values["Absolute upper-left X"], values["Absolute upper-left Y"]
    width, height = values["Width"], values["Height"]
    left, right, top, bottom = extents(wid)
    return x - left, y - top, x + width + right, y + height + bottom


def inside(frame, width, height):
    return frame[0] >= 0 and frame[1] >= 0 and frame[2] <= width and frame[3] <= height


class Xorg(DesktopTest):
    """Under openbox, on screens from 1024 × 600 up, at scale 1 and 2."""

    # Device pixels and scale: 1920 × 1080 at scale 2 is the 960 × 540 the Wayland test has;
    # 2048 × 1200 and 2732 × 1536 are 1024 × 600 and 1366 × 768 at scale 2. 1366 × 768 at
    # scale 2 is 683 × 384, below the smallest screen the shell is made for: GTK's file
    # chooser cannot be lower than 380 there, so with its title bar it stands at the screen's
    # top edge and only its frame's bottom border and part of its title bar's height do not fit.
    SCREENS = [(1366, 768, 1, True), (1024, 600, 1, True), (1920, 1080, 2, True),
               (2048, 1200, 2, True), (2732, 1536, 2, True), (1366, 768, 2, False)]

    def screen(self, width, height):
        return own_screen(self, f"{width}x{height}x24")

    def assertInside(self, wid, width, height, what):
        frame = wait_for(lambda: (lambda f: inside(f, width, height) and f)(x_frame(wid)),
                         timeout=10)
        self.assertTrue(frame, f"{what} is not inside the {width} × {height} screen: "
                               f"{x_frame(wid)}")

    def assertResizable(self, wid, what):
        hints = subprocess.run(["xprop", "-id", wid, "WM_NORMAL_HINTS"], capture_output=True,
                               text=True).stdout
        minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
        self.assertTrue(minimum, hints)
        _, _, width, height = Xdotool().geometry(wid)
        self.assertLess(int(minimum.group(1)), width, f"{what} cannot be made narrower")
        self.assertLess(int(minimum.group(2)), height, f"{what} cannot be made lower")

    def panel(self, shell, wid, tabs, key, title):
        """Opens a panel from the page's controls (Tab walks the header in order); its id."""
        shell.keys(wid, *(["Tab"] * tabs))
        shell.keys(wid, key)
        found = wait_for(lambda: Xdotool().windows(name=f"^{title}$"), timeout=30)
        self.assertTrue(found, f"no {title} panel")
        return found[0]

    def close_panel(self, panel, title):
        for _ in range(5):
            if not Xdotool().windows(name=f"^{title}$"):
                return
            Xdotool().run("key", "--window", panel, "Escape")
            Xdotool().run("windowfocus", panel)
            Xdotool().run("key", "Escape")
            wait_for(lambda: not Xdotool().windows(name=f"^{title}$"), timeout=4)
        self.assertFalse(Xdotool().windows(name=f"^{title}$"), f"the {title} panel stays")

    def test_windows_and_panels_lie_inside_the_screen(self):
        for width, height, scale, panels_fit in self.SCREENS:
            with self.subTest(screen=f"{width}x{height}", scale=scale):
                self.screen(width, height)
                shell = self.start(launch=False)
                shell.env.update({"DISPLAY": os.environ["DISPLAY"], "GDK_SCALE": str(scale)})
                try:
                    self.run_on(shell, width, height, panels_fit)
                finally:
                    shell.kill()
                    wait_for(port_free, timeout=20)

    def assertPanelFits(self, panel, width, height, fits, what):
        if fits:
            self.assertInside(panel, width, height, what)
            return
        # At the top edge, and the panel itself, without its frame, as high as the screen.
        _, _, top, bottom = extents(panel)
        frame = wait_for(lambda: (lambda f: f[0] >= 0 and f[1] == 0 and f[2] <= width and
                                  f[3] - f[1] - top - bottom <= height and f)(x_frame(panel)),
                         timeout=10)
        self.assertTrue(frame, f"{what} is not as far on the screen as it can be: "
                               f"{x_frame(panel)}")

    def run_on(self, shell, width, height, panels_fit):
        shell.launch()
        first = self.window(shell, START_TITLE)
        self.assertInside(first, width, height, "the first window")
        self.assertResizable(first, "the first window")

        # The new window's page has the keyboard as soon as it has loaded: no click needed.
        shell.keys(first, "ctrl+n")
        second = wait_for(lambda: [w for w, t in shell.windows().items()
                                   if w != first and t == START_TITLE], timeout=40)
        self.assertTrue(second, f"ctrl+n opened no chart window: {shell.windows()}")
        second = second[0]
        self.assertInside(second, width, height, "the second window")
        self.assertNotEqual(x_frame(second)[:2], x_frame(first)[:2])

        save = self.panel(shell, second, 2, "Return", SAVE)  # 导出 CSV
        self.assertPanelFits(save, width, height, panels_fit, "the save panel")
        self.close_panel(save, SAVE)

        shell.keys(second, "ctrl+t")
        tools = self.window(shell, TOOLS_TITLE)
        self.assertInside(tools, width, height, "the tools window")
        chooser = self.panel(shell, tools, 4, "space", OPEN)  # the CSV file input
        self.assertPanelFits(chooser, width, height, panels_fit, "the CSV chooser")
        self.close_panel(chooser, OPEN)

        shell.keys(tools, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0)


class Wayland(DesktopTest):
    """Under weston nested in an X server of the test's own (its keyboard drives the shell),
    at 960 × 540 (scale 2), 1366 × 768 and 1024 × 600."""

    OUTPUTS = [(960, 540, 2), (1366, 768, 1), (1024, 600, 1)]

    def test_windows_and_panels_lie_inside_the_output(self):
        # Room beside the nested compositor's window, where the pointer comes in from.
        own_screen(self, "2100x1300x24", manager=False)
        for width, height, scale in self.OUTPUTS:
            with self.subTest(output=f"{width}x{height}", scale=scale):
                shell = self.start(launch=False)
                try:
                    self.run_on(shell, width, height, scale)
                finally:
                    shell.kill()
                    wait_for(port_free, timeout=20)

    def run_on(self, shell, width, height, scale):
        weston = Weston(shell.env["XDG_RUNTIME_DIR"], shell.home, os.environ["DISPLAY"],
                        size=(width, height), scale=scale)
        try:
            self.drive(shell, weston, width, height)
        finally:
            # Its X window goes too: the next compositor's takes the same corner.
            weston.close()

    def drive(self, shell, weston, width, height):
        del shell.env["DISPLAY"]
        shell.env.update({**weston.client_env(), "DBUS_SESSION_BUS_ADDRESS": private_bus(self)})
        self.assertEqual(weston.output(), (width, height))
        shell.launch()

        def shown(title):
            found = wait_for(lambda: weston.toplevel_geometry(title), timeout=40)
            self.assertTrue(found, f"no {title!r}: {weston.toplevels()}; {shell.said()}")
            return found

        def assertInside(title):
            # Windows are mapped where the compositor decides; their geometry is read from it.
            area = wait_for(lambda: (lambda g: g and inside(g, width, height) and g)(
                weston.toplevel_geometry(title)), timeout=10)
            self.assertTrue(area, f"{title!r} is not inside the {width} × {height} output: "
                                  f"{weston.toplevel_geometry(title)}")

        def press(*keys):
            for key in keys:
                Xdotool().run("key", "--clearmodifiers", key)
                time.sleep(0.2)

        def focus(title):
            x, y, right, _ = shown(title)
            weston.click((x + right) // 2, y + 12)  # its title bar

        x, y, right, bottom = shown(START_TITLE)
        assertInside(START_TITLE)
        Xdotool().run("windowfocus", "--sync", weston.x_window())
        focus(START_TITLE)
        # Start-up may not have ended when the title shows: the key is pressed again.
        for _ in range(3):
            press("ctrl+n")
            if wait_for(lambda: weston.toplevels().count(START_TITLE) == 2, timeout=15):
                break
        self.assertEqual(weston.toplevels().count(START_TITLE), 2, weston.toplevels())
        for index in (0, 1):
            area = [g for g in re.findall(
                r"top-level window '" + re.escape(START_TITLE) +
                r"'.*\n.*\n\s*\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\]",
                weston.scene())]
            self.assertEqual(len(area), 2, weston.scene())
            self.assertTrue(inside(tuple(int(v) for v in area[index]), width, height),
                            f"chart window {index}: {area[index]} on {width} × {height}")

        press("Tab", "Tab", "Return")  # 导出 CSV, in the new window that has the focus
        shown(SAVE)
        assertInside(SAVE)
        press("Escape")
        self.assertTrue(wait_for(lambda: SAVE not in weston.toplevels(), timeout=10))

        focus(START_TITLE)  # weston gives the keyboard to no window when a dialog goes
        press("ctrl+t")
        shown(TOOLS_TITLE)
        press("Tab", "Tab", "Tab", "Tab", "space")  # the CSV file input
        shown(OPEN)
        assertInside(OPEN)
        press("Escape")
        self.assertTrue(wait_for(lambda: OPEN not in weston.toplevels(), timeout=10))
        focus(TOOLS_TITLE)
        press("ctrl+q")
        self.assertEqual(shell.wait_exit(), 0, shell.said())


def main():
    test_shell.run_tests(__doc__, hang_after=580)


if __name__ == "__main__":
    main()
