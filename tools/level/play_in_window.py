#!/usr/bin/env python3
"""Plays a replay script into the real game's window with xdotool, at 60 frames a second.

    DISPLAY=:NN tools/level/play_in_window.py tests/replay/win.txt

Start the game on that display first (on its title screen). The script's held keys become
keydown/keyup events at the frame times the script gives and its presses become key presses, so
a run that wins in the replay test can be watched winning in the real game. X events land
within a frame or so of their time: a script with a few frames of slack on every jump, as the
shipped winning run has, survives that.
"""

import os
import subprocess
import sys
import time

KEYS = {"up": "Up", "left": "Left", "right": "Right", "space": "space", "return": "Return", "enter": "Return"}


def steps(path):
    for raw in open(path, encoding="utf-8"):
        line = raw.split("#")[0].strip()
        if not line:
            continue
        words = line.split()
        if words[0] == "press":
            yield "key " + KEYS.get(words[1], words[1])
        elif words[0] == "click":
            yield "click 1"
        else:
            yield int(words[0]), (set() if words[1] == "-" else set(words[1].split("+")))


def main():
    if len(sys.argv) != 2 or "DISPLAY" not in os.environ:
        sys.exit(__doc__)
    xdotool = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, text=True)

    def send(command):
        xdotool.stdin.write(command + "\n")
        xdotool.stdin.flush()

    held, frame, start = set(), 0, time.monotonic()
    for step in steps(sys.argv[1]):
        if isinstance(step, str):
            send(step)
            continue
        frames, wanted = step
        for key in held - wanted:
            send("keyup " + KEYS[key])
        for key in wanted - held:
            send("keydown " + KEYS[key])
        held = wanted
        frame += frames
        time.sleep(max(0.0, start + frame / 60 - time.monotonic()))
    for key in held:
        send("keyup " + KEYS[key])
    xdotool.stdin.close()
    xdotool.wait()


if __name__ == "__main__":
    main()
