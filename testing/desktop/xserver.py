"""The one owner of Xvfb servers: each picks a free display number itself (-displayfd), so
servers started by tests running in parallel never collide."""

import os
import struct
import subprocess

from .tools import require
from .wait import Failure


def start_xvfb(screen="1440x900x24", fbdir=None):
    """A new Xvfb on a display number it chose itself: (process, number as text). The number is
    empty when the server ended without reporting one; the caller decides what that means.
    With fbdir, the screen's pixels are kept in fbdir/Xvfb_screen0 (see screen_pixels)."""
    require("Xvfb")
    read, write = os.pipe()
    # -noreset: an X server resets when its last client goes and refuses connections while it
    # does, so a program started just after another one ended could find no display.
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset", *(["-fbdir", fbdir] if fbdir else [])],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return process, f.readline().strip()


def screen_pixels(fbdir, x, y, width, height):
    """The pixels of a rectangle of the screen of an Xvfb started with fbdir, as they are now:
    one bytes object per row (the server keeps its screen there as an XWD image)."""
    with open(os.path.join(fbdir, "Xvfb_screen0"), "rb") as f:
        image = f.read()
    header = struct.unpack(">25I", image[:100])
    header_size, screen_width, screen_height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, colours = header[11], header[12], header[19]
    pixels = header_size + colours * 12
    step = bits_per_pixel // 8
    x, y = max(0, x), max(0, y)
    width, height = min(width, screen_width - x), min(height, screen_height - y)
    return [image[pixels + row * bytes_per_line + x * step:
                  pixels + row * bytes_per_line + (x + width) * step]
            for row in range(y, y + height)]


def screen_colours(fbdir, x, y, width, height):
    """As screen_pixels, with each pixel as an (r, g, b) tuple of 0-255 values (a 24-bit
    true-colour screen, as start_xvfb's are)."""
    with open(os.path.join(fbdir, "Xvfb_screen0"), "rb") as f:
        header = struct.unpack(">25I", f.read(100))
    byte_order, bits_per_pixel, masks = header[7], header[11], header[14:17]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    rows = []
    for row in screen_pixels(fbdir, x, y, width, height):
        values = (int.from_bytes(row[i:i + step], order) for i in range(0, len(row), step))
        rows.append([tuple((v & mask) >> shift for mask, shift in zip(masks, shifts))
                     for v in values])
    return rows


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
