"""The one xdotool wrapper: windows found by process or title, focus, keys, typing, clicks and
geometry on one display.

A call that has not returned after a few seconds is tried again: xdotool can block for good when
a window it is reading goes away under it, and one stuck call must not decide a test."""

import os
import subprocess

from .tools import require
from .wait import Failure

CALL_SECONDS = 8
TRIES = 3


class Xdotool:
    def __init__(self, display=None):
        """display: a DISPLAY value such as ":7"; None uses the environment's DISPLAY."""
        self.display = display

    def run(self, *args, check=False):
        """The finished process (text output). With check, a failure raises Failure."""
        require("xdotool")
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        for attempt in range(TRIES):
            try:
                result = subprocess.run(["xdotool", *args], env=env, capture_output=True,
                                        text=True, timeout=CALL_SECONDS)
                break
            except subprocess.TimeoutExpired:
                if attempt + 1 == TRIES:
                    raise Failure("xdotool %s never returned" % " ".join(args)) from None
        if check and result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result

    def windows(self, name=None, pid=None):
        """Ids of the mapped windows whose title matches the regular expression name and/or
        that belong to the process pid."""
        args = ["search", "--all", "--onlyvisible"]
        if pid is not None:
            args += ["--pid", str(pid)]
        args += ["--name", name if name is not None else ""]
        return self.run(*args).stdout.split()

    def title(self, wid):
        """The window's title, or None once it is gone."""
        result = self.run("getwindowname", wid)
        return result.stdout.rstrip("\n") if result.returncode == 0 else None

    def titles(self, pid):
        """{window id: title} of the process's mapped windows that have a title (the toolkit's
        and X's untitled helper windows are left out)."""
        found = {}
        for wid in self.windows(pid=pid):
            title = self.title(wid)
            if title:
                found[wid] = title
        return found

    def focus(self, wid):
        self.run("windowfocus", "--sync", wid, check=True)

    def keys(self, wid, *keys):
        self.focus(wid)
        self.run("key", "--clearmodifiers", *keys, check=True)

    def type(self, wid, text):
        self.focus(wid)
        self.run("type", "--delay", "15", text, check=True)

    def click(self, wid, x, y):
        self.run("mousemove", "--window", wid, str(x), str(y), "click", "1", check=True)

    def geometry(self, wid):
        """(x, y, width, height) of the window."""
        out = self.run("getwindowgeometry", "--shell", wid, check=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def xdotool(*args):
    """One call on the environment's display: the finished process, whatever its status."""
    return Xdotool().run(*args)
