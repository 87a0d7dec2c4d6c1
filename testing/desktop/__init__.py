"""What the end-to-end tests and the benchmarks share: one way to wait, the service's fixed port
and processes read from /proc, one owner of Xvfb servers, one of weston compositors, one of headless mutters, an
AT-SPI reader, a desktop session of a test's own (bus, window manager), the About icon's check
and one xdotool wrapper; require() names a missing program with its package.

Standard library only; scripts put the testing/ folder on sys.path from their own location and
import from here:

    from desktop import Display, Xdotool, Xvfb, wait_for, wait_or_fail
"""

from . import accessibility
from .processes import (PORT, alive, command_line, parent_of, port_free, processes_using,
                        web_processes)
from .tools import require, require_gi
from .wait import Failure, wait_for, wait_or_fail
from .xdotool import Xdotool, xdotool
from .mutter import Mutter
from .product_icon import about_icon_problem
from .session import fresh_home, hold_display, own_screen, private_bus, window_manager
from .weston import Weston
from .xserver import Display, Xvfb, screen_colours, screen_pixels, start_xvfb

__all__ = [
    "accessibility",
    "PORT", "alive", "command_line", "parent_of", "port_free", "processes_using", "web_processes",
    "Failure", "wait_for", "wait_or_fail",
    "Xdotool", "xdotool",
    "Display", "Xvfb", "screen_colours", "screen_pixels", "start_xvfb",
    "Mutter", "Weston",
    "about_icon_problem", "fresh_home", "hold_display", "own_screen", "private_bus", "window_manager",
    "require", "require_gi",
]
