"""The stand-in market service, run exactly as the shell runs it: a real interpreter process,
real pipes, real HTTP on 127.0.0.1:18784 (the tests hold CTest's "port18784" lock)."""

import http.client
import json
import os
import re
import secrets
import select
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testing"))
from desktop import port_free  # noqa: E402,F401 (the page tests take it from here too)

READER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                       "..", "..", "resources", "reader", "reader.py"))
PORT = 18784
AUTHORITY = f"127.0.0.1:{PORT}"
EXPORT_NAME = re.compile(r"^(?:BINANCE|OKX|EQUITY)_[A-Z0-9]+_[0-9]+[smhdwM]_[0-9]+[.](png|csv|xlsx)$")
GUARD = 20  # seconds: only keeps a broken service from hanging the suite


def read_once(fd):
    """One read of the service's output, as the shell does it."""
    ready, _, _ = select.select([fd], [], [], GUARD)
    if not ready:
        raise AssertionError("the service wrote nothing")
    return os.read(fd, 4096)


class Service:
    """reader.py started with the shell's interpreter flags, environment, folder and streams."""

    def __init__(self, home, preexec_fn=None):
        self.home = home
        self.token = secrets.token_hex(32)
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", "-I", "-B", "-S", "-u", READER],
            cwd=home,
            env={"HOME": home, "PATH": "/usr/bin:/bin:/usr/sbin:/sbin", "LANG": "en_US.UTF-8"},
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            preexec_fn=preexec_fn)

    def send(self, line):
        self.proc.stdin.write(line)
        self.proc.stdin.flush()

    def start(self):
        """Token line in, ready line out."""
        self.send(self.token.encode() + b"\n")
        return read_once(self.proc.stdout.fileno())

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(GUARD)
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except OSError:
                pass


def fetch(path, headers=(), host=AUTHORITY, method="GET"):
    """(status, headers as a list, body). `headers` is a list of pairs so one may repeat."""
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=GUARD)
    try:
        conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        if host is not None:
            conn.putheader("Host", host)
        for name, value in headers:
            conn.putheader(name, value)
        conn.endheaders()
        answer = conn.getresponse()
        return answer.status, answer.getheaders(), answer.read()
    finally:
        conn.close()


def header(headers, name):
    return [v for k, v in headers if k.lower() == name.lower()]


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(port_free(), "port 18784 is taken before the test")
        self.home = tempfile.TemporaryDirectory()
        self.service = None

    def tearDown(self):
        if self.service is not None:
            self.service.stop()
        self.home.cleanup()

    def launch(self, preexec_fn=None):
        self.service = Service(self.home.name, preexec_fn)
        self.assertEqual(self.service.start(), b"ready\n")
        return self.service

    def open_session(self):
        """The shell's first load: the token, once; returns the cookie pair for later requests."""
        status, headers, _ = fetch("/", [("X-Tarvo-Launch", self.service.token)])
        self.assertEqual(status, 200)
        cookies = header(headers, "Set-Cookie")
        self.assertEqual(len(cookies), 1)
        return ("Cookie", cookies[0].split(";")[0])


class Handshake(ServiceTest):
    def test_ready_line_is_one_write_and_the_last_output(self):
        self.launch()
        # Listening by the time the line came, and the output then ends for good.
        with socket.create_connection(("127.0.0.1", PORT), timeout=GUARD):
            pass
        fetch("/")
        self.assertEqual(read_once(self.service.proc.stdout.fileno()), b"")
        self.assertIsNone(self.service.proc.poll())

    def test_bad_token_line_exits_without_ready(self):
        good = secrets.token_hex(32).encode()
        cases = [
            ("uppercase", good.upper() + b"\n", False),
            ("63 digits", good[:63] + b"\n", False),
            ("65 digits", good + b"a\n", False),
            ("carriage return", good + b"\r\n", False),
            ("not hex", b"g" * 64 + b"\n", False),
            ("empty line", b"\n", False),
            ("no line feed, then end", good, True),
            ("nothing, then end", b"", True),
        ]
        for label, line, close in cases:
            with self.subTest(label):
                service = Service(self.home.name)
                try:
                    service.send(line)
                    if close:
                        service.proc.stdin.close()
                    # It exits on its own, input still open unless the case closed it.
                    self.assertNotEqual(service.proc.wait(GUARD), 0)
                    self.assertEqual(read_once(service.proc.stdout.fileno()), b"")
                    self.assertTrue(port_free())
                finally:
                    service.stop()

    def test_taken_port_exits_without_ready(self):
        with socket.socket() as holder:
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            holder.bind(("127.0.0.1", PORT))
            holder.listen()
            self.service = Service(self.home.name)
            self.service.send(self.service.token.encode() + b"\n")
            self.assertNotEqual(self.service.proc.wait(GUARD), 0)
            self.assertEqual(read_once(self.service.proc.stdout.fileno()), b"")


