"""Stand-in market service of Tarvo Markets 公开版.

The desktop shell runs it as `/usr/bin/python3 -I -B -S -u reader.py` with the data folder as
current folder and HOME, its standard input and output on pipes. The protocol with the shell:

- the first line of standard input is the launch token (64 lowercase hex digits);
- once 127.0.0.1:18784 is listening, "ready\\n" goes to standard output in one write, and nothing
  ever after;
- the first page request must carry the token in "X-Tarvo-Launch"; its answer sets the session
  cookie that every later request (any window) must carry; the token is then spent;
- the end of standard input (the shell quit or died) and SIGTERM end the process at once, so no
  stale service keeps the port.

Standard library only: the interpreter runs without site-packages.
"""

import sys

# Plain HTTP on loopback only: OpenSSL stays out of the process (about 4 MiB of its memory and
# 10 ms of its start). Without it http.client leaves out HTTPS, and hmac compares with the
# interpreter's own constant-time function.
for _name in ("ssl", "_ssl", "_hashlib"):
    sys.modules.setdefault(_name, None)

import hmac  # noqa: E402
import http.server  # noqa: E402
import json  # noqa: E402
import math  # noqa: E402
import os  # noqa: E402
import random  # noqa: E402
import re  # noqa: E402
import secrets  # noqa: E402
import signal  # noqa: E402
import threading  # noqa: E402
import time  # noqa: E402
import urllib.parse  # noqa: E402

HOST = "127.0.0.1"
PORT = 18784
AUTHORITY = f"{HOST}:{PORT}"
TOKEN_HEADER = "X-Tarvo-Launch"
COOKIE_NAME = "tarvo_session"
STATUS_FILE = "reader-status.json"  # in the data folder; counters only, never the token

PAGES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
# Every path the service answers, and the file behind it. Nothing else is ever read from disk.
ROUTES = {
    "/": ("chart.html", "text/html; charset=utf-8"),
    "/hub.html": ("hub.html", "text/html; charset=utf-8"),
    "/style.css": ("style.css", "text/css; charset=utf-8"),
    "/candles.js": ("candles.js", "text/javascript; charset=utf-8"),
    "/chart.js": ("chart.js", "text/javascript; charset=utf-8"),
    "/hub.js": ("hub.js", "text/javascript; charset=utf-8"),
    "/focus.js": ("focus.js", "text/javascript; charset=utf-8"),
}


def read_token_line(stream):
    """The launch token from the first line, or None when the line is not exactly 64 hex + LF."""
    line = stream.readline(65)
    if re.fullmatch(rb"[0-9a-f]{64}\n", line) is None:
        return None
    return line[:64].decode("ascii")


