"""What assistive technologies see of a running program, read over AT-SPI by atspi_tree.py
(run with Debian's python3, which has the bindings). A program is seen only if it runs with the
same session bus and without NO_AT_BRIDGE."""

import json
import os
import subprocess

from .tools import require, require_gi

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # Debian's, with python3-gi and the AT-SPI bindings


def tree(env, application=None):
    """The applications' accessibles as nested dicts (see atspi_tree.py); [] when the bus
    cannot be read."""
    require("/usr/libexec/at-spi-bus-launcher")
    require_gi("Atspi")
    args = [PYTHON, os.path.join(HERE, "atspi_tree.py")] + ([application] if application else [])
    try:
        run = subprocess.run(args, env=env, capture_output=True, text=True, timeout=60)
        return json.loads(run.stdout) if run.returncode == 0 and run.stdout else []
    except (subprocess.TimeoutExpired, json.JSONDecodeError):
        return []


def walk(nodes):
    """Every accessible below the given ones, depth first."""
    for node in nodes:
        yield node
        yield from walk(node.get("children", []))


def names(nodes, role=None):
    """The names of the accessibles (of the role, if given) below the given ones."""
    return [n["name"] for n in walk(nodes) if n.get("name") and (role is None or
                                                                  n.get("role") == role)]


def showing(apps, role="frame", state="showing"):
    """The names of the top-level accessibles of that role in that state ("active": the one
    with the keyboard focus), over all applications, sorted."""
    return sorted(n["name"] for app in apps for n in app["children"]
                  if n.get("role") == role and state in n.get("states", []))



def find(nodes, role=None, name=None):
    """The accessibles below the given ones of that role and/or name, depth first."""
    return [n for n in walk(nodes) if (role is None or n.get("role") == role) and
            (name is None or n.get("name") == name)]
