#!/usr/bin/python3
"""The browser version's benchmark, beside the desktop game in the same run.

    bench.py --site build/web/site --native build/release/game [--width 1920 --height 1080]
             [--loads 5] [--work DIR]

Replays the winning run (tests/replay/win.txt) at the game's own pace in headless Chromium and in
the desktop game (in a private Xvfb), and prints for each: processor time per update (user +
system, of every browser process, or of the game's process and of the X server's), updates a
second, and for the page the time from opening it to its first picture, over a few loads. Run with
Debian's own Python (/usr/bin/python3). The replay's two minutes at 60 updates a second make it
last about five minutes.
"""

import argparse
import os
import re
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from browser import Browser, Site, wait_until  # noqa: E402
import harness  # noqa: E402

WIN = os.path.join(os.path.dirname(HERE), "replay", "win.txt")
ENDED = r"The replay has ended after (\d+) frames; the keys are yours\."
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User + system time of a process so far, in seconds; 0 when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return 0.0


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def browser_cpu(browser):
    """Processor time of every process the browser runs (not the driver)."""
    return sum(cpu_seconds(pid) for pid in descendants(browser.driver.service.process.pid))


def page_bytes(site):
    total = 0
    for folder, _, files in os.walk(site):
        total += sum(os.path.getsize(os.path.join(folder, name)) for name in files)
    return total


def bench_browser(site_folder, width, height):
    site = Site(site_folder)
    with open(WIN, "rb") as source, open(site.path("win.txt"), "wb") as copy:
        copy.write(source.read())
    browser = Browser(width, height)
    try:
        browser.open(site.url + "?replay=win.txt")
        browser.wait_playing(60)
        start_cpu, (start_updates, start_ms) = browser_cpu(browser), browser.js(
            "return [window.fourFigures.updates, performance.now()]")
        line = browser.wait_line(ENDED, 600)
        end_cpu, (end_updates, end_ms) = browser_cpu(browser), browser.js(
            "return [window.fourFigures.updates, performance.now()]")
        updates = end_updates - start_updates
        return {"updates": updates, "cpu_ms_per_update": (end_cpu - start_cpu) * 1000 / updates,
                "updates_per_second": updates / ((end_ms - start_ms) / 1000),
                "frames": int(re.fullmatch(ENDED, line).group(1))}
    finally:
        browser.close()
        site.close()


def first_pictures(site_folder, width, height, loads):
    """Milliseconds from opening the page (navigation start) to its files fetched and decoded and to
    its first picture, each load in a fresh browser (nothing cached)."""
    times = []
    for _ in range(loads):
        site = Site(site_folder)
        browser = Browser(width, height)
        try:
            browser.open(site.url)
            wait_until("the first picture", lambda: browser.js("return window.fourFigures.firstPicture"), 60)
            times.append(browser.js("return [window.fourFigures.ready, window.fourFigures.firstPicture]"))
        finally:
            browser.close()
            site.close()
    return times


def bench_native(runtime, width, height, work):
    session = harness.Session("bench-native", runtime, work, os.path.join(work, "artifacts"))
    try:
        display = session.open_display(width, height)
        started = time.monotonic()
        game = session.start_game(audio="dummy", args=("--replay", WIN))
        _, ended, line = game.wait_line(ENDED, 600)
        game_cpu, server_cpu = cpu_seconds(game.process.pid), cpu_seconds(display.process.pid)
        frames = int(re.fullmatch(ENDED, line).group(1))
        return {"updates": frames, "cpu_ms_per_update": game_cpu * 1000 / frames,
                "server_ms_per_update": server_cpu * 1000 / frames,
                "updates_per_second": frames / (ended - started)}
    finally:
        session.close(False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", default="build/web/site")
    parser.add_argument("--native", default="build/release/game")
    parser.add_argument("--width", type=int, default=1920)
    parser.add_argument("--height", type=int, default=1080)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--work", default=None)
    options = parser.parse_args()
    work = options.work or tempfile.mkdtemp(prefix="ff-web-bench-")
    size = f"{options.width}x{options.height}"

    print(f"page: {page_bytes(options.site)} bytes in {options.site}")
    loads = first_pictures(options.site, options.width, options.height, options.loads)
    firsts = [first for _, first in loads]
    print(f"page at {size}: opening to the first picture {statistics.median(firsts):.0f} ms, of which fetching "
          f"and decoding the files {statistics.median(ready for ready, _ in loads):.0f} ms "
          f"(median of {len(loads)}: {', '.join(f'{t:.0f}' for t in firsts)})")
    web = bench_browser(options.site, options.width, options.height)
    print(f"page at {size}, the winning run ({web['frames']} frames): {web['cpu_ms_per_update']:.2f} ms of the "
          f"browser's processor time an update, {web['updates_per_second']:.2f} updates a second")
    native = bench_native(options.native, options.width, options.height, work)
    print(f"desktop at {size}, the same run: {native['cpu_ms_per_update']:.2f} ms of the game's processor time an "
          f"update and {native['server_ms_per_update']:.2f} ms of the X server's, "
          f"{native['updates_per_second']:.2f} updates a second (from exec, start-up included)")
    ratio = web["cpu_ms_per_update"] / (native["cpu_ms_per_update"] + native["server_ms_per_update"])
    print(f"browser / desktop (game + X server) processor time an update: {ratio:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
