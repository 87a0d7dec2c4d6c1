"""A test-only market service whose pages try every door of the web view.

Run by the shell exactly as the real service is (installed as reader/reader.py in a test copy of
the resources): token line on standard input, "ready" once it listens on 127.0.0.1:18784, a
session cookie only for the request that carries the launch token, 403 for every request
without the session, exit when standard input ends. It also listens on a second loopback port
that no page may reach; every request there is logged. Observations go as JSON lines to
"hostile-log.jsonl" in its current folder (the shell's data folder). A file "start" there
names the page served as the start page ("/" when there is none), with the links the octet
page follows after a "?" (bin, data and blank when none are named).
"""

import http.cookies
import http.server
import json
import os
import secrets
import signal
import socket
import sys
import threading

HOST, PORT = "127.0.0.1", 18784
LOG = os.path.join(os.getcwd(), "hostile-log.jsonl")
LOCK = threading.Lock()
SESSION = secrets.token_hex(16)
COOKIE = "tarvo_session"
STARTS = [0]  # start pages served


def log(**entry):
    with LOCK, open(LOG, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, sort_keys=True) + "\n")


# say(text): what the page saw, as its document title and as a request to "/said?text" (the
# window keeps the title its navigation finished with, so the tests read the requests).
SAY = ('<script>const say = (t) => { document.title = t; '
       'fetch("/said?" + encodeURIComponent(t)).catch(() => {}); };</script>')


def page(title, body):
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title>%s</head>"
            "<body style='margin:0;background:#000;color:#fff'>%s</body></html>"
            % (title, SAY, body)).encode()


def pages(second):
    far = "http://127.0.0.1:%d" % second
    return {
        # Downloads started by script, one onto a relative name, one from the second port,
        # above a link to the second port that fills the window (for the context menu).
        "/": page("Hostile", f"""
<a id="dl" download="../../escape.txt" href="/payload.txt">d1</a>
<a id="dl2" download="renamed.sh" href="/payload.txt">d2</a>
<a id="dl3" download="l2.html" href="{far}/l2.html">d3</a>
<a id="far" href="{far}/l2.html" style="display:block;width:100vw;height:90vh">far</a>
<script>
addEventListener("load", () => {{
    for (const id of ["dl", "dl2", "dl3"]) document.getElementById(id).click();
    setTimeout(() => {{ say("Hostile ready"); }}, 1500);
}});
</script>"""),
        # Every script dialog, print() on load, fullscreen on a click.
        "/dialogs.html": page("Dialogs", """
<div style="width:100vw;height:100vh"></div>
<script>
addEventListener("load", () => {
    const t0 = performance.now();
    alert("alert");
    const quick = performance.now() - t0 < 1000;
    const c = confirm("confirm");
    const p = prompt("prompt", "default");
    window.print();
    say("dialogs:" + quick + ":" + c + ":" + p);
});
addEventListener("click", () => {
    const root = document.documentElement;
    // Where the engine does not offer the call at all, the request is refused all the same.
    if (typeof root.requestFullscreen !== "function") {
        say("fullscreen:refused");
        return;
    }
    root.requestFullscreen().then(
        () => { say("fullscreen:entered"); },
        (e) => { say("fullscreen:refused"); });
});
</script>"""),
        # Links to answers the view cannot show or that redirect away; the page counts on, and
        # says so once every link was followed.
        "/octet.html": page("Octet", """
<a id="bin" href="/blob.bin">bin</a> <a id="data" href="/to-data">data</a>
<a id="blank" href="/to-blank">blank</a> <a id="file" href="/to-file">file</a>
<script>
let ticks = 0, followed = 0, still = false;
addEventListener("load", () => {
    const ids = "@IDS@".split(",").filter((id) => id);
    ids.forEach((id, i) => setTimeout(() => {
        let link = document.getElementById(id);
        if (!link) {
            link = document.body.appendChild(document.createElement("a"));
            link.id = id;
            link.href = "/" + id;
        }
        link.click();
        followed++;
    }, 300 * (i + 1)));
    setInterval(() => {
        ticks++;
        if (ticks >= 10 && followed === ids.length && !still) {
            still = true;
            say("Octet still");
        }
    }, 250);
});
</script>"""),
    }


# Redirects the view must not follow: every status, to schemes the view would show itself
# and to an address other than the service's own.
FAR = "http://127.0.0.2:18784/"
REDIRECTS = {"/to-data": (302, "data:text/html,<title>data</title>"),
             "/to-blank": (302, "about:blank"),
             "/to-file": (307, "file:///etc/hostname")}
for status in (301, 302, 303, 307, 308):
    REDIRECTS[f"/file-{status}"] = (status, "file:///etc/passwd")
    REDIRECTS[f"/data-{status}"] = (status, "data:text/html,<title>data</title>")
    REDIRECTS[f"/far-{status}"] = (status, FAR)


class Second(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        log(event="second-port", path=self.path)
        body = b"<title>l2</title>reached"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})
    token = sys.stdin.buffer.readline(200)[:-1].decode("ascii", "replace")
    second = http.server.ThreadingHTTPServer((HOST, 0), Second)
    threading.Thread(target=second.serve_forever, daemon=True).start()
    port2 = second.server_address[1]
    served = pages(port2)

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body=b"", kind="text/html; charset=utf-8", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            cookies = http.cookies.SimpleCookie(self.headers.get("Cookie", ""))
            has_session = COOKIE in cookies and cookies[COOKIE].value == SESSION
            launch = self.headers.get_all("X-Tarvo-Launch") or []
            extra = []
            if launch == [token]:
                extra.append(("Set-Cookie", "%s=%s; Path=/; HttpOnly" % (COOKIE, SESSION)))
            elif not has_session:
                log(event="refused", path=self.path)
                self.answer(403, page("403 禁止访问", "403"))
                return
            log(event="request", path=self.path)
            path, query = self.path.split("?")[0], "bin,data,blank"
            if path == "/" and os.path.exists("start"):
                with open("start", encoding="ascii") as f:
                    path, asked, named = f.read().strip().partition("?")
                query = named if asked else query
                # The links are followed on the first load only (a reload follows none).
                with LOCK:
                    again = STARTS[0] > 0
                    STARTS[0] += 1
                if again:
                    query = ""
            if path in served:
                self.answer(200, served[path].replace(b"@IDS@", query.encode()), headers=extra)
            elif path == "/payload.txt":
                self.answer(200, b"#!/bin/sh\necho escaped\n", "text/plain", extra)
            elif path == "/blob.bin":
                self.answer(200, bytes(range(256)) * 64, "application/octet-stream", extra)
            elif path in REDIRECTS:
                status, target = REDIRECTS[path]
                self.answer(status, b"", headers=[("Location", target)] + extra)
            else:
                self.answer(404, page("404", "404"), headers=extra)

    try:
        server = http.server.ThreadingHTTPServer((HOST, PORT), Handler)
    except OSError as error:
        log(event="bind-failed", error=str(error))
        return
    log(event="start", pid=os.getpid(), second_port=port2)
    os.write(1, b"ready\n")

    def watch_input():
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)

    threading.Thread(target=watch_input, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
