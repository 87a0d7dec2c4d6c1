"""The one owner of Xvfb servers: each picks a free display number itself (-displayfd), so
servers started by tests running in parallel never collide."""

import os
import subprocess

from .tools import require
from .wait import Failure


def start_xvfb(screen="1440x900x24"):
    """A new Xvfb on a display number it chose itself: (process, number as text). The number is
    empty when the server ended without reporting one; the caller decides what that means."""
    require("Xvfb")
    read, write = os.pipe()
    # -noreset: an X server resets when its last client goes and refuses connections while it
    # does, so a program started just after another one ended could find no display.
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return process, f.readline().strip()


class Xvfb:
    """A private X server for as long as the test needs it (close(), or use it in a with)."""

    def __init__(self, screen="1440x900x24"):
        self.process, number = start_xvfb(screen)
        if not number:
            self.close()
            raise Failure("Xvfb did not report a display")
        self.name = ":" + number

    def close(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
            self.process = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Display:
    """DISPLAY when there is one, else one Xvfb shared by the whole script until stop(); either
    way DISPLAY is set in os.environ afterwards, so tools run from the script draw on the same
    server."""

    server = None

    @classmethod
    def ensure(cls):
        if os.environ.get("DISPLAY"):
            return os.environ["DISPLAY"]
        if cls.server is None:
            cls.server = Xvfb()
            os.environ["DISPLAY"] = cls.server.name
        return os.environ["DISPLAY"]

    @classmethod
    def stop(cls):
        if cls.server is not None:
            cls.server.close()
            cls.server = None
