"""What a user reads, under openbox in Xvfb: the menu bar's text against its background under
light, dark and high-contrast themes, measured from the screen's pixels; and the toolkit's own
texts (the About panel, the save panel, the overwrite question, a failed save's alert, the
file input, the CSV chooser and the page's context menu) in Chinese whatever the session's
locale, read over AT-SPI, under openbox and under a headless mutter (Wayland).

Usage: test_readable.py --shell PATH [unittest arguments]
"""

import collections
import errno
import gettext
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_shell  # noqa: E402
from test_desktop import (ABOUT_TITLE, APP_NAME, START_TITLE, TOOLS_TITLE,  # noqa: E402
                          DesktopTest, menu, own_screen, pixel_folder,
                          read_by_assistive_technologies)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testing"))
from desktop import (Mutter, Xdotool, accessibility, port_free,  # noqa: E402
                     private_bus, screen_colours, wait_for)

SAVE = "存储"
OPEN = "打开"
MENU_TITLES = ["Tarvo Markets", "窗口", "编辑"]


def luminance(colour):
    """The relative luminance of an sRGB colour (0-255 channels), as contrast ratios use it."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def text_contrast(rows):
    """(ratio, text colour, background) of a rectangle holding text: the background is its
    most common colour, the text the colour furthest from it (the glyphs' solid strokes; their
    smoothed edges lie between the two)."""
    counts = collections.Counter(c for row in rows for c in row)
    background = counts.most_common(1)[0][0]
    text = max(counts, key=lambda c: contrast(c, background))
    return contrast(text, background), text, background


class Contrast(DesktopTest):
    """The menu bar stays readable whatever theme GTK is given."""

    THEMES = ["Adwaita", "Adwaita:dark", "HighContrast", "HighContrastInverse"]
    MINIMUM = 4.5

    def test_menu_bar_text_against_its_background(self):
        pixels = pixel_folder(self)
        own_screen(self, "1600x1000x24", fbdir=pixels)
        for theme in self.THEMES:
            with self.subTest(theme=theme):
                shell = self.start(launch=False)
                shell.env.update({"DISPLAY": os.environ["DISPLAY"], "GTK_THEME": theme})
                read_by_assistive_technologies(self, shell)
                try:
                    self.measure(shell, pixels)
                finally:
                    shell.kill()
                    wait_for(port_free, timeout=20)

    def measure(self, shell, pixels):
        shell.launch()
        first = self.window(shell, START_TITLE)
        Xdotool().run("mousemove", "1", "999")  # nothing under the pointer is highlighted

        def titles():
            found = {n["name"]: n["extents"] for n in accessibility.find(
                accessibility.tree(shell.env, APP_NAME), role="menu")
                if n.get("name") in MENU_TITLES and n.get("extents")}
            return len(found) == len(MENU_TITLES) and found

        where = wait_for(titles, timeout=30)
        self.assertTrue(where, "the menu bar's titles are not on the screen")
        # The window has been drawn once two looks a moment apart agree.
        look = lambda: [screen_colours(pixels, *where[t]) for t in MENU_TITLES]
        settled = wait_for(lambda: (lambda a: a == look() and a)((time.sleep(0.3), look())[1]),
                           timeout=20)
        self.assertTrue(settled, "the menu bar never settled")
        for title, rows in zip(MENU_TITLES, settled):
            ratio, text, background = text_contrast(rows)
            self.assertGreaterEqual(
                ratio, self.MINIMUM, f"{title!r}: text #{bytes(text).hex()} on "
                f"#{bytes(background).hex()} is {ratio:.2f}:1")
        shell.keys(first, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0, shell.said())


class Chinese(DesktopTest):
    """GTK's and WebKitGTK's own texts in Chinese (their Debian translations) under locales
    that are not Chinese; the English they replace nowhere."""

    LOCALES = [
        {"LANG": "C.UTF-8"},
        {"LC_ALL": "C"},
        # A locale this system may not have (then the C library runs in "C").
        {"LANG": "en_US.UTF-8", "LANGUAGE": "en_US:en"},
    ]
    # Each panel: the texts it must show, and the English ones it must not.
    ABOUT = (["关闭(C)"], ["About Tarvo Markets 公开版", "Close", "_Close", "Credits"])
    SAVE_PANEL = (["名称(N)：", "主目录", "桌面", "其他位置", "名称", "大小", "修改日期", "取消"],
                  ["Name:", "_Name:", "Home", "Desktop", "Other Locations", "Name", "Size",
                   "Modified", "Cancel", "_Cancel"])
    OVERWRITE = (["已经存在名为“old.csv”的文件。您想要替换它吗？", "替换(R)", "取消(C)"],
                 ["Replace", "_Replace", "Cancel", "_Cancel"])
    FILE_INPUT = (["选择文件"], ["Choose File", "no file selected"])
    CONTEXT_MENU = (["复制(C)"], ["Copy", "_Copy"])
    CHOOSER = (["最近使用", "主目录", "桌面", "其他位置", "名称", "大小", "取消", OPEN],
               ["Recent", "Home", "Desktop", "Other Locations", "Name", "Size", "Cancel",
                "_Cancel", "Open", "_Open"])

    def test_toolkit_texts_are_chinese_under_other_locales(self):
        own_screen(self, "1600x1000x24")
        for locale in self.LOCALES:
            with self.subTest(**locale):
                shell = self.start(launch=False)
                shell.env.update({"DISPLAY": os.environ["DISPLAY"], **locale})
                read_by_assistive_technologies(self, shell)
                try:
                    self.walk_panels(shell)
                finally:
                    shell.kill()
                    wait_for(port_free, timeout=20)

    def showing(self, shell, role, name):
        """The names showing in the application's top-level accessible of that role and name,
        once it is there."""
        def read():
            tops = [n for app in accessibility.tree(shell.env, APP_NAME)
                    for n in app["children"] if n.get("role") == role and
                    (name is None or n.get("name") == name)
                    and "showing" in n.get("states", [])]
            return tops and [n["name"] for n in accessibility.walk(tops)
                             if n.get("name") and "showing" in n.get("states", [])]
        return read

    def assertTexts(self, shell, what, role, name, texts):
        """Each wanted text is in one of the names showing there (whole or as a part); none
        of the English ones is."""
        wanted, english = texts
        read = self.showing(shell, role, name)
        within = lambda names, text: any(text in n for n in names)
        names = wait_for(lambda: (lambda n: n and all(within(n, t) for t in wanted) and n)(
            read()), timeout=30)
        self.assertTrue(names, f"{what} lacks "
                               f"{[t for t in wanted if not within(read() or [], t)]}: {read()}")
        self.assertEqual([t for t in english if within(names, t)], [],
                         f"English in {what}: {names}")

    @staticmethod
    def failed_save():
        """The texts of the alert over a save into sysfs: the reason the C library gives (as
        the test meets it too), in Chinese."""
        try:
            os.close(os.open("/sys/kernel/tarvo-probe.csv", os.O_WRONLY | os.O_CREAT | os.O_EXCL))
            reason = errno.EEXIST  # not reached: sysfs takes no new file
        except OSError as error:
            reason = error.errno
        english = os.strerror(reason)
        chinese = gettext.translation("libc", "/usr/share/locale",  # libc-l10n
                                      languages=["zh_CN"]).gettext(english)
        # The alert's accessible name is the toolkit's word for its kind.
        return [chinese, "错误"], [english, "Error", "Warning"]

    def accept_into_alert(self, shell, save):
        """Return in the save panel, once the typed name's completion list has taken its own
        Return, until an alert (the overwrite question, a failure) shows. Both that list and
        the alert are untitled windows, and a second Return would answer the alert: Return is
        pressed only while neither is on the screen, or while what is there is the list."""
        untitled = lambda: [w for w, t in shell.windows().items() if t == test_shell.ALERT_TITLE]
        question = self.showing(shell, "alert", None)
        for _ in range(3):
            if not wait_for(lambda: not untitled(), timeout=3) and wait_for(question, timeout=3):
                return
            shell.keys(save, "Return")
            if wait_for(question, timeout=5):
                return

    def walk_panels(self, shell):
        existing = os.path.join(shell.root, "old.csv")  # the save panel opens in this folder
        open(existing, "w").close()
        shell.launch()
        first = self.window(shell, START_TITLE)

        shell.keys(first, "F10")
        menu("Down", "Return")
        about = self.window(shell, ABOUT_TITLE)
        self.assertTexts(shell, "the About panel", "dialog", ABOUT_TITLE, self.ABOUT)
        shell.keys(about, "Escape")
        self.assertTrue(wait_for(lambda: ABOUT_TITLE not in shell.windows().values(),
                                 timeout=10))

        shell.keys(first, "Tab", "Tab", "Return")  # 导出 CSV
        save = self.window(shell, SAVE)
        self.assertTexts(shell, "the save panel", "file chooser", SAVE, self.SAVE_PANEL)
        shell.keys(save, "ctrl+a")
        Xdotool().type(save, existing)
        self.accept_into_alert(shell, save)
        self.assertTexts(shell, "the overwrite question", "alert", None, self.OVERWRITE)
        # Cancelled: nothing is written. Then a folder that takes no new file: the alert
        # gives the C library's reason in Chinese.
        Xdotool().run("key", "Escape")
        self.assertTrue(wait_for(self.showing(shell, "file chooser", SAVE), timeout=10))
        self.assertEqual(os.path.getsize(existing), 0)
        refused = "/sys/kernel/export.csv"  # sysfs refuses new files even to root
        shell.keys(save, "ctrl+a")
        Xdotool().type(save, refused)
        self.accept_into_alert(shell, save)
        self.assertTexts(shell, "the failed save's alert", "alert", None, self.failed_save())
        Xdotool().run("key", "Return")
        self.assertTrue(wait_for(lambda: not self.showing(shell, "alert", None)(), timeout=10))

        shell.keys(first, "ctrl+t")
        tools = self.window(shell, TOOLS_TITLE)
        self.assertTexts(shell, "the file input", "frame", TOOLS_TITLE, self.FILE_INPUT)
        shell.keys(tools, *["Tab"] * 4)
        shell.keys(tools, "space")
        chooser = self.window(shell, OPEN)
        self.assertTexts(shell, "the CSV chooser", "file chooser", OPEN, self.CHOOSER)
        shell.keys(chooser, "Escape")
        self.assertTrue(wait_for(lambda: OPEN not in shell.windows().values(), timeout=10))

        # The page's context menu over a selection (its keyboard key, as no pointer is needed).
        shell.keys(tools, "ctrl+a")
        shell.keys(tools, "shift+F10")
        self.assertTexts(shell, "the context menu", "window", "", self.CONTEXT_MENU)
        Xdotool().run("key", "Escape")
        self.assertTrue(wait_for(lambda: not self.showing(shell, "window", "")(), timeout=10))
        shell.keys(tools, "ctrl+q")
        self.assertEqual(shell.wait_exit(), 0, shell.said())


class ChineseWayland(Chinese):
    """The same texts under a headless mutter (Wayland; the shell has no X display), read over
    AT-SPI, which reaches the toolkit over the session bus whatever the display. Keys go to the
    window with the keyboard focus, so each step first waits until the window it types into has
    it."""

    # The panels' title bars are the toolkit's own here: the About panel's one button is its
    # "Close" (关闭), and the name's label sits in the save panel's title bar, with no colon.
    # The desktop's settings (GNOME's defaults: show-desktop-icons false) say the desktop shows
    # no icons, so the toolkit leaves the Desktop place out of its sidebars.
    ABOUT = (["关闭"], Chinese.ABOUT[1])
    SAVE_PANEL = (["名称(N)", "主目录", "其他位置", "名称", "大小", "修改日期", "取消"],
                  Chinese.SAVE_PANEL[1])
    CHOOSER = (["最近使用", "主目录", "其他位置", "名称", "大小", "取消", OPEN], Chinese.CHOOSER[1])

    def test_toolkit_texts_are_chinese_under_other_locales(self):
        shell = self.start(launch=False)
        for key in ("DISPLAY", "NO_AT_BRIDGE"):
            del shell.env[key]
        shell.env.update({"LANG": "C.UTF-8",
                          "DBUS_SESSION_BUS_ADDRESS": private_bus(self,
                                                                  shell.env["XDG_RUNTIME_DIR"])})
        mutter = Mutter(shell.env)
        self.addCleanup(mutter.close)
        shell.env.update(mutter.client_env())
        self.mutter = mutter
        existing = os.path.join(shell.root, "old.csv")  # the save panel opens in this folder
        open(existing, "w").close()
        shell.launch()
        self.assertTrue(wait_for(lambda: self.tops(shell) == [START_TITLE], timeout=60),
                        f"no start window: {self.tops(shell)}; {shell.said()}")
        mutter.keys()  # a keyboard, so that a window can have its focus
        self.focused(shell, "frame", START_TITLE)

        self.press("F10", "Down", "Return")
        self.focused(shell, "dialog", ABOUT_TITLE)
        self.assertTexts(shell, "the About panel", "dialog", ABOUT_TITLE, self.ABOUT)
        self.press("Escape")
        self.focused(shell, "frame", START_TITLE)

        self.press("Tab", "Tab", "Return")  # 导出 CSV
        self.focused(shell, "file chooser", SAVE)
        self.assertTexts(shell, "the save panel", "file chooser", SAVE, self.SAVE_PANEL)
        self.type_name(shell, existing)
        self.assertTexts(shell, "the overwrite question", "alert", None, self.OVERWRITE)
        self.press("Escape")  # cancelled: nothing is written
        self.focused(shell, "file chooser", SAVE)
        self.assertEqual(os.path.getsize(existing), 0)
        self.type_name(shell, "/sys/kernel/export.csv")  # sysfs refuses new files even to root
        self.assertTexts(shell, "the failed save's alert", "alert", None, self.failed_save())
        self.press("Return")  # the alert goes, and the panel with it
        self.assertTrue(wait_for(lambda: not self.showing(shell, "alert", None)(), timeout=10))
        self.focused(shell, "frame", START_TITLE)

        self.press("ctrl+t")
        self.focused(shell, "frame", TOOLS_TITLE)
        self.assertTexts(shell, "the file input", "frame", TOOLS_TITLE, self.FILE_INPUT)
        self.press(*["Tab"] * 4, "space")
        self.focused(shell, "file chooser", OPEN)
        self.assertTexts(shell, "the CSV chooser", "file chooser", OPEN, self.CHOOSER)
        self.press("Escape")
        self.focused(shell, "frame", TOOLS_TITLE)

        # The menu key: shift+F10 typed over mutter's virtual keyboard opens no menu.
        self.press("ctrl+a", "Menu")
        self.assertTexts(shell, "the context menu", "window", "", self.CONTEXT_MENU)
        self.press("Escape")
        self.assertTrue(wait_for(lambda: not self.showing(shell, "window", "")(), timeout=10))
        self.press("ctrl+q")
        self.assertEqual(shell.wait_exit(), 0, shell.said())

    @staticmethod
    def tops(shell, role="frame", state="showing"):
        return accessibility.showing(accessibility.tree(shell.env, APP_NAME), role, state)

    def focused(self, shell, role, name):
        """Waits until the top-level accessible of that role and name has the keyboard focus."""
        self.assertTrue(wait_for(lambda: name in self.tops(shell, role, "active"), timeout=30),
                        f"{role} {name!r} has no keyboard focus: {self.tops(shell)}, "
                        f"{self.tops(shell, role)}")

    def press(self, *keys):
        """Each key on the focused window, a moment apart (as menu() does under X)."""
        for key in keys:
            self.mutter.keys(key)
            time.sleep(0.2)

    def type_name(self, shell, path):
        """The save panel's name replaced by path, then Return until an alert shows. The
        typed name's completion list may take a first Return, and a second one would answer
        the alert: Return is pressed again only while no alert is there."""
        self.press("ctrl+a", *path)
        alert = lambda: self.tops(shell, "alert")
        for _ in range(3):
            self.press("Return")
            if wait_for(alert, timeout=5):
                return


def main():
    test_shell.run_tests(__doc__, hang_after=380)


if __name__ == "__main__":
    main()
