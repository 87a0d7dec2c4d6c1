"""The stand-in service's pages in real WebKitGTK: the chart gets its data, both export buttons
post names the shell accepts with bytes that decode to the chart and its data, and the toolbox
reads a chosen CSV file (the chart's own export included). The probe program drives the view;
this file starts the service and an X server when there is no display, and judges the report."""

import csv
import datetime
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testing"))
from desktop import Xvfb  # noqa: E402
from test_reader import EXPORT_NAME, GUARD, Service, port_free  # noqa: E402

PROBE = os.environ.get("TARVO_PAGE_PROBE", "")

# A file as people make them by hand: BOM, Chinese column names, quoted commas and quotes, CRLF.
SAMPLE_CSV = ("\ufeff时间,开盘,最高,最低,收盘,成交量,备注\r\n" + "".join(
    f'{1700000000 + i * 3600},{100 + i},{102 + i},{99 + i},{101 + i},{i + 1},"第 {i} 行,含 ""引号"""\r\n'
    for i in range(15)))


class XServer:
    """The display the tests were given, or a private Xvfb for as long as the test runs."""

    def __init__(self):
        self.server = None if os.environ.get("DISPLAY") else Xvfb("1280x800x24")
        self.display = self.server.name if self.server else os.environ["DISPLAY"]

    def close(self):
        if self.server is not None:
            self.server.close()
            self.server = None


@unittest.skipUnless(PROBE, "TARVO_PAGE_PROBE names the built probe")
class PagesInWebKit(unittest.TestCase):
    def setUp(self):
        self.assertTrue(port_free(), "port 18784 is taken before the test")
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.x = XServer()
        self.addCleanup(self.x.close)
        home = os.path.join(self.folder.name, "home")
        self.out = os.path.join(self.folder.name, "out")
        os.mkdir(home)
        os.mkdir(self.out)
        self.sample = os.path.join(self.folder.name, "手工表.csv")
        with open(self.sample, "w", encoding="utf-8", newline="") as f:
            f.write(SAMPLE_CSV)
        self.service = Service(home)
        self.addCleanup(self.service.stop)
        self.assertEqual(self.service.start(), b"ready\n")

    def run_probe(self):
        env = {"DISPLAY": self.x.display, "HOME": self.folder.name, "PATH": os.environ["PATH"],
               "GSETTINGS_BACKEND": "memory", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
               "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8"}
        done = subprocess.run([PROBE, self.service.token, self.out, self.sample], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=GUARD * 6)
        events = [json.loads(line) for line in done.stdout.decode().splitlines() if line]
        self.assertEqual(done.returncode, 0, events[-1:] or "no report")
        return events

    def test_chart_exports_and_toolbox(self):
        events = self.run_probe()
        by_kind = {}
        for event in events:
            by_kind.setdefault(event["event"], []).append(event)

        [chart] = by_kind["chart"]
        candles = by_kind["candles"][0]["json"]["candles"]
        self.assertEqual(chart["report"], {"candles": len(candles), "title": "BTCUSDT · 1h",
                                           "png": True})

        png, table = by_kind["export"]
        for export, ext in ((png, "png"), (table, "csv")):
            self.assertRegex(export["name"], EXPORT_NAME)
            self.assertTrue(export["name"].startswith("OKX_BTCUSDT_1h_"))
            self.assertTrue(export["name"].endswith("." + ext))
            self.assertFalse(export["data"].startswith("data:"))
            self.assertRegex(export["data"], r"^[A-Za-z0-9+/]*={0,2}$")
            self.assertEqual(export["length"] % 4, 0)
            stamp = int(re.search(r"_([0-9]+)[.]", export["name"]).group(1))
            self.assertLess(abs(stamp - datetime.datetime.now().timestamp()), 86400)

        with open(png["file"], "rb") as f:
            image = f.read()
        self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
        width, height = int.from_bytes(image[16:20], "big"), int.from_bytes(image[20:24], "big")
        self.assertGreater(width, 400)
        self.assertGreater(height, 200)

        # The CSV holds exactly the chart's candles.
        with open(table["file"], "rb") as f:
            rows = list(csv.reader(io.StringIO(f.read().decode("utf-8"))))
        self.assertEqual(rows[0], ["time", "datetime_utc", "open", "high", "low", "close",
                                   "volume"])
        self.assertEqual(len(rows) - 1, len(candles))
        for row, candle in zip(rows[1:], candles):
            self.assertEqual(int(row[0]), candle["t"])
            self.assertEqual(datetime.datetime.fromisoformat(row[1].replace("Z", "+00:00")),
                             datetime.datetime.fromtimestamp(candle["t"], datetime.timezone.utc))
            self.assertEqual([float(v) for v in row[2:]],
                             [candle[k] for k in ("o", "h", "l", "c", "v")])

        sample, exported = by_kind["csv"]
        self.assertEqual(sample["file"], self.sample)
        self.assertEqual(sample["report"], {
            "rows": 15, "title": "工具箱 · 已载入 15 行", "summary": "手工表.csv：共 15 行数据，下面是前 10 行。",
            "tableRows": 11, "chart": True,
            "firstRow": ["1700000000", "100", "102", "99", "101", "1", '第 0 行,含 "引号"']})
        self.assertEqual(exported["file"], table["file"])
        self.assertEqual(exported["report"]["rows"], len(candles))
        self.assertEqual(exported["report"]["firstRow"], rows[1])
        self.assertEqual(exported["report"]["title"], f"工具箱 · 已载入 {len(candles)} 行")
        self.assertTrue(exported["report"]["chart"])


if __name__ == "__main__":
    unittest.main()
