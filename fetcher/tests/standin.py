#!/usr/bin/env python3
"""A scripted HTTPS stand-in of the exchange's REST interface, for tests and the benchmark.

Reads DIR/script.json on every request (so a test can change it between runs), logs every request
as it arrives to DIR/log.jsonl, and prints its port on standard output once it listens.

script.json: {"routes": {"/path?query": ANSWER, ...}, "barrier": N, "barrier_timeout": S,
              "delay": S, "slow_handshake_after_first": S, "slow_handshake": S}
ANSWER: {"status": 200, "body_file": "name in DIR", "headers": [[name, value], ...],
         "framing": "length" | "chunked" | "close", "gzip": false, "delay": S,
         "chunks": N, "chunk_gap": S, "declare_length": N, "stall": false, "silent": false}
Unknown paths get 404. Every answer sets a cookie and says it may be cached, so that a client
that kept either would show it.
"""
import argparse
import gzip
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time


class State:
    def __init__(self, directory):
        self.dir = directory
        self.lock = threading.Condition()
        self.inflight = 0
        self.arrived = 0
        self.accepted = 0  # connections so far, the one a request came on included
        self.log = open(os.path.join(directory, "log.jsonl"), "a", buffering=1)

    def script(self):
        try:
            with open(os.path.join(self.dir, "script.json")) as f:
                return json.load(f)
        except FileNotFoundError:
            return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn/1"

    def setup(self):
        super().setup()
        with self.server.state.lock:
            self.server.state.accepted += 1
            self.connection_id = self.server.state.accepted
        # Holding back the TLS handshake of every later connection lets the first answer (and
        # whatever it sets) arrive before the other requests are written.
        script = self.server.state.script()
        if self.connection_id > 1:
            time.sleep(script.get("slow_handshake_after_first", 0))
        # Or every handshake, the first included, as a distant or overloaded server would.
        time.sleep(script.get("slow_handshake", 0))

    def log_message(self, *args):
        pass

    def do_GET(self):
        state = self.server.state
        script = state.script()
        with state.lock:
            state.inflight += 1
            state.arrived += 1
            state.log.write(json.dumps({
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "conn": self.connection_id,
                "inflight": state.inflight,
                "accepted": state.accepted,
                "time": time.time(),
            }) + "\n")
            state.lock.notify_all()
            barrier = script.get("barrier", 0)
            if barrier:
                state.lock.wait_for(lambda: state.arrived >= barrier,
                                    timeout=script.get("barrier_timeout", 10))
        try:
            self.answer(script.get("routes", {}).get(self.path), script.get("delay", 0))
        finally:
            with state.lock:
                state.inflight -= 1

    def answer(self, route, default_delay):
        if route is None:
            route = {"status": 404, "body": '{"code":"404","msg":"no route"}'}
        time.sleep(route.get("delay", default_delay))
        if route.get("silent"):
            time.sleep(600)
            return
        body = b""
        if "body_file" in route:
            with open(os.path.join(self.server.state.dir, route["body_file"]), "rb") as f:
                body = f.read()
        elif "body" in route:
            body = route["body"].encode()
        if route.get("gzip"):
            body = gzip.compress(body, compresslevel=1)
        framing = route.get("framing", "length")
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Set-Cookie", "sid=s3cr3t; Path=/; Max-Age=3600")
        self.send_header("Cache-Control", "public, max-age=3600")
        if route.get("gzip"):
            self.send_header("Content-Encoding", "gzip")
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        if "declare_length" in route:
            self.send_header("Content-Length", str(route["declare_length"]))
        elif framing == "length":
            self.send_header("Content-Length", str(len(body)))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        elif framing == "close":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.flush()
        pieces = max(1, route.get("chunks", 1))
        size = -(-len(body) // pieces) if body else 0
        for i in range(pieces):
            piece = body[i * size:(i + 1) * size]
            if i and route.get("chunk_gap"):
                time.sleep(route["chunk_gap"])
            if framing == "chunked":
                if piece:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            else:
                self.wfile.write(piece)
            self.wfile.flush()
        if route.get("stall"):
            time.sleep(600)
            return
        if framing == "chunked":
            self.wfile.write(b"0\r\n\r\n")
        if "declare_length" in route:
            self.close_connection = True
        self.wfile.flush()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, state, context, port=0):
        self.state = state
        self.context = context
        super().__init__(("127.0.0.1", port), Handler)

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake happens in the connection's own thread, on its first read.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # refused handshakes and clients that hang up are part of the tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    # A fixed port, for a program whose origin is compiled in; any free one otherwise.
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(State(args.dir), context, args.port)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
