"""What the desktop tests and benchmarks share: polling, the service's fixed port, processes
read from /proc, and an Xvfb that picks its own display number.

Standard library only; scripts put this folder on sys.path from their own location."""

import os
import socket
import subprocess
import time

PORT = 18784  # the service's fixed port on 127.0.0.1


def wait_for(what, timeout=40.0, interval=0.1):
    """Polls what() until it gives something true; returns it, or None at the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def port_free(port=PORT):
    """Whether a new listener could bind 127.0.0.1:port (bound as the service binds it)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
        return True


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def command_line(pid):
    """The process's arguments, or [] once it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [part.decode("utf-8", "replace") for part in f.read().split(b"\0") if part]
    except OSError:
        return []


def processes_using(path):
    """Live processes whose command line names something under `path`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and alive(entry):
            if any(arg.startswith(path) for arg in command_line(entry)):
                found.append(int(entry))
    return found


def start_xvfb(screen="1440x900x24"):
    """A new Xvfb on a display number it chose itself: (process, number as text). The number is
    empty when the server ended without reporting one; the caller decides what that means."""
    read, write = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return process, f.readline().strip()


class Display:
    """DISPLAY when there is one, else an Xvfb of our own until stop(); either way DISPLAY is
    set in os.environ afterwards, so tools run from the script draw on the same server."""

    process = None

    @classmethod
    def ensure(cls):
        if os.environ.get("DISPLAY"):
            return os.environ["DISPLAY"]
        if cls.process is None:
            cls.process, number = start_xvfb()
            os.environ["DISPLAY"] = ":" + number
        return os.environ["DISPLAY"]

    @classmethod
    def stop(cls):
        if cls.process is not None:
            cls.process.kill()
            cls.process.wait()
