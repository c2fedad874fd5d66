#!/usr/bin/env python3
"""The end-to-end cases: the built game in a real window, driven by real key presses, judged by what it
shows, plays and prints.

    cases.py --list                      the case names, one a line ("NAME serial" when it must run alone)
    cases.py NAME --runtime DIR [--work DIR] [--artifacts DIR]

Each case runs in a fresh copy of the runtime folder. When a case fails, its screenshots and the game's
output are kept under the artefacts folder.
"""

import argparse
import collections
import contextlib
import fcntl
import math
import os
import re
import select
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (FULL_SCALE, Failure, Session, _die_with_parent, audio_peak, audio_samples,  # noqa: E402
                     audio_seconds, check, colour_count, difference, end_process, ink_box, load_picture,
                     text_lines, wait_until)

WHITE, RED, GOLD, ROOT = (255, 255, 255), (255, 0, 0), (255, 215, 0), (255, 0, 255)
SILENT, AUDIBLE = 8, 500  # peak sample values, in 16-bit steps
LOUDEST_FILE = 0.5  # every sound file peaks at or below -6 dBFS (tests/sound), full scale 1.0
NO_ENEMIES = "# the test levels have no enemies\n"

# Test levels. Rows are listed top to bottom; the character starts at S.
# Walk right: a floor of tiles that all differ (so a shift of the view has one answer), a blue gem at
# column 10 and lava at column 13 on the way.
WALK_LEVEL = [
    " " * 26,
    " " * 26,
    "XS        V  =           X",
    "X7894561230fghvqazFGHxXXXX",
]
# Four gems, then the four pedestals, in one corridor: walking right with the space bar pressed
# now and then collects and serves all of them.
WIN_LEVEL = [
    "X" + " " * 14 + "X",
    "XSVBMNQWYR     X",
    "X" * 16,
]
# The character falls onto spikes and stays there: a hit every 96 frames, the invincibility lines every 8.
SPIKE_LEVEL = [
    "XXXXX",
    "X S X",
    "XX,XX",
]

CASES = {}


def case(name, serial=False):
    def register(function):
        CASES[name] = (function, serial)
        return function
    return register


def use_level(session, rows):
    session.write("textova_mapa.txt", "\n".join(rows) + "\n")
    session.write("enemy.txt", NO_ENEMIES)


# --- What the screen shows -----------------------------------------------------------------------

class Screens:
    """Recognises the game's screens from the pictures in the runtime copy."""

    def __init__(self, session):
        self.session = session
        self.width, self.height = session.display.width, session.display.height
        self.title = load_picture(session.path("images", "intro_image.jpg"))
        self.heart = load_picture(session.path("images", "tiles", "hud_heart.png"))

    def title_at(self):
        return (self.width - self.title.width) // 2, 0

    def shows_title(self, shot):
        return difference(shot, self.title, *self.title_at(), step=4) < 4

    def hearts(self, shot, pictures):
        """Whether the five hearts of the heads-up display show these pictures, left to right."""
        return all(difference(shot, picture, 10 + i * 37, self.height - 42) < 4 for i, picture in enumerate(pictures))

    def shows_play_field(self, shot):
        return self.hearts(shot, [self.heart] * 5)

    def wait_title(self, timeout=15):
        return self.session.wait_screen("the title picture", self.shows_title, timeout)

    def wait_play_field(self, timeout=10):
        return self.session.wait_screen("the play field with five hearts", self.shows_play_field, timeout)


def wait_window(display):
    windows = wait_until("the game's window to be mapped", display.windows, 15)
    check(len(windows) == 1, f"expected one game window, found {windows}")
    return windows[0]


def start_playing(session, rows, width=1280, height=720, args=(), audio="disk"):
    """A game on the given level (None: the level it finds) in a display of its own, past the title
    screen and playing."""
    if rows is not None:
        use_level(session, rows)
    display = session.open_display(width, height)
    game = session.start_game(audio=audio, args=args)
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    display.key("Return")
    screens.wait_play_field()
    return display, game, screens


def serve_pedestals_walking_right(display, game):
    """Walks right along WIN_LEVEL's row, pressing space until the last pedestal is served. Each
    pedestal is touched for about 20 frames on the way: a press every few frames serves it."""
    display.key_down("Right")
    try:
        def all_served():
            if any(line.startswith("R tile activated!") for line in game.output()):
                return True
            display.key("space")
            return False

        wait_until("the four pedestals to be served", all_served, 10, interval=0.03)
    finally:
        display.key_up("Right")


def centred(box, cx, cy=None, slack=3):
    left, top, right, bottom = box
    ok = abs((left + right) / 2 - cx) <= slack
    return ok and (cy is None or abs((top + bottom) / 2 - cy) <= slack)


# --- 1. The title screen -------------------------------------------------------------------------

