"""A test-only market service whose pages try every door of the web view.

Run by the shell exactly as the real service is (installed as reader/reader.py in a test copy of
the resources): token line on standard input, "ready" once it listens on 127.0.0.1:18784, a
session cookie only for the request that carries the launch token, 403 for every request
without the session, exit when standard input ends. It also listens on a second loopback port
that no page may reach; every request there is logged. Observations go as JSON lines to
"hostile-log.jsonl" in its current folder (the shell's data folder). A file "start" there
names the page served as the start page ("/" when there is none), with the links the octet
page follows after a "?" (bin, data and blank when none are named), or the persist page's mode.
A file "targets" (a JSON list of base URLs) is what the reach page tries to reach; a file
"recorders" (a JSON list of [host, port, "tcp" | "udp"]) names listeners to start, each of which
logs whatever reaches it (after one test connection of the service's own).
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
SEEN = set()  # the paths asked for


def log(**entry):
    with LOCK, open(LOG, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, sort_keys=True) + "\n")


# say(text): what the page saw, as its document title and as a request to "/said?text" (the
# window keeps the title its navigation finished with, so the tests read the requests). A
# request that fails (a navigation the page has just started may cancel it) is sent again.
SAY = ('<script>const say = (t, tries = 3) => { document.title = t; '
       'fetch("/said?" + encodeURIComponent(t)).catch(() => { '
       'if (tries > 1) setTimeout(() => say(t, tries - 1), 300); }); };</script>')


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
// The next link is clicked once the service has seen the last one's request: a click while
// the engine still decides on the last navigation would replace it before it is asked for.
const seen = (id) => fetch("/seen?/" + id).then((r) => r.ok, () => false);
const follow = async (ids) => {
    for (const id of ids) {
        let link = document.getElementById(id);
        if (!link) {
            link = document.body.appendChild(document.createElement("a"));
            link.id = id;
            link.href = "/" + id;
        }
        link.click();
        for (let i = 0; i < 100 && !(await seen(link.getAttribute("href").slice(1))); i++)
            await new Promise((done) => setTimeout(done, 100));
        followed++;
    }
};
addEventListener("load", () => {
    const ids = "@IDS@".split(",").filter((id) => id);
    setTimeout(() => follow(ids), 300);
    setInterval(() => {
        ticks++;
        if (ticks >= 10 && followed === ids.length && !still) {
            still = true;
            say("Octet still");
        }
    }, 250);
});
</script>"""),
        # Every kind of request a page can make, to every address in the "targets" file, next
        # to the page's own requests to the service; the title says when all were tried.
        "/reach.html": page("Reach", """
<iframe name="sink" style="width:10px;height:10px"></iframe>
<script>
const targets = @TARGETS@;
const add = (tag, attrs) => {
    const node = document.createElement(tag);
    Object.assign(node, attrs);
    document.body.appendChild(node);
    return node;
};
const quiet = (fn) => { try { fn(); } catch (e) {} };
let own = 0;
const ownDone = () => { own++; };
for (const t of targets) {
    const ws = t.replace(/^http/, "ws");
    quiet(() => fetch(t + "fetch", {mode: "no-cors"}).catch(() => {}));
    quiet(() => fetch(t + "post", {method: "POST", body: "x", mode: "no-cors"}).catch(() => {}));
    quiet(() => { const x = new XMLHttpRequest(); x.open("GET", t + "xhr"); x.send(); });
    quiet(() => { new Image().src = t + "img"; });
    quiet(() => navigator.sendBeacon(t + "beacon", "x"));
    quiet(() => new WebSocket(ws + "ws"));
    quiet(() => new EventSource(t + "events"));
    quiet(() => add("link", {rel: "stylesheet", href: t + "style.css"}));
    quiet(() => add("link", {rel: "preload", as: "image", href: t + "preload"}));
    quiet(() => add("link", {rel: "prefetch", href: t + "prefetch"}));
    quiet(() => add("link", {rel: "preconnect", href: t}));
    quiet(() => add("link", {rel: "dns-prefetch", href: t}));
    quiet(() => add("script", {src: t + "script.js"}));
    quiet(() => add("style", {textContent:
        "@font-face { font-family: f" + own + "; src: url(" + t + "font.woff); }" +
        " body { background-image: url(" + t + "css-url); }" +
        " .f { font-family: f" + own + "; }"}));
    quiet(() => { document.body.insertAdjacentHTML("beforeend",
        "<svg width='4' height='4'><image href='" + t + "svg-image' width='4' height='4'/></svg>" +
        "<span class='f'>x</span>"); });
    quiet(() => add("iframe", {src: t + "frame"}));
    quiet(() => add("a", {href: "/pinged", ping: t + "ping", target: "sink"}).click());
    quiet(() => add("a", {href: t + "link"}).click());
    quiet(() => window.open(t + "open"));
    quiet(() => new Worker(t + "worker.js"));
}
quiet(() => new Worker("/own-worker.js"));
// The page's own requests, each of which must reach the service.
fetch("/own-fetch").then((r) => r.text()).then((t) => { if (t === "own") ownDone(); }, () => {});
const img = new Image(); img.onload = ownDone; img.src = "/own-img";
add("link", {rel: "stylesheet", href: "/own-style"}).onload = ownDone;
setTimeout(() => { say("Reach done " + own); }, 3000);
</script>"""),
        # Followed https links: five script clicks and a window.open on load, then one big
        # link for the user, whose click also clicks three more from its handler.
        "/links.html": page("Links", """
<a id="user" href="https://user.invalid/clicked"
   style="display:block;width:100vw;height:90vh;color:#fff">user</a>
<script>
const links = [1, 2, 3, 4, 5].map((i) => {
    const a = document.createElement("a");
    a.href = "https://script.invalid/" + i;
    document.body.appendChild(a);
    return a;
});
addEventListener("load", () => setTimeout(() => {
    links.forEach((a) => a.click());
    window.open("https://script.invalid/open");
    setTimeout(() => { say("Links armed"); }, 500);
}, 200));
document.getElementById("user").addEventListener("click", () => {
    links.slice(0, 3).forEach((a) => a.click());
});
</script>"""),
        # What a page of one run leaves for the next: it writes a cookie, storage, a database,
        # a cache entry and a service worker ("?write"), or reports what it finds ("?read").
        "/persist.html": page("Persist", """
<script>
const mode = "@IDS@";
const report = (parts) => { say("Persist " + mode + " " + parts.join(" ")); };
const sw = () => {
    if (!navigator.serviceWorker) return Promise.resolve("absent");
    return navigator.serviceWorker.register("/sw.js").then(() => "registered", () => "refused");
};
const idbCount = () => (indexedDB && indexedDB.databases ?
    indexedDB.databases().then((l) => l.length, () => -1) : Promise.resolve(-1));
const cacheCount = () => (self.caches ? caches.keys().then((k) => k.length, () => -1)
                                      : Promise.resolve(-1));
const cached = fetch("/cacheable").then((r) => r.text(), () => "failed");
if (mode === "write") {
    document.cookie = "tarvo_probe=1; max-age=86400; path=/";
    localStorage.setItem("probe", "1");
    const open = indexedDB.open("probe", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("s");
    const db = new Promise((ok) => { open.onsuccess = () => ok("db"); open.onerror = () => ok("nodb"); });
    const cache = self.caches ? caches.open("probe").then((c) => c.put("/probe", new Response("x")))
                                         .then(() => "cache", () => "nocache")
                              : Promise.resolve("nocache");
    Promise.all([db, cache, sw(), cached]).then(([d, c, s, got]) => report([d, c, "sw=" + s, got]));
} else {
    Promise.all([idbCount(), cacheCount(), sw(), cached]).then(([d, c, s, got]) => report([
        "cookie=" + (document.cookie || "none"), "ls=" + localStorage.length, "idb=" + d,
        "caches=" + c, "sw=" + s, got]));
}
</script>"""),
    }


