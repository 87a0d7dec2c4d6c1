#!/usr/bin/env python3
"""End-to-end tests of the export channel, the file chooser and the panels, in export_host
(a real GTK window whose web view comes from makeWebView) under a private Xvfb.

    host_e2e.py EXPORT_HOST CASE
"""

import os
import stat
import sys

from harness import (Child, Display, Failure, Pages, Scratch, check, read_bytes, run_case,
                     wait_for)

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
ALL_BYTES = bytes(range(256))
EXPORT_NAME = "OKX_BTCUSDT_1h_1700000000.png"
SAVE = "^存储$"
OPEN = "^打开$"
ALERT = "^Tarvo Markets 公开版$"
ACCEPT, CANCEL, OK = -3, -6, -5


class Run:
    def __init__(self, host, page):
        self.scratch = Scratch()
        self.display = Display()
        self.pages = Pages(PAGES)
        self.host = Child([host, self.pages.url(page)], self.scratch.env(self.display),
                          self.scratch.path("work"))

    def close(self):
        self.host.close()
        self.pages.close()
        self.display.close()
        self.scratch.close()

    def messages(self):
        return [e for e in self.host.seen(event="message")]

    def main_window(self):
        return self.display.window("^export-host main$")

    def answer(self, wid, title, *keys):
        """Presses keys in a dialog until the dialog reports a response (a key can be taken by
        the location bar's completion first)."""
        before = len(self.host.seen(event="response", title=title))
        for _ in range(5):
            try:
                self.display.keys(wid, *keys)
            except Failure:
                pass  # the dialog is gone: its response is on its way
            try:
                return wait_for(lambda: self.host.seen(event="response", title=title)[before:],
                                "a response from " + title, timeout=4)[0]
            except Failure:
                continue
        raise Failure("%s never answered %s" % (title, keys))

    def choose(self, dialog, title, path):
        self.display.keys(dialog, "ctrl+l", "ctrl+a")
        self.display.type(dialog, path)
        return self.answer(dialog, title, "Return")


def work_files(run):
    return sorted(os.listdir(run.scratch.path("work")))


def case_save_with_the_name_filled_in(run):
    """Return in the save dialog accepts the filled-in name in the default folder."""
    run.host.wait(event="message", view="main")
    dialog = run.display.window(SAVE)
    run.answer(dialog, "存储", "Return")
    saved = run.host.wait(event="saved")
    target = run.scratch.path("work", EXPORT_NAME)
    check(saved["path"] == target, "saved at %s" % saved["path"])
    check(read_bytes(target) == ALL_BYTES, "the file holds exactly the posted bytes")
    check(stat.S_IMODE(os.stat(target).st_mode) == 0o644, "mode 0644")
    check(work_files(run) == [EXPORT_NAME], "no temporary file left: %s" % work_files(run))


def case_save_to_a_typed_path(run):
    """A path typed into the dialog gets the bytes, replacing an existing file whole."""
    folder = run.scratch.path("chosen")
    os.mkdir(folder)
    target = os.path.join(folder, "renamed.png")
    with open(target, "wb") as f:
        f.write(b"an older, longer file that the export replaces whole " * 10)
    dialog = run.display.window(SAVE)
    run.display.keys(dialog, "ctrl+a")
    run.display.type(dialog, target)
    run.answer(dialog, "存储", "Return")
    # The file exists: the chooser asks before replacing it, and Return confirms.
    known = set(run.display.windows(SAVE) + run.display.windows("^export-host"))
    question = wait_for(lambda: [w for w in run.display.windows_of(run.host.process.pid)
                                 if w not in known], "the overwrite question")[0]
    check(not run.host.seen(event="saved"), "nothing written before the answer")
    run.answer(question, "", "Return")
    run.host.wait(event="saved", path=target)
    check(read_bytes(target) == ALL_BYTES, "the file holds exactly the posted bytes")
    check(os.listdir(folder) == ["renamed.png"], "only the chosen file in the folder")
    check(work_files(run) == [], "nothing written under the filled-in name")


def case_cancel_writes_nothing(run):
    dialog = run.display.window(SAVE)
    check(run.answer(dialog, "存储", "Escape")["response"] != ACCEPT, "not accepted")
    run.host.wait(event="save-cancelled")
    wait_for(lambda: not run.display.windows(SAVE), "the dialog to close")
    check(work_files(run) == [], "nothing written")
    check(not run.host.seen(event="saved"), "no save reported")


