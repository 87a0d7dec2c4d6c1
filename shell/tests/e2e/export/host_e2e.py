#!/usr/bin/env python3
"""End-to-end tests of the export channel, the file chooser and the panels, in export_host: the
shell's own GTK adapter and controller, with the test serving the pages on 127.0.0.1:18784 in
place of the market service (run under the "port18784" lock), under a private Xvfb.

    host_e2e.py EXPORT_HOST CASE

The host's windows carry the shell's titles ("<page title> · 公开版", the title the page had when
its navigation finished); what a page did is read from what it sends to the page server
("/said?TEXT"), the dialogs on screen and the files written.
"""

import os
import re
import signal
import stat
import sys

from harness import (Failure, Child, Display, Pages, Scratch, check, read_bytes, run_case,
                     wait_for)
from desktop import port_free, web_processes

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
ALL_BYTES = bytes(range(256))
EXPORT_NAME = "OKX_BTCUSDT_1h_1700000000.png"
SAVE = "^存储$"
OPEN = "^打开$"
ALERT = "^Tarvo Markets 公开版$"
ACCEPT, CANCEL, OK = -3, -6, -5
PORT = 18784


def shown(title, ending=False):
    """The title regular expression of the window showing a page with this title (or with a
    title ending so)."""
    return ("" if ending else "^") + re.escape(title + " · 公开版") + "$"


class Run:
    def __init__(self, host, page):
        wait_for(port_free, "port 18784 to be free (another program holds it)", timeout=60,
                 step=0.5)
        self.scratch = Scratch()
        self.display = Display()
        self.pages = Pages(PAGES, port=PORT, start=page)
        # The save dialog opens in the toolkit's default folder, the current one.
        self.host = Child([host], self.scratch.env(self.display), self.scratch.path("work"))

    def close(self):
        self.host.close()
        self.pages.close()
        self.display.close()
        self.scratch.close()

    def page(self, title, ending=False):
        """The window showing the page with this title (or a title ending so), once it does."""
        return self.display.window(shown(title, ending))

    def said(self, text, ending=False):
        """Waits until what the pages said last is text (or ends so), blanks and line ends
        read as one blank, as in a title."""
        def last():
            said = self.pages.said
            if not said:
                return False
            now = " ".join(said[-1].split())
            return now.endswith(text) if ending else now == text
        wait_for(last, "the page to say %r" % text)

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

    def saved(self, path, content):
        """Waits until path holds exactly content."""
        wait_for(lambda: os.path.exists(path) and read_bytes(path) == content,
                 "%s to hold the posted bytes" % path)


def work_files(run):
    return sorted(os.listdir(run.scratch.path("work")))


def case_save_with_the_name_filled_in(run):
    """Return in the save dialog accepts the filled-in name in the default folder."""
    dialog = run.display.window(SAVE)
    run.answer(dialog, "存储", "Return")
    target = run.scratch.path("work", EXPORT_NAME)
    run.saved(target, ALL_BYTES)
    check(stat.S_IMODE(os.stat(target).st_mode) == 0o644, "mode 0644")
    check(work_files(run) == [EXPORT_NAME], "no temporary file left: %s" % work_files(run))


def case_save_to_a_typed_path(run):
    """A path typed into the dialog gets the bytes, replacing an existing file whole."""
    folder = run.scratch.path("chosen")
    os.mkdir(folder)
    target = os.path.join(folder, "renamed.png")
    older = b"an older, longer file that the export replaces whole " * 10
    with open(target, "wb") as f:
        f.write(older)
    dialog = run.display.window(SAVE)
    run.display.keys(dialog, "ctrl+a")
    run.display.type(dialog, target)
    run.answer(dialog, "存储", "Return")
    # The file exists: the chooser asks before replacing it, and Return confirms.
    known = set(run.display.windows(SAVE) + run.display.windows(shown("post")))
    question = wait_for(lambda: [w for w in run.display.windows_of(run.host.process.pid)
                                 if w not in known], "the overwrite question")[0]
    check(read_bytes(target) == older, "nothing written before the answer")
    run.answer(question, "", "Return")
    run.saved(target, ALL_BYTES)
    check(os.listdir(folder) == ["renamed.png"], "only the chosen file in the folder")
    check(work_files(run) == [], "nothing written under the filled-in name")


def case_cancel_writes_nothing(run):
    dialog = run.display.window(SAVE)
    check(run.answer(dialog, "存储", "Escape")["response"] != ACCEPT, "not accepted")
    wait_for(lambda: not run.display.windows(SAVE), "the dialog to close")
    check(work_files(run) == [], "nothing written")
    check(not run.display.windows(ALERT), "no alert")


