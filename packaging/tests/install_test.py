"""The installed layout: `cmake --install` of the build tree into a temporary prefix, then the
installed programs run from there (the fetcher with bad command lines, the shell under X to its
start page and out again, and its About panel with the product's icon under openbox), so a
missing or misplaced file shows up here and not on a user's machine. Each program's component
installs its own files and nothing of the other's.

Usage: install_test.py --cmake CMAKE --build BUILD_DIR --resources SOURCE_RESOURCES_DIR
       --programs "mervane;tarvodesk" [unittest arguments]
"""

import configparser
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from desktop import (Display, Xdotool, about_icon_problem, alive, command_line,  # noqa: E402
                     fresh_home, own_screen, port_free, private_bus, processes_using,
                     wait_for, xdotool)

CMAKE = BUILD = RESOURCES = None  # from the command line
PROGRAMS = []  # the programs this build made
START_TITLE = "BTCUSDT · 1h · 公开版"
ABOUT_TITLE = "关于 Tarvo Markets 公开版"
APP_NAME = "Tarvo Markets 公开版"  # the application's accessible name
APP_ID = "com.tarvomarkets.Tarvodesk"
ENTRY = APP_ID + ".desktop"
METAINFO = APP_ID + ".metainfo.xml"

# The product icon's fixed-size renditions, one folder per size ("48x48"), as committed.
ICON_SIZES = sorted(d for d in os.listdir(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       os.pardir, "icons"))
                    if re.fullmatch(r"\d+x\d+", d))


def read_json(path):
    """The document in path, or None while there is none (the service replaces it whole)."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (FileNotFoundError, json.JSONDecodeError):
        return None


def svg_loader():
    """Whether GDK can load SVG icons here (its loader cache names the SVG type)."""
    for cache in glob.glob("/usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders.cache"):
        with open(cache, encoding="utf-8", errors="replace") as f:
            if "image/svg+xml" in f.read():
                return True
    return False


def files_under(root):
    """Every file below root, as paths relative to it (caches of the interpreter left out)."""
    out = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != "__pycache__"]
        out.update(os.path.relpath(os.path.join(folder, f), root) for f in files)
    return out


def desktop_entry(prefix):
    """The installed desktop entry's main group."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(os.path.join(prefix, "share", "applications", ENTRY), encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


def program_files(program):
    """What one program's component installs, relative to the prefix."""
    files = {f"bin/{program}", f"share/man/man1/{program}.1.gz",
             f"share/doc/{program}/copyright", f"share/doc/{program}/changelog.gz"}
    if program == "tarvodesk":
        files |= {f"share/applications/{ENTRY}", f"share/metainfo/{METAINFO}",
                  "share/icons/hicolor/scalable/apps/tarvodesk.svg",
                  *(f"share/icons/hicolor/{size}/apps/tarvodesk.png" for size in ICON_SIZES),
                  "share/lintian/overrides/tarvodesk",
                  # the web process extension, found from the executable's own path
                  "lib/tarvodesk/web-extensions/libtarvo-request-guard.so"}
        files |= {os.path.join("share", "tarvodesk", f) for f in files_under(RESOURCES)}
    return files


