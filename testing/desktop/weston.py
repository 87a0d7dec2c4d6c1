"""The one owner of weston compositors: headless (no seat, no input at all) or nested in an X
server as one X window (that window's keyboard and pointer are its seat, so xdotool drives the
Wayland clients through it). What the compositor shows is read from its own scene graph."""

import os
import re
import subprocess

from .tools import require
from .wait import Failure, wait_for

SOCKET = "wayland-tarvo"


class Weston:
    """A weston on a socket in runtime_dir until close(). display: an X DISPLAY to nest in;
    None for the headless backend. Nested, its window takes the X screen's top-left corner
    (with no X window manager) and should leave room beside it: the pointer enters it from
    there."""

    def __init__(self, runtime_dir, home, display=None, size=(1280, 800), scale=1):
        self.runtime_dir = runtime_dir
        self.display = display
        backend = "x11-backend.so" if display else "headless-backend.so"
        env = {"XDG_RUNTIME_DIR": runtime_dir, "PATH": "/usr/bin:/bin", "HOME": home}
        if display:
            env["DISPLAY"] = display
        # No key repeats: a key held down by a test stays one press. No panel: nothing to
        # launch by a stray click.
        config = os.path.join(runtime_dir, "weston.ini")
        with open(config, "w") as f:
            f.write("[keyboard]\nrepeat-rate=0\n[shell]\npanel-position=none\n")
        require("weston")
        # --debug offers the scene graph to weston-debug.
        self.process = subprocess.Popen(
            ["weston", f"--backend={backend}", f"--socket={SOCKET}", "--idle-time=0",
             f"--width={size[0]}", f"--height={size[1]}", f"--scale={scale}",
             f"--config={config}", "--debug"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(runtime_dir, SOCKET)
        if not wait_for(lambda: os.path.exists(socket) or self.process.poll() is not None,
                        timeout=20) or self.process.poll() is not None:
            self.close()
            raise Failure(f"weston ({backend}) did not start")

    def close(self):
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None

    def client_env(self):
        """What a Wayland client needs to reach this compositor."""
        return {"XDG_RUNTIME_DIR": self.runtime_dir, "WAYLAND_DISPLAY": SOCKET,
                "GDK_BACKEND": "wayland"}

    def scene(self):
        """The compositor's description of its outputs, layers and views, as text."""
        try:
            return subprocess.run(["weston-debug", "scene-graph"],
                                  env={**os.environ, **self.client_env()}, capture_output=True,
                                  text=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            return ""

    def toplevels(self):
        """The titles of the mapped toplevel windows, the frontmost first (a minimised window
        is not mapped in any layer)."""
        return re.findall(r"role xdg_toplevel, .*top-level window '([^']*)'", self.scene())

    def popups(self):
        """Where the mapped popups (open menus) are: one (x, y) each."""
        found = re.findall(r"role xdg_popup,.*\n\s*position: \((-?\d+), (-?\d+)\)",
                           self.scene())
        return [(int(x), int(y)) for x, y in found]

    def toplevel_area(self, title):
        """(x, y, right, bottom) of the window's view, its shadow included, or None."""
        view = re.escape(f"top-level window '{title}'")
        corners = r".*\n\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)"
        found = re.search(view + corners, self.scene())
        return tuple(int(v) for v in found.groups()) if found else None

    def toplevel_geometry(self, title):
        """(x, y, right, bottom) of the window itself, without its client-side shadow (the part
        the compositor knows to be opaque), in the compositor's logical pixels; or None."""
        view = re.escape(f"top-level window '{title}'")
        found = re.search(view + r".*\n.*\n\s*\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\]",
                          self.scene())
        return tuple(int(v) for v in found.groups()) if found else None

    def output(self):
        """(width, height) of the first output, in logical pixels."""
        found = re.search(r"Output 0 .*\n\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)",
                          self.scene())
        return (int(found.group(3)) - int(found.group(1)),
                int(found.group(4)) - int(found.group(2))) if found else None

    def click(self, x, y):
        """A click at (x, y) of the nested compositor's screen. The pointer comes in from
        outside its window: weston follows the pointer only from the moment it enters."""
        env = {**os.environ, "DISPLAY": self.display}
        outside = subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True,
                                 text=True).stdout.split()
        for step in (["mousemove", str(int(outside[0]) - 1), str(int(outside[1]) - 1)],
                     ["mousemove", str(x), str(y)], ["click", "1"]):
            subprocess.run(["xdotool", *step], env=env, capture_output=True)

    def x_window(self):
        """The nested compositor's own X window."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^weston"],
                             env={**os.environ, "DISPLAY": self.display}, capture_output=True,
                             text=True).stdout.split()
        return out[0] if out else None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
