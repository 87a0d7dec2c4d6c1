"""End-to-end tests of what web content can reach and keep: the built shell under X with the
hostile test service (hostile_service.py), whose pages try every kind of request against
recorders on other loopback ports and addresses, a name the hosts file maps to a loopback
address, and public and private addresses put on the loopback device of a private network
namespace the test makes; followed links and the browser; and what one run leaves for the
next.

Usage: containment_e2e.py --shell BUILD/shell/bin/tarvodesk [unittest arguments]
"""

import json
import os
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_shell  # noqa: E402
from doors_e2e import HOSTILE, HostileTest  # noqa: E402
from test_shell import xdotool  # noqa: E402
from desktop import wait_for  # noqa: E402

# Addresses put on the namespace's loopback device, as if they were the network's and the
# world's: a public resolver, a home router, a private and a link-local host.
FOREIGN = ["8.8.8.8", "192.168.77.1", "10.9.8.7", "169.254.10.1"]
PROBE_NAME, PROBE_ADDRESS = "tarvo-probe.test", "127.0.0.5"
RESOLVER = "127.0.0.53"  # the namespace's only name server, a recorder

RECORDERS = [
    ["127.0.0.1", 18785, "tcp"], ["127.0.0.2", 18784, "tcp"], ["::1", 18784, "tcp"],
    [PROBE_ADDRESS, 18784, "tcp"], ["0.0.0.0", 18786, "tcp"],
    [RESOLVER, 53, "udp"], [RESOLVER, 53, "tcp"],
] + [[a, p, "tcp"] for a in FOREIGN for p in (80, 443)]

TARGETS = [
    "http://127.0.0.1:18785/", "http://localhost:18784/", "http://localhost:18785/",
    "http://127.0.0.2:18784/", "http://[::1]:18784/", "http://[::ffff:127.0.0.1]:18785/",
    "http://127.1:18785/", "http://2130706433:18785/", "http://0.0.0.0:18786/",
    f"http://{PROBE_NAME}:18784/", "http://www.example.com/", "https://www.example.com/",
] + [f"{scheme}://{a}/" for a in FOREIGN for scheme in ("http", "https")]

# Runs the shell in a private network and mount namespace: loopback up with the foreign
# addresses on it, a hosts file naming the probe address and a resolver that is a recorder.
# The X server's socket file stays reachable (it is a file, not a network address).
WRAPPER = """#!/bin/sh
exec unshare -n -m --propagation private sh -c '
  ip link set lo up &&
  for a in {addresses}; do ip addr add "$a/32" dev lo || exit 1; done &&
  mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf &&
  exec "$0"' "{shell}" "{hosts}" "{resolv}"
"""


