#!/usr/bin/env python3
"""Tries a replay template with {N} replaced by each value of a range and counts the lines of the
trace that match a pattern; for finding how many frames of slack a move has.

    sweep.py TEMPLATE FROM TO PATTERN [--last PATTERN2] [--build BUILD_DIR]

Prints, for each N, the count of trace lines matching PATTERN (and the last line matching
PATTERN2, if given). Uses BUILD_DIR/tools/ff_replay_trace (default build/ci, which
`cmake --preset ci && cmake --build --preset ci` makes).
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def main():
    template, first, last, pattern = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    show = sys.argv[sys.argv.index("--last") + 1] if "--last" in sys.argv else None
    build = sys.argv[sys.argv.index("--build") + 1] if "--build" in sys.argv else os.path.join(ROOT, "build", "ci")
    trace = os.path.join(build, "tools", "ff_replay_trace")
    if not os.access(trace, os.X_OK):
        sys.exit(f"sweep.py: {trace} is missing: build the tools first "
                 "(cmake --preset ci && cmake --build --preset ci), or name a build folder with --build")
    text = open(template).read()
    for n in range(first, last + 1):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text.replace("{N}", str(n)))
        out = subprocess.run([trace, f.name], capture_output=True, text=True).stdout.splitlines()
        os.remove(f.name)
        count = sum(1 for line in out if re.search(pattern, line))
        extra = ""
        if show:
            matches = [line for line in out if re.search(show, line)]
            extra = matches[-1].strip() if matches else "-"
        print(f"N={n:4d}  {count}  {extra}")


if __name__ == "__main__":
    sys.exit(main())
