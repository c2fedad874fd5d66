#!/usr/bin/env python3
"""Builds the shipped level: assets/textova_mapa.txt and assets/enemy.txt.

The level is laid out below with a few drawing operations on a grid in which '#' is grass
terrain and '~' a cloud platform; every other character is written as it is. Solid ground is
then given its look by region (bricks in the cellar, blue blocks in the gallery, bands of stone
and buried brick deep down), and the grass its pieces from the shape around each cell (the
nine-piece block 7 8 9 / 4 5 6 / 1 2 3, the column q a z, the bar F G H and the single 0), and
the clouds theirs (f g h, single v).

    build_level.py [--check]     --check: fail if the files on disk differ from what it builds

The camera keeps the character at the screen centre, so every place a character can stand has
drawn terrain or sky around it for half a screen in every direction, up to 2560x1440: 20 columns
from the left and right edges and 12 rows from the top and bottom (the level test checks every
such place). The winning route keeps 30 columns from the sides and 17 rows from the bottom, for
3840x2160. Only the lever and its vault, a secret in the top left corner, come near an edge: the
lever works at row 2, column 8 and nowhere else.

Jump sizes follow the envelope in assets/LEVEL.md: climbs of one tile per jump, gaps of at most
two tiles, hazards level with the ground at most one tile wide.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAP_FILE = os.path.join(ROOT, "assets", "textova_mapa.txt")
ENEMY_FILE = os.path.join(ROOT, "assets", "enemy.txt")

W, H = 200, 54
TOP_HILL = 19  # the top of region A's hill, which region D stands on
FLOOR = 31  # the plaza, the meadow, the cellar, the gallery and the yard walk on this row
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


def pit(c0, c1, hazard):
    """A hole in the floor with `hazard` one row down: crossed like a gap, and a fall into it
    leaves a way out."""
    air(FLOOR, c0, FLOOR, c1)
    fill(FLOOR + 1, c0, FLOOR + 1, c1, hazard)


# ---------------------------------------------------------------------------------------------
# The sky over everything from the cellar's hill to the east mountain, and the two mountains
# that close the world at the sides.
air(0, 30, FLOOR - 1, 167)
for c in range(0, 30):      # the west mountain: its summit holds the lever's vault; its face
    top = max(0, min(10, (c - 24) * 2))  # is a cliff nobody climbs from the sky route
    air(0, c, top - 1, c)
# The east mountain: a stair of single steps climbs from the yard to a ledge at the sky route's
# height, under a cliff that closes the world.
EAST_STAIR, SKY = 148, 15   # the stair's first column; the row the sky route's clouds lie on
for k in range(FLOOR - SKY):
    fill(FLOOR - 1 - k, EAST_STAIR + k, FLOOR - 1, EAST_STAIR + k, "#")
fill(SKY, EAST_STAIR + FLOOR - SKY, FLOOR - 1, 167, "#")
fill(6, 168, FLOOR - 1, W - 1, "#")

# ---------------------------------------------------------------------------------------------
# The plaza: the four pedestals in the middle of the world, where the run starts.
put(FLOOR - 1, 68, "S")
put(FLOOR - 1, 80, "Q  W  Y  R")
put(FLOOR - 1, 94, "cc")
put(FLOOR - 3, 103, "t")    # a torch by the red door

# The meadow, west of the plaza: the blue key a few steps from the start, a low step, and at its
# foot a slow snail, watched from the step out of its reach and jumped from there, high over it
# (the first three ground enemies are met so: the step turns a jump with a few frames to spare
# into one with a dozen), then the blue door in the hill's face.
put(FLOOR - 1, 64, "[")
fill(FLOOR - 1, 58, FLOOR - 1, 61, "#")  # the step
put(FLOOR - 2, 59, "c c")
put(FLOOR - 4, 56, "cc")    # coins at the top of the jump over the snail

# ---------------------------------------------------------------------------------------------
# Region A, the brick cellar in the hill behind the blue door: a lava lake crossed on two clouds
# under a fly, then a step of shore with the red key, out of every reach, where the slime's patrol
# can be watched; jumped from the step, the slime is passed high over its reach, so the moment of
# the jump may be some seven frames early or late. The blue gem and a heart lie beyond it.
fill(TOP_HILL, 30, FLOOR - 1, 49, "#")  # the hill
air(27, 30, FLOOR - 1, 48)
door(FLOOR - 1, 49, "]")
pit(38, 46, "=")
cloud(FLOOR, 39, 40)        # gaps of two, and one of one up onto the step
cloud(FLOOR, 43, 44)
fill(FLOOR - 1, 36, FLOOR - 1, 37, "#")  # the step
put(FLOOR - 1, 31, "Vs")
put(FLOOR - 2, 36, "(")     # the watching place
put(FLOOR - 2, 45, "c")     # coins over the lake show the jumps
put(FLOOR - 2, 41, "c")
put(27, 33, "t")
put(27, 47, "t")

# The way home from the cellar: past the gem a shaft in the corner drops six rows (no way
# back up) to a low tunnel that runs east under the lake and the meadow and climbs, a step a
# column, to a dip in the plaza floor beside the start.
UNDER = FLOOR + 5           # the tunnel's floor, with solid ground between it and the lava
air(FLOOR - 1, 30, UNDER - 1, 30)
air(UNDER - 2, 30, UNDER - 1, 69)
for k, c in enumerate(range(70, 75)):   # the stair: each step one row up, two cells of head room
    air(UNDER - 3 - k, c, UNDER - 2 - k, c)
for c in range(34, 69, 4):
    put(UNDER - 1, c, "c")

# ---------------------------------------------------------------------------------------------
# Region D, on the hilltop behind the yellow door: clouds over a bed of spikes under a bee and a
# fly; the yellow gem and a heart on the far ledge. It is entered from the sky route, which drops
# onto the far ledge, and left by the yellow door, which opens over a drop: nothing outside stands
# beside the door, so it opens from inside only.
TOP = 18                    # D's clouds are on this row
fill(TOP + 1, 30, TOP + 1, 49, "#")
fill(TOP + 1, 32, TOP + 1, 47, ",")
fill(TOP, 30, TOP, 31, "#")  # the far ledge
for c in (34, 38, 42, 46):
    cloud(TOP, c, c + 1)
fill(TOP, 48, TOP, 49, "#")  # the near ledge, under the door
# The door's column, and a porch over the drop outside the door: the sky route walks over them,
# and a fall from the route beside them passes too far from the door to open it.
fill(13, 49, TOP - 3, 52, "#")
door(TOP - 1, 49, "}")
put(TOP - 1, 30, "Ms")
for c in (32, 36, 40, 44):
    put(TOP - 1, c, "c")
put(TOP - 2, 52, "t")       # a lamp under the porch
# The cloud stair: the door opens over its top, three rows down (too far to climb back), and it
# goes down east a row a step to the plaza west of the pedestals. Its foot is four rows over the
# plaza floor: it is a way down only.
STAIR_TOP = TOP + 3
cloud(STAIR_TOP, 50, 53)
for k in range(1, 7):
    c = 51 + 4 * k
    cloud(STAIR_TOP + k, c, c + 2)
    if k % 2 == 0:
        put(STAIR_TOP + k - 1, c + 1, "c")

# ---------------------------------------------------------------------------------------------
# Region C, the blue-block gallery behind the red door: spikes in the floor and a spiked pit
# under a fly, a slime pacing in front of the red gem, the green key and a heart, then the green
# door.
fill(22, 104, FLOOR - 1, 127, "#")  # the gallery's walls and roof
air(27, 105, FLOOR - 1, 126)
door(FLOOR - 1, 104, ")")
put(FLOOR, 108, ",")        # one tile of spikes in the floor: hop over
pit(112, 113, ",")
fill(FLOOR - 1, 116, FLOOR - 1, 117, "#")  # a step to watch the slime from, out of its reach
put(FLOOR - 2, 112, "cc")   # coins over the pit show the jump
put(FLOOR - 1, 124, "N<s")
put(27, 110, "t")
put(27, 121, "t")
door(FLOOR - 1, 127, ">")

# ---------------------------------------------------------------------------------------------
# Region B, the yard behind the green door, at the foot of the east mountain: a snail, a lava
# pit under a bee, and the yellow key, the green gem and a heart against the mountain.
put(FLOOR - 1, 131, "#")    # a block to hop
pit(139, 140, "=")
put(FLOOR - 3, 139, "cc")
put(FLOOR - 1, 144, "{Bs")
for k in range(2, FLOOR - SKY, 4):
    put(FLOOR - 2 - k, EAST_STAIR + k, "c")
put(SKY - 2, 165, "t")

# ---------------------------------------------------------------------------------------------
# The sky route, the way home from the yard: from the top of the east stair a road of clouds
# runs west high over the yard, the gallery and the plaza: the gap of two under a fly, an island
# with a heart, a grass bar under a bee (a head above the road: only a jump meets it); it climbs
# over the yellow door's porch and crosses high over region D; its end drops to D's far ledge, so
# that D is crossed once, from the yellow gem to the yellow door.
for c0, c1 in ((158, 160), (153, 156), (148, 151), (142, 146), (138, 140), (131, 135), (129, 129),
               (120, 125), (113, 118), (107, 111), (95, 99), (83, 87), (77, 81), (71, 75),
               (65, 69), (59, 63)):
    cloud(SKY, c0, c1)
fill(SKY, 127, SKY, 127, "#")           # a stepping stone
fill(SKY, 89, SKY, 93, "#")             # a grass bar among the clouds
fill(SKY - 1, 101, SKY, 105, "#")       # the island
put(SKY - 2, 101, "tcsct")
put(SKY - 1, 89, "t")                   # torches at the ends of the bar
put(SKY - 1, 93, "t")
cloud(SKY - 1, 54, 57)                  # up over the top of the cloud stair, then the door's porch
for c0, c1 in ((45, 48), (40, 43), (36, 38), (32, 34)):
    cloud(SKY - 2, c0, c1)              # the bridge over region D
for c in (157, 144, 122, 115, 97, 91, 85, 73, 67, 61, 46, 41):
    put(SKY - 1, c, "c")
for r, c in ((SKY - 2, 135), (SKY - 3, 136), (SKY - 3, 137), (SKY - 2, 138),   # the arc of the gap of two
             (SKY - 3, 106), (SKY - 3, 58), (SKY - 4, 53)):                      # and of the climbs
    put(r, c, "c")
# Out of reach above the road, small clouds and lit islands: something new comes into sight every
# few seconds of the walk, and the sky is not a black wall.
for r, c0, c1 in ((11, 150, 151), (10, 143, 143), (11, 132, 134), (11, 124, 126), (10, 113, 114), (11, 96, 98),
                  (11, 76, 78), (10, 66, 67), (9, 59, 60)):
    cloud(r, c0, c1)
fill(9, 84, 11, 84, "#")    # a pillar of grass afloat
for r, c in ((10, 125), (10, 97), (10, 77)):
    put(r, c, "t")

# ---------------------------------------------------------------------------------------------
# The lever's vault at the summit of the west mountain, a secret off the way to the gems: a
# stair climbs inside the mountain from region D's far ledge to the lever, which opens the gate
# in column 12 to a room of coins and a heart.
air(1, 1, 2, 11)
put(1, 12, "X")
put(2, 12, "X")
air(1, 13, 2, 16)
put(2, 8, "o")
put(1, 4, "t")
put(1, 10, "t")
put(2, 13, "ccsc")
stair = [(TOP - 1, 29), (TOP - 2, 28), (TOP - 3, 27), (TOP - 4, 26), (TOP - 4, 25), (TOP - 5, 24),
         (TOP - 6, 23), (TOP - 6, 22), (TOP - 7, 21), (TOP - 8, 20), (TOP - 8, 19), (TOP - 9, 18),
         (TOP - 10, 17), (TOP - 10, 16), (TOP - 11, 15), (TOP - 12, 14), (TOP - 12, 13), (TOP - 13, 12),
         (4, 11)]
for r, c in stair:          # each step with two cells of head room
    air(max(1, r - 2), c, r, c)
# Under the gate the step keeps one cell of head room, so that the floor beyond the gate stays
# whole; from the last step a jump of two rows (a hard one: this is a secret) reaches the lever.
put(3, 12, "#")
put(TOP - 8, 19, "c")


ENEMIES = [
    ("snail", FLOOR - 1, 56, 57, 14, "the meadow: at the foot of the step, between the blue key and the blue door, slow"),
    ("slime", FLOOR - 1, 34, 35, 10, "region A: at the foot of the shore's step, beyond the red key"),
    ("fly", FLOOR - 2, 39, 47, 6, "region A: over the lava lake, clear of the step"),
    ("bee", TOP - 2, 31, 47, 7, "region D: over the clouds"),
    ("fly", TOP - 3, 35, 43, 5, "region D: high over the middle clouds, in reach of a jump's top"),
    ("fly", FLOOR - 2, 106, 114, 6, "region C: over the spikes of the gallery"),
    ("slime", FLOOR - 1, 118, 119, 10, "region C: at the foot of a step, in front of the red gem"),
    ("snail", FLOOR - 1, 132, 137, 14, "region B: the yard before the lava pit"),
    ("bee", FLOOR - 2, 136, 143, 7, "region B: over the lava pit"),
    ("bee", 2, 2, 9, 8, "the lever's room: pacing in front of the lever, in a room too low to jump it"),
    ("fly", SKY - 3, 131, 141, 6, "the sky route: over the gap of two, at the height of the jump"),
    ("bee", SKY - 2, 83, 98, 8, "the sky route: over the grass bar, a head above the road"),
]

# ---------------------------------------------------------------------------------------------
# Looks by region. Solid cells of '#' become bricks in the cellar's walls and blue blocks in the
# gallery's. Deeper than three cells under the surface the earth is rock: seams of blue stone that
# wander, thin out and break off, loose boulders, and now and then the bricks of something buried,
# all laid by a smooth noise so that no two screens of it repeat.


def noise(x, y, seed):
    """Smooth value noise in [0, 1): random values on a unit lattice, blended with a smoothstep."""
    def lattice(i, j):
        h = (i * 374761393 + j * 668265263 + seed * 2147483647) & 0xFFFFFFFF
        h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
        return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0
    i, j = int(x // 1), int(y // 1)
    fx, fy = x - i, y - j
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * sx
    bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * sx
    return top + (bottom - top) * sy


def depth(r, c):
    """How many solid cells of ground lie straight above this one, up to the first open cell."""
    d = 0
    while r - d - 1 >= 0 and grid[r - d - 1][c] in "#xX":
        d += 1
    return d if r - d - 1 >= 0 else 99


def rock(r, c):
    # A seam follows a wavy line across the columns; where it runs it is one or two cells thick,
    # and it breaks off where a second, slower noise says so.
    height = r + 7 * noise(c / 14, 0.5, 1) + 1.2 * noise(c / 6, 3.5, 2)
    band = height % 9
    thick = 0.9 + 1.4 * noise(c / 8, r / 8, 3)
    if band < thick and noise(c / 7, r / 5, 4) > 0.42:
        return "X"
    if noise(c / 3, r / 3, 5) > 0.88:  # a boulder
        return "X"
    if r > 36 and noise(c // 2 / 2.5, r // 2 / 2.5, 6) > 0.86:  # old walls deep down, two cells a course
        return "x"
    return "#"


def region_look(r, c):
    if 24 <= r <= FLOOR + 3 and 29 <= c <= 49:
        return "x"
    if 22 <= r <= FLOOR + 3 and 104 <= c <= 127:
        return "X"
    if depth(r, c) < 3:
        return "#"
    return rock(r, c)


looks = [[region_look(r, c) if grid[r][c] == "#" else grid[r][c] for c in range(W)] for r in range(H)]
grid = looks

# ---------------------------------------------------------------------------------------------


def is_ground(r, c):
    if r < 0 or r >= H or c < 0 or c >= W:
        return True
    # Lava fills its cell and bricks and blocks continue the ground: no grass edge against them.
    return grid[r][c] in "#=xX"


def grass_piece(r, c):
    up, down, left, right = is_ground(r - 1, c), is_ground(r + 1, c), is_ground(r, c - 1), is_ground(r, c + 1)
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
