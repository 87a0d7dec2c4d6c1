"""The programs the desktop tests start, each named with its Debian package when it is missing,
so a machine without one fails with that one line instead of a "No such file" traceback."""

import functools
import shutil

from .wait import Failure

PACKAGES = {
    "Xvfb": "xvfb",
    "xdotool": "xdotool",
    "weston": "weston",
    "openbox": "openbox",
    "metacity": "metacity",
    "wmctrl": "wmctrl",
    "dbus-daemon": "dbus-daemon",
    "gdbus": "libglib2.0-bin",
    "xprop": "x11-utils",
}


@functools.lru_cache(maxsize=None)
def _found(tool):
    return shutil.which(tool) is not None


def require(*tools):
    """Raises Failure naming every one of tools that is not on PATH, with its package."""
    missing = [t for t in tools if not _found(t)]
    if missing:
        raise Failure("missing: " + ", ".join(
            f"{t} (apt-get install {PACKAGES.get(t, t)})" for t in missing))