def case_unwritable_folder_shows_one_error(run):
    # sysfs refuses new files even to root.
    target = "/sys/kernel/" + EXPORT_NAME
    dialog = run.display.window(SAVE)
    run.display.keys(dialog, "ctrl+a")
    run.display.type(dialog, target)
    run.answer(dialog, "存储", "Return")
    alert = run.display.window(ALERT)  # exactly one
    check(not run.display.windows(SAVE), "the save dialog is gone before the alert")
    run.answer(alert, "Tarvo Markets 公开版", "Return")
    wait_for(lambda: not run.display.windows(ALERT), "the alert to close")
    check(not os.path.exists(target), "no file")
    check(run.host.process.poll() is None, "the host keeps running")


def case_export_after_the_web_process_ends(run):
    """The page loaded again in the process that replaces an ended one still reaches the
    channel: its export at load opens a dialog again."""
    run.answer(run.display.window(SAVE), "存储", "Escape")
    wait_for(lambda: not run.display.windows(SAVE), "the dialog to close")
    web = web_processes(run.host.process.pid)
    check(len(web) == 1, "one web process: %s" % web)
    os.kill(web[0], signal.SIGKILL)
    dialog = run.display.window(SAVE)
    check(web[0] not in web_processes(run.host.process.pid), "another web process")
    run.answer(dialog, "存储", "Return")
    run.saved(run.scratch.path("work", EXPORT_NAME), ALL_BYTES)


def case_two_exports_are_independent(run):
    # However many dialogs are up at a time, each export gets its own and its own file.
    first = run.scratch.path("work", "OKX_BTCUSDT_1h_1.png")
    second = run.scratch.path("work", "OKX_BTCUSDT_1h_2.csv")

    def both_saved():
        for dialog in run.display.windows(SAVE):
            try:
                run.answer(dialog, "存储", "Return")
            except Failure:
                pass
        return os.path.exists(first) and os.path.exists(second)
    wait_for(both_saved, "two saves", timeout=60)
    check(work_files(run) == ["OKX_BTCUSDT_1h_1.png", "OKX_BTCUSDT_1h_2.csv"],
          "both names: %s" % work_files(run))
    run.saved(first, ALL_BYTES[0:3])
    run.saved(second, ALL_BYTES[3:9])


def case_only_a_well_formed_export_opens_a_dialog(run):
    """Texts, numbers, arrays, null, objects without data or with other members: nothing. The
    one well-formed export posted last opens the one dialog."""
    dialog = run.display.window(SAVE)
    run.answer(dialog, "存储", "Return")
    run.saved(run.scratch.path("work", "OKX_ETH_1M_3.csv"), b"ok")
    check(work_files(run) == ["OKX_ETH_1M_3.csv"], "only the well-formed one: %s"
          % work_files(run))
    check(not run.display.windows(SAVE), "no second dialog")


def case_sub_frames_never_reach_the_channel(run):
    """Every way a sub-frame might post an export opens nothing; the top page's own export,
    posted once the frames have tried, opens the one dialog."""
    dialog = run.display.window(SAVE)
    run.answer(dialog, "存储", "Return")
    run.saved(run.scratch.path("work", "OKX_BTCUSDT_1h_9.png"), b"top")
    check(work_files(run) == ["OKX_BTCUSDT_1h_9.png"], "only the top page's: %s"
          % work_files(run))
    check(not run.display.windows(SAVE), "no dialog from a sub-frame")


def case_popup_posts_reach_the_channel(run):
    """A window a page opened shares its opener's channel: its export opens a dialog too."""
    opener = run.page("opener")
    run.display.click(opener, 100, 100)
    run.page("child")
    dialog = run.display.window(SAVE)
    run.answer(dialog, "存储", "Return")
    run.saved(run.scratch.path("work", "OKX_BTCUSDT_1h_7.png"), b"popup")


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
    window = run.page("chooser")
    run.display.click(window, 100, 50)  # the top frame's input (multiple, webkitdirectory)
    dialog = run.display.window(OPEN)
    # Not a CSV file: the dialog answers the press but does not take the file.
    for name in ("pic.png", "sheet.xlsx"):
        check(run.choose(dialog, "打开", os.path.join(folder, name))["response"] == ACCEPT,
              "Open pressed on " + name)
    run.choose(dialog, "打开", os.path.join(folder, "data.csv"))
    # The page got exactly the one CSV file and read it.
    run.said("csv:data.csv:a,b 1,2")

    run.display.click(window, 100, 50)
    dialog = run.display.window(OPEN)
    run.answer(dialog, "打开", "Escape")
    run.said("cancelled")  # cancel answers nothing