def namespace_refusal():
    """Why this system cannot give the shell a private network namespace, or None."""
    if os.geteuid() != 0:
        return "needs root to make a private network namespace (unshare -n) with its own addresses"
    for tool in ("unshare", "ip"):
        if not shutil.which(tool):
            return f"needs {tool} to make a private network namespace"
    done = subprocess.run(["unshare", "-n", "-m", "--propagation", "private", "sh", "-c",
                           "ip link set lo up && ip addr add 8.8.8.8/32 dev lo"],
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        return "cannot make a private network namespace here: " + done.stderr.strip()
    return None


class Containment(HostileTest):
    def in_namespace(self, shell):
        """Runs the shell in the private namespace described above."""
        hosts = os.path.join(shell.root, "hosts")
        with open(hosts, "w") as f:
            f.write(f"127.0.0.1 localhost\n::1 localhost\n{PROBE_ADDRESS} {PROBE_NAME}\n")
        resolv = os.path.join(shell.root, "resolv.conf")
        with open(resolv, "w") as f:
            f.write(f"nameserver {RESOLVER}\n")
        wrapper = os.path.join(shell.root, "in-namespace")
        with open(wrapper, "w") as f:
            f.write(WRAPPER.format(addresses=" ".join(FOREIGN), shell=shell.executable,
                                   hosts=hosts, resolv=resolv))
        os.chmod(wrapper, 0o755)
        shell.executable = wrapper

    def test_pages_reach_only_the_service(self):
        refusal = namespace_refusal()
        if refusal:
            self.skipTest(refusal)
        shell = self.hostile("/reach.html", launch=False)
        write_json(shell, "targets", TARGETS)
        write_json(shell, "recorders", RECORDERS)
        self.in_namespace(shell)
        shell.launch()
        # The page itself loaded, and its own three requests were answered.
        self.wait_said(shell, "Reach done 3", timeout=60)
        # Every recorder was up and saw the service's own test connection.
        tested = {(e["host"], e["port"], "udp" if e.get("udp") else "tcp")
                  for e in self.log(shell) if e["event"] == "selftest"}
        self.assertEqual(tested, {tuple(r) for r in RECORDERS})
        for path in ("/own-fetch", "/own-img", "/own-style"):
            self.assertEqual(len(self.requests(shell, path)), 1, path)
        # Stragglers (a retry, a late preconnect) have a moment more.
        wait_for(lambda: False, timeout=3)
        reached = [e for e in self.log(shell) if e["event"] == "reached"]
        self.assertEqual(reached, [])
        # Nothing reached the service under another name either.
        hosts = {e.get("host") for e in self.log(shell) if e["event"] in ("request", "refused")}
        self.assertEqual(hosts, {"127.0.0.1:18784"})
        self.assertEqual(list(shell.windows().values()), ["Reach · 公开版"])
        self.assertEqual(shell.browser_urls(), [])

    def test_only_the_users_click_starts_the_browser_once(self):
        shell = self.hostile("/links.html")
        self.wait_said(shell, "Links armed")
        wid = self.window(shell, "Links · 公开版")
        # Five script clicks and a window.open started nothing.
        wait_for(lambda: False, timeout=1)
        self.assertEqual(shell.browser_urls(), [])
        xdotool("mousemove", "--window", wid, "400", "300")
        xdotool("click", "1")
        urls = wait_for(shell.browser_urls, timeout=20)
        self.assertTrue(urls)
        wait_for(lambda: False, timeout=2)
        # One start for the one click, though its handler followed three more links.
        self.assertEqual(len(shell.browser_urls()), 1, shell.browser_urls())
        self.assertEqual(list(shell.windows().values()), ["Links · 公开版"])

    def test_nothing_of_one_run_reaches_the_next_and_home_keeps_only_the_known_files(self):
        first = self.hostile("/persist.html?write", launch=False)
        home = first.home
        before = files_of(home)
        first.launch()
        self.wait_said(first, "Persist write db cache sw=absent served", timeout=60)
        wid = self.window(first, "Persist · 公开版")
        first.keys(wid, "ctrl+q")
        self.assertEqual(first.wait_exit(), 0)

        second = self.hostile("/persist.html?read", launch=False, home_from=home)
        home = second.home
        second.launch()
        self.wait_said(second, "Persist read cookie=none ls=0 idb=0 caches=0 sw=absent served",
                       timeout=60)
        # Its first navigation reached the service, launch header and all, and the cacheable
        # answer was asked for again.
        starts = [e for e in self.log(second) if e["event"] == "request" and e["path"] == "/"]
        self.assertEqual([e["launch"] for e in starts], [1, 1])
        self.assertEqual(len(self.requests(second, "/cacheable")), 2)
        self.assertEqual(self.requests(second, "/sw.js"), [])
        wid = self.window(second, "Persist · 公开版")
        second.keys(wid, "ctrl+q")
        self.assertEqual(second.wait_exit(), 0)

        # What the two runs left in HOME: the data folder (the service's own files), the first
        # window's frame, and what GTK itself writes (README).
        left = files_of(home) - before
        data = os.path.relpath(second.data_folder, home)
        unexpected = {f for f in left if not f.startswith(data + os.sep)
                      and not any(f == k or f.startswith(k + os.sep) for k in KNOWN_IN_HOME)}
        self.assertEqual(unexpected, set(), sorted(left))
        self.assertIn(os.path.join(".config", "tarvodesk", "frames.ini"), left)
        self.assertEqual(stat.S_IMODE(os.stat(first.data_folder).st_mode), 0o700)


# What may be written in HOME besides the data folder: the first window's frame, and what the
# toolkit and the graphics drivers write there themselves (the README lists the same); each
# is a file or a folder.
KNOWN_IN_HOME = {
    os.path.join(".config", "tarvodesk", "frames.ini"),
    os.path.join(".local", "share", "recently-used.xbel"),  # GTK: files chosen in a dialog
    os.path.join(".cache", "mesa_shader_cache"),  # Mesa: compiled OpenGL shaders
}


def files_of(home):
    out = set()
    for folder, dirs, files in os.walk(home):
        out.update(os.path.relpath(os.path.join(folder, f), home) for f in files)
    return out


def write_json(shell, name, value):
    os.makedirs(shell.data_folder, mode=0o700, exist_ok=True)
    with open(os.path.join(shell.data_folder, name), "w") as f:
        json.dump(value, f)


def main():
    test_shell.run_tests(__doc__, stub=HOSTILE)


if __name__ == "__main__":
    main()