def title_screen(session, width, height):
    display = session.open_display(width, height)
    game = session.start_game()
    window = wait_window(display)
    screens = Screens(session)
    shot = screens.wait_title()
    check(display.geometry(window) == (0, 0, width, height),
          f"the window covers {display.geometry(window)}, not the whole {width}x{height} screen")
    check(colour_count(shot, ROOT) == 0, "part of the screen still shows the X root window, not the game")

    # The two lines under the picture, in the large font, centred: the controls line above the credit.
    below = screens.title.height
    upper = ink_box(shot, 0, below + 20, width, below + 53)
    lower = ink_box(shot, 0, below + 58, width, min(height, below + 95))
    check(upper and lower, f"no text lines under the title picture: {upper}, {lower}")
    check(centred(upper, width // 2) and centred(lower, width // 2), f"the lines are not centred: {upper}, {lower}")
    check(abs((upper[1] + upper[3]) / 2 - (below + 40)) <= 5, f"the controls line is not at y {below + 40}: {upper}")
    check(abs((lower[1] + lower[3]) / 2 - (below + 70)) <= 5, f"the credit line is not at y {below + 70}: {lower}")
    # The controls line in the large font is about 1000 pixels wide; in the small one it would be half that.
    check(upper[2] - upper[0] > 900, f"the controls line is only {upper[2] - upper[0]} pixels wide")
    check(lower[2] - lower[0] < upper[2] - upper[0], "the credit line is wider than the controls line")

    # The title music: the mixed output is not silent once it has had a moment to start.
    wait_until("1.5 s of mixed sound", lambda: audio_seconds(session.audio_file) >= 1.5, 10)
    peak = audio_peak(session.audio_file, 0.3)
    print(f"title sound peak {peak}")
    check(peak is not None and peak >= AUDIBLE, f"the title screen is silent (peak {peak})")
    check(game.running(), "the game ended on the title screen")


@case("title_1280x720")
def title_1280x720(session):
    title_screen(session, 1280, 720)


@case("title_1920x1080")
def title_1920x1080(session):
    title_screen(session, 1920, 1080)


@case("title_fallback")
def title_fallback(session):
    with open(session.path("images", "intro_image.jpg"), "rb") as f:
        picture = f.read()
    session.remove("images/intro_image.jpg")
    display = session.open_display(1280, 720)
    session.start_game()
    wait_window(display)

    def three_lines(shot):
        return len(text_lines(shot, 0, 0, 1280, 720)) == 3

    shot = session.wait_screen("three lines of text", three_lines)
    check(colour_count(shot, ROOT) == 0, "part of the screen still shows the X root window, not the game")
    lines = text_lines(shot, 0, 0, 1280, 720)
    for seen, wanted, what in zip(lines, (720 // 3, 720 // 2, 720 // 2 + 40), ("GAME START", "controls", "credit")):
        check(abs(seen - wanted) <= 4, f"the {what} line is at y {seen}, not {wanted} (lines at {lines})")
    boxes = [ink_box(shot, 0, round(y) - 25, 1280, round(y) + 18) for y in lines]
    check(all(centred(box, 640) for box in boxes), f"the fallback lines are not centred: {boxes}")
    heights = [box[3] - box[1] for box in boxes]
    check(heights[0] > 1.4 * heights[1], f"GAME START is not in the large font over small lines: heights {heights}")

    # The file is looked at in every title frame: a picture that appears later is shown from then on.
    with open(session.path("images", "intro_image.jpg.part"), "wb") as f:
        f.write(picture)
    os.rename(session.path("images", "intro_image.jpg.part"), session.path("images", "intro_image.jpg"))
    Screens(session).wait_title(5)


# --- 2. Play -------------------------------------------------------------------------------------

def floor_shift(before, after, rows, x0, x1, most):
    """The shifts d (pixels to the left) for which `after` shows the strip of `before` moved by d."""
    shifts = []
    for d in range(0, most + 1):
        if all(after.row(y, x0 - d, x1 - d) == before.row(y, x0, x1) for y in rows):
            shifts.append(d)
    return shifts


@case("play")
def play(session):
    use_level(session, WALK_LEVEL)
    # Without the title and game tracks the only sound in play is the effects'.
    session.remove("sounds/intro.ogg")
    session.remove("sounds/first.ogg")
    display = session.open_display(1280, 720)
    game = session.start_game(args=RECORD_ARGS)
    wait_window(display)
    screens = Screens(session)
    block = load_picture(session.path("images", "tiles", "block_blue.png"))
    standing = load_picture(session.path("images", "postava", "character_green_walk_al.png"))
    coin = load_picture(session.path("images", "tiles", "hud_coin.png"))
    digit = load_picture(session.path("images", "tiles", "hud_character_0.png"))

    screens.wait_title()
    display.key("Return")
    # The character stands on the floor: start cell (2, 1), floor row 3, so the camera is at
    # (96 - 640, 165 - 360) and the wall block of cell (2, 0) is drawn at (544, 323).
    wall_at = (0 * 64 + 544, 2 * 64 + 195)

    def standing_on_floor(shot):
        return (screens.shows_play_field(shot) and difference(shot, block, *wall_at) < 4
                and difference(shot, standing, 608, 328) < 4)

    shot = session.wait_screen("the play field around the start tile, the character standing", standing_on_floor)
    check(difference(shot, coin, 1280 - 110, 10) < 4 and difference(shot, digit, 1280 - 50, 10) < 4,
          "the coin counter does not show the coin and the digit 0")

    # Up plays the jump effect: silence before it, sound right after.
    wait_until("0.6 s of sound after the start", lambda: audio_seconds(session.audio_file) > 1.0, 60)
    pressed = audio_seconds(session.audio_file)
    before = audio_peak(session.audio_file, pressed - 0.6, pressed - 0.1)
    check(before is not None and before <= SILENT, f"the play field is not silent before the jump (peak {before})")
    # Held for at least the frame that took the press: the jump reads the held state.
    start = len(game.output())
    display.key_down("Up")
    mark(game, r"press up", start)
    display.key_up("Up")
    wait_until("the jump effect in the mixed sound",
               lambda: (audio_peak(session.audio_file, pressed - 0.05) or 0) >= AUDIBLE, 30)

    # Once landed, hold Right for about a second: the floor moves left by 5 pixels for each frame
    # Right was held (the game's record says how many), the character stays at the centre.
    before_shot = session.wait_screen("the character to land again", standing_on_floor, 30)
    start = len(game.output())
    display.key_down("Right")
    index, _ = mark(game, r"press right", start)
    time.sleep(1.0)
    display.key_up("Right")
    index, _ = mark(game, r"\d+ right", index + 1)
    held = int(game.output()[index].split()[0])
    after_shot = session.wait_screen(
        "the character standing after the walk",
        lambda shot: difference(shot, standing, 608, 328) < 4 and not shot.same_as(before_shot), 30)
    rows = range(3 * 64 + 195 + 8, 3 * 64 + 195 + 60, 6)
    shifts = floor_shift(before_shot, after_shot, rows, 560, 1280, 500)
    check(len(shifts) == 1, f"the floor did not move by one clear distance (shifts that fit: {shifts[:10]})")
    print(f"{held} frames of Right moved the view {shifts[0]} pixels")
    check(abs(shifts[0] - 5 * held) <= 5, f"{held} frames of walking moved the view {shifts[0]} pixels, not {5 * held}")

    # Walking on: the gem is collected and shown in the heads-up display, the lava costs half a heart.
    start = len(game.output())
    display.key_down("Right")
    try:
        game.wait_line("Blue gem collected!", 60, start)
        game.wait_line(r"Damage taken! Health: 9, invincible for 96 ticks", 60, start)
    finally:
        display.key_up("Right")
    gem = load_picture(session.path("images", "tiles", "gem_blue.png"))
    half = load_picture(session.path("images", "tiles", "hud_heart_half.png"))
    session.wait_screen("the gem icon and four and a half hearts",
                        lambda shot: difference(shot, gem, 290, 10) < 4
                        and screens.hearts(shot, [screens.heart] * 4 + [half]), 30)
    check(game.running(), "the game ended during play")


# Three rows of coins over a long floor: walking and jumping along them collects a coin every few
# frames, so coin and jump effects pile up over the game track.
COIN_ROW_LEVEL = (["X" + " " * 98 + "X"]
                  + ["X" + " " * 4 + "c" * 92 + " " * 2 + "X"] * 2
                  + ["XS   " + "c" * 92 + "  X", "X" * 100])
COIN_ROW_SECONDS = 12


@case("coin_row_headroom")
def coin_row_headroom(session):
    display, game, screens = start_playing(session, COIN_ROW_LEVEL, 1280, 720)
    started = audio_seconds(session.audio_file)
    display.key_down("Right")
    display.key_down("Up")  # held: a new jump at every landing
    try:
        wait_until(f"{COIN_ROW_SECONDS} s of the run",
                   lambda: audio_seconds(session.audio_file) >= started + COIN_ROW_SECONDS, 200)
    finally:
        display.key_up("Up")
        display.key_up("Right")
    samples = audio_samples(session.audio_file, started, started + COIN_ROW_SECONDS)
    check(samples is not None, "the run's sound was not written")
    peak = max(max(samples), -min(samples))
    # A sound card plays 16 bits: anything that rounds to its largest step is clipped there.
    full = sum(1 for x in samples if abs(x) * FULL_SCALE >= FULL_SCALE - 1.5)
    print(f"coin row: peak {peak:.4f} ({20 * math.log10(peak):.2f} dBFS), {full} samples at full scale")
    # Louder than any one of our sound files, or the run did not pile effects on the track.
    check(peak >= LOUDEST_FILE, f"the run never got louder than a single sound (peak {peak:.4f})")
    check(full == 0, f"{full} samples of the run reached full scale (peak {peak:.4f})")
    check(game.running(), "the game ended during the run")


# --- 3. The end screens --------------------------------------------------------------------------
# Frames are counted, not seconds: the game records its own keys to its standard output
# (--record -), so every press and every change of the held arrows comes with the number
# of updates done before it, in order with the lines the game prints. A busy machine then slows
# the game without changing what these counts must be.

RECORD_ARGS = ("--record", "-")
RECORD_SPAN = re.compile(r"(\d+) (?:-|(?:up|left|right)(?:\+(?:up|left|right))*)")
RECORD_PRESS = re.compile(r"press \w+|click")


def updates_done(lines, index):
    """The updates the game had run when it wrote line `index` of its recorded output; exact at its
    presses and at its spans of held keys."""
    return sum(int(m.group(1)) for m in map(RECORD_SPAN.fullmatch, lines[:index + 1]) if m)


def mark(game, pattern, start):
    """Waits for the recorded line `pattern` from index `start` on; gives (index, updates done)."""
    index, _, _ = game.wait_line(pattern, 60, start)
    return index, updates_done(game.output(), index)


def game_over_bounds(lines):
    """The update at which health reached 0, as (earliest, latest), from the presses the harness made
    among the countdown lines after the ninth hit: the line 'Invincible: T' comes T updates before
    the tenth hit, and 'Damage taken! Health: 1' 96 before it."""
    offsets = {}
    last_hit = max(i for i, line in enumerate(lines) if line.startswith("Damage taken! Health: 0"))
    ninth = max(i for i, line in enumerate(lines[:last_hit]) if line.startswith("Damage taken! Health: 1"))
    offsets[ninth], offsets[last_hit] = 96, 0
    for i in range(ninth + 1, last_hit):
        found = re.fullmatch(r"Invincible: (\d+) ticks remaining", lines[i])
        if found:
            offsets[i] = int(found.group(1))
    earliest, latest = 0, None
    for k, line in enumerate(lines):
        if not RECORD_PRESS.fullmatch(line):
            continue
        done = updates_done(lines, k)
        for i, offset in offsets.items():
            if k > i:  # the press came after the line's update
                latest = done + offset if latest is None else min(latest, done + offset)
            else:
                earliest = max(earliest, done + offset + 1)
    return earliest, latest


def end_screen(session, game, screens, colour, earliest, latest):
    """The end screen in `colour`, reached after `earliest` to `latest` updates: keys before its 180th
    frame do nothing and its prompt is not shown before then, the prompt shows, a key brings back the
    title."""
    width, height = screens.width, screens.height
    display = session.display
    print(f"the end came after {earliest} to {latest} updates")
    check(latest is not None, "no press came after the end: its update is unknown")

    def large_line(shot):
        box = ink_box(shot, 0, height // 2 - 40, width, height // 2 + 40, colour, tolerance=10)
        return box and centred(box, width // 2, height // 2, slack=4)

    def prompt(shot):
        return ink_box(shot, 0, height // 2 + 40, width, height // 2 + 80)

    session.wait_screen("the end screen's line", large_line, 30)
    # Two arrows pressed and held: before frame 180 the presses do nothing, and their releases mark
    # frames later on without being presses themselves.
    start = len(game.output())
    display.key_down("Left")
    index, _ = mark(game, r"press left", start)
    display.key_down("Up")
    index, pressed = mark(game, r"press up", index + 1)
    if pressed >= earliest + 180:
        print(f"the keys came {pressed - latest} updates after the end: too late to look for an early prompt")
        display.key_up("Up")
        display.key_up("Left")
        if pressed >= latest + 180:
            screens.wait_title(30)
        return
    shot = session.screenshot("after keys before the prompt")
    check(large_line(shot), "a key before the prompt left the end screen")
    display.key_up("Left")
    index, released = mark(game, RECORD_SPAN.pattern, index + 1)
    if released < earliest + 180:
        check(not prompt(shot), f"the prompt shows within {released - earliest} updates of the end, before 180")
    shot = session.wait_screen("the prompt", prompt, 60)
    display.key_up("Up")
    index, released = mark(game, RECORD_SPAN.pattern, index + 1)
    print(f"the prompt showed within {released - earliest} updates of the end")
    check(released >= earliest + 180, f"the prompt showed within {released - earliest} updates of the end, before 180")
    check(centred(prompt(shot), width // 2, height // 2 + 60, slack=4), f"the prompt is misplaced: {prompt(shot)}")
    display.key("a")
    screens.wait_title(30)
    check(game.running(), "the game ended instead of returning to the title")


@case("game_over")
def game_over(session):
    use_level(session, SPIKE_LEVEL)
    display = session.open_display(1280, 720)
    game = session.start_game(args=RECORD_ARGS)
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    display.key("Return")
    # Ten hits, 96 frames apart. Among the countdown after the ninth, harmless presses (keys the
    # game has no use for in play) tell which update the tenth came at.
    game.wait_line(r"Damage taken! Health: 1, invincible for 96 ticks", 120)
    wait_until("the tenth hit", lambda: display.key("b") or any(
        line.startswith("Damage taken! Health: 0") for line in game.output()), 60, interval=0.02)
    start = len(game.output())
    display.key("b")  # recorded after the last hit's line, whenever an earlier press arrives
    game.wait_line(r"press other", 10, start)
    end_screen(session, game, screens, RED, *game_over_bounds(game.output()))


@case("victory")
def victory(session):
    display, game, screens = start_playing(session, WIN_LEVEL, 1280, 720, args=RECORD_ARGS)
    served = r"R tile activated! Red gem consumed\. Green player unlocked!"
    serve_pedestals_walking_right(display, game)
    output = game.output()
    for line in ("Blue gem collected!", "Green gem collected!", "Yellow gem collected!", "Red gem collected!",
                 "Q tile activated! Blue gem consumed. Pink player unlocked!",
                 "W tile activated! Green gem consumed. Purple player unlocked!",
                 "Y tile activated! Yellow gem consumed. Yellow player unlocked!"):
        check(line in output, f"missing the line {line!r}")
    index, _, _ = game.wait_line(served, 1)
    # The press that served the last pedestal is recorded just before the line it printed.
    check(game.output()[index - 1] == "press space", "the winning press is not recorded before its line")
    won = updates_done(game.output(), index - 1)
    end_screen(session, game, screens, GOLD, won, won)


# Three pedestals in the corridor, the fourth (R) at the foot of a pit over spikes: walking right
# with the space bar pressed now and then serves the three, and the character then drops into the
# pit, is hit until no health is left and comes to rest touching R with the red gem in hand.
PIT_LEVEL = [
    "X           X",
    "XSVBMNQWY   X",
    "XXXXXXXXXXX X",
    "XXXXXXXXXXX X",
    "XXXXXXXXXXXRX",
    "XXXXXXXXXXX,X",
    "XXXXXXXXXXXXX",
]


@case("fourth_figure_during_game_over")
def fourth_figure_during_game_over(session):
    """The fourth figure served by a space bar press during the game-over wait: the game-over screen
    stays, never shows its prompt and starts no victory music, and a key restarts only once 180
    updates have passed since the press."""
    # Without the title and game tracks the game is silent but for its effects: any sound after
    # the last hurt effect would be the victory track.
    session.remove("sounds/intro.ogg")
    session.remove("sounds/first.ogg")
    display, game, screens = start_playing(session, PIT_LEVEL, args=RECORD_ARGS)
    width, height = screens.width, screens.height
    display.key_down("Right")
    try:
        def three_served():
            if any(line.startswith("Y tile activated!") for line in game.output()):
                return True
            display.key("space")
            return False

        wait_until("three pedestals to be served", three_served, 10, interval=0.03)
        game.wait_line(r"Damage taken! Health: 9, .*", 10)  # down the pit, on the spikes
    finally:
        display.key_up("Right")
    check(not any(line.startswith("R tile activated!") for line in game.output()), "R was served before the end")
    dead, _, _ = game.wait_line(r"Damage taken! Health: 0, .*", 60)
    display.key("space")
    index, _, _ = game.wait_line(r"R tile activated! Red gem consumed\. Green player unlocked!", 5, dead)
    check(game.output()[index - 1] == "press space", "the serving press is not recorded before its line")
    won = updates_done(game.output(), index - 1)
    quiet_from = audio_seconds(session.audio_file) + 0.6  # the game-over cue's hurt effect is 0.31 s long

    def game_over_alone(shot):
        red = ink_box(shot, 0, height // 2 - 40, width, height // 2 + 40, RED, tolerance=10)
        gold = ink_box(shot, 0, height // 2 - 40, width, height // 2 + 40, GOLD, tolerance=10)
        prompt = ink_box(shot, 0, height // 2 + 40, width, height // 2 + 80)
        return red and centred(red, width // 2, height // 2, slack=4) and not gold and not prompt

    # The arrows pressed and held before the 180 updates do nothing; their releases, one at a time
    # until 180 updates have passed, mark updates later on without being presses themselves.
    held = ["Left", "Up", "Right"]
    index = len(game.output()) - 1
    for key in held:
        display.key_down(key)
        index, pressed = mark(game, f"press {key.lower()}", index + 1)
    check(pressed < won + 180, f"the keys came {pressed - won} updates after the serve, too late to try")
    check(game_over_alone(session.screenshot("keys before 180")), "a key before 180 updates left the game-over screen")
    released = pressed
    while held and released < won + 180:
        time.sleep((won + 180 - released) / 60 + 0.3)
        display.key_up(held.pop())
        index, released = mark(game, RECORD_SPAN.pattern, index + 1)
    check(released >= won + 180, f"only {released - won} updates since the serve, and no key left to release")
    shot = session.screenshot("after 180 updates")
    check(game_over_alone(shot), "after 180 updates the screen is not the game-over screen alone, without its prompt")
    for key in held:
        display.key_up(key)
    display.key("a")
    mark(game, r"press other", index + 1)
    screens.wait_title(30)
    peak = audio_peak(session.audio_file, quiet_from)
    print(f"peak after the serve: {peak}")
    check(peak is not None and peak <= SILENT, f"a track started after the fourth figure (peak {peak})")
    check(game.running(), "the game ended instead of returning to the title")


# --- Record and replay ----------------------------------------------------------------------------

REPLAYS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "replay")
PEDESTAL_LINE = r"[QWYR] tile activated! .*"


def expect_replayed_victory(session, display, game, end_seconds):
    """A game playing a winning replay: the victory screen shows, all four figures were freed, the
    replay ends within `end_seconds` and Escape then ends the game cleanly."""
    width, height = display.width, display.height
    session.wait_screen("the victory line", lambda shot: ink_box(shot, 0, height // 2 - 40, width, height // 2 + 40,
                                                                  GOLD, tolerance=10), 30)
    served = [line for line in game.output() if line.endswith("player unlocked!")]
    check(len(served) == 4, f"expected four figures, saw {served}")
    game.wait_line(r"The replay has ended after \d+ frames; the keys are yours\.", end_seconds)
    display.key("Escape")
    check(game.wait_exit(5) == 0, "the game did not end cleanly on Escape")


@case("replay_win")
def replay_win(session):
    """The shipped winning run, played by the game itself at four updates a frame, reaches the victory screen."""
    display = session.open_display(1280, 720)
    game = session.start_game(args=("--replay", os.path.join(REPLAYS, "win.txt"), "--speed", "4"))
    wait_window(display)
    game.wait_line(r"Y tile activated! Yellow gem consumed\. Yellow player unlocked!", 240)
    expect_replayed_victory(session, display, game, 60)


@case("solved_run_replays")
def solved_run_replays(session):
    """A run that four-figures-level solve finds for the game's own level wins through --replay in the window."""
    # The shipped level is solved once a test run (the solver's fixture, which fails when solve
    # finds no run); the run it wrote for --no-hits is played here. Run alone, the case solves.
    run = os.environ.get("FF_SHIPPED_RUN_NO_HITS") or session.path("solved.txt")
    if not os.environ.get("FF_SHIPPED_RUN_NO_HITS"):
        done = subprocess.run([session.path("four-figures-level"), "solve", session.folder, "--no-hits", "-o", run],
                              capture_output=True, text=True, timeout=200)
        check(done.returncode == 0, f"solve found no run: {done.stdout}{done.stderr}")
    check(os.path.isfile(run), f"there is no run at {run}")
    with open(run, encoding="utf-8") as f:
        check(re.search(r"^# level: [0-9a-f]{16}$", f.read(), re.M), "the run does not name the level it wins")
    display = session.open_display(1280, 720)
    game = session.start_game(args=("--replay", run, "--speed", "4"))
    wait_window(display)
    game.wait_line(r"The replay has ended after \d+ frames; the keys are yours\.", 200)
    check(not [line for line in game.output() if line.startswith("Warning:")], "the run's own level was taken for another")
    expect_replayed_victory(session, display, game, 1)


@case("record_and_replay")
def record_and_replay(session):
    """A run recorded in the window replays to the same events; Escape ends a replay midway."""
    recording = os.path.join(session.work, "run.txt")
    display, game, screens = start_playing(session, WIN_LEVEL, args=("--record", recording))
    serve_pedestals_walking_right(display, game)
    time.sleep(0.5)
    display.key("Escape")
    check(game.wait_exit(5) == 0, "the recording game did not end cleanly")
    played = [line for line in game.output() if line.endswith("collected!") or line.endswith("unlocked!")]
    _, _, saved = game.wait_line(r"Recorded \d+ frames to .*", 1)
    with open(recording, encoding="utf-8") as f:
        text = f.read()
    check(text.startswith("# Four Figures replay, format 1\n") and "# end of replay: " in text,
          f"the recording lacks its first or last line:\n{text[:200]}")

    replayed = session.start_game(args=("--replay", recording))
    wait_window(display)
    replayed.wait_line(r"R tile activated! .*", 30)
    replayed.wait_line(r"The replay has ended after \d+ frames; the keys are yours\.", 10)
    again = [line for line in replayed.output() if line.endswith("collected!") or line.endswith("unlocked!")]
    check(again == played, f"the replay printed {again}, the run {played}")
    check(not any(line.startswith("Warning:") for line in replayed.output()), "the same level was taken for another")
    display.key("Escape")
    check(replayed.wait_exit(5) == 0, "the replaying game did not end cleanly")

    # On another level the replay still plays, with a warning.
    session.write("textova_mapa.txt", "\n".join(WIN_LEVEL) + "\nX\n")
    other = session.start_game(args=("--replay", recording))
    other.wait_line(r"Warning: run\.txt was recorded on another level than this one; it will not play the same", 10)
    display.key("Escape")
    check(other.wait_exit(5) == 0, "the game did not end on Escape")

    # Escape in the middle of a replay still quits.
    midway = session.start_game(args=("--replay", os.path.join(REPLAYS, "win.txt")))
    wait_window(display)
    screens.wait_play_field(15)
    display.key("Escape")
    check(midway.wait_exit(5) == 0, "Escape did not end the replay")


@case("replay_refused")
def replay_refused(session):
    """Files that are no replay stop the game with the reason, before any window opens."""
    for name, data, reason in (
            ("picture.txt", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a replay"),
            ("newer.txt", b"# Four Figures replay, format 2\n10 -\n", "another version of the game")):
        path = os.path.join(session.work, name)
        with open(path, "wb") as f:
            f.write(data)
        game = session.start_game(args=("--replay", path))
        status = game.wait_exit(10)
        output = "\n".join(game.output())
        check(status == 1, f"{name}: the game ended with status {status}")
        check("Cannot play the replay: " + name in output and reason in output, f"{name}: said {output!r}")


def recording_is_whole(path):
    """The frames a recording holds, checked against its end line."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    check(lines and lines[0] == "# Four Figures replay, format 1", f"{path} lacks its first line: {lines[:2]}")
    end = re.fullmatch(r"# end of replay: (\d+) frames", lines[-1])
    check(end, f"{path} lacks its end line: {lines[-3:]}")
    held = sum(int(line.split()[0]) for line in lines if line[:1].isdigit())
    check(held == int(end.group(1)), f"{path} holds {held} frames, its end line says {end.group(1)}")
    return held


@case("recording_endings")
def recording_endings(session):
    """Whatever ends a recording game, the recording is whole: Escape, SIGTERM, SIGINT, SIGHUP, and the
    X server going away."""
    use_level(session, WIN_LEVEL)
    for ending in ("Escape", signal.SIGTERM, signal.SIGINT, signal.SIGHUP, "server"):
        name = ending if isinstance(ending, str) else ending.name
        display = session.open_display(1280, 720)
        recording = os.path.join(session.work, f"run-{name}.txt")
        game = session.start_game(audio="dummy", args=("--record", recording))
        wait_window(display)
        Screens(session).wait_title()
        display.key("Return")
        display.key_down("Right")
        time.sleep(0.5)
        if ending == "Escape":
            display.key("Escape")
        elif ending == "server":
            display.close()
        else:
            game.process.send_signal(ending)
        status = game.wait_exit(10)
        check(status == (1 if ending == "server" else 0), f"{name}: the game ended with status {status}")
        if ending == "server":
            game.wait_line(r"The display went away; the game stops", 1)
        else:
            display.close()
        frames = recording_is_whole(recording)
        game.wait_line(rf"Recorded {frames} frames to .*run-{name}\.txt", 1)
        check(not [f for f in os.listdir(session.work) if f"run-{name}.txt." in f],
              f"{name}: the temporary file was left behind")


def bare_game(session, args, stdout, preexec_fn=None):
    """The game with a standard output of the case's choosing (Game reads its own); standard error
    is a pipe, read at the end."""
    env = dict(session.display.env, SDL_AUDIODRIVER="dummy")
    return subprocess.Popen([session.path("four-figures"), *args], cwd=session.work, env=env,
                            stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE, preexec_fn=preexec_fn)


def ended(process, what, timeout=10):
    """The status and standard error of a game that must end by itself."""
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        end_process(process)
        raise Failure(f"{what}: the game was still running {timeout} s later") from None
    return process.returncode, process.stderr.read().decode(errors="replace")


@case("record_to_stuck_and_gone_readers")
def record_to_stuck_and_gone_readers(session):
    """--record - never waits on its reader: into a full pipe nobody reads the game opens its window,
    plays and quits on Escape; a reader that goes away stops the recording with a line on standard
    error; a closed standard output is refused."""
    use_level(session, WIN_LEVEL)
    display = session.open_display(1280, 720)
    # A pipe of 4 KiB, full before the game starts, and never read.
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, 1031, 4096)  # F_SETPIPE_SZ
    os.set_blocking(write_end, False)
    with contextlib.suppress(BlockingIOError):
        while True:
            os.write(write_end, b"x" * 512)
    game = bare_game(session, ("--record", "-"), write_end)
    os.close(write_end)
    try:
        wait_window(display)
        Screens(session).wait_title()
        display.key("Return")
        Screens(session).wait_play_field()
        display.run("xdotool", "key", "--delay", "2", "--repeat", "300", "Left", "Right", timeout=60)
        display.key("Escape")
        status, errors = ended(game, "a stuck reader")
    finally:
        os.close(read_end)
    check(status == 1 and re.fullmatch(r"Recording to standard output is not whole: the reader takes no more "
                                       r"\(.* waiting for it\); what it took of the recording lacks its end line\n",
                                       errors), f"a stuck reader: status {status}, said {errors!r}")

    # A reader that takes ten bytes and goes, as `| head -c 10` does.
    read_end, write_end = os.pipe()
    game = bare_game(session, ("--record", "-"), write_end)
    os.close(write_end)
    os.read(read_end, 10)
    os.close(read_end)
    wait_window(display)
    Screens(session).wait_title()
    display.key("Return")
    display.key("Left", "Right")
    display.key("Escape")
    status, errors = ended(game, "a reader gone")
    lines = errors.splitlines()
    check(status == 1 and len(lines) == 2 and lines[0].startswith("Recording to standard output stopped: the reader "
                                                                  "went away; the game goes on")
          and lines[1].startswith("Recording to standard output is not whole"), f"a reader gone: {status} {lines}")

    game = bare_game(session, ("--record", "-"), subprocess.DEVNULL, preexec_fn=lambda: os.close(1))
    status, errors = ended(game, "a closed standard output")
    check(status == 2 and errors == "Cannot record to -: standard output is closed\n",
          f"a closed standard output: {status} {errors!r}")
    check(len(display.windows()) == 0, "a window was opened for a recording refused")


def png_of_one_colour(width, height, rgba):
    row = b"\0" + bytes(rgba) * width
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


@case("large_icon")
def large_icon(session):
    """A 2048x2048 icon, too large for the X server's one request, is made smaller: the game plays
    on, and its recording ends whole."""
    with open(session.path("icon.png"), "wb") as f:
        f.write(png_of_one_colour(2048, 2048, (40, 120, 200, 255)))
    use_level(session, WIN_LEVEL)
    display = session.open_display(1280, 720)
    recording = os.path.join(session.work, "run.txt")
    game = session.start_game(audio="dummy", args=("--record", recording))
    wait_window(display)
    Screens(session).wait_title()
    display.key("Return")
    Screens(session).wait_play_field()
    display.key("Escape")
    status = game.wait_exit(10)
    errors = game.stderr.decode(errors="replace")
    check(status == 0 and "X Error" not in errors, f"the game ended with status {status}: {errors}")
    recording_is_whole(recording)


@case("sigterm_with_the_server_stopped")
def sigterm_with_the_server_stopped(session):
    """With the X server stopped (SIGSTOP), SIGTERM still ends the game at once, its recording whole."""
    use_level(session, WIN_LEVEL)
    display, game, _ = start_playing(session, None, audio="dummy",
                                     args=("--record", os.path.join(session.work, "run.txt")))
    display.key_down("Right")
    time.sleep(0.3)
    os.kill(display.process.pid, signal.SIGSTOP)
    try:
        game.process.send_signal(signal.SIGTERM)
        status = game.wait_exit(5)
    finally:
        os.kill(display.process.pid, signal.SIGCONT)
    check(status == 128 + signal.SIGTERM, f"the game ended with status {status}")
    frames = recording_is_whole(os.path.join(session.work, "run.txt"))
    game.wait_line(rf"Recorded {frames} frames to .*run\.txt", 1)


@case("early_signals")
def early_signals(session):
    """A signal in the first 50 ms leaves no recording half made: the file is whole with its end
    line, or (before the game could begin one) not there; no temporary file is left. The X server
    going away that early is the same."""
    use_level(session, WIN_LEVEL)
    display = session.open_display(1280, 720)
    endings = [(number, delay) for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
               for delay in (0.002, 0.005, 0.008, 0.012, 0.016, 0.024, 0.032, 0.040, 0.050)]
    made = 0
    for number, delay in endings:
        recording = os.path.join(session.work, f"run-{number}-{delay}.txt")
        game = bare_game(session, ("--record", recording), subprocess.DEVNULL)
        time.sleep(delay)
        game.send_signal(number)
        status, errors = ended(game, f"signal {number} after {delay * 1000:g} ms")
        check(status in (128 + number, -number, 0), f"signal {number} after {delay * 1000:g} ms: status {status}")
        left = [name for name in os.listdir(session.work) if os.path.basename(recording) + "." in name]
        check(not left, f"signal {number} after {delay * 1000:g} ms left {left}: {errors}")
        if os.path.exists(recording):
            recording_is_whole(recording)
            made += 1
    check(made > len(endings) // 2, f"only {made} of {len(endings)} runs got as far as a recording")
    display.close()
    for delay in (0.010, 0.030, 0.060):
        display = session.open_display(1280, 720)
        recording = os.path.join(session.work, f"run-server-{delay}.txt")
        game = bare_game(session, ("--record", recording), subprocess.DEVNULL)
        time.sleep(delay)
        display.kill_keeping_number()
        status, errors = ended(game, f"the server gone after {delay * 1000:g} ms")
        left = [name for name in os.listdir(session.work) if os.path.basename(recording) + "." in name]
        check(not left, f"the server gone after {delay * 1000:g} ms left {left}: {errors}")
        if os.path.exists(recording):
            recording_is_whole(recording)
        display.close()


@case("command_line_refused")
def command_line_refused(session):
    """Words the game does not know, and recordings it must not write, stop it before any window with
    status 2; the level's files stay as they were."""
    display = session.open_display(1280, 720)
    map_path = session.path("textova_mapa.txt")
    with open(map_path, "rb") as f:
        map_bytes = f.read()
    os.mkfifo(os.path.join(session.work, "pipe.txt"))
    level = os.path.join(session.work, "lv1")
    for folder in (level, os.path.join(session.work, "other")):
        os.makedirs(folder)
        with open(os.path.join(folder, "textova_mapa.txt"), "w") as f:
            f.write("\n".join(WIN_LEVEL) + "\n")
        open(os.path.join(folder, "enemy.txt"), "w").close()
    bare = os.path.join(session.work, "lv2")  # a level without an enemy list
    os.makedirs(bare)
    with open(os.path.join(bare, "textova_mapa.txt"), "w") as f:
        f.write("\n".join(WIN_LEVEL) + "\n")
    usage = "Usage: four-figures [--level DIR] [--record FILE | --replay FILE [--speed N]]"
    for args, problem in (
            (("--record=",), "Cannot record to '': no file name given"),
            (("-record", "run.txt"), "unknown option '-record'"),
            (("stray",), "unknown argument 'stray'"),
            (("--record", map_path), f"Cannot record to {map_path}: it is not a recording"),
            (("--record", os.path.join(session.work, "pipe.txt")), "Cannot record to .*pipe.txt: a pipe that nobody reads"),
            (("--record", "/dev/full"), "Cannot record to /dev/full: No space left on device"),
            (("--record", os.path.join(session.work, "missing", "run.txt")),
             "Cannot record to .*missing/run.txt: No such file or directory"),
            # The level's own files, even an empty enemy list, are never a recording.
            (("--level", level, "--record", os.path.join(level, "enemy.txt")),
             "Cannot record to .*/lv1/enemy.txt: it is named as a level's file"),
            (("--level", level, "--record", os.path.join(level, "textova_mapa.txt")),
             "Cannot record to .*/lv1/textova_mapa.txt: it is not a recording"),
            (("--level", bare, "--record", os.path.join(bare, "enemy.txt")),
             "Cannot record to .*/lv2/enemy.txt: it is .*enemy.txt, one of the level's own files"),
            (("--record", os.path.join(session.work, "other", "enemy.txt")),
             "Cannot record to .*/enemy.txt: it is named as a level's file")):
        game = session.start_game(audio="dummy", args=args)
        status = game.wait_exit(5)
        errors = game.stderr.decode(errors="replace").splitlines()
        check(status == 2, f"{args}: status {status}")
        check(errors and re.match(problem, errors[0]), f"{args}: said {errors} on standard error")
        check(not game.output(), f"{args}: printed {game.output()}")
        if not problem.startswith("Cannot record"):
            check(errors[1:] == [usage], f"{args}: no usage line after the problem: {errors}")
    check(not display.windows(), "a window was opened")
    with open(map_path, "rb") as f:
        check(f.read() == map_bytes, "the level's map was changed")
    check(os.path.getsize(os.path.join(level, "enemy.txt")) == 0 and not os.path.exists(os.path.join(bare, "enemy.txt")),
          "a level's enemy list was written")
    game = session.start_game(audio="dummy", args=("--help",))
    check(game.wait_exit(5) == 0 and game.output()[:1] == [usage], f"--help printed {game.output()[:2]}")


@case("level_folder")
def level_folder(session):
    """--level plays the map and enemy list of a folder elsewhere; the game's own files stay unread."""
    folder = os.path.join(session.work, "my level")
    os.makedirs(folder)
    with open(os.path.join(folder, "textova_mapa.txt"), "w") as f:
        f.write("\n".join(WIN_LEVEL) + "\n")
    with open(os.path.join(folder, "enemy.txt"), "w") as f:
        f.write(NO_ENEMIES)
    display, game, screens = start_playing(session, None, audio="dummy", args=("--level", folder))
    serve_pedestals_walking_right(display, game)
    served = [line for line in game.output() if line.endswith("player unlocked!")]
    check(len(served) == 4, f"the folder's level was not played: {served}")
    display.key("Escape")
    check(game.wait_exit(5) == 0, "the game did not end on Escape")


def peak_memory(process):
    with open(f"/proc/{process.pid}/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))


@case("replay_small_and_plain")
def replay_small_and_plain(session):
    """Three lines of the longest span take no more memory than a short replay; a recording cut short
    plays to where it stops after one warning."""
    display = session.open_display(1280, 720)
    peaks = {}
    for name, text in (("short.txt", "press space\n10 right\n"),
                       ("long.txt", "press space\n" + "999999999 right\n" * 3)):
        path = os.path.join(session.work, name)
        with open(path, "w") as f:
            f.write(text)
        game = session.start_game(audio="dummy", args=("--replay", path))
        wait_window(display)
        Screens(session).wait_play_field()
        time.sleep(1)
        peaks[name] = peak_memory(game.process)
        display.key("Escape")
        check(game.wait_exit(5) == 0, f"{name}: the game did not end on Escape")
    grown = peaks["long.txt"] - peaks["short.txt"]
    check(grown < 50 << 20, f"three long lines took {grown >> 20} MB more than a short replay")

    cut = os.path.join(session.work, "cut.txt")
    with open(cut, "w") as f:
        f.write("# Four Figures replay, format 1\npress space\n40 right\n12 ri")
    game = session.start_game(audio="dummy", args=("--replay", cut))
    game.wait_line(r"The replay has ended after 40 frames; the keys are yours\.", 15)
    warnings = [line for line in game.output() if line.startswith("Warning:")]
    check(warnings == ["Warning: cut.txt line 4: the recording is cut short: its last line is cut off; it plays "
                       "the 40 frames before"], f"warned {warnings}")
    display.key("Escape")
    check(game.wait_exit(5) == 0, "the game did not end on Escape")


# --- 4. Start-up failures ------------------------------------------------------------------------

def missing_folder(session, name):
    session.remove(name)
    session.open_display(1280, 720)
    game = session.start_game()  # standard input at its end
    status = game.wait_exit(10)
    listing = os.listdir(session.folder)
    expected = [f"ERROR: Missing required directories: ['{name}']",
                f"Current directory: {os.path.realpath(session.folder)}",
                "Directory contents: [" + ", ".join(f"'{entry}'" for entry in listing) + "]"]
    check(game.output() == expected, f"printed {game.output()}, expected {expected}")
    check(game.partial == b"Press Enter to exit...", f"the prompt was {game.partial!r}")
    check(status == 1, f"exit status {status}, expected 1")
    check(not session.display.windows(), "a window was opened")


@case("missing_images")
def missing_images(session):
    missing_folder(session, "images")


@case("missing_sounds")
def missing_sounds(session):
    missing_folder(session, "sounds")


def stops_naming(session, path, name):
    session.remove(path)
    session.open_display(1280, 720)
    game = session.start_game()
    status = game.wait_exit(15)
    output = game.output()
    check(status != 0, f"the game went on without {path} (status {status})")
    check(output and name in output[-1], f"the last line does not name {name}: {output}")


@case("missing_map")
def missing_map(session):
    stops_naming(session, "textova_mapa.txt", "textova_mapa.txt")


@case("missing_jump_effect")
def missing_jump_effect(session):
    stops_naming(session, "sounds/sfx_jump.ogg", "sfx_jump.ogg")


@case("missing_hurt_effect")
def missing_hurt_effect(session):
    stops_naming(session, "sounds/sfx_hurt.ogg", "sfx_hurt.ogg")


@case("missing_character_picture")
def missing_character_picture(session):
    stops_naming(session, "images/postava/character_green_walk_al.png", "character_green_walk_al.png")


@case("missing_character_and_enemy_list")
def missing_character_and_enemy_list(session):
    """Start-up stops at the character's picture before it reads the enemy list: only the
    character's line, and status 1."""
    session.remove("images/postava/character_green_walk_al.png")
    session.remove("enemy.txt")
    session.open_display(1280, 720)
    game = session.start_game()
    status = game.wait_exit(15)
    expected = ["Could not load the character picture images/postava/character_green_walk_al.png: "
                "No such file or directory"]
    check(status == 1, f"exit status {status}, expected 1")
    check(game.output() == expected, f"printed {game.output()}")


@case("mixer_unusable")
def mixer_unusable(session):
    """SDL_mixer is opened when the sound system starts: a library of its name without its functions
    (built beside the tests, its path in FF_FAKE_MIXER) stops start-up there with the sound system's
    line, saying what is missing, and status 1."""
    library = os.environ.get("FF_FAKE_MIXER", "")
    check(os.path.isfile(library), "FF_FAKE_MIXER does not name the built stand-in library")
    session.open_display(1280, 720)
    game = session.start_game(audio="dummy", env={"LD_LIBRARY_PATH": os.path.dirname(library)})
    status = game.wait_exit(15)
    expected = ("Could not start the sound system: SDL_mixer has no Mix_OpenAudioDevice "
                "(set SDL_AUDIODRIVER=dummy to run the game without sound)")
    check(status == 1, f"exit status {status}, expected 1")
    check(game.output() == [expected], f"printed {game.output()}")


@case("image_library_unusable")
def image_library_unusable(session):
    """SDL_image is opened when the first picture is decoded, after the title (its pixels baked by
    the build) is up: a library of its name without its functions costs the icon with a line, and
    stops start-up at the character's picture with the reason and status 1."""
    library = os.environ.get("FF_FAKE_IMAGE", "")
    check(os.path.isfile(library), "FF_FAKE_IMAGE does not name the built stand-in library")
    session.open_display(1280, 720)
    game = session.start_game(audio="dummy", env={"LD_LIBRARY_PATH": os.path.dirname(library)})
    status = game.wait_exit(15)
    expected = ["Could not load icon: SDL_image has no IMG_Init",
                "Could not load the character picture images/postava/character_green_walk_al.png: "
                "SDL_image has no IMG_Init"]
    check(status == 1, f"exit status {status}, expected 1")
    check(game.output() == expected, f"printed {game.output()}")

    # One whose IMG_Init starts no format and says nothing: what is missing is said instead.
    library = os.environ.get("FF_FAKE_IMAGE_FORMATS", "")
    check(os.path.isfile(library), "FF_FAKE_IMAGE_FORMATS does not name the built stand-in library")
    game = session.start_game(audio="dummy", env={"LD_LIBRARY_PATH": os.path.dirname(library)})
    check(game.wait_exit(15) == 1, "the game did not stop")
    check(game.output()[:1] == ["Could not load icon: cannot start SDL_image: it has no PNG and JPEG support on this "
                                "machine"], f"printed {game.output()}")


@case("missing_title_music")
def missing_title_music(session):
    session.remove("sounds/intro.ogg")
    display = session.open_display(1280, 720)
    game = session.start_game()
    game.wait_line("Warning: intro.ogg not found in sounds folder", 10)
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    wait_until("1.5 s of mixed sound", lambda: audio_seconds(session.audio_file) >= 1.5, 10)
    peak = audio_peak(session.audio_file)
    check(peak is not None and peak <= SILENT, f"the title screen is not silent without its track (peak {peak})")
    # The other cues still play: the game track starts with the game.
    display.key("Return")
    screens.wait_play_field()
    started = audio_seconds(session.audio_file)
    wait_until("the game track", lambda: (audio_peak(session.audio_file, started) or 0) >= AUDIBLE, 5)


def runs_with_enemy_list(session, line):
    display = session.open_display(1280, 720)
    game = session.start_game()
    game.wait_line(line, 10)
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    display.key("Return")
    screens.wait_play_field()
    check(game.running(), "the game ended")


@case("missing_enemy_list")
def missing_enemy_list(session):
    session.remove("enemy.txt")
    runs_with_enemy_list(session, "enemy.txt not found")


@case("broken_enemy_list")
def broken_enemy_list(session):
    session.write("enemy.txt", "slime::row=5::col_start=3::col_end=six::speed=10\n")
    runs_with_enemy_list(session, r"Error loading enemies: .+")


# --- Damaged files ------------------------------------------------------------------------------

def spoil(session, name, data):
    with open(session.path(name), "wb") as f:
        f.write(data)


@case("damaged_tile_pictures")
def damaged_tile_pictures(session):
    use_level(session, WALK_LEVEL)
    # A picture cut short, an empty one and a text file wearing a picture's name.
    with open(session.path("images", "tiles", "block_blue.png"), "rb") as f:
        whole = f.read()
    spoil(session, "images/tiles/block_blue.png", whole[: len(whole) // 2])
    spoil(session, "images/tiles/terrain_grass_block_top_left.png", b"")
    spoil(session, "images/tiles/terrain_grass_block_top.png", b"this is not a picture\n")
    display = session.open_display(1280, 720)
    game = session.start_game()
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    display.key("Return")
    shot = screens.wait_play_field()
    # The wall block of cell (2, 0) would be drawn at (544, 323): its place stays black.
    wall = [shot.pixel(544 + dx, 323 + dy) for dx in range(8, 56, 8) for dy in range(8, 56, 8)]
    check(all(max(p) < 40 for p in wall), f"the broken blue block drew something: {wall[:4]}")
    display.key_down("Right")
    time.sleep(0.5)
    display.key_up("Right")
    time.sleep(0.3)
    for name in ("block_blue.png", "terrain_grass_block_top_left.png", "terrain_grass_block_top.png"):
        said = [line for line in game.output() if line.startswith(f"Could not load picture tiles/{name}")]
        check(len(said) == 1, f"tiles/{name} was reported {len(said)} times, not once: {said}")
    check(game.running(), "the game ended over a broken picture")


@case("corrupt_music")
def corrupt_music(session):
    # The title track fails its test at start-up; the game track passes it (the file opens) and
    # fails when it is started: both cues stay silent and the game goes on.
    spoil(session, "sounds/intro.ogg", b"OggS but not really" * 50)
    spoil(session, "sounds/first.ogg", b"\x00\xff" * 4000)
    display = session.open_display(1280, 720)
    game = session.start_game()
    game.wait_line(r"Warning: intro\.ogg cannot be played: .+", 10)
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    display.key("Return")
    screens.wait_play_field()
    wait_until("1.5 s of mixed sound", lambda: audio_seconds(session.audio_file) >= 1.5, 10)
    time.sleep(0.5)
    peak = audio_peak(session.audio_file)
    check(peak is not None and peak <= SILENT, f"a broken track made sound (peak {peak})")
    check(game.running(), "the game ended over a broken track")


@case("corrupt_effect")
def corrupt_effect(session):
    spoil(session, "sounds/sfx_coin.ogg", b"not a sound at all" * 20)
    session.open_display(1280, 720)
    game = session.start_game()
    status = game.wait_exit(15)
    output = game.output()
    check(status != 0, f"the game went on with a broken effect (status {status})")
    check(output and "sfx_coin.ogg" in output[-1], f"the last line does not name sfx_coin.ogg: {output}")


@case("title_picture_is_a_folder")
def title_picture_is_a_folder(session):
    session.remove("images/intro_image.jpg")
    os.makedirs(session.path("images", "intro_image.jpg"))
    display = session.open_display(1280, 720)
    game = session.start_game()
    wait_window(display)
    shot = session.wait_screen("the fallback title: three lines of text",
                               lambda shot: len(text_lines(shot, 0, 0, 1280, 720)) == 3)
    lines = text_lines(shot, 0, 0, 1280, 720)
    check(abs(lines[0] - 720 // 3) <= 4, f"GAME START is not at a third of the height: {lines}")
    check(game.running(), "the game ended over a title picture that is a folder")


# --- 5. Quitting ---------------------------------------------------------------------------------
# The disk audio driver announces itself on standard error, so these cases use the dummy driver:
# then anything at all on standard error is a fault.

def quits_cleanly(session, game):
    status = game.wait_exit(5)
    check(status == 0, f"exit status {status}, expected 0")
    check(game.stderr == b"", f"standard error was not empty: {game.stderr.decode(errors='replace')!r}")


@case("quit_escape")
def quit_escape(session):
    display = session.open_display(1280, 720)
    game = session.start_game(audio="dummy")
    wait_window(display)
    Screens(session).wait_title()
    display.key("Escape")
    quits_cleanly(session, game)


@case("quit_sigterm")
def quit_sigterm(session):
    display = session.open_display(1280, 720)
    game = session.start_game(audio="dummy")
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    display.key("Return")
    screens.wait_play_field()
    game.process.send_signal(signal.SIGTERM)
    quits_cleanly(session, game)


# --- 6. Frame rate -------------------------------------------------------------------------------

def spike_frame(line, hits):
    """The frame of a line, counted from the first hit, given the hits before it; None for other lines."""
    if line.startswith("Damage taken!"):
        return 96 * hits
    if line.startswith("Invincible: "):
        return 96 * hits - int(line.split()[1])
    return None


@case("frame_rate")
def frame_rate(session):
    """The frames are counted by the game's own lines: on spikes a hit every 96 frames and the
    countdown every 8 between. The pace itself is measured by the benchmarks; here a busy machine
    may slow the game, but it never runs ahead of 60 frames a second."""
    use_level(session, SPIKE_LEVEL)
    display = session.open_display(1280, 720)
    game = session.start_game()
    wait_window(display)
    screens = Screens(session)
    screens.wait_title()
    display.key("Return")
    first, t0, _ = game.wait_line(r"Damage taken! .*", 30)

    def points():
        found, hits = [], 0
        for when, line in list(game.lines[first:]):
            frame = spike_frame(line, hits)
            if line.startswith("Damage taken!"):
                hits += 1
            if frame is not None:
                found.append((frame, when - t0))
        return found

    # Seven hits: enough frames that a line read late moves the figure little.
    seen = wait_until("600 frames of play", lambda: (lambda p: p if p[-1][0] >= 600 else None)(points()), 120)
    check(all(b[0] - a[0] == 8 or (b[0] == a[0]) for a, b in zip(seen, seen[1:])),
          "the invincibility lines do not come every 8 frames")
    # A least-squares line through (frame, time): its slope is the time of one frame.
    n = len(seen)
    mean_f = sum(f for f, _ in seen) / n
    mean_t = sum(t for _, t in seen) / n
    slope = (sum((f - mean_f) * (t - mean_t) for f, t in seen) / sum((f - mean_f) ** 2 for f, _ in seen))
    rate = 1 / slope
    print(f"frame rate: {rate:.2f} frames a second over {seen[-1][1]:.1f} s ({seen[-1][0]} frames)")
    check(rate <= 60 * 1.05, f"the game runs {rate:.2f} frames a second, ahead of 60")


# --- 7. A hostile machine ------------------------------------------------------------------------
# Streams closed or stuck, no display, pipes and devices among the files, a picture that decodes
# huge: each row runs the real game and says what it must do then. The game is started by hand
# here, since its standard streams are part of what is spoiled.

F_SETPIPE_SZ = 1031
PEAK_MEMORY_LIMIT = 600 << 20  # the game plays in about 150 MB; 20000x20000 pixels took 3.5 GB


class RawGame:
    """The game with standard streams as a row wants them; standard output read only when it is a pipe
    the harness keeps."""

    def __init__(self, session, stdin, stdout, close_fds, env_changes, use_display):
        env = dict(session.display.env if use_display else os.environ)
        for name in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        if not use_display:
            env.pop("DISPLAY", None)
        env["SDL_AUDIODRIVER"] = "dummy"
        env.update(env_changes)

        def prepare():
            _die_with_parent()
            for fd in close_fds:
                os.close(fd)

        self.process = subprocess.Popen([session.path("four-figures")], cwd=os.path.dirname(session.folder), env=env,
                                        stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL, preexec_fn=prepare)

    def peak_memory(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return 0

    def close(self):
        end_process(self.process)


def fifo(session, name):
    os.remove(session.path(name))
    os.mkfifo(session.path(name))


def link(session, name, target):
    os.remove(session.path(name))
    os.symlink(target, session.path(name))


def huge_png(session, name, side=20000):
    """A grey PNG of side x side pixels, a few hundred kilobytes on disk."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    packer = zlib.compressobj(9)
    row = b"\0" * (side + 1)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    with open(session.path(name), "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
                  + chunk(b"IDAT", data) + chunk(b"IEND", b""))


Row = collections.namedtuple("Row", "name spoil streams env display outcome line after_title",
                             defaults=(None, "pipe", {}, True, "plays", None, None))
NO_WIN_TRACK = lambda session: os.remove(session.path("sounds", "win.ogg"))  # noqa: E731 - a line at start-up
NOT_A_FILE = "not a regular file"
NO_DISPLAY = r".*; to run the game without a window on purpose, set SDL_VIDEODRIVER=offscreen or SDL_VIDEODRIVER=dummy"
HOSTILE = [
    # Standard streams: the game plays and quits on Escape whatever they are.
    Row("closed_streams", NO_WIN_TRACK, streams="closed"),
    Row("gone_reader", NO_WIN_TRACK, streams="gone"),
    Row("stuck_reader", NO_WIN_TRACK, streams="stuck"),
    # No display, unless a driver was chosen by hand: a line and status 1.
    Row("no_display", display=False, outcome="stops", line=r"Could not start the video system: no display is set" + NO_DISPLAY),
    Row("unreachable_display", display=False, env={"DISPLAY": ":250"}, outcome="stops",
        line=r"Could not start the video system: the display DISPLAY=:250 cannot be reached" + NO_DISPLAY),
    Row("headless_by_hand", display=False, env={"SDL_VIDEODRIVER": "offscreen"}, outcome="runs"),
    # Pipes and devices in place of files: refused at once, with the line of their kind.
    Row("pipe_effect", lambda session: fifo(session, "sounds/sfx_jump.ogg"), outcome="stops",
        line=f"Could not load sound effect sounds/sfx_jump.ogg: {NOT_A_FILE}"),
    Row("zero_effect", lambda session: link(session, "sounds/sfx_coin.ogg", "/dev/zero"), outcome="stops",
        line=f"Could not load sound effect sounds/sfx_coin.ogg: {NOT_A_FILE}"),
    Row("pipe_font", lambda session: fifo(session, "FreeSansBold.ttf"), outcome="stops",
        line=f"Could not load the font FreeSansBold.ttf: {NOT_A_FILE}"),
    Row("pipe_icon", lambda session: fifo(session, "icon.png"), line=f"Could not load icon: {NOT_A_FILE}"),
    Row("pipe_title_track", lambda session: fifo(session, "sounds/intro.ogg"),
        line=f"Warning: intro.ogg cannot be played: {NOT_A_FILE}"),
    # A track over the music player's limit is said at start, not when its time comes.
    Row("huge_win_track", lambda session: os.truncate(session.path("sounds", "win.ogg"), 100 << 20),
        line="Warning: win.ogg cannot be played: larger than the 64 MiB a track may have"),
    Row("game_track_turns_pipe", after_title=lambda session: fifo(session, "sounds/first.ogg"),
        line=f"Could not play music sounds/first.ogg: {NOT_A_FILE}"),
    # Pictures that decode huge: refused by their header.
    Row("huge_character", lambda session: huge_png(session, "images/postava/character_green_walk_al.png"),
        outcome="stops", line=r"Could not load the character picture images/postava/character_green_walk_al.png: "
                              r"the picture is 20000x20000 pixels, .*"),
    Row("huge_title_picture", lambda session: huge_png(session, "images/intro_image.jpg")),
]


def run_row(session, row):
    if row.spoil:
        row.spoil(session)
    if row.display:
        display = session.open_display(1280, 720)
    read_end = None
    stdin, stdout, close_fds = subprocess.DEVNULL, subprocess.PIPE, ()
    if row.streams == "closed":
        stdout, close_fds = subprocess.DEVNULL, (0, 1)
    elif row.streams in ("gone", "stuck"):
        read_end, stdout = os.pipe()
        if row.streams == "gone":
            os.close(read_end)
            read_end = None
        else:
            # A pipe of one page, already full, that nobody reads.
            fcntl.fcntl(stdout, F_SETPIPE_SZ, 4096)
            os.set_blocking(stdout, False)
            try:
                while True:
                    os.write(stdout, b"x" * 512)
            except BlockingIOError:
                pass
            os.set_blocking(stdout, True)
    game = RawGame(session, stdin, stdout, close_fds, row.env, row.display)
    session.games.append(game)
    if stdout not in (subprocess.PIPE, subprocess.DEVNULL):
        os.close(stdout)  # the game holds the write end now
    try:
        if row.outcome == "stops":
            try:
                out, _ = game.process.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                raise Failure("the game was still running 10 s later") from None
            lines = out.decode(errors="replace").splitlines()
            check(game.process.returncode == 1, f"exit status {game.process.returncode}, expected 1; printed {lines}")
            check(lines and re.fullmatch(row.line, lines[-1]), f"the last line is not {row.line!r}: {lines}")
            # The X server takes down a client's window once it sees the connection closed, which
            # on a busy machine can come a moment after the process has ended.
            if row.display:
                wait_until("the window to go with the game", lambda: not display.windows(), 5)
            return
        if row.outcome == "runs":
            time.sleep(2)
            check(game.process.poll() is None, f"the game ended with status {game.process.poll()}")
            return
        wait_window(display)
        time.sleep(0.5)
        if row.after_title:
            row.after_title(session)
            display.key("Return")
        if row.line:
            wait_line(game, row.line, 5)
        # The first frames decode the title picture: the memory is watched over them and to the end.
        peak = 0
        for _ in range(30):
            peak = max(peak, game.peak_memory())
            time.sleep(0.05)
        display.key("Escape")
        deadline = time.monotonic() + 5
        while game.process.poll() is None and time.monotonic() < deadline:
            try:
                peak = max(peak, game.peak_memory())
            except OSError:  # it ended meanwhile
                pass
            time.sleep(0.05)
        check(game.process.poll() is not None, "Escape did not end the game within 5 s")
        check(game.process.returncode == 0, f"exit status {game.process.returncode}, expected 0")
        check(peak < PEAK_MEMORY_LIMIT, f"the game took {peak >> 20} MB")
    finally:
        if read_end is not None:
            os.close(read_end)


def wait_line(game, pattern, timeout):
    """Reads standard output until a line matches `pattern`, leaving the rest unread."""
    seen = []
    deadline = time.monotonic() + timeout
    stream = game.process.stdout
    buffered = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], 0.1)
        if not ready:
            continue
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            break
        *complete, buffered = (buffered + chunk).split(b"\n")
        for line in complete:
            seen.append(line.decode(errors="replace"))
            if re.fullmatch(pattern, seen[-1]):
                return
    raise Failure(f"no line {pattern!r} within {timeout:g} s; printed {seen}")


for _row in HOSTILE:
    CASES["hostile_" + _row.name] = ((lambda row: lambda session: run_row(session, row))(_row), False)


# --- 8. Reaching the display ----------------------------------------------------------------------
# A library preloaded into the game refuses chosen connections to the X server (tests/e2e/connect_fail.c,
# built beside the tests; its path comes in FF_CONNECT_FAIL_LIBRARY). Every launch must end in the
# game's window or in the no-display line and status 1: never in a game running unseen.

def launch_refusing(session, display, refused, log=None):
    """Starts the game with the X connection attempts `refused` ("3", "3-4", "all") turned down; gives
    "window" or "stopped", and fails on anything else."""
    library = os.environ.get("FF_CONNECT_FAIL_LIBRARY", "")
    check(os.path.isfile(library), "FF_CONNECT_FAIL_LIBRARY does not name the built connect_fail library")
    env = {"LD_PRELOAD": library, "FF_REFUSE_X_CONNECTS": refused}
    if log:
        env["FF_X_CONNECT_LOG"] = log
    game = session.start_game(audio="dummy", env=env)
    deadline = time.monotonic() + 60  # a hang, not a slow start
    while time.monotonic() < deadline:
        if display.windows():
            display.key("Escape")
            check(game.wait_exit(5) == 0, f"refusing {refused}: the game did not end on Escape")
            return "window"
        if not game.running():
            status = game.wait_exit(5)
            lines = game.output()
            check(status == 1 and lines and re.fullmatch(r"Could not start the video system: the display "
                                                          r"DISPLAY=\S+ cannot be reached" + NO_DISPLAY, lines[-1]),
                  f"refusing {refused}: status {status}, printed {lines}")
            return "stopped"
        time.sleep(0.05)
    raise Failure(f"refusing {refused}: the game ran for 60 s without a window (stderr: {game.stderr!r})")


@case("refused_connections")
def refused_connections(session):
    """Connections refused at each attempt of start-up in turn, alone and in pairs (a pair refuses
    both ways Xlib tries one connection): the game comes up in its window all the same; refusing
    every attempt stops it with the no-display line."""
    display = session.open_display(1280, 720)
    log = os.path.join(session.work, "connects.txt")
    check(launch_refusing(session, display, "0", log) == "window", "no window without refusals")
    with open(log) as f:
        attempts = len(f.read().splitlines())
    check(attempts >= 2, f"only {attempts} connection attempts were seen: the library does not catch them")
    for first in range(1, attempts + 1):
        for refused in (f"{first}", f"{first}-{first + 1}"):
            check(launch_refusing(session, display, refused) == "window",
                  f"refusing {refused} of {attempts} attempts: no window")
    check(launch_refusing(session, display, "all") == "stopped", "refusing every attempt did not stop the game")


# --- Running a case ------------------------------------------------------------------------------

CASE_SECONDS = 300  # beyond this a case has hung; ctest's own limit is higher, so the cleanup still runs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", nargs="?")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--runtime", help="the built runtime folder (the executable's folder)")
    parser.add_argument("--work", default=None, help="where the cases' runtime copies go")
    parser.add_argument("--artifacts", default=None, help="where failed cases leave screenshots and output")
    args = parser.parse_args()
    if args.list:
        for name, (_, serial) in CASES.items():
            print(f"{name} serial" if serial else name)
        return 0
    if args.case not in CASES or not args.runtime:
        parser.error(f"give --runtime and one of: {', '.join(CASES)}")
    runtime = os.path.abspath(args.runtime)
    build = os.path.dirname(runtime)
    work = args.work or os.path.join(build, "e2e-work")
    artifacts = args.artifacts or os.path.join(build, "e2e-artifacts")

    def interrupted(signum, _frame):
        raise Failure("the case took too long" if signum == signal.SIGALRM else f"stopped by signal {signum}")

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGALRM):
        signal.signal(signum, interrupted)
    signal.alarm(CASE_SECONDS)
    function, _ = CASES[args.case]
    session = None
    failed = True
    started = time.monotonic()
    try:
        session = Session(args.case, runtime, work, artifacts)
        function(session)
        failed = False
    except Failure as failure:
        print(f"FAILED: {failure}")
    except subprocess.TimeoutExpired as error:
        print(f"FAILED: a helper program hung: {error}")
    finally:
        signal.alarm(0)
        if session:
            session.close(failed)
            if failed:
                print(f"Screenshots and output kept in {session.artifacts}")
    print(f"{args.case}: {'failed' if failed else 'passed'} in {time.monotonic() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