def case_sub_frame_inputs_get_no_chooser(run):
    window = run.page("chooser")
    run.display.click(window, 100, 230)  # the sub-frame's file input
    run.display.click(window, 100, 350)  # the sub-frame's button calling showPicker()
    # The request is answered as cancelled, with no dialog.
    run.said("showPicker-called sub-cancelled", ending=True)
    check(not run.display.windows(OPEN), "no dialog")
    # Right after input to a sub-frame, even the top frame's input is refused: the sub-frame
    # may still hold a user activation. (chooser-csv shows the top frame's input at work.)
    run.display.click(window, 100, 50)
    run.said("cancelled")
    check(not run.display.windows(OPEN), "no dialog")


def case_sub_frame_activation_used_later(run):
    """A sub-frame that uses its user activation after the user's next click went to the top
    page (which also takes focus back) still gets no chooser."""
    window = run.page("chooser")
    run.display.click(window, 100, 430)  # the sub-frame's button: showPicker() in 2 s
    run.display.click(window, 800, 120)  # the top page, away from its input
    run.said("later-showPicker-called sub-cancelled", ending=True)
    check(not run.display.windows(OPEN), "no dialog")


def case_sub_frame_picker_from_the_top_inputs_handler(run):
    """The top input's click handler calls a sub-frame input's showPicker() before the top
    input's own chooser would ask: the one dialog is the top input's, and the file goes there."""
    folder = make_files(run)
    window = run.page("chooser")
    run.display.click(window, 100, 50)
    dialog = run.display.window(OPEN)
    run.choose(dialog, "打开", os.path.join(folder, "data.csv"))
    run.said("csv:data.csv:a,b 1,2")  # the sub-frame said nothing: no file, no cancel
    check(not run.display.windows(OPEN), "no second dialog")


def case_page_cannot_close_its_window_under_its_chooser(run):
    """A popup asks to close itself while its chooser is open: only the user closes windows,
    so the window and its dialog stay until the user answers, and the host keeps running."""
    run.display.click(run.page("chooser opener"), 100, 100)
    popup = run.page("chooser child")
    run.display.click(popup, 100, 50)
    dialog = run.display.window(OPEN)
    run.said("close-asked")
    check(run.display.windows(shown("chooser child")) == [popup], "the same window, still there")
    check(run.display.windows(OPEN) == [dialog], "the dialog is still up")
    run.answer(dialog, "打开", "Escape")
    wait_for(lambda: not run.display.windows(OPEN), "the dialog to close")
    # The window manager may take a moment to hand the popup back its state after the dialog
    # goes; a closed popup would never come back, so waiting for it does not hide a close.
    wait_for(lambda: run.display.windows(shown("chooser child")), "the popup to stay", timeout=5)
    check(run.display.x.title(popup) is not None, "the popup is the same window")
    check(run.host.process.poll() is None, "the host keeps running")


CASES = {
    "save-name-filled-in": ("post.html?case=export", case_save_with_the_name_filled_in),
    "save-typed-path": ("post.html?case=export", case_save_to_a_typed_path),
    "save-cancel": ("post.html?case=export", case_cancel_writes_nothing),
    "save-unwritable": ("post.html?case=export", case_unwritable_folder_shows_one_error),
    "save-twice": ("post.html?case=twice", case_two_exports_are_independent),
    "save-after-crash": ("post.html?case=export", case_export_after_the_web_process_ends),
    "bodies": ("post.html?case=shapes", case_only_a_well_formed_export_opens_a_dialog),
    "sub-frame-posts": ("frames.html", case_sub_frames_never_reach_the_channel),
    "popup-posts": ("popup.html", case_popup_posts_reach_the_channel),
    "chooser-csv": ("chooser.html", case_chooser_gives_one_csv_file),
    "chooser-sub-frame": ("chooser.html", case_sub_frame_inputs_get_no_chooser),
    "chooser-sub-frame-later": ("chooser.html", case_sub_frame_activation_used_later),
    "chooser-sub-frame-handler": ("chooser.html?handler",
                                  case_sub_frame_picker_from_the_top_inputs_handler),
    "chooser-popup-stays": ("chooser_popup.html",
                            case_page_cannot_close_its_window_under_its_chooser),
}


def main():
    host, name = sys.argv[1], sys.argv[2]
    page, case = CASES[name]
    run = Run(host, page)

    def explain():
        status, stderr = run.host.said()
        print("windows:", {w: run.display.x.title(w) for w in run.display.windows(".")},
              "responses:", run.host.events, "pages said:", run.pages.said,
              "host exit status:", status,
              "host stderr:", stderr[-2000:], file=sys.stderr)

    run_case(name, run, case, explain)


if __name__ == "__main__":
    main()