def case_unwritable_folder_shows_one_error(run):
    # sysfs refuses new files even to root.
    target = "/sys/kernel/" + EXPORT_NAME
    dialog = run.display.window(SAVE)
    run.display.keys(dialog, "ctrl+a")
    run.display.type(dialog, target)
    run.answer(dialog, "存储", "Return")
    failed = run.host.wait(event="save-failed")
    check(failed["path"] == target, "the write went to the typed path")
    check("Permission denied" in failed["error"] or "Read-only" in failed["error"],
          "the error's own text: %s" % failed["error"])
    alert = run.display.window(ALERT)  # exactly one
    check(not run.display.windows(SAVE), "the save dialog is gone before the alert")
    run.answer(alert, "Tarvo Markets 公开版", "Return")
    run.host.wait(event="alert-dismissed")
    wait_for(lambda: not run.display.windows(ALERT), "the alert to close")
    check(not os.path.exists(target), "no file")
    check(len(run.host.seen(event="save-failed")) == 1, "one failure")


def case_two_exports_are_independent(run):
    run.host.wait(event="message", view="main")
    dialogs = wait_for(lambda: len(run.display.windows(SAVE)) == 2 and run.display.windows(SAVE),
                       "two save dialogs")
    # Both are modal: the later one takes input first.
    for _ in range(4):
        for dialog in run.display.windows(SAVE):
            try:
                run.answer(dialog, "存储", "Return")
            except Failure:
                pass
        if len(run.host.seen(event="saved")) == 2:
            break
    wait_for(lambda: len(run.host.seen(event="saved")) == 2, "two saves")
    check(work_files(run) == ["OKX_BTCUSDT_1h_1.png", "OKX_BTCUSDT_1h_2.csv"],
          "both names: %s" % work_files(run))
    check(read_bytes(run.scratch.path("work", "OKX_BTCUSDT_1h_1.png")) == ALL_BYTES[0:3],
          "first export's bytes")
    check(read_bytes(run.scratch.path("work", "OKX_BTCUSDT_1h_2.csv")) == ALL_BYTES[3:9],
          "second export's bytes")


def case_bodies_arrive_as_plain_values(run):
    run.host.wait(event="message", body={"kind": "text", "text": "done"})
    bodies = [m["body"] for m in run.messages()]
    for m in run.messages():
        check(m["main"] is True and m["url"] == run.pages.url("post.html?case=shapes"),
              "main frame with the page's URL: %s" % m)
    other = {"kind": "other"}
    expected = [
        {"kind": "text", "text": "a text"},
        other,  # a number
        other,  # an array
        other,  # null
        other,  # undefined
        {"kind": "object", "members": [["name", "OKX_ETH_1M_3.csv"], ["extra", "kept"],
                                       ["count", None], ["nested", None]]},
        {"kind": "object", "members": []},
        {"kind": "object", "members": [["名", "值"], ["quote\"back\\slash", "line\nbreak"]]},
        {"kind": "text", "text": "done"},
    ]
    check(len(bodies) == len(expected), "every post arrives once: %s" % bodies)
    for got, want in zip(bodies, expected):
        if want["kind"] == "object":
            got = dict(got, members=sorted(got["members"]))
            want = dict(want, members=sorted(want["members"]))
        check(got == want, "body %s, expected %s" % (got, want))
    check(not run.display.windows(SAVE), "no dialog")


def case_sub_frames_never_reach_the_channel(run):
    run.host.wait(event="message", body={"kind": "text", "text": "done"})
    bodies = [m["body"] for m in run.messages()]
    check(bodies == [{"kind": "text", "text": "done"}], "only the top frame's post: %s" % bodies)
    check(not run.display.windows(SAVE), "no dialog")


def case_popup_posts_reach_the_popup_only(run):
    run.host.wait(event="message", view="main")
    popup = run.host.seen(event="message", view="popup1")
    check(len(popup) == 1 and popup[0]["body"] == {"kind": "text", "text": "from popup"},
          "the popup's post went to the popup's handler: %s" % run.messages())
    check(popup[0]["url"] == run.pages.url("popup_child.html"), "with the popup's URL")
    opener = run.host.seen(event="message", view="main")
    check(len(opener) == 1 and opener[0]["body"] == {"kind": "text", "text": "from opener"},
          "the opener's post went to the opener's handler: %s" % run.messages())


def make_files(run):
    folder = run.scratch.path("files")
    os.mkdir(folder)
    for name, content in (("data.csv", b"a,b\n1,2\n"), ("pic.png", b"x"),
                          ("sheet.xlsx", b"y"), ("notes.txt", b"z")):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    return folder


