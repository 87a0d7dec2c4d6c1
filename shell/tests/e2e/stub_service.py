"""A stand-in for the market service that tells the tests what the shell sent it.

Installed as reader/reader.py in a test copy of the shell's resources and run by the shell
exactly as the real service is. It writes observations as JSON lines to "stub-log.jsonl" in its
current folder (the shell's data folder): what came on standard input and, for every request,
its path and headers. The launch token itself is never written: only whether the header equals
the token line.

While a file named "hold" exists in that folder it waits before writing its ready line, so a
test can look at the shell while it is still starting; while "drop-pages" exists it ends every
connection without an answer.
"""

import http.server
import json
import os
import re
import signal
import sys
import threading
import time

HOST, PORT = "127.0.0.1", 18784
LOG = os.path.join(os.getcwd(), "stub-log.jsonl")
LOCK = threading.Lock()

PAGES = {
    # The whole page is one link to an https address: a click anywhere follows it. Once
    # loaded it sends its viewport's size as "/size?WxH" (logged as a "size" event).
    "/": ("Stub Chart", '<a id="out" href="https://example.invalid/followed" '
                        'style="display:block;width:100vw;height:100vh;color:#fff">出站链接</a>'
                        '<script>addEventListener("load", () => fetch("/size?" + innerWidth + '
                        '"x" + innerHeight));</script>'),
    # A text field whose text becomes the document's title and is sent as "/typed?TEXT",
    # above one link asking for a new window on a local page.
    "/hub.html": ("Stub Hub", '<input id="field" autofocus style="height:30px" '
                              'oninput="document.title = this.value || \'empty\'; '
                              'fetch(\'/typed?\' + encodeURIComponent(document.title))">'
                              '<a href="/popup.html" target="_blank" '
                              'style="display:block;width:100vw;height:90vh;color:#fff">新窗口</a>'),
    "/popup.html": ("Stub Popup", "<p>popup</p>"),
}


def log(**entry):
    with LOCK, open(LOG, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, sort_keys=True) + "\n")


def main():
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})
    line = sys.stdin.buffer.readline(200)
    token = line[:-1].decode("ascii", "replace")
    log(event="start", pid=os.getpid(), line_length=len(line),
        line_ok=re.fullmatch(rb"[0-9a-f]{64}\n", line) is not None,
        argv=sys.argv, cwd=os.getcwd(), env=sorted(os.environ))
    while os.path.exists("hold"):
        time.sleep(0.05)

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path.startswith("/size?"):
                # What the page says of itself, not a page request.
                log(event="size", size=self.path[len("/size?"):])
                self.send_response(204)
                self.end_headers()
                return
            launch = self.headers.get_all("X-Tarvo-Launch") or []
            log(event="request", path=self.path, launch_headers=len(launch),
                launch_matches=launch == [token],
                cache_control=self.headers.get("Cache-Control"),
                pragma=self.headers.get("Pragma"))
            if os.path.exists("drop-pages"):
                # The connection ends without an answer: the load fails.
                self.close_connection = True
                self.connection.shutdown(2)
                return
            page = PAGES.get(self.path)
            if page is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            body = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title></head>"
                    "<body style='margin:0;background:#000'>%s</body></html>" % page).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    try:
        server = http.server.ThreadingHTTPServer((HOST, PORT), Handler)
    except OSError as error:
        log(event="bind-failed", error=str(error))
        return
    os.write(1, b"ready\n")

    def watch_input():
        while sys.stdin.buffer.read(4096):
            pass
        log(event="input-closed")
        os._exit(0)

    threading.Thread(target=watch_input, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
