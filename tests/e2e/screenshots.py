#!/usr/bin/env python3
"""Makes the README's screenshots from the built game at 1920x1080, with the harness of the end-to-end
cases: the title screen, and the play field of the shipped level a few seconds in.

    screenshots.py --runtime BUILD/game --out docs

Run it through scripts/screenshots.sh, which builds the game first.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import Screens, wait_window  # noqa: E402
from harness import Failure, Session, difference, load_picture  # noqa: E402

WIDTH, HEIGHT = 1920, 1080  # a common screen of today; the character stands at its centre


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runtime", required=True, help="the built runtime folder")
    parser.add_argument("--out", required=True, help="the folder for screenshot-title.png and screenshot-play.png")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="ff-screenshots-")
    session = None
    failed = True
    try:
        session = Session("screenshots", os.path.abspath(args.runtime), os.path.join(scratch, "work"),
                          os.path.join(scratch, "kept"))
        check_level(session)
        display = session.open_display(WIDTH, HEIGHT)
        session.start_game(audio="dummy")
        wait_window(display)
        screens = Screens(session)
        # Half a second on the title first: the picture is of the screen at rest, not of its first frame.
        screens.wait_title()
        time.sleep(0.5)
        save(session.screenshot("title"), os.path.join(args.out, "screenshot-title.png"))

        display.key("Return")
        screens.wait_play_field()
        # A short walk to the right from the start tile, then a stop: the view of a moment into play.
        display.key_down("Right")
        time.sleep(1.5)
        display.key_up("Right")
        standing = load_picture(session.path("images", "postava", "character_green_walk_al.png"))
        centre = (WIDTH // 2 - 32, HEIGHT // 2 - 32)
        shot = session.wait_screen("the character standing still",
                                   lambda s: difference(s, standing, *centre) < 4 and screens.shows_play_field(s), 5)
        save(shot, os.path.join(args.out, "screenshot-play.png"))
        failed = False
    except Failure as failure:
        print(f"FAILED: {failure}")
    finally:
        if session:
            session.close(failed)
            if failed:
                print(f"What the screen showed is kept in {session.artifacts}")
        if not failed:
            shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


def check_level(session):
    with open(session.path("textova_mapa.txt"), encoding="utf-8") as f:
        if not f.read().strip():
            raise Failure("the shipped level is empty: there is no play field to show")


def save(shot, path):
    shot.save_png(path)
    print(f"wrote {path} ({os.path.getsize(path) // 1024} KiB)")


if __name__ == "__main__":
    sys.exit(main())