def case_chooser_gives_one_csv_file(run):
    folder = make_files(run)
    window = run.main_window()
    run.host.wait(event="loaded", view="main")
    run.display.click(window, 100, 50)  # the top frame's input (multiple, webkitdirectory)
    chooser = run.host.wait(event="chooser")
    check(chooser["main"] is True and chooser["url"] == run.pages.url("chooser.html"),
          "a main-frame request: %s" % chooser)
    dialog = run.display.window(OPEN)
    # Not a CSV file: the dialog answers the press but does not take the file.
    for name in ("pic.png", "sheet.xlsx"):
        check(run.choose(dialog, "打开", os.path.join(folder, name))["response"] == ACCEPT,
              "Open pressed on " + name)
    run.choose(dialog, "打开", os.path.join(folder, "data.csv"))
    ended = run.host.wait(event="open-ended")
    check(ended["path"] == os.path.join(folder, "data.csv"), "the CSV file: %s" % ended)
    run.host.wait("the page to read the file", event="title", title="csv:data.csv:a,b 1,2")
    check(len(run.host.seen(event="open-ended")) == 1, "one answer")

    run.display.click(window, 100, 50)
    dialog = run.display.window(OPEN)
    run.answer(dialog, "打开", "Escape")
    run.host.wait("the page to see the cancel", event="title", title="cancelled")
    check(run.host.seen(event="open-ended")[1]["path"] is None, "cancel answers nothing")


def case_sub_frame_inputs_get_no_chooser(run):
    window = run.main_window()
    run.host.wait(event="loaded", view="main")
    run.display.click(window, 100, 230)  # the sub-frame's file input
    run.display.click(window, 100, 350)  # the sub-frame's button calling showPicker()
    run.host.wait(event="title", title="showPicker-called")
    refused = run.host.wait(event="chooser")
    check(refused["main"] is False and refused["url"] is None, "not the main frame: %s" % refused)
    # The host drops the answer callback unused: the request is answered as cancelled.
    run.host.wait(event="title", title="sub-cancelled")
    check(not run.display.windows(OPEN), "no dialog")
    # Right after input to a sub-frame, even the top frame's input is refused: the sub-frame
    # may still hold a user activation. (chooser-csv shows the top frame's input at work.)
    run.display.click(window, 100, 50)
    run.host.wait(event="title", title="cancelled")
    chooser = run.host.seen(event="chooser")
    check(len(chooser) == 2 and not any(c["main"] for c in chooser),
          "the click on the sub-frame's input asked for nothing: %s" % chooser)
    check(not run.display.windows(OPEN), "no dialog")


def case_sub_frame_activation_used_later(run):
    """A sub-frame that uses its user activation after the user's next click went to the top
    page (which also takes focus back) still gets no chooser."""
    window = run.main_window()
    run.host.wait(event="loaded", view="main")
    run.display.click(window, 100, 430)  # the sub-frame's button: showPicker() in 2 s
    run.display.click(window, 800, 120)  # the top page, away from its input
    run.host.wait(event="title", title="later-showPicker-called")
    refused = run.host.wait(event="chooser")
    check(refused["main"] is False, "not the main frame: %s" % refused)
    run.host.wait(event="title", title="sub-cancelled")
    check(not run.display.windows(OPEN), "no dialog")


def case_chooser_outlived_by_its_dialog(run):
    """The popup that asked closes while its chooser is open: the dialog goes with the
    window and the request is answered once, as cancelled."""
    popup = run.display.window("^export-host popup1$")
    run.host.wait(event="loaded", view="popup1")
    run.display.click(popup, 100, 50)
    run.host.wait(event="chooser", main=True)
    run.display.window(OPEN)
    wait_for(lambda: not run.display.windows("^export-host popup1$"), "the popup to close")
    ended = run.host.wait(event="open-ended")
    check(ended["path"] is None, "answered as cancelled")
    wait_for(lambda: not run.display.windows(OPEN), "the dialog to go with its window")
    check(len(run.host.seen(event="open-ended")) == 1, "answered once")
    check(run.host.process.poll() is None, "the host keeps running")


CASES = {
    "save-name-filled-in": ("post.html?case=export", case_save_with_the_name_filled_in),
    "save-typed-path": ("post.html?case=export", case_save_to_a_typed_path),
    "save-cancel": ("post.html?case=export", case_cancel_writes_nothing),
    "save-unwritable": ("post.html?case=export", case_unwritable_folder_shows_one_error),
    "save-twice": ("post.html?case=twice", case_two_exports_are_independent),
    "bodies": ("post.html?case=shapes", case_bodies_arrive_as_plain_values),
    "sub-frame-posts": ("frames.html", case_sub_frames_never_reach_the_channel),
    "popup-posts": ("popup.html", case_popup_posts_reach_the_popup_only),
    "chooser-csv": ("chooser.html", case_chooser_gives_one_csv_file),
    "chooser-sub-frame": ("chooser.html", case_sub_frame_inputs_get_no_chooser),
    "chooser-sub-frame-later": ("chooser.html", case_sub_frame_activation_used_later),
    "chooser-view-gone": ("chooser_popup.html", case_chooser_outlived_by_its_dialog),
}


def main():
    host, name = sys.argv[1], sys.argv[2]
    page, case = CASES[name]
    run = Run(host, page)
    run_case(name, run, case, lambda: print("events:", run.host.events, file=sys.stderr))


if __name__ == "__main__":
    main()