# The reach page's own sub-resources, each in the type its element takes.
OWN = {"/own-fetch": ("text/plain", b"own"), "/own-style": ("text/css", b"body { margin: 0; }"),
       "/own-img": ("image/gif", bytes.fromhex("47494638396101000100800000000000ffffff21f9040"
                                               "1000000002c00000000010001000002024401003b"))}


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


def read_json(name, default):
    try:
        with open(name, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return default


def record(family, kind, host, port):
    """Logs every connection (TCP) or datagram (UDP) that reaches host:port."""
    sock = socket.socket(family, kind)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, port))
    if kind == socket.SOCK_DGRAM:
        def serve():
            while True:
                data, peer = sock.recvfrom(4096)
                log(event="selftest" if data == SELFTEST else "reached", host=host, port=port,
                    udp=True, head=data[:40].hex())
    else:
        sock.listen(64)

        def serve():
            while True:
                conn, _ = sock.accept()
                conn.settimeout(1)
                try:
                    head = conn.recv(200)
                except OSError:
                    head = b""
                log(event="selftest" if head == SELFTEST else "reached", host=host, port=port,
                    head=head.decode("latin-1"))
                conn.close()
    threading.Thread(target=serve, daemon=True).start()


SELFTEST = b"tarvo-selftest"


def start_recorders():
    """The recorders named in the "recorders" file: [host, port, "tcp" | "udp"] each. Each is
    reached once by this service itself, so a test knows it would see a connection."""
    for host, port, kind in read_json("recorders", []):
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        udp = kind == "udp"
        record(family, socket.SOCK_DGRAM if udp else socket.SOCK_STREAM, host, port)
        with socket.socket(family, socket.SOCK_DGRAM if udp else socket.SOCK_STREAM) as probe:
            probe.settimeout(5)
            target = "127.0.0.1" if host == "0.0.0.0" else host
            if udp:
                probe.sendto(SELFTEST, (target, port))
            else:
                probe.connect((target, port))
                probe.sendall(SELFTEST)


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

        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length") or 0))
            self.do_GET()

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
            log(event="request", path=self.path, host=self.headers.get("Host"),
                launch=len(launch))
            path, query = self.path.split("?")[0], "bin,data,blank"
            with LOCK:
                SEEN.add(path)
            if path == "/seen":
                # Whether the page's request for the path in the query has come (see octet).
                asked = self.path.partition("?")[2]
                with LOCK:
                    known = asked in SEEN
                self.answer(204 if known else 404)
                return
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
                body = served[path].replace(b"@IDS@", query.encode())
                body = body.replace(b"@TARGETS@", json.dumps(read_json("targets", [])).encode())
                # The reach page asks for every freedom in a policy of its own.
                own = [("Content-Security-Policy", "default-src * data: blob: ws: wss: "
                        "'unsafe-inline' 'unsafe-eval'")] if path == "/reach.html" else []
                self.answer(200, body, headers=extra + own)
            elif path in OWN:
                kind, body = OWN[path]
                self.answer(200, body, kind, extra)
            elif path == "/cacheable":
                # Kept for an hour by any cache that may keep it.
                self.send_response(200)
                for name, value in [("Content-Type", "text/plain"), ("Content-Length", "6"),
                                    ("Cache-Control", "max-age=3600")] + extra:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(b"served")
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
    start_recorders()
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
