"""A desktop session of a test's own: a private session bus, a window manager on the test's
display, and a client that keeps that display up. Each lasts until the test ends (its
addCleanup)."""

import os
import subprocess

from .tools import require
from .wait import wait_for
from .xserver import start_xvfb


def fresh_home(root):
    """The environment of a user with a new home under root (its XDG folders made, mode 0700),
    with no dconf service or accessibility bus; the caller adds the display and the rest."""
    home = os.path.join(root, "home")
    env = {
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "PATH": "/usr/bin:/bin",
        "GSETTINGS_BACKEND": "memory",
        "NO_AT_BRIDGE": "1",
    }
    for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    return env


def private_bus(test, runtime=None):
    """A session bus of the test's own; its address. With a runtime folder, what the bus
    starts (the accessibility bus) keeps its sockets there, not in the user's own."""
    require("dbus-daemon")
    env = {**os.environ, "XDG_RUNTIME_DIR": runtime} if runtime else None
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    test.addCleanup(lambda: (bus.kill(), bus.wait(), bus.stdout.close()))
    address = bus.stdout.readline().strip()
    test.assertTrue(address, "the private session bus did not start")
    return address


def window_manager(test, name=None):
    """A window manager on the display in os.environ (openbox, or TARVO_TEST_WM's)."""
    name = name or os.environ.get("TARVO_TEST_WM", "openbox")
    command = {"openbox": ["openbox", "--sm-disable"], "metacity": ["metacity", "--replace"]}
    require(command[name][0], "wmctrl")
    wm = subprocess.Popen(command[name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(lambda: (wm.kill(), wm.wait()))
    managed = wait_for(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode
                       == 0, timeout=20)
    test.assertTrue(managed, f"{name} did not start")


def hold_display(test, display):
    """A client that stays connected to the display: an X server resets when its last client
    goes (a window manager ended by the test before), and refuses connections while it does."""
    require("xprop")  # and the tests read the windows' properties with it
    keeper = subprocess.Popen(["xprop", "-root", "-spy"], env={**os.environ, "DISPLAY": display},
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    test.addCleanup(lambda: (keeper.kill(), keeper.wait(), keeper.stdout.close()))
    test.assertTrue(keeper.stdout.readline(), f"display {display} cannot be reached")


def own_screen(test, size, fbdir=None, manager=True):
    """An Xvfb of the test's own, DISPLAY in os.environ pointed at it until the test ends; its
    DISPLAY value. With fbdir, its pixels can be read (screen_pixels). manager: a window manager
    on it (True: window_manager's choice; a name; False: none)."""
    server, number = start_xvfb(size, fbdir=fbdir)
    test.addCleanup(lambda: (server.kill(), server.wait()))
    test.assertTrue(number, "Xvfb did not start")
    display = ":" + number
    previous = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = display
    test.addCleanup(lambda: os.environ.update(DISPLAY=previous) if previous is not None
                    else os.environ.pop("DISPLAY", None))
    hold_display(test, display)
    if manager:
        window_manager(test, manager if isinstance(manager, str) else None)
    return display
