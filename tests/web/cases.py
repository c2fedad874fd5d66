#!/usr/bin/python3
"""The browser build in a real headless Chromium, beside the desktop game run in the same test run.

    cases.py --site build/web/site --native build/ci/game --work DIR [NAME ...]

Runs with Debian's own Python (/usr/bin/python3), which has Selenium. Every case gets a fresh copy
of the page's folder on a server of its own; the desktop game's title picture and its lines for the
winning run are taken from the desktop build in this run, never written down here.
"""

import argparse
import os
import re
import sys
import time
import traceback

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from browser import Browser, Failure, Keys, Site, check, wait_until  # noqa: E402
import harness  # noqa: E402  (the desktop game in a private Xvfb)

REPLAYS = os.path.join(os.path.dirname(HERE), "replay")
WIN = os.path.join(REPLAYS, "win.txt")
REPLAY_ENDED = r"The replay has ended after \d+ frames; the keys are yours\."

CASES = []


def case(function):
    CASES.append(function)
    return function


class Run:
    """What the cases share: the built page, the desktop game's folder and a scratch folder."""

    def __init__(self, site, native, work):
        self.site_folder, self.native, self.work = site, native, work
        self._native_title = None

    def site(self):
        return Site(self.site_folder)

    def native_session(self, name):
        return harness.Session(name, self.native, os.path.join(self.work, "native"),
                               os.path.join(self.work, "artifacts"))

    def native_title(self, width, height):
        """The desktop game's title screen at this size, as its window shows it."""
        session = self.native_session(f"title-{width}x{height}")
        try:
            session.open_display(width, height)
            session.start_game(audio="dummy")
            harness_cases_wait_window(session.display)
            title = harness.load_picture(session.path("images", "intro_image.jpg"))
            left = (width - title.width) // 2

            def shows_title(shot):
                return harness.difference(shot, title, left, 0, step=4) < 4 and harness.ink_box(
                    shot, 0, title.height + 20, width, title.height + 95)
            return session.wait_screen("the desktop game's title", shows_title, 20)
        finally:
            session.close(False)


def harness_cases_wait_window(display):
    # Exactly one: a window still going away with an earlier client may be listed for a moment.
    wait_until("the desktop game's one window", lambda: len(display.windows()) == 1, 15)


def with_page(run, width=1280, height=720, query="", before=None, prepare=None):
    """A browser on a fresh copy of the page; gives (site, browser), both to be closed."""
    site = run.site()
    browser = None
    try:
        if prepare:
            prepare(site)
        browser = Browser(width, height)
        if before:
            browser.before_page(before)
        browser.open(site.url + query)
        return site, browser
    except BaseException:
        if browser:
            browser.close()
        site.close()
        raise


def errors_in(console):
    return [entry for entry in console if entry.get("level") == "SEVERE"]


