"""What the end-to-end tests and the benchmarks share: one way to wait, the service's fixed port
and processes read from /proc, one owner of Xvfb servers, one of weston compositors and one
xdotool wrapper; require() names a missing program with its package.

Standard library only; scripts put the testing/ folder on sys.path from their own location and
import from here:

    from desktop import Display, Xdotool, Xvfb, wait_for, wait_or_fail
"""

from .processes import PORT, alive, command_line, parent_of, port_free, processes_using
from .tools import require
from .wait import Failure, wait_for, wait_or_fail
from .xdotool import Xdotool, xdotool
from .weston import Weston
from .xserver import Display, Xvfb, screen_pixels, start_xvfb

__all__ = [
    "PORT", "alive", "command_line", "parent_of", "port_free", "processes_using",
    "Failure", "wait_for", "wait_or_fail",
    "Xdotool", "xdotool",
    "Display", "Xvfb", "screen_pixels", "start_xvfb",
    "Weston",
    "require",
]
