"""Headless mutter compositors (Wayland only, no X server): a virtual monitor, a keyboard typed
into over mutter's remote desktop interface (mutter_keys.py), windows read over AT-SPI."""

import os
import subprocess

from .tools import require, require_gi
from .wait import Failure, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
SOCKET = "wayland-mutter"


class Mutter:
    """A headless mutter for a client environment (XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS of
    a private bus) until close()."""

    def __init__(self, env, size="1366x768"):
        require("mutter")
        require_gi("Gio")
        self.env = env
        self.keyboard = None
        self.process = subprocess.Popen(
            ["mutter", "--headless", "--wayland", "--no-x11", "--wayland-display", SOCKET,
             "--virtual-monitor", size],
            env={**env, "GSETTINGS_BACKEND": "memory"}, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        socket = os.path.join(env["XDG_RUNTIME_DIR"], SOCKET)
        if not wait_for(lambda: os.path.exists(socket) or self.process.poll() is not None,
                        timeout=30) or self.process.poll() is not None:
            self.close()
            raise Failure("mutter (headless) did not start")

    def client_env(self):
        return {"WAYLAND_DISPLAY": SOCKET, "GDK_BACKEND": "wayland"}

    def keys(self, *combinations):
        """Presses each combination ("ctrl+h", "F10") in turn on the focused window."""
        if self.keyboard is None:
            self.keyboard = subprocess.Popen(
                ["/usr/bin/python3", os.path.join(HERE, "mutter_keys.py")], env=self.env,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self._answer("the remote desktop session")
            # The virtual keyboard appears with its first key, which is lost.
            self._send("shift")
        for combination in combinations:
            self._send(combination)

    def _send(self, combination):
        self.keyboard.stdin.write(combination + "\n")
        self.keyboard.stdin.flush()
        self._answer(combination)

    def _answer(self, what):
        answer = self.keyboard.stdout.readline().strip()
        if answer != "ok":
            raise Failure(f"mutter's virtual keyboard: {what}: {answer or 'no answer'}")

    def close(self):
        if self.keyboard is not None:
            self.keyboard.stdin.close()
            self.keyboard.wait()
            self.keyboard.stdout.close()
            self.keyboard = None
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None