def install(prefix, *args):
    """cmake --install of the build tree (copies what the build made; builds nothing)."""
    return subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix, *args],
                          capture_output=True, text=True, timeout=120)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tarvo-install-")
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        done = install(cls.prefix)
        if done.returncode != 0:
            cls.tmp.cleanup()
            raise AssertionError(f"cmake --install failed:\n{done.stdout}{done.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_layout(self):
        # The built programs and nothing else on PATH.
        self.assertEqual(sorted(os.listdir(self.path("bin"))), sorted(PROGRAMS))
        for program in PROGRAMS:
            self.assertTrue(os.access(self.path("bin", program), os.X_OK), program)
        # Every file of each program, the shell's resources found from its own path among
        # them, and nothing else.
        self.assertEqual(files_under(self.prefix),
                         set().union(*(program_files(p) for p in PROGRAMS)))
        if "tarvodesk" in PROGRAMS:
            self.assertIn(os.path.join("reader", "reader.py"),
                          files_under(self.path("share", "tarvodesk")))
            icon = self.path("share", "icons", "hicolor", "scalable", "apps", "tarvodesk.svg")
            self.assertEqual(ElementTree.parse(icon).getroot().tag,
                             "{http://www.w3.org/2000/svg}svg")
            # Each rendition is a PNG of its folder's size (the toolkit picks them by folder).
            for size in ICON_SIZES:
                with open(self.path("share", "icons", "hicolor", size, "apps", "tarvodesk.png"),
                          "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", size)
                width, height = (int.from_bytes(head[16:20], "big"),
                                 int.from_bytes(head[20:24], "big"))
                self.assertEqual(f"{width}x{height}", size)

    def test_each_component_installs_only_its_program(self):
        for program in PROGRAMS:
            with self.subTest(component=program):
                prefix = os.path.join(self.tmp.name, "component-" + program)
                done = install(prefix, "--component", program)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(files_under(prefix), program_files(program))

    def setUp(self):
        needs = {"test_desktop_entry": "tarvodesk",
                 "test_shell_reaches_its_start_page_and_quits_leaving_no_service": "tarvodesk",
                 "test_about_panel_shows_the_installed_icon": "tarvodesk",
                 "test_fetcher_turns_bad_command_lines_away_silently": "mervane"}
        program = needs.get(self._testMethodName)
        if program and program not in PROGRAMS:
            self.skipTest(f"{program} is not built here")

    def test_desktop_entry(self):
        entry_path = self.path("share", "applications", ENTRY)
        checked = subprocess.run(["desktop-file-validate", entry_path], capture_output=True,
                                 text=True, timeout=30)
        # Errors fail it; warnings and hints print but would not: none of those either.
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = desktop_entry(self.prefix)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Tarvo Markets 公开版")
        self.assertEqual(entry["Icon"], "tarvodesk")
        # The launcher's busy cursor ends, and docks match the window to the entry, by the
        # window's class.
        self.assertEqual((entry["StartupNotify"], entry["StartupWMClass"]), ("true", "Tarvodesk"))
        self.assertLessEqual({"Finance", "Office"}, set(entry["Categories"].split(";")))
        # The menu starts the installed program by its name on PATH.
        self.assertEqual(entry["Exec"].split()[0], "tarvodesk")

    def fresh_session(self, root, display, *data_dirs):
        """The environment of a user with a new home under root, on display, whose desktop
        looks for applications' data in data_dirs and the system's folders."""
        return {**fresh_home(root), "DISPLAY": display,
                "XDG_DATA_DIRS": ":".join([*data_dirs, "/usr/local/share", "/usr/share"]),
                "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}

    def launch_installed(self, root, env):
        """The installed shell, ended (see end()) when the test ends at the latest."""
        shell = subprocess.Popen([self.path("bin", "tarvodesk")], env=env, cwd=root,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.addCleanup(self.end, shell)
        return shell

    def end(self, shell):
        """Ends the shell's session and whatever else runs from the prefix."""
        try:
            os.killpg(shell.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        shell.wait()
        for pid in processes_using(self.prefix):
            os.kill(pid, signal.SIGKILL)

    def window(self, shell, title):
        """The id of the installed shell's window titled title, once it is on screen."""
        wid = wait_for(lambda: next((w for w, t in Xdotool().titles(shell.pid).items()
                                     if t == title), None), timeout=60)
        self.assertIsNotNone(wid, f"the installed shell never showed {title!r}")
        return wid

    def test_about_panel_shows_the_installed_icon(self):
        if not svg_loader():
            self.skipTest("GDK has no SVG loader (librsvg2-common) to draw the icon with")
        pixels = tempfile.mkdtemp(prefix="fb-", dir=self.tmp.name)
        display = own_screen(self, "1600x1000x24", fbdir=pixels, manager="openbox")
        # One bus for both runs: its accessibility bus names itself on the X screen, where a
        # second one would find the first one's name.
        bus_runtime = tempfile.mkdtemp(prefix="bus-", dir=self.tmp.name)
        bus = private_bus(self, bus_runtime)
        # A prefix the desktop looks in (as /usr or /usr/local), and one it does not (as
        # /opt), where the shell finds its icon beside its own resources.
        for data_dirs in ([self.path("share")], []):
            with self.subTest(XDG_DATA_DIRS=data_dirs):
                self.assertTrue(wait_for(port_free, timeout=60), "port 18784 stays taken")
                root = tempfile.mkdtemp(prefix="about-", dir=self.tmp.name)
                env = self.fresh_session(root, display, *data_dirs)
                del env["NO_AT_BRIDGE"]  # read over AT-SPI, on a bus of its own
                env["DBUS_SESSION_BUS_ADDRESS"] = bus
                shell = self.launch_installed(root, env)
                try:
                    self.open_about_then_quit(shell, env, pixels)
                finally:
                    self.end(shell)

    def open_about_then_quit(self, shell, env, pixels):
        first = self.window(shell, START_TITLE)
        xdotool("windowfocus", "--sync", first)
        for key in ("F10", "Down", "Return"):  # the first menu's first item
            xdotool("key", key)
            time.sleep(0.2)
        about = self.window(shell, ABOUT_TITLE)
        problem = about_icon_problem(env, APP_NAME, ABOUT_TITLE, pixels)
        self.assertIsNone(problem, problem)
        xdotool("windowfocus", "--sync", about)
        xdotool("key", "ctrl+q")
        self.assertEqual(shell.wait(timeout=30), 0)
        self.assertTrue(wait_for(lambda: not processes_using(self.prefix), timeout=20),
                        f"left running: {processes_using(self.prefix)}")

    def test_fetcher_turns_bad_command_lines_away_silently(self):
        # A proxy on a closed loopback port: a request made by mistake fails here, never
        # reaching the network.
        env = {"PATH": "/usr/bin:/bin", "https_proxy": "http://127.0.0.1:9",
               "HTTPS_PROXY": "http://127.0.0.1:9", "ALL_PROXY": "http://127.0.0.1:9"}
        cases = [
            [],
            ["--options"],
            ["--options", "BTC", "extra"],
            ["--options", "DOGE"],
            ["btcusdt", "0"],
            ["BTCUSDT", "-1"],
        ]
        for args in cases:
            with self.subTest(args=args):
                done = subprocess.run([self.path("bin", "mervane"), *args], env=env,
                                      capture_output=True, timeout=30)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))

    def test_shell_reaches_its_start_page_and_quits_leaving_no_service(self):
        self.assertTrue(wait_for(port_free, timeout=60), "port 18784 stays taken")
        root = os.path.join(self.tmp.name, "run")
        env = self.fresh_session(root, Display.ensure(), self.path("share"))
        data_home = env["XDG_DATA_HOME"]
        shell = self.launch_installed(root, env)
        wid = self.window(shell, START_TITLE)

        # The service it started is the installed one, run from the data folder.
        status_file = os.path.join(data_home, "Tarvo Markets Public", "reader-status.json")
        status = wait_for(lambda: read_json(status_file))
        self.assertIsNotNone(status)
        service = status["pid"]
        self.assertIn(self.path("share", "tarvodesk", "reader", "reader.py"),
                      command_line(service))
        self.assertEqual((status["launch_header_requests"], status["refused"]), (1, 0))
        with self.subTest("window icon"):
            # The hicolor icon was found from the prefix's data folder and given to the window
            # (from its fixed-size renditions: no SVG loader is needed).
            icon = subprocess.run(["xprop", "-id", wid, "_NET_WM_ICON"], capture_output=True,
                                  text=True, timeout=30)
            self.assertIn("_NET_WM_ICON(CARDINAL) =", icon.stdout)
        with self.subTest("window class"):
            # Docks and launchers tie the window to the desktop entry by this class.
            wm_class = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], capture_output=True,
                                      text=True, timeout=30)
            self.assertEqual(wm_class.stdout.rsplit(",", 1)[-1].strip(),
                             f'"{desktop_entry(self.prefix)["StartupWMClass"]}"')

        self.assertEqual(xdotool("windowfocus", "--sync", wid).returncode, 0)
        xdotool("key", "ctrl+q")
        self.assertEqual(shell.wait(timeout=30), 0)
        self.assertTrue(wait_for(lambda: not alive(service), timeout=20),
                        f"service {service} outlived the shell")
        self.assertTrue(wait_for(port_free, timeout=20), "port 18784 still taken after quit")
        # Nothing else run from the prefix stays behind either.
        self.assertTrue(wait_for(lambda: not processes_using(self.prefix), timeout=20),
                        f"left running: {processes_using(self.prefix)}")


def main():
    global CMAKE, BUILD, RESOURCES, PROGRAMS
    args = sys.argv[1:]
    options = {}
    while len(args) >= 2 and args[0] in ("--cmake", "--build", "--resources", "--programs"):
        options[args[0]] = args[1]
        args = args[2:]
    if len(options) != 4:
        sys.exit(__doc__)
    PROGRAMS = [p for p in options["--programs"].split(";") if p]
    CMAKE = options["--cmake"]
    BUILD = os.path.abspath(options["--build"])
    RESOURCES = os.path.abspath(options["--resources"])
    missing = [t for t in ("xdotool", "xprop", "desktop-file-validate") if shutil.which(t) is None]
    if "tarvodesk" in PROGRAMS and missing:
        sys.exit(f"missing tools (scripts/test.sh installs them): {' '.join(missing)}")
    try:
        unittest.main(argv=[sys.argv[0], *args])
    finally:
        Display.stop()


if __name__ == "__main__":
    main()
