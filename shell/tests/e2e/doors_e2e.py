"""End-to-end tests of the web view's doors: the built shell under X with a hostile test
service (hostile_service.py) whose pages try downloads, the context menu, script dialogs,
print, fullscreen, answers the view cannot show and redirects away; the web process sandbox,
a crashed web process, a restarted network process, and a system where the sandbox cannot
start.

Usage: doors_e2e.py --shell BUILD/shell/bin/tarvodesk [unittest arguments]
"""

import json
import os
import signal
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_service  # noqa: E402
import test_shell  # noqa: E402
from test_shell import ALERT_TITLE, DEFAULT_TITLE, ShellTest, xdotool  # noqa: E402
from desktop import (Xdotool, alive, command_line, parent_of, port_free,  # noqa: E402
                     require, wait_for)

HOSTILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile_service.py")


def descendants(pid):
    """Live processes below pid, each with its chain of ancestors up to pid."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or not alive(entry):
            continue
        chain, at = [], int(entry)
        while at > 1 and at != pid:
            at = parent_of(at)
            chain.append(at)
        if at == pid and int(entry) != pid:
            found[int(entry)] = chain
    return found


def named(pid, name):
    args = command_line(pid)
    return bool(args) and os.path.basename(args[0]) == name


def snapshot(*folders):
    """Every file name under the folders, apart from the shell's and WebKit's own state."""
    names = set()
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs[:] = [d for d in dirs if d not in (".cache", ".local", ".config", "runtime")]
            names.update(os.path.join(root, f) for f in files if f != "shell.stderr")
    return names


class HostileTest(ShellTest):
    """Runs of the shell with the hostile service, and what that service logged."""

    def hostile(self, start=None, launch=True, **options):
        shell = self.start(stub=True, launch=False, **options)
        if start:
            os.makedirs(shell.data_folder, mode=0o700, exist_ok=True)
            with open(os.path.join(shell.data_folder, "start"), "w") as f:
                f.write(start)
        return shell.launch() if launch else shell

    def log(self, shell):
        try:
            with open(os.path.join(shell.data_folder, "hostile-log.jsonl")) as f:
                return [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def requests(self, shell, path):
        return [e for e in self.log(shell) if e["event"] == "request" and e["path"] == path]

    def said(self, shell):
        """What the pages said (hostile_service.py's say), in order."""
        return [urllib.parse.unquote(e["path"][len("/said?"):]) for e in self.log(shell)
                if e["event"] == "request" and e["path"].startswith("/said?")]

    def wait_said(self, shell, text, times=1, timeout=40):
        self.assertTrue(wait_for(lambda: self.said(shell).count(text) >= times, timeout=timeout),
                        f"the page never said {text!r} ({times}); it said {self.said(shell)}")

    def web_processes(self, shell, name):
        return {p: chain for p, chain in descendants(shell.process.pid).items() if named(p, name)}


class Doors(HostileTest):
    def test_downloads_write_nothing_and_reach_nothing(self):
        shell = self.hostile(launch=False)
        watched = (shell.home, shell.root)
        before = snapshot(*watched)
        shell.launch()
        self.wait_said(shell, "Hostile ready")
        wid = self.window(shell, "Hostile · 公开版")
        # The context menu of a link to the second port: its first items would open or
        # download the link. No menu comes; the keys go nowhere.
        xdotool("mousemove", "--window", wid, "300", "300")
        xdotool("click", "3")
        xdotool("key", "Down", "Return", "Escape")
        xdotool("click", "3")
        xdotool("key", "Down", "Down", "Return")
        self.assertEqual(list(shell.windows().values()), ["Hostile · 公开版"])
        # Downloads would have written by now (a 24-byte payload); give stragglers a moment.
        wait_for(lambda: False, timeout=2)
        self.assertEqual(snapshot(*watched) - before, set())
        for name in ("escape.txt", "renamed.sh", "l2.html", "payload.txt"):
            hits = [os.path.join(r, name) for r, _, files in os.walk(shell.root) if name in files]
            self.assertEqual(hits, [], name)
        self.assertEqual([e for e in self.log(shell) if e["event"] == "second-port"], [])
        self.assertEqual(self.requests(shell, "/payload.txt"), [])  # cancelled before asking
        self.assertIsNone(shell.process.poll())

    def test_script_dialogs_print_and_fullscreen_open_nothing(self):
        shell = self.hostile("/dialogs.html")
        # alert() returned at once, confirm() false, prompt() null, print() did nothing.
        self.wait_said(shell, "dialogs:true:false:null")
        # The navigation finished with the title the load handler set, or with the page's first
        # one where WebKit reported the handler's title only after the finish.
        titles = ("dialogs:true:false:null · 公开版", "Dialogs · 公开版")
        finished = wait_for(lambda: next((t for t in shell.windows().values() if t in titles),
                                         None))
        self.assertIn(finished, titles, shell.windows())
        wid = self.window(shell, finished)
        geometry = shell.geometry(wid)
        xdotool("mousemove", "--window", wid, "400", "300")
        xdotool("click", "1")
        self.wait_said(shell, "fullscreen:refused")
        # The window keeps the title of its finished navigation: the page's own later titles
        # do not reach it.
        self.assertEqual(list(shell.windows().values()), [finished])
        self.assertEqual(shell.geometry(wid), geometry)

    def test_answers_the_view_cannot_show_leave_the_page_running(self):
        shell = self.hostile("/octet.html")
        self.wait_said(shell, "Octet still")  # its timer ran on after every click
        for path in ("/blob.bin", "/to-data", "/to-blank"):
            self.assertEqual(len(self.requests(shell, path)), 1, (path, self.log(shell)))
        self.assertEqual(list(shell.windows().values()), ["Octet · 公开版"])
        self.assertEqual(len(self.requests(shell, "/")), 1)  # never loaded again

    def test_refused_redirects_leave_the_page_as_it_was(self):
        # 301, 302, 303, 307 and 308 to file:, data: and an address that is not the service's:
        # each is refused before the view follows it, so the page keeps running with its title,
        # is never loaded again, and its web process does not end.
        names = sorted(p.lstrip("/") for p in hostile_service.REDIRECTS
                       if p.startswith(("/file-", "/data-", "/far-")))
        shell = self.hostile("/octet.html?" + ",".join(names))
        self.wait_said(shell, "Octet still", timeout=60)
        web = set(self.web_processes(shell, "WebKitWebProcess"))
        for name in names:
            self.assertEqual(len(self.requests(shell, "/" + name)), 1, (name, self.log(shell)))
        self.assertEqual(len(self.requests(shell, "/")), 1)
        self.assertEqual(list(shell.windows().values()), ["Octet · 公开版"])
        self.assertTrue(web)
        self.assertLessEqual(web, set(self.web_processes(shell, "WebKitWebProcess")))

    def test_the_web_process_runs_under_bubblewrap_and_a_crash_reloads_it(self):
        shell = self.hostile()
        self.wait_said(shell, "Hostile ready")
        web = self.web_processes(shell, "WebKitWebProcess")
        self.assertTrue(web, descendants(shell.process.pid))
        for pid, chain in web.items():
            self.assertTrue(any(named(p, "bwrap") for p in chain),
                            f"WebKitWebProcess {pid} is not under bwrap: "
                            f"{[command_line(p)[:1] for p in chain]}")
            # The request guard is loaded inside the sandbox.
            with open(f"/proc/{pid}/maps") as f:
                self.assertTrue("/libtarvo-request-guard.so" in f.read(),
                                f"WebKitWebProcess {pid} has not loaded the request guard")
        loads = len(self.requests(shell, "/"))
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        # The page is loaded again (with the session the network process still holds).
        self.assertTrue(wait_for(lambda: len(self.requests(shell, "/")) > loads, timeout=20))
        self.wait_said(shell, "Hostile ready", times=2)
        self.window(shell, "Hostile · 公开版")
        self.assertEqual([e for e in self.log(shell) if e["event"] == "refused"], [])

    def test_without_a_gpu_the_shell_itself_loads_no_gl_driver(self):
        # Where nothing can render but the CPU, the web process draws in software and the
        # shell's own process has no use for a GL driver (it would take some 20 MiB there).
        nodes = os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else []
        if any(n.startswith("renderD") for n in nodes):
            self.skipTest("a GPU renders here")
        shell = self.hostile()
        self.wait_said(shell, "Hostile ready")
        self.window(shell, "Hostile · 公开版")
        with open(f"/proc/{shell.process.pid}/maps") as f:
            drivers = {line.split()[-1] for line in f
                       if "_dri.so" in line or "libEGL_mesa" in line}
        self.assertEqual(drivers, set())

    def test_a_network_process_without_the_session_is_reported_once(self):
        shell = self.hostile()
        self.wait_said(shell, "Hostile ready")
        wid = self.window(shell, "Hostile · 公开版")
        network = self.web_processes(shell, "WebKitNetworkProcess")
        self.assertTrue(network)
        for pid in network:
            os.kill(pid, signal.SIGKILL)
        shell.keys(wid, "ctrl+n")  # the new window's page is refused: the session is gone
        alert = self.window(shell, ALERT_TITLE, timeout=20)
        self.assertEqual(list(shell.windows().values()).count(ALERT_TITLE), 1)
        shell.keys(alert, "Return")  # "退出"
        self.assertEqual(shell.wait_exit(timeout=20), 0)

    def test_without_the_sandbox_the_shell_says_so_and_quits(self):
        shell = self.hostile(launch=False)
        # A system where bubblewrap cannot make its namespaces: the same tool fails.
        wrapper = os.path.join(shell.root, "no-sandbox")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec unshare -m --propagation private sh -c "
                    "'mount --bind /bin/false /usr/bin/bwrap && exec \"$0\"' "
                    f"'{shell.executable}'\n")
        os.chmod(wrapper, 0o755)
        shell.executable = wrapper
        shell.launch()
        # The check runs beside the start; the first page waits for its answer.
        alert = self.window(shell, ALERT_TITLE, timeout=30)
        self.assertNotIn("Hostile ready · 公开版", shell.windows().values())
        # The service ran and was ready, yet no page was ever asked of it.
        self.assertTrue([e for e in self.log(shell) if e["event"] == "start"], self.log(shell))
        self.assertEqual(self.requests(shell, "/"), [])
        self.assertEqual(list(shell.windows().values()).count(ALERT_TITLE), 1)
        shell.keys(alert, "Return")
        self.assertEqual(shell.wait_exit(timeout=20), 1)
        self.assertTrue(wait_for(port_free, timeout=20))  # the service went with the shell

    def test_a_sandbox_that_cannot_reach_the_display_is_said_and_the_shell_quits(self):
        # An X server with no socket file, only the abstract one the sandbox's own network
        # hides (as for a display reached over the network): the shell can draw, its web
        # process could not, so the shell says so rather than let WebKit abort.
        require("Xvfb")
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "unix",
                                   "-nolisten", "tcp", "-screen", "0", "1280x800x24"],
                                  pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        with os.fdopen(read_end) as f:
            display = ":" + f.readline().strip()
        shell = self.hostile(launch=False)
        shell.env["DISPLAY"] = display
        shell.launch()
        x = Xdotool(display)
        found = wait_for(lambda: [w for w, t in x.titles(shell.process.pid).items()
                                  if t == ALERT_TITLE], timeout=30)
        self.assertTrue(found, shell.said())
        self.assertEqual(list(x.titles(shell.process.pid).values()), [ALERT_TITLE])
        self.assertFalse(os.path.exists(shell.data_folder))  # the service never started
        self.assertEqual(self.web_processes(shell, "WebKitWebProcess"), {})
        x.keys(found[0], "Return")
        self.assertEqual(shell.wait_exit(timeout=20), 1, shell.said())


def main():
    test_shell.run_tests(__doc__, stub=HOSTILE)


if __name__ == "__main__":
    main()