def sample_candles(seed, count=240, interval=3600, now=None):
    """An hourly random walk of BTCUSDT-like candles ending at the current hour."""
    rng = random.Random(seed)
    now = int(time.time()) if now is None else now
    start = (now // interval - count + 1) * interval
    price = 60000.0 + rng.uniform(-8000.0, 8000.0)
    candles = []
    for i in range(count):
        open_ = price
        # A slow swing plus noise keeps the chart from looking like pure static.
        drift = math.sin(i / 23.0) * 0.0012
        close = max(100.0, open_ * (1.0 + drift + rng.gauss(0.0, 0.006)))
        high = max(open_, close) * (1.0 + abs(rng.gauss(0.0, 0.0025)))
        low = min(open_, close) * (1.0 - abs(rng.gauss(0.0, 0.0025)))
        volume = abs(rng.gauss(450.0, 160.0)) + 20.0
        candles.append({
            "t": start + i * interval,
            "o": round(open_, 1),
            "h": round(high, 1),
            "l": round(low, 1),
            "c": round(close, 1),
            "v": round(volume, 3),
        })
        price = close
    # Rounding may put open/close a hair outside high/low; keep every candle consistent.
    for c in candles:
        c["h"] = max(c["h"], c["o"], c["c"])
        c["l"] = min(c["l"], c["o"], c["c"])
    return candles


class Gate:
    """The launch token (one use) and the session cookie it buys. Shared by the handler threads."""

    def __init__(self, token):
        self._lock = threading.Lock()
        self._token = token.encode("ascii")
        self._session = None  # set once the token is spent

    def redeem(self, offered):
        """A new session cookie value if `offered` is the unspent token, else None."""
        with self._lock:
            if self._token is None or not hmac.compare_digest(offered.encode("utf-8"),
                                                              self._token):
                return None
            self._token = None
            self._session = secrets.token_hex(32)
            return self._session

    def admits(self, cookie_headers):
        with self._lock:
            session = self._session
        if session is None:
            return False
        for header in cookie_headers:
            for part in header.split(";"):
                name, _, value = part.strip().partition("=")
                if name == COOKIE_NAME and hmac.compare_digest(value.encode("utf-8"),
                                                               session.encode("ascii")):
                    return True
        return False


class Status:
    """Counters the service keeps in its data folder (never the token), so that whoever runs it
    can see what it was asked: how many requests carried the launch header, how many sessions
    were opened, what was served and refused."""

    def __init__(self, path):
        self._path = path
        self._lock = threading.Lock()
        self._doc = {"pid": os.getpid(), "launch_header_requests": 0, "sessions_opened": 0,
                     "refused": 0, "served": {}}

    def record(self, path, code, carried_token, opened_session):
        with self._lock:
            doc = self._doc
            doc["launch_header_requests"] += carried_token
            doc["sessions_opened"] += opened_session
            if code == 403:
                doc["refused"] += 1
            else:
                key = path if path in ROUTES or path == "/api/candles" else "other"
                doc["served"][key] = doc["served"].get(key, 0) + 1
            tmp = self._path + ".tmp"
            try:
                fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                with os.fdopen(fd, "w", encoding="utf-8") as f:
                    json.dump(doc, f, sort_keys=True)
                os.replace(tmp, self._path)
            except OSError:
                pass  # a read-only data folder only loses the counters


def make_handler(gate, status, pages, candles_json):
    class Handler(http.server.BaseHTTPRequestHandler):
        def version_string(self):
            return "TarvoReader/1"

        def log_message(self, format, *args):
            pass  # the service logs nothing

        def end_headers(self):
            # Every answer, errors from http.server included, stays out of any cache.
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def reply(self, code, body, content_type, cookie=None):
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            if cookie is not None:
                self.send_header("Set-Cookie",
                                 f"{COOKIE_NAME}={cookie}; HttpOnly; SameSite=Strict; Path=/")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def admit(self, path):
            """(allowed, new session cookie or None) for this request."""
            if (self.headers.get_all("Host") or []) != [AUTHORITY]:
                return False, None
            if gate.admits(self.headers.get_all("Cookie") or []):
                return True, None
            offered = self.headers.get_all(TOKEN_HEADER) or []
            # Only the shell's first load may spend the token: exactly one header, GET "/".
            if len(offered) == 1 and self.command == "GET" and path == "/":
                cookie = gate.redeem(offered[0])
                return cookie is not None, cookie
            return False, None

        def serve(self):
            path = urllib.parse.urlsplit(self.path).path
            allowed, cookie = self.admit(path)
            if not allowed:
                code, body, ctype = 403, "403 禁止访问\n".encode("utf-8"), "text/plain; charset=utf-8"
            elif self.command not in ("GET", "HEAD"):
                code, body, ctype = 405, b"405\n", "text/plain; charset=utf-8"
            elif path == "/api/candles":
                code, body, ctype = 200, candles_json, "application/json"
            elif path in pages:
                code, (body, ctype) = 200, pages[path]
            else:
                code, body, ctype = 404, "404 页面不存在\n".encode("utf-8"), "text/plain; charset=utf-8"
            status.record(path, code, bool(self.headers.get_all(TOKEN_HEADER)), cookie is not None)
            self.reply(code, body, ctype, cookie)

        do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = serve

    return Handler


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that went away mid-answer is no news; the service logs nothing


def load_pages():
    pages = {}
    for path, (name, ctype) in ROUTES.items():
        with open(os.path.join(PAGES_DIR, name), "rb") as f:
            pages[path] = (f.read(), ctype)
    return pages


def watch_input(stream):
    """Blocks on standard input; its end means the shell is gone, so the service goes too."""
    try:
        while stream.read(4096):
            pass
    except OSError:
        pass
    # os._exit closes the listening socket with the process; no thread gets to hold the port.
    os._exit(0)


def main():
    # Whatever the shell left ignored or blocked, SIGTERM must end the service.
    signal.signal(signal.SIGTERM, lambda signum, frame: os._exit(0))
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})
    if sys.stdin is None:
        return 2
    token = read_token_line(sys.stdin.buffer)
    if token is None:
        return 2
    try:
        pages = load_pages()
    except OSError:
        return 3
    candles = sample_candles(secrets.randbits(64))
    candles_json = json.dumps({"exchange": "OKX", "symbol": "BTCUSDT", "interval": "1h",
                               "candles": candles}).encode("utf-8")
    # The chart page carries its data, so it is complete (and exportable) once it has loaded.
    chart, ctype = pages["/"]
    pages["/"] = (chart.replace(b"@MARKET@", candles_json.replace(b"</", b"<\\/")), ctype)
    gate = Gate(token)
    del token
    status = Status(os.path.join(os.getcwd(), STATUS_FILE))
    try:
        server = Server((HOST, PORT), make_handler(gate, status, pages, candles_json))
    except OSError:
        return 4  # the port is taken: the shell sees the end and reports it
    try:
        written = os.write(1, b"ready\n")
    except OSError:
        return 5
    if written != 6:
        return 5
    # The shell reads once; nothing may follow the ready line, whatever any code prints later.
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.close(null)
    threading.Thread(target=watch_input, args=(sys.stdin.buffer,), daemon=True).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
