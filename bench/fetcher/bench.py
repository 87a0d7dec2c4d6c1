#!/usr/bin/env python3
"""Mervane benchmark (not a test): the fetcher's real code against the local HTTPS stand-in.

  python3 bench/fetcher/bench.py [--build BUILD_DIR] [--delay SECONDS] [--runs N]

Every answer of the stand-in waits --delay seconds before it is sent. Prints, side by side: the
wall time of a whole run against one request alone and against `curl --parallel` on the same
URLs, the TCP connections each used, the fetcher's peak RSS, and the screen+write throughput on a
4.9 MB options answer. Uses only 127.0.0.1.
"""
import argparse
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
STANDIN = os.path.join(ROOT, "fetcher", "tests", "standin.py")


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def certificates(d):
    p = lambda n: os.path.join(d, n)
    for name in ("ca", "server"):
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-out", p(name + ".key"))
    openssl("req", "-x509", "-new", "-key", p("ca.key"), "-out", p("ca.pem"), "-days", "1",
            "-subj", "/CN=Mervane bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    with open(p("server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1\n")
    openssl("req", "-new", "-key", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=bench")
    openssl("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-out", p("server.pem"), "-days", "1", "-extfile", p("server.ext"))


def options_answer(target):
    """An options tickers answer of just under `target` bytes, shaped like the exchange's."""
    records, size, i = [], 40, 0
    while True:
        strike = 20000 + 500 * (i % 400)
        rec = json.dumps({
            "instType": "OPTION", "instId": f"BTC-USD-25{1 + i // 4000:02d}28-{strike}-{'CP'[i % 2]}",
            "last": f"0.{i % 997:04d}", "lastSz": "1", "askPx": f"0.{(i * 7) % 991:04d}",
            "askSz": str(10 + i % 300), "bidPx": f"0.{(i * 5) % 983:04d}", "bidSz": str(5 + i % 200),
            "open24h": "0.0415", "high24h": "0.0435", "low24h": "0.039", "volCcy24h": "12.5",
            "vol24h": str(i % 5000), "ts": str(1735603200000 + i), "sodUtc0": "0.0401",
            "sodUtc8": "0.0399", "note": "a/b é"}, separators=(",", ":"), ensure_ascii=False)
        if size + len(rec.encode()) + 1 > target:
            break
        records.append(rec)
        size += len(rec.encode()) + 1
        i += 1
    return ('{"code":"0","msg":"","data":[' + ",".join(records) + "]}").encode()


def swap_record(inst, extra):
    return {"instId": inst, "instType": "SWAP", "ts": "1735603200000", **extra}


GNU_TIME = "/usr/bin/time"


def run_timed(argv, env=None):
    """Runs argv; gives (wall seconds, peak RSS in KiB, stdout).

    The peak RSS comes from GNU time when it is there: a child forked straight from this script
    would count this script's own memory, which it holds until exec, as its peak."""
    with tempfile.NamedTemporaryFile("r") as rss_file:
        wrapped = argv
        if os.access(GNU_TIME, os.X_OK):
            wrapped = [GNU_TIME, "-f", "%M", "-o", rss_file.name, *argv]
        start = time.monotonic()
        proc = subprocess.Popen(wrapped, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                env=env)
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.monotonic() - start
        text = rss_file.read().strip()
        return elapsed, int(text) if text else usage.ru_maxrss, out


class StandIn:
    def __init__(self, d):
        self.dir = d
        self.proc = subprocess.Popen(
            [sys.executable, STANDIN, "--dir", d, "--cert", os.path.join(d, "server.pem"),
             "--key", os.path.join(d, "server.key")], stdout=subprocess.PIPE)
        self.port = int(self.proc.stdout.readline())
        self.origin = f"https://127.0.0.1:{self.port}/"

    def log(self):
        try:
            with open(os.path.join(self.dir, "log.jsonl")) as f:
                return [json.loads(line) for line in f]
        except FileNotFoundError:
            return []

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Http2Server:
    """nghttpd (Debian's nghttp2-server), when installed: static answers over HTTP/2, no delay.
    It maps a request to a file by path alone, so the query is ignored."""

    def __init__(self, d, answers):
        docs = os.path.join(d, "h2docs")
        for path, body in answers.items():
            file = os.path.join(docs, path.split("?")[0].lstrip("/"))
            os.makedirs(os.path.dirname(file), exist_ok=True)
            with open(file, "w") as f:
                f.write(body)
        self.port = free_port()
        self.log_path = os.path.join(d, "nghttpd.log")
        self.log_file = open(self.log_path, "w")
        self.proc = subprocess.Popen(
            ["stdbuf", "-oL", "nghttpd", "-v", "-a", "127.0.0.1", "-d", docs, str(self.port),
             os.path.join(d, "server.key"), os.path.join(d, "server.pem")],
            stdout=self.log_file, stderr=subprocess.STDOUT)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        self.origin = f"https://127.0.0.1:{self.port}/"
        for _ in range(100):  # until the start-up probe is in the log, so no run counts it
            if self.sessions():
                break
            time.sleep(0.05)

    def sessions(self):
        """Connection ids seen so far."""
        self.log_file.flush()
        with open(self.log_path, errors="replace") as f:
            return set(re.findall(r"\[id=(\d+)\]", f.read()))

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.log_file.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--delay", type=float, default=0.2)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    driver = os.path.join(args.build, "fetcher", "tests", "mervane-test-driver")
    json_bench = os.path.join(args.build, "fetcher", "mervane-json-bench")
    for exe in (driver, json_bench):
        if not os.access(exe, os.X_OK):
            sys.exit(f"{exe} is missing: configure the build with -DTARVO_BENCH=ON "
                     "(and testing on) and build it first")

    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
    with tempfile.TemporaryDirectory(prefix="mervane-bench-") as d:
        certificates(d)
        ca = os.path.join(d, "ca.pem")
        big = options_answer(4_900_000)
        with open(os.path.join(d, "tickers.json"), "wb") as f:
            f.write(big)
        inst = "BTC-USDT-SWAP"
        pub = "/api/v5/public/"
        swap = {
            pub + "liquidation-orders?instType=SWAP&instFamily=BTC-USDT&state=filled&limit=100":
                swap_record(inst, {"details": [{"side": "buy", "sz": "12", "bkPx": "43000.5",
                                                "ts": "1735603200000"}] * 100}),
            pub + "open-interest?instType=SWAP&instId=" + inst: swap_record(inst, {"oi": "2500000"}),
            pub + "funding-rate?instId=" + inst: swap_record(inst, {"fundingRate": "0.0001"}),
            pub + "instruments?instType=SWAP&instId=" + inst: swap_record(inst, {"ctVal": "0.01"}),
            pub + "mark-price?instType=SWAP&instId=" + inst: swap_record(inst, {"markPx": "43001"}),
        }
        routes = {path: {"body": json.dumps({"code": "0", "msg": "", "data": [rec]})}
                  for path, rec in swap.items()}
        one = pub + "liquidation-orders?instType=SWAP&instFamily=BTC-USDT&state=filled&limit=100&after=1"
        routes[one] = routes[next(iter(swap))]
        opt = "/api/v5/"
        routes[opt + "market/tickers?instType=OPTION&instFamily=BTC-USD"] = {"body_file": "tickers.json"}
        routes[opt + "public/opt-summary?instFamily=BTC-USD"] = {
            "body": json.dumps({"code": "0", "data": [{"instId": "BTC-USD-250328-95000-C",
                                                       "delta": "0.5", "gamma": "0.0001"}] * 2000})}
        routes[opt + "market/index-tickers?instId=BTC-USD"] = {
            "body": json.dumps({"code": "0", "data": [{"instId": "BTC-USD", "idxPx": "43000"}]})}
        with open(os.path.join(d, "script.json"), "w") as f:
            json.dump({"delay": args.delay, "routes": routes}, f)

        standin = StandIn(d)
        try:
            def measure(argv, connections=lambda: {e["conn"] for e in standin.log()}):
                times, rss, conns, out = [], [], [], b""
                for _ in range(args.runs):
                    before = connections()
                    t, r, out = run_timed(argv, env)
                    times.append(t)
                    rss.append(r)
                    conns.append(len(connections() - before))
                return statistics.median(times), max(rss), max(conns), out

            o = standin.origin
            rows = [
                ("swap run, 5 requests", measure([driver, o, ca, "BTCUSDT", "0"])),
                ("one request alone", measure([driver, o, ca, "BTCUSDT", "1"])),
                ("curl --parallel, same 5 URLs", measure(
                    ["curl", "-s", "--cacert", ca, "--parallel", "--parallel-immediate",
                     "-H", "User-Agent: Zantor/2.4 (macOS)", "--compressed"] +
                    sum([[o + p[1:], "-o", "/dev/null"] for p in swap], []))),
                ("options run, 3 requests (4.9 MB)", measure([driver, o, ca, "--options", "BTC"])),
                ("curl --parallel, same 3 URLs", measure(
                    ["curl", "-s", "--cacert", ca, "--parallel", "--parallel-immediate",
                     "--compressed"] +
                    sum([[o + p[1:], "-o", "/dev/null"] for p in list(routes)[-3:]], []))),
            ]
        finally:
            standin.stop()

        if shutil.which("nghttpd"):
            h2 = Http2Server(d, {path: route["body"] for path, route in routes.items()
                                 if path in swap})
            try:
                o = h2.origin
                rows += [
                    ("HTTP/2 swap run, 5 requests, no delay",
                     measure([driver, o, ca, "BTCUSDT", "0"], h2.sessions)),
                    ("HTTP/2 curl --parallel, same 5 URLs", measure(
                        ["curl", "-s", "--cacert", ca, "--parallel", "--parallel-immediate",
                         "--compressed"] + sum([[o + p[1:], "-o", "/dev/null"] for p in swap], []),
                        h2.sessions)),
                ]
            finally:
                h2.stop()

        bench = subprocess.run([json_bench, os.path.join(d, "tickers.json"), "20"],
                               check=True, capture_output=True, text=True).stdout.split()
        figures = dict(item.split("=") for item in bench)

    print(f"answer delay {args.delay * 1000:.0f} ms, median of {args.runs} runs; the stand-in "
          "speaks HTTP/1.1 (one connection per concurrent request), nghttpd HTTP/2")
    print(f"{'':40}{'wall ms':>9}{'TCP conns':>11}{'peak RSS MiB':>14}")
    for name, (t, rss, conns, out) in rows:
        print(f"{name:40}{t * 1000:9.0f}{conns:11d}{rss / 1024:14.1f}")
    print(f"screen+write of a {int(figures['answer_bytes']) / 1e6:.2f} MB options answer: "
          f"{figures['screen_and_write_MBps']} MB/s ({figures['ms_per_answer']} ms; written "
          f"straight from the body: {figures['straight_from_body']}; full reader "
          f"{figures['full_reader_MBps']} MB/s, full writer {figures['full_writer_MBps']} MB/s)")


if __name__ == "__main__":
    main()
