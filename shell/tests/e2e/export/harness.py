"""What the export and file-chooser end-to-end tests add to testing/desktop: a private X server
with its xdotool, a local page server, a child process whose stdout is read as events.

Each test runs its own Xvfb, so keyboard focus and dialogs of tests running in parallel never
meet."""

import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "testing"))
import desktop  # noqa: E402

WAIT = 30  # seconds: only a guard against a hang, never a measure of speed

Failure = desktop.Failure


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(predicate, what, timeout=WAIT, step=0.1):
    """As desktop.wait_for, but a timeout fails the test, naming what never came."""
    return desktop.wait_or_fail(predicate, what, timeout, step)


class Display(desktop.Xvfb):
    """A private Xvfb, driven through xdotool."""

    def __init__(self):
        super().__init__()
        self.x = desktop.Xdotool(self.name)

    def windows(self, name):
        """Ids of the mapped windows whose title matches the regular expression."""
        return self.x.windows(name=name)

    def windows_of(self, pid):
        return self.x.windows(pid=pid)

    def window(self, name):
        found = wait_for(lambda: self.windows(name), "a window named " + name)
        check(len(found) == 1, "one window named %s, found %d" % (name, len(found)))
        return found[0]

    def xdotool(self, *args):
        return self.x.run(*args, check=True).stdout

    def keys(self, wid, *keys):
        self.x.keys(wid, *keys)

    def type(self, wid, text):
        self.x.type(wid, text)

    def click(self, wid, x, y):
        self.x.click(wid, x, y)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path],
                       env={**os.environ, "DISPLAY": self.name}, check=False)


class Pages:
    """A plain HTTP server on 127.0.0.1 serving one folder uncached: on any free port, or on
    the given one (the service's, for the shell's own controller). With start, "/" sends the
    browser there. "/said?TEXT" keeps TEXT in said: what a page reports (a window keeps the
    title its navigation finished with, so a page's later titles cannot be read from it)."""

    def __init__(self, folder, port=0, start=None):
        said = self.said = []  # what the pages sent to "/said?TEXT", in order

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_GET(self):
                if self.path.startswith("/said?"):
                    said.append(urllib.parse.unquote(self.path[len("/said?"):]))
                    self.send_response(204)
                    self.end_headers()
                    return
                if start and self.path == "/":
                    self.send_response(302)
                    self.send_header("Location", "/" + start)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                super().do_GET()

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path, host="127.0.0.1"):
        return "http://%s:%d/%s" % (host, self.port, path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Child:
    """A child process; each stdout line that is a JSON object is an event."""

    def __init__(self, argv, env, cwd):
        # What it writes to stderr is kept for the report of a failed case.
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=self.stderr,
                                        text=True, start_new_session=True)
        self.events = []
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)

    def _drain(self):
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if isinstance(event, dict):
                self.events.append(event)

    def seen(self, **fields):
        self._drain()
        return [e for e in self.events if all(e.get(k) == v for k, v in fields.items())]

    def wait(self, what="an event", **fields):
        return wait_for(lambda: self.seen(**fields), what + " " + json.dumps(fields))[0]

    def said(self):
        """(exit status or None while running, what it wrote to stderr so far)."""
        self.stderr.seek(0)
        return self.process.poll(), self.stderr.read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()


class Scratch:
    """A temporary folder with a home and XDG folders of its own."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tarvo-export-")
        self.home = os.path.join(self.root, "home")
        for sub in ("home", "config", "data", "cache", "state", "runtime", "work"):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def env(self, display):
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_STATE_HOME": self.path("state"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        })
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run_case(name, run, case, explain=None):
    """Runs one case on its Run and closes it. When the case fails, explain() may say more and
    a screenshot is saved into the folder TARVO_E2E_SHOTS names, if it names one."""
    try:
        case(run)
    except Exception:
        if explain:
            explain()
        if os.environ.get("TARVO_E2E_SHOTS"):
            run.display.screenshot(os.path.join(os.environ["TARVO_E2E_SHOTS"], name + ".png"))
        raise
    finally:
        run.close()
    print("ok", name)
