#!/usr/bin/env python3
"""Builds the shipped level: assets/textova_mapa.txt and assets/enemy.txt.

The level is laid out below with a few drawing operations on a grid in which '#' is grass
terrain and '~' a cloud platform; every other character is written as it is. The grass is then
given its pieces from the shape around each cell (the nine-piece block 7 8 9 / 4 5 6 / 1 2 3,
the column q a z, the bar F G H and the single 0), and the clouds theirs (f g h, single v).
Everything outside the grid counts as terrain, so the map's edges continue as solid ground.

    build_level.py [--check]     --check: fail if the files on disk differ from what it builds

Jump sizes follow the envelope in assets/LEVEL.md: climbs of one tile per jump, gaps of at most
three tiles (two where it matters), hazards level with the ground at most one tile wide.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAP_FILE = os.path.join(ROOT, "assets", "textova_mapa.txt")
ENEMY_FILE = os.path.join(ROOT, "assets", "enemy.txt")

W, H = 128, 30
grid = [["#"] * W for _ in range(H)]


def fill(r0, c0, r1, c1, ch):
    """Rows r0..r1 and columns c0..c1, both inclusive."""
    for r in range(r0, r1 + 1):
        for c in range(c0, c1 + 1):
            grid[r][c] = ch


def air(r0, c0, r1, c1):
    fill(r0, c0, r1, c1, " ")


def put(r, c, text):
    for i, ch in enumerate(text):
        grid[r][c + i] = ch


def cloud(r, c0, c1):
    fill(r, c0, r, c1, "~")


def door(r, c, lock):
    """A lock on the walkway row and the brick lintel above it: both open together."""
    grid[r][c] = lock
    grid[r - 1][c] = "x"


# ---------------------------------------------------------------------------------------------
# The start room (top left): the lever at row 2, column 8 opens the gate in column 12.
air(1, 1, 2, 11)
put(1, 12, "X")
put(2, 12, "X")
put(2, 2, "S")
put(1, 4, "t")
put(2, 5, "c")
put(2, 8, "o")
put(1, 10, "t")
air(1, 13, 2, 16)
put(2, 14, "cc")

# The meadow: terraces falling east under the open sky, up against a mountain (columns 30-38)
# that only the blue door leads through. The blue key lies on the way.
air(0, 17, 2, 29)
air(3, 20, 5, 29)
air(6, 25, 8, 29)
put(5, 21, "c[c")
put(8, 26, "c c")
cloud(1, 22, 24)            # scenery
door(8, 30, "]")

# ---------------------------------------------------------------------------------------------
# Region A, inside the hill: a low cave with a lava lake crossed on clouds; the red key and the
# blue gem lie at its far end, where a slime patrols. It comes out into the plaza.
air(7, 31, 8, 33)           # the passage behind the door
air(9, 33, 9, 34)           # a hole down into the cave
air(10, 3, 12, 37)          # the cave
air(11, 38, 12, 38)         # its mouth on the plaza
fill(13, 15, 13, 26, " ")   # the lake: holes between the clouds, lava one row lower
fill(14, 16, 14, 25, "=")
put(14, 15, "#")            # a step at each end, to climb out of the lava
put(14, 26, "#")
cloud(13, 17, 19)
cloud(13, 22, 24)
fill(12, 3, 12, 4, "#")     # a low platform at the far end
put(11, 3, "(V")
put(12, 29, "s")
put(12, 18, "c")
put(12, 23, "c")
put(10, 10, "t")
put(10, 32, "t")

# ---------------------------------------------------------------------------------------------
# The plaza: the pedestals, the red door to the gallery, and a stair of clouds up to a sky
# bridge that leads to the yellow door.
air(0, 39, 13, 80)
put(13, 60, "Q  W  Y  R")
put(13, 75, "s")
put(11, 80, "t")            # torches by the doors
put(5, 80, "t")
fill(13, 44, 13, 45, "#")   # a step up to the cloud stair
cloud(12, 48, 50)
cloud(11, 52, 54)
cloud(10, 56, 58)
cloud(9, 60, 62)
for c in (64, 69, 74):
    cloud(8, c, c + 2)
fill(8, 79, 8, 80, "#")
put(7, 65, "c")
put(7, 70, "c")
put(7, 75, "c")
put(11, 49, "c")
put(10, 53, "c")
put(9, 57, "c")
put(0, 81, " ")             # the east wall stands free at the top
cloud(2, 56, 56)            # scenery in the plaza's sky
put(4, 72, "#")
door(7, 81, "}")
door(13, 81, ")")

# ---------------------------------------------------------------------------------------------
# Region C, behind the red door: a low gallery of spikes under a fly; the red gem, the green key,
# and at its end the green door.
air(11, 82, 13, 104)
put(13, 83, "s")
put(14, 87, ",")            # spikes level with the floor: one tile, hop over
fill(14, 91, 14, 92, " ")   # a pit two tiles wide with spikes at its bottom
fill(15, 91, 15, 92, ",")
put(14, 96, ",")
put(12, 91, "cc")           # coins over the pit show the jump
put(13, 99, "N<")
put(11, 94, "t")
door(13, 102, ">")
put(11, 102, "#")          # no way over the door

# ---------------------------------------------------------------------------------------------
# Region B, behind the green door: stairs down to a snail's floor and a lava pit; the green gem
# and the yellow key.
for i, c in enumerate(range(105, 112)):
    air(11, c, 14 + i, c)   # one step down per column, top at row 15 + i
air(11, 112, 21, 126)
fill(22, 120, 22, 121, " ") # the lava pit
fill(23, 120, 23, 121, "=")
put(21, 112, "s")
put(19, 120, "cc")          # coins over the lava pit show the jump
put(21, 123, "{")
put(21, 125, "B")
put(16, 116, "t")
put(14, 108, "t")

# ---------------------------------------------------------------------------------------------
# Region D, behind the yellow door: clouds over a bed of spikes under a bee; the yellow gem.
air(0, 82, 8, 126)
fill(9, 82, 9, 126, ",")
fill(8, 82, 8, 84, "#")
for c in (87, 92, 97, 102, 107, 112, 117):
    cloud(8, c, c + 2)
fill(8, 122, 8, 126, "#")
put(7, 83, "s")
put(7, 125, "M")
for c in (88, 98, 108, 118):
    put(7, c, "c")

ENEMIES = [
    ("slime", 12, 6, 13, 10, "region A: the far shore of the lava lake"),
    ("fly", 11, 89, 97, 6, "region C: over the spikes of the gallery"),
    ("snail", 21, 113, 118, 14, "region B: the floor before the lava pit"),
    ("bee", 5, 93, 103, 7, "region D: above the cloud path"),
]

# ---------------------------------------------------------------------------------------------


def is_grass(r, c):
    if r < 0 or r >= H or c < 0 or c >= W:
        return True
    # Lava fills its cell: the ground around and below it shows no grass edge.
    return grid[r][c] in "#="


def grass_piece(r, c):
    up, down, left, right = is_grass(r - 1, c), is_grass(r + 1, c), is_grass(r, c - 1), is_grass(r, c + 1)
    if not left and not right:
        if not up and not down:
            return "0"
        return "q" if not up else ("z" if not down else "a")
    if not up and not down:
        return "F" if not left else ("H" if not right else "G")
    row = 0 if not up else (2 if not down else 1)
    col = 0 if not left else (2 if not right else 1)
    return "789456123"[row * 3 + col]


def cloud_piece(r, c):
    left = c > 0 and grid[r][c - 1] == "~"
    right = c + 1 < W and grid[r][c + 1] == "~"
    if not left and not right:
        return "v"
    return "f" if not left else ("h" if not right else "g")


def build():
    out = []
    for r in range(H):
        row = []
        for c in range(W):
            ch = grid[r][c]
            row.append(grass_piece(r, c) if ch == "#" else cloud_piece(r, c) if ch == "~" else ch)
        out.append("".join(row))
    level = "\n".join(out) + "\n"
    lines = ["# The enemies of the shipped level, one a line: type::row=R::col_start=A::col_end=B::speed=S",
             "# (speed: frames per half-tile step; larger is slower). Lines starting with # are comments.",
             ""]
    for kind, row, c0, c1, speed, where in ENEMIES:
        lines.append("# " + where)
        lines.append(f"{kind}::row={row}::col_start={c0}::col_end={c1}::speed={speed}")
    enemies = "\n".join(lines) + "\n"
    return level, enemies


def main():
    level, enemies = build()
    if "--check" in sys.argv:
        same = open(MAP_FILE, encoding="utf-8").read() == level and open(ENEMY_FILE, encoding="utf-8").read() == enemies
        if not same:
            print("assets/textova_mapa.txt or assets/enemy.txt differs from tools/level/build_level.py")
            return 1
        return 0
    with open(MAP_FILE, "w", encoding="utf-8") as f:
        f.write(level)
    with open(ENEMY_FILE, "w", encoding="utf-8") as f:
        f.write(enemies)
    print(level)
    return 0


if __name__ == "__main__":
    sys.exit(main())
