"""The service's fixed port and processes as /proc shows them."""

import os
import socket

PORT = 18784  # the service's fixed port on 127.0.0.1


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


def parent_of(pid):
    """The process's parent id, or 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return 0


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


def web_processes(root):
    """The live WebKitWebProcess processes below the process root."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or not alive(entry):
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if not f.read().startswith("WebKitWebProces"):
                    continue
        except OSError:
            continue
        ancestor = int(entry)
        while ancestor > 1 and ancestor != root:
            ancestor = parent_of(ancestor)
        if ancestor == root:
            found.append(int(entry))
    return found
