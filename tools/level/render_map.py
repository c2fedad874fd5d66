#!/usr/bin/env python3
"""Draws the level map (and its enemies' patrols) as a coloured picture, one square per tile.

    render_map.py [MAP] [ENEMIES] [-o OUT.png] [--scale N] [--grid]

Writes a PPM and converts it with ImageMagick's `convert` when OUT ends in .png.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

GRASS = "789456123"
COLOURS = {
    " ": (20, 24, 38), "S": (255, 255, 255),
    "X": (60, 110, 220), "x": (150, 90, 50),
    "0": (70, 160, 60), "q": (70, 160, 60), "a": (60, 140, 50), "z": (70, 160, 60),
    "F": (80, 170, 70), "G": (80, 170, 70), "H": (80, 170, 70),
    "f": (225, 230, 240), "g": (225, 230, 240), "h": (225, 230, 240), "v": (225, 230, 240),
    ",": (200, 200, 210), "=": (255, 110, 20),
    "]": (40, 80, 255), ">": (40, 220, 40), ")": (230, 30, 30), "}": (240, 220, 20),
    "[": (120, 150, 255), "<": (120, 255, 120), "(": (255, 120, 120), "{": (255, 240, 120),
    "V": (0, 0, 255), "B": (0, 200, 0), "N": (200, 0, 0), "M": (230, 200, 0),
    "Q": (255, 120, 200), "W": (170, 80, 230), "Y": (250, 230, 60), "R": (60, 200, 90),
    "c": (255, 200, 0), "C": (255, 200, 0), "t": (255, 140, 60), "T": (255, 140, 60),
    "s": (255, 60, 100), "o": (200, 200, 0), "O": (200, 200, 0),
}
for ch in GRASS:
    COLOURS[ch] = (50, 120, 45) if ch == "5" else (75, 165, 60)
SMALL = set("[<({VBNMQWYRcCtTsoOS")  # drawn as a dot on the background


def read_enemies(path):
    enemies = []
    if not os.path.exists(path):
        return enemies
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split("::")
        if len(fields) < 5:
            continue
        values = [int(f.split("=")[1]) for f in fields[1:5]]
        enemies.append((fields[0], *values))
    return enemies


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("map", nargs="?", default=os.path.join(ROOT, "assets", "textova_mapa.txt"))
    parser.add_argument("enemies", nargs="?", default=os.path.join(ROOT, "assets", "enemy.txt"))
    parser.add_argument("-o", "--out", default="/tmp/level.png")
    parser.add_argument("--scale", type=int, default=8)
    parser.add_argument("--grid", action="store_true", help="mark every 10th column and row")
    args = parser.parse_args()
    rows = open(args.map, encoding="utf-8").read().split("\n")
    if rows and rows[-1] == "":
        rows.pop()
    width = max(len(r) for r in rows)
    s = args.scale
    W, H = width * s, len(rows) * s
    pixels = [[(0, 0, 0)] * W for _ in range(H)]

    def box(r, c, colour, inset=0):
        for y in range(r * s + inset, (r + 1) * s - inset):
            for x in range(c * s + inset, (c + 1) * s - inset):
                pixels[y][x] = colour

    for r, row in enumerate(rows):
        for c, ch in enumerate(row):
            colour = COLOURS.get(ch, (255, 0, 255))
            if ch in SMALL:
                box(r, c, COLOURS[" "])
                box(r, c, colour, inset=s // 4)
            else:
                box(r, c, colour)
                if ch in GRASS + "0qzFH" and s >= 6:  # a lighter top edge on top pieces
                    if ch in "7890qFGH":
                        for x in range(c * s, (c + 1) * s):
                            pixels[r * s][x] = (140, 230, 90)
    enemy_colours = {"slime": (120, 255, 255), "bee": (255, 255, 0), "fly": (200, 120, 255), "snail": (255, 150, 0)}
    for kind, row, c0, c1, _speed in read_enemies(args.enemies):
        colour = enemy_colours.get(kind, (255, 0, 255))
        y = row * s + s // 2
        for x in range(c0 * s + s // 2, c1 * s + s // 2 + 1):
            if 0 <= y < H and 0 <= x < W:
                pixels[y][x] = colour
        box(row, c0, colour, inset=s // 3)
    if args.grid:
        for c in range(0, width, 10):
            for y in range(0, H, 2):
                pixels[y][c * s] = (255, 0, 0)
        for r in range(0, len(rows), 10):
            for x in range(0, W, 2):
                pixels[r * s][x] = (255, 0, 0)
    ppm = args.out.rsplit(".", 1)[0] + ".ppm"
    with open(ppm, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (W, H))
        out.write(bytes(v for line in pixels for p in line for v in p))
    if args.out.endswith(".png"):
        subprocess.run(["convert", ppm, args.out], check=True)
        os.remove(ppm)
    print(args.out)


if __name__ == "__main__":
    sys.exit(main())
