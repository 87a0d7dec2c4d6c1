"""The stand-in service with a timeline: runs reader_untraced.py beside it unchanged, and appends
to startup-trace.log in its folder (the data folder) the CLOCK_MONOTONIC time at which it
listens and at which each request arrives, for `measure.py --trace`.
"""

import os
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REAL = os.path.join(HERE, "reader_untraced.py")
LOG = os.path.join(os.getcwd(), "startup-trace.log")


def note(event):
    with open(LOG, "a", encoding="utf-8") as f:
        f.write(f"{time.monotonic():.6f} {event}\n")


note("started")
service = {"__name__": "reader", "__file__": REAL}
with open(REAL, encoding="utf-8") as source:
    exec(compile(source.read(), REAL, "exec"), service)


class TracedServer(service["Server"]):
    def server_activate(self):
        super().server_activate()
        note("listening")


untraced_handler = service["make_handler"]


def traced_handler(*args):
    base = untraced_handler(*args)

    class Handler(base):
        def serve(self):
            note("request " + self.path)
            super().serve()

        do_GET = do_HEAD = serve

    return Handler


service["Server"] = TracedServer
service["make_handler"] = traced_handler
raise SystemExit(service["main"]())
