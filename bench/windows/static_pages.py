"""A static copy of the service's pages for the minimal program, on 127.0.0.1:PORT.

    python3 static_pages.py PATH/TO/reader/reader.py PORT

The same files and the same kind of chart data as the service's, with no launch token and no
session: the minimal program shows the page, nothing else. Prints "ready" once it listens."""

import http.server
import importlib.util
import json
import sys


def main():
    script, port = sys.argv[1], int(sys.argv[2])
    found = importlib.util.spec_from_file_location("reader", script)
    reader = importlib.util.module_from_spec(found)
    found.loader.exec_module(reader)
    pages = reader.load_pages()
    candles = json.dumps({"exchange": "OKX", "symbol": "BTCUSDT", "interval": "1h",
                          "candles": reader.sample_candles(1)}).encode("utf-8")
    chart, ctype = pages["/"]
    pages["/"] = (chart.replace(b"@MARKET@", candles.replace(b"</", b"<\\/")), ctype)
    pages["/api/candles"] = (candles, "application/json")

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, format, *args):
            pass

        def do_GET(self):
            body, ctype = pages.get(self.path.split("?", 1)[0], (b"404\n", "text/plain"))
            self.send_response(200 if body != b"404\n" else 404)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
