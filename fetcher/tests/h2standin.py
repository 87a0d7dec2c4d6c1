#!/usr/bin/env python3
"""An HTTP/2-only HTTPS stand-in of the exchange, for the tests of connection sharing and of
requests the server refuses or abandons.

Reads DIR/script.json when a connection opens, logs every request as it arrives to DIR/log.jsonl
({"path", "conn", "stream"}), and prints its port on standard output once it listens.

script.json: {"mode": "answer" | "refuse" | "goaway" | "close", "body": TEXT}
  answer: every request gets 200 and TEXT;
  refuse: every stream is reset with REFUSED_STREAM;
  goaway: a GOAWAY with last stream 0 follows the first request, then the connection closes;
  close:  the connection closes as soon as a request arrived.
"""
import argparse
import itertools
import json
import os
import socket
import ssl
import sys
import threading

try:
    import h2.config
    import h2.connection
    import h2.errors
    import h2.events
    import h2.exceptions
except ImportError:
    sys.exit("h2standin: the h2 module is missing (apt-get install python3-h2)")


def serve_connection(sock, directory, conn_id, log, lock):
    try:
        with open(os.path.join(directory, "script.json")) as f:
            script = json.load(f)
    except FileNotFoundError:
        script = {}
    mode = script.get("mode", "answer")
    body = script.get("body", "").encode()
    conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False))
    conn.initiate_connection()
    sock.sendall(conn.data_to_send())
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return
            for event in conn.receive_data(data):
                if not isinstance(event, h2.events.RequestReceived):
                    continue
                headers = {k.decode() if isinstance(k, bytes) else k:
                           v.decode() if isinstance(v, bytes) else v for k, v in event.headers}
                with lock:
                    log.write(json.dumps({"path": headers.get(":path", ""), "conn": conn_id,
                                          "stream": event.stream_id}) + "\n")
                if mode == "refuse":
                    conn.reset_stream(event.stream_id, h2.errors.ErrorCodes.REFUSED_STREAM)
                elif mode == "goaway":
                    conn.close_connection(h2.errors.ErrorCodes.NO_ERROR, last_stream_id=0)
                    sock.sendall(conn.data_to_send())
                    return
                elif mode == "close":
                    return
                else:
                    conn.send_headers(event.stream_id, [(":status", "200"),
                                                        ("content-type", "application/json"),
                                                        ("content-length", str(len(body)))])
                    conn.send_data(event.stream_id, body, end_stream=True)
            sock.sendall(conn.data_to_send())
    except (OSError, h2.exceptions.ProtocolError):
        pass
    finally:
        sock.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["h2"])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    log = open(os.path.join(args.dir, "log.jsonl"), "a", buffering=1)
    lock = threading.Lock()
    print(listener.getsockname()[1], flush=True)
    for conn_id in itertools.count(1):
        raw, _ = listener.accept()

        def run(raw=raw, conn_id=conn_id):
            try:
                sock = context.wrap_socket(raw, server_side=True)
            except (OSError, ssl.SSLError):
                raw.close()
                return
            serve_connection(sock, args.dir, conn_id, log, lock)

        threading.Thread(target=run, daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
