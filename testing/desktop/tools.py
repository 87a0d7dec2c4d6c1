"""The programs the desktop tests start, each named with its Debian package when it is missing,
so a machine without one fails with that one line instead of a "No such file" traceback."""

import functools
import os
import shutil
import subprocess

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
    "xwininfo": "x11-utils",
    "mutter": "mutter",
    "/usr/libexec/at-spi-bus-launcher": "at-spi2-core",
}
# GObject introspection modules for Debian's python3, with their packages.
GI_PACKAGES = {"Gio": "python3-gi", "Atspi": "python3-gi gir1.2-atspi-2.0"}


@functools.lru_cache(maxsize=None)
def _found(tool):
    return (os.access(tool, os.X_OK) if os.path.isabs(tool) else shutil.which(tool) is not None)


@functools.lru_cache(maxsize=None)
def _importable(module):
    check = f"import gi; gi.require_version('{module}', '2.0'); from gi.repository import {module}"
    if module == "Gio":
        check = "from gi.repository import Gio"
    return subprocess.run(["/usr/bin/python3", "-c", check], capture_output=True).returncode == 0


def require(*tools):
    """Raises Failure naming every one of tools that is not on PATH, with its package."""
    missing = [t for t in tools if not _found(t)]
    if missing:
        raise Failure("missing: " + ", ".join(
            f"{t} (apt-get install {PACKAGES.get(t, t)})" for t in missing))


def require_gi(*modules):
    """As require(), for introspection modules of Debian's python3 (/usr/bin/python3), which
    the helpers that read the desktop's buses run under."""
    missing = [m for m in modules if not _importable(m)]
    if missing:
        raise Failure("missing: " + ", ".join(
            f"{m} for /usr/bin/python3 (apt-get install {GI_PACKAGES.get(m, m)})"
            for m in missing))