class Gate(ServiceTest):
    def test_first_request_must_carry_the_token_once(self):
        service = self.launch()
        token = service.token
        refused_first = [
            ("no header", "/", [], AUTHORITY, "GET"),
            ("wrong token", "/", [("X-Tarvo-Launch", secrets.token_hex(32))], AUTHORITY, "GET"),
            ("token in capitals", "/", [("X-Tarvo-Launch", token.upper())], AUTHORITY, "GET"),
            ("token cut short", "/", [("X-Tarvo-Launch", token[:63])], AUTHORITY, "GET"),
            ("token twice", "/", [("X-Tarvo-Launch", token)] * 2, AUTHORITY, "GET"),
            ("token for another page", "/hub.html", [("X-Tarvo-Launch", token)], AUTHORITY, "GET"),
            ("token with HEAD", "/", [("X-Tarvo-Launch", token)], AUTHORITY, "HEAD"),
            ("token, wrong host", "/", [("X-Tarvo-Launch", token)], f"localhost:{PORT}", "GET"),
        ]
        for label, path, headers, host, method in refused_first:
            with self.subTest(label):
                status, answer, _ = fetch(path, headers, host, method)
                self.assertEqual(status, 403)
                self.assertEqual(header(answer, "Set-Cookie"), [])
                self.assertEqual(header(answer, "Cache-Control"), ["no-store"])

        # None of those spent the token: the shell's first load still works.
        status, answer, body = fetch("/", [("X-Tarvo-Launch", token)])
        self.assertEqual(status, 200)
        self.assertEqual(header(answer, "Cache-Control"), ["no-store"])
        self.assertIn(b"<canvas", body)
        cookie = header(answer, "Set-Cookie")
        self.assertEqual(len(cookie), 1)
        value, *attributes = [part.strip() for part in cookie[0].split(";")]
        self.assertRegex(value, r"^[A-Za-z_]+=[0-9a-f]{64}$")
        self.assertNotIn(token, value)
        self.assertEqual(sorted(attributes), ["HttpOnly", "Path=/", "SameSite=Strict"])

        # Spent: the token alone opens nothing any more and buys no second cookie.
        for path in ("/", "/hub.html"):
            status, answer, _ = fetch(path, [("X-Tarvo-Launch", token)])
            self.assertEqual(status, 403)
            self.assertEqual(header(answer, "Set-Cookie"), [])
        status, _, _ = fetch("/", [("X-Tarvo-Launch", token), ("Cookie", value)])
        self.assertEqual(status, 200)

        # The data folder's status file tells what the service was asked, for the shell's tests.
        with open(os.path.join(self.home.name, "reader-status.json"), encoding="utf-8") as f:
            counts = json.load(f)
        self.assertEqual(counts["pid"], service.proc.pid)
        self.assertEqual(counts["launch_header_requests"], len(refused_first) - 1 + 1 + 2 + 1)
        self.assertEqual(counts["sessions_opened"], 1)
        self.assertEqual(counts["refused"], len(refused_first) + 2)
        self.assertEqual(counts["served"], {"/": 2})

    def test_cookie_and_exact_host_open_the_pages(self):
        self.launch()
        cookie = self.open_session()
        name, value = cookie[1].split("=", 1)
        for path, status in [("/", 200), ("/hub.html", 200), ("/api/candles", 200),
                             ("/style.css", 200), ("/nope", 404), ("/../reader.py", 404),
                             ("/reader.py", 404), ("/hub.html/", 404)]:
            with self.subTest(path):
                code, answer, _ = fetch(path, [cookie])
                self.assertEqual(code, status)
                self.assertEqual(header(answer, "Cache-Control"), ["no-store"])
                self.assertEqual(header(answer, "Set-Cookie"), [])
                self.assertEqual(fetch(path)[0], 403)

        refused = [
            ("no cookie", [], AUTHORITY),
            ("wrong value", [("Cookie", f"{name}={secrets.token_hex(32)}")], AUTHORITY),
            ("value under another name", [("Cookie", f"other={value}")], AUTHORITY),
            ("value cut short", [("Cookie", f"{name}={value[:-1]}")], AUTHORITY),
            ("localhost", [cookie], f"localhost:{PORT}"),
            ("no port", [cookie], "127.0.0.1"),
            ("other port", [cookie], "127.0.0.1:80"),
            ("longer host", [cookie], f"127.0.0.1:{PORT}.example"),
            ("IPv6 loopback", [cookie], f"[::1]:{PORT}"),
            ("other name", [cookie], "markets.example"),
            ("no host", [cookie], None),
            ("two hosts", [cookie, ("Host", "markets.example")], AUTHORITY),
        ]
        for label, headers, host in refused:
            with self.subTest(label):
                status, answer, _ = fetch("/", headers, host)
                self.assertEqual(status, 403)
                self.assertEqual(header(answer, "Cache-Control"), ["no-store"])
        # Other cookies beside ours are fine.
        self.assertEqual(fetch("/", [("Cookie", f"a=1; {name}={value}; b=2")])[0], 200)

    def test_token_goes_nowhere(self):
        service = self.launch()
        launch = ("X-Tarvo-Launch", service.token)
        answers = [fetch("/"), fetch("/nope", [launch]), fetch("/", [launch])]
        cookie = ("Cookie", header(answers[-1][1], "Set-Cookie")[0].split(";")[0])
        answers += [fetch("/", [launch])]
        answers += [fetch(path, [cookie]) for path in ("/", "/hub.html", "/api/candles", "/x")]
        token = service.token.encode()
        for _, headers, body in answers:
            self.assertNotIn(token, repr(headers).encode() + body)
        # Not in the data folder, the command line or the environment either.
        for folder, _, files in os.walk(self.home.name):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertNotIn(token, f.read(), name)
        for part in ("cmdline", "environ"):
            with open(f"/proc/{service.proc.pid}/{part}", "rb") as f:
                self.assertNotIn(token, f.read())