def compare(a, b):
    """(mean absolute difference per channel, share of pixels with any channel off by more than 64)."""
    check(len(a) == len(b), f"pictures of different sizes: {len(a)} and {len(b)} bytes")
    total = 0
    far = 0
    # Whole rows at a time keeps this to a few seconds in plain Python.
    for start in range(0, len(a), 3 * 4096):
        row_a, row_b = a[start:start + 3 * 4096], b[start:start + 3 * 4096]
        differences = [abs(x - y) for x, y in zip(row_a, row_b)]
        total += sum(differences)
        far += sum(1 for i in range(0, len(differences), 3) if max(differences[i:i + 3]) > 64)
    return total / len(a), far / (len(a) // 3)


# --- The cases ----------------------------------------------------------------------------------

@case
def loads_cleanly(run):
    """The page loads, the game's frame loop draws, and the console has no error."""
    site, browser = with_page(run)
    try:
        browser.wait_playing()
        time.sleep(0.5)
        check(browser.message() is None, f"the page shows a message: {browser.message()}")
        errors = errors_in(browser.console())
        check(not errors, f"console errors: {errors}")
        check(browser.js("return document.getElementById('game').width") == 1280, "the canvas is not 1280 pixels wide")
    finally:
        browser.close()
        site.close()


# Fonts may rasterise differently and the browser decodes the JPEG title itself: close, not equal.
MEAN_TOLERANCE = 4.0      # mean absolute difference per channel, of 255
FAR_TOLERANCE = 0.02      # share of pixels off by more than 64 in a channel


@case
def title_matches_desktop(run):
    """The title screen's pixels match the desktop game's at the same size."""
    width, height = 1280, 720
    native = run.native_title(width, height)
    site, browser = with_page(run, width, height)
    try:
        browser.wait_playing()
        time.sleep(0.3)
        w, h, pixels = browser.canvas_pixels()
        check((w, h) == (width, height), f"the canvas is {w}x{h}")
        # The two lines under the title picture, where each is inked: to 2 pixels up and down, and to
        # 8 along (the browser places glyphs at fractions of a pixel, the desktop at whole ones: the
        # controls line comes out about 9 pixels wider in 1013).
        title_height = harness.load_picture(os.path.join(run.native, "images", "intro_image.jpg")).height
        browser_image = harness.Image(w, h, pixels)
        for top, bottom in ((title_height + 20, title_height + 53), (title_height + 58, title_height + 95)):
            ours, theirs = (harness.ink_box(image, 0, top, width, min(height, bottom)) for image in (browser_image, native))
            check(ours and theirs and all(abs(a - b) <= limit for a, b, limit in zip(ours, theirs, (8, 2, 8, 2))),
                  f"a line under the title is inked at {ours} in the page and at {theirs} on the desktop")
        mean, far = compare(pixels, native.rgb)
        print(f"  title against the desktop's: mean difference {mean:.2f} of 255, {far * 100:.2f} % of pixels far off")
        if mean > MEAN_TOLERANCE or far > FAR_TOLERANCE:
            harness.Image(w, h, pixels).save_png(os.path.join(run.work, "title-browser.png"))
            native.save_png(os.path.join(run.work, "title-desktop.png"))
        check(mean <= MEAN_TOLERANCE and far <= FAR_TOLERANCE,
              f"the title differs from the desktop's: mean {mean:.2f} (at most {MEAN_TOLERANCE}), "
              f"{far * 100:.2f} % far off (at most {FAR_TOLERANCE * 100} %); pictures in {run.work}")
    finally:
        browser.close()
        site.close()


def music(browser):
    return browser.js("return window.fourFigures.audioState()")


@case
def key_starts_game_and_sound(run):
    """No sound before the first key (browsers forbid it); the key starts the sound with the title's
    music, and starts the game: its picture leaves the title and the game's music plays."""
    site, browser = with_page(run)
    try:
        browser.wait_playing()
        time.sleep(0.3)
        before = music(browser)
        check(before["context"] == "none" and not before["track"], f"sound before any key: {before}")
        _, _, title = browser.canvas_pixels()
        browser.press("a")
        state = wait_until("the sound to run", lambda: (lambda s: s if s["context"] == "running" else None)(
            music(browser)), 5)
        check(state["track"].endswith("/sounds/first.ogg"), f"the game's music does not play after the key: {state}")
        first = state["time"]
        wait_until("the sound's clock to move", lambda: music(browser)["time"] > first + 0.2, 5)
        _, _, after = browser.canvas_pixels()
        mean, _ = compare(title, after)
        check(mean > 20, f"the picture still looks like the title after the key (mean difference {mean:.1f})")
    finally:
        browser.close()
        site.close()


def recording(browser):
    """Ends the game with Escape and gives the page's recording. In full screen the browser takes
    the first Escape to leave it; the next one reaches the game."""
    def saved():
        return browser.js("return document.getElementById('save-recording') !== null")
    for _ in range(3):
        browser.press(Keys.ESCAPE)
        try:
            wait_until("the page's recording to save", saved, 3)
            break
        except Failure:
            pass
    check(saved(), f"Escape did not end the game and offer its recording; lines: {browser.lines()}")
    return browser.js("return new TextDecoder().decode(Module.FS.readFile(window.fourFigures.recordingPath))")


# The display's frames in virtual time: each comes as soon as the page is free, stamped as a display
# of `hz` would stamp it, so the count of updates depends on the stamps alone, however busy the
# machine is. `ffDisplay.skip` seconds are left out once, as a hidden page gets no frames.
VIRTUAL_DISPLAY = """
window.ffDisplay = {hz: %s, frames: 0, stamp: 0, skip: 0};
window.requestAnimationFrame = function (callback) {
  return setTimeout(function () {
    var d = window.ffDisplay;
    d.frames += 1;
    d.stamp = 1000 + d.frames * 1000 / d.hz + d.skip * 1000;
    callback(d.stamp);
  }, 0);
};
window.cancelAnimationFrame = clearTimeout;
"""


@case
def sixty_updates_at_any_rate(run):
    """Displays of 30 to 144 frames a second all get exactly 60 updates a second, and a page hidden for
    a while takes up its pace again with one update, not a burst to catch up."""
    for hz in (144, 120, 60, 30):
        site, browser = with_page(run, before=VIRTUAL_DISPLAY % hz)
        try:
            browser.wait_playing()

            def at():
                return browser.js("return [window.ffDisplay.stamp, window.fourFigures.updates]")
            first_stamp, first_updates = at()
            wait_until("three seconds of display frames", lambda: at()[0] >= first_stamp + 3000, 30)
            stamp, updates = at()
            seconds, counted = (stamp - first_stamp) / 1000, updates - first_updates
            check(abs(counted - seconds * 60) <= 1.5,
                  f"at {hz} Hz, {seconds:.2f} s of frames gave {counted} updates, not {seconds * 60:.0f}")
            if hz == 144:
                before = browser.js("var seen = [window.ffDisplay.stamp, window.fourFigures.updates];"
                                    "window.ffDisplay.skip = 5; return seen")
                wait_until("frames after the gap", lambda: at()[0] >= before[0] + 5000 + 1000, 30)
                stamp, updates = at()
                after_gap = (stamp - before[0] - 5000) / 1000 * 60
                check(updates - before[1] <= after_gap + 2,
                      f"after 5 s hidden the game ran {updates - before[1]} updates in {after_gap / 60:.2f} s of frames")
                print(f"  after 5 s hidden: {updates - before[1]} updates in the next {after_gap / 60:.2f} s")
            print(f"  {hz} Hz: {counted} updates in {seconds:.2f} s")
        finally:
            browser.close()
            site.close()


@case
def held_arrow_walks(run):
    """A held Right arrow walks (the recording's lines hold Right for as long as the page saw the key
    held), the arrows and the space bar do not scroll the page, and a key held while the page loses
    focus is let go then."""
    site, browser = with_page(run, query="?record=1")
    try:
        browser.wait_playing()
        # What the page saw, on its own clock: each key event, whether it was kept from scrolling.
        browser.js("window.ffSeen = []; ['keydown', 'keyup', 'blur'].forEach(function (type) {"
                   " window.addEventListener(type, function (e) {"
                   " window.ffSeen.push([type, e.key || '', !!e.defaultPrevented, performance.now()]); }); });")
        browser.press(Keys.SPACE)
        time.sleep(0.3)
        browser.key_down(Keys.ARROW_RIGHT)
        time.sleep(1.0)
        browser.key_up(Keys.ARROW_RIGHT)
        time.sleep(0.2)
        browser.key_down(Keys.ARROW_LEFT)
        time.sleep(0.5)
        browser.js("window.dispatchEvent(new Event('blur'))")
        time.sleep(0.5)
        browser.key_up(Keys.ARROW_LEFT)
        text = recording(browser)
        seen = browser.js("return window.ffSeen")

        def when(type, key=""):
            return next(t for kind, k, _, t in seen if kind == type and k == key)
        right_held = (when("keyup", "ArrowRight") - when("keydown", "ArrowRight")) / 1000
        left_held = (when("blur") - when("keydown", "ArrowLeft")) / 1000
        spans = [(int(m.group(1)), m.group(2)) for m in re.finditer(r"^(\d+) ([a-z+-]+)", text, re.M)]
        right = sum(frames for frames, keys in spans if keys == "right")
        left = sum(frames for frames, keys in spans if keys == "left")
        print(f"  Right held {right_held:.2f} s: {right} updates; Left held {left_held:.2f} s to the blur, "
              f"{(when('keyup', 'ArrowLeft') - when('keydown', 'ArrowLeft')) / 1000:.2f} s in all: {left} updates")
        # A busy machine may drop display frames, never add updates.
        check(0.5 * right_held * 60 <= right <= right_held * 60 + 3,
              f"Right held {right_held:.2f} s gave {right} updates of Right:\n{text}")
        check(0.5 * left_held * 60 <= left <= left_held * 60 + 3,
              f"Left held {left_held:.2f} s until the page lost focus gave {left} updates:\n{text}")
        check(all(prevented for kind, key, prevented, _ in seen
                  if kind == "keydown" and key in (" ", "ArrowRight", "ArrowLeft")),
              f"the page would scroll: {seen}")
        check(browser.js("return window.scrollY") == 0, "the page scrolled")
        check("Recorded" in "\n".join(browser.lines()), f"the game did not finish its recording: {browser.lines()}")
    finally:
        browser.close()
        site.close()


LEVEL_FILES = ("textova_mapa.txt", "enemy.txt")


def copy_files(site, pairs):
    for source, name in pairs:
        os.makedirs(os.path.dirname(site.path(name)), exist_ok=True)
        with open(source, "rb") as f, open(site.path(name), "wb") as copy:
            copy.write(f.read())


FAKE_PAD = """
window.ffPad = {id: 'a test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                buttons: Array.from({length: 17}, function () { return {pressed: false, value: 0}; })};
navigator.getGamepads = function () { return [window.ffPad]; };
window.ffPadSet = function (button, down, stick) {
  if (button >= 0) window.ffPad.buttons[button] = {pressed: down, value: down ? 1 : 0};
  if (stick !== undefined) window.ffPad.axes[0] = stick;
  return performance.now();
};
"""


@case
def pad_plays(run):
    """A standard pad plays as on the desktop: Start starts the game, the d-pad and the stick past its
    dead zone hold Right, the stick inside it does not."""
    site, browser = with_page(run, query="?record=1", before=FAKE_PAD)
    try:
        browser.wait_playing()
        browser.js("ffPadSet(9, true)")
        time.sleep(0.2)
        browser.js("ffPadSet(9, false)")
        time.sleep(0.3)
        held = 0.0
        for button, stick, counts in ((15, None, True), (-1, 0.3, False), (-1, 0.9, True)):
            began = browser.js(f"return ffPadSet({button}, true{', ' + str(stick) if stick is not None else ''})")
            time.sleep(0.5)
            ended = browser.js(f"return ffPadSet({button}, false, 0)")
            time.sleep(0.2)
            held += (ended - began) / 1000 if counts else 0
        text = recording(browser)
        check(re.search(r"^press enter", text, re.M), f"Start did not press Enter:\n{text}")
        right = sum(int(m.group(1)) for m in re.finditer(r"^(\d+) right$", text, re.M))
        print(f"  Right held by the pad for {held:.2f} s: {right} updates")
        check(0.5 * held * 60 <= right <= held * 60 + 6, f"the pad held Right {held:.2f} s, the game saw {right} updates:\n{text}")
    finally:
        browser.close()
        site.close()


def native_win_lines(run):
    """The desktop game's lines for the winning run, to the end of the replay."""
    session = run.native_session("win")
    try:
        session.open_display(1280, 720)
        game = session.start_game(audio="dummy", args=("--replay", WIN, "--speed", "16"))
        game.wait_line(REPLAY_ENDED, 240)
        return game.output()
    finally:
        session.close(False)


@case
def winning_run_wins(run):
    """The shipped level's winning run, given in the page's address, wins in the page with exactly the
    lines the desktop game prints for it."""
    expected = native_win_lines(run)
    check(any(line.endswith("player unlocked!") for line in expected), f"the desktop game did not win: {expected}")

    def prepare(site):
        # The level comes from a folder named in the address: the desktop's own level files.
        copy_files(site, [(WIN, "win.txt")] + [(os.path.join(run.native, name), "shipped/" + name)
                                                for name in LEVEL_FILES])
    site, browser = with_page(run, query="?replay=win.txt&speed=16&level=shipped/", prepare=prepare)
    try:
        browser.wait_line(REPLAY_ENDED, 240)
        lines = browser.lines()
        check(lines == expected, "the page's lines differ from the desktop's:\n" + "\n".join(
            f"{'==' if a == b else '!='} {a!r} | {b!r}" for a, b in zip(lines + [''] * len(expected),
                                                                          expected + [''] * len(lines))))
        print(f"  {len(lines)} lines, the same as the desktop game's")
    finally:
        browser.close()
        site.close()


def character_picture():
    """The picture start-up cannot do without, as the game names it."""
    with open(os.path.join(os.path.dirname(os.path.dirname(HERE)), "src", "shell", "startup.h")) as f:
        return re.search(r'CHARACTER_START_PICTURE = "([^"]+)"', f.read()).group(1)


def spoil_character(how):
    def prepare(site):
        path = site.path("data/images/" + character_picture())
        if how == "missing":
            os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\nnot a picture at all")
    return prepare


@case
def broken_data_is_said(run):
    """A picture the game needs, missing or not a picture, stops the game with its message on the
    page, never a blank canvas; so do a browser without WebAssembly or Web Audio."""
    table = [
        ("a missing picture", {"prepare": spoil_character("missing")},
         r"Could not load the character picture images/\S+: No such file or directory"),
        ("a picture that is not one", {"prepare": spoil_character("spoiled")},
         r"Could not load the character picture images/\S+: the browser cannot decode it as a picture"),
        ("a level folder without its map", {"query": "?level=mine/", "prepare": lambda site: copy_files(
            site, [(os.path.join(run.native, "enemy.txt"), "mine/enemy.txt")])},
         r"Could not load the level: .*/level/textova_mapa\.txt: No such file or directory"),
        ("no WebAssembly", {"before": "delete window.WebAssembly;"}, r"This browser has no WebAssembly"),
        ("no Web Audio", {"before": "delete window.AudioContext; delete window.webkitAudioContext;"},
         r"This browser has no Web Audio"),
    ]
    for what, options, pattern in table:
        site, browser = with_page(run, **options)
        try:
            shown = wait_until(f"the page's message for {what}", browser.message, 20)
            check(re.search(pattern, shown), f"for {what} the page says {shown!r}, not /{pattern}/")
            check(browser.js("return getComputedStyle(document.getElementById('message')).display") == "flex",
                  f"the message for {what} is not shown")
            print(f"  {what}: {re.search(pattern, shown).group(0)!r}")
        finally:
            browser.close()
            site.close()


@case
def resize_keeps_filling(run):
    """After the window changes size the picture still fills the page, and the game goes on drawing."""
    site, browser = with_page(run, 1280, 720)
    try:
        browser.wait_playing()
        for width, height in ((900, 700), (1600, 600)):
            browser.size(width, height)
            frames = browser.js("return window.fourFigures.frames")
            wait_until("frames after the resize", lambda: browser.js("return window.fourFigures.frames") > frames + 5, 5)
            box = browser.js("var r = document.getElementById('game').getBoundingClientRect();"
                             "return [r.left, r.top, r.width, r.height, innerWidth, innerHeight]")
            check(box[:4] == [0, 0, width, height] and box[4:] == [width, height],
                  f"at {width}x{height} the canvas covers {box[:4]} of {box[4:]}")
    finally:
        browser.close()
        site.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("names", nargs="*")
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)
    run = Run(os.path.abspath(options.site), os.path.abspath(options.native), os.path.abspath(options.work))
    chosen = [c for c in CASES if not options.names or c.__name__ in options.names]
    failed = []
    for function in chosen:
        started = time.monotonic()
        try:
            function(run)
            print(f"web.{function.__name__}: passed ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception:
            failed.append(function.__name__)
            print(f"web.{function.__name__}: FAILED ({time.monotonic() - started:.1f} s)\n{traceback.format_exc()}",
                  flush=True)
    print(f"browser suite: {len(chosen) - len(failed)} of {len(chosen)} cases passed" +
          (f"; failed: {' '.join(failed)}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
