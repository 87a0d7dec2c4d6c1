#!/usr/bin/python3
"""Types keys into a headless mutter through its remote desktop interface (a virtual keyboard
on the session bus in DBUS_SESSION_BUS_ADDRESS). Run with Debian's python3 (python3-gi); the
session lasts as long as this program, so it reads one combination a line from stdin, such as
"ctrl+h", presses it, and answers "ok" (or "error: ..."). The first line makes the keyboard
appear; its keys are lost, so the caller sends a lone "shift" first.
"""

import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"
KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9, "Return": 0xFF0D,
           "Escape": 0xFF1B, "Tab": 0xFF09, "space": 0x20, "Menu": 0xFF67, "Down": 0xFF54,
           "Up": 0xFF52,
           **{f"F{n}": 0xFFBE + n - 1 for n in range(1, 13)}}


def keysym(name):
    return KEYSYMS[name] if name in KEYSYMS else ord(name)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None):
        return bus.call_sync(SERVICE, path, interface, method, args, None,
                             Gio.DBusCallFlags.NONE, 5000, None)

    (session,) = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()
    call(session, SESSION, "Start")
    print("ok", flush=True)
    for line in sys.stdin:
        try:
            syms = [keysym(name) for name in line.strip().split("+")]
            for sym in syms:
                call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, True)))
            for sym in reversed(syms):
                call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, False)))
            print("ok", flush=True)
        except (KeyError, TypeError, GLib.Error) as error:
            print(f"error: {error}", flush=True)


if __name__ == "__main__":
    main()