class Pages(ServiceTest):
    def test_pages_are_complete_offline_and_exportable(self):
        self.launch()
        cookie = self.open_session()
        chart = fetch("/", [cookie])[2].decode()
        hub = fetch("/hub.html", [cookie])[2].decode()
        self.assertIn("<title>BTCUSDT · 1h</title>", chart)
        for marker in ('id="export-png"', 'id="export-csv"', 'href="/hub.html"', "<canvas"):
            self.assertIn(marker, chart)
        for marker in ('href="/"', 'target="_blank"', 'id="csv-input"', 'accept=".csv,text/csv"',
                       'id="csv-rows"', 'href="https://www.okx.com/"'):
            self.assertIn(marker, hub)

        # Everything a page loads comes from the service itself; only the exchange link leaves.
        for page in (chart, hub):
            for path in re.findall(r'(?:src|href)="([^"]*)"', page):
                if path.startswith("https://"):
                    self.assertEqual(path, "https://www.okx.com/")
                    continue
                self.assertTrue(path.startswith("/"), path)
                self.assertEqual(fetch(path, [cookie])[0], 200, path)
            self.assertNotRegex(page, r"@import|url\(")

        status, answer, body = fetch("/api/candles", [cookie])
        self.assertEqual(header(answer, "Content-Type"), ["application/json"])
        doc = json.loads(body)
        self.assertRegex(f"{doc['exchange']}_{doc['symbol']}_{doc['interval']}_1700000000.png",
                         EXPORT_NAME)
        candles = doc["candles"]
        self.assertGreater(len(candles), 50)
        for earlier, later in zip(candles, candles[1:]):
            self.assertEqual(later["t"] - earlier["t"], 3600)
        for c in candles:
            self.assertLessEqual(c["l"], min(c["o"], c["c"]))
            self.assertGreaterEqual(c["h"], max(c["o"], c["c"]))
            self.assertGreater(c["l"], 0)
        # Sample data is made once per run: every window shows the same chart, and the chart
        # page carries it.
        self.assertEqual(fetch("/api/candles", [cookie])[2], body)
        carried = re.search(r'<script type="application/json" id="market">(.*?)</script>', chart)
        self.assertEqual(json.loads(carried.group(1)), doc)


class Lifecycle(ServiceTest):
    def stalled_client(self):
        """A connection in the middle of a request, so a handler thread is busy when we stop."""
        client = socket.create_connection(("127.0.0.1", PORT), timeout=GUARD)
        client.sendall(b"GET / HTTP/1.1\r\nHost: " + AUTHORITY.encode() + b"\r\n")
        self.addCleanup(client.close)

    def test_end_of_input_stops_the_service(self):
        service = self.launch()
        self.open_session()
        self.stalled_client()
        service.proc.stdin.close()
        self.assertEqual(service.proc.wait(GUARD), 0)
        self.assertTrue(port_free())

    def test_sigterm_stops_the_service(self):
        def deaf_parent():
            # A parent may hand down SIGTERM ignored and blocked; the service must still stop.
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})

        for label, preexec_fn in [("plain", None), ("ignored and blocked", deaf_parent)]:
            with self.subTest(label):
                service = self.launch(preexec_fn)
                try:
                    self.stalled_client()
                    service.proc.send_signal(signal.SIGTERM)
                    service.proc.wait(GUARD)
                    self.assertTrue(port_free())
                finally:
                    service.stop()


if __name__ == "__main__":
    unittest.main()
