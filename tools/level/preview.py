#!/usr/bin/env python3
"""Renders part of the level with the game's own tile pictures, to see how it looks.

    preview.py IMAGES_DIR [--rows A-B] [--cols A-B] [--scale PERCENT] [-o OUT.png]

IMAGES_DIR is a built runtime folder's images/ (for example build/debug/game/images).
Uses ImageMagick's montage. Enemies are not drawn.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

PICTURES = {
    "X": "block_blue", "x": "bricks_brown",
    "7": "terrain_grass_block_top_left", "8": "terrain_grass_block_top", "9": "terrain_grass_block_top_right",
    "4": "terrain_grass_block_left", "5": "terrain_grass_block_center", "6": "terrain_grass_block_right",
    "1": "terrain_grass_block_bottom_left", "2": "terrain_grass_block_bottom",
    "3": "terrain_grass_block_bottom_right", "0": "terrain_grass_block",
    "f": "terrain_grass_cloud_left", "g": "terrain_grass_cloud_middle", "h": "terrain_grass_cloud_right",
    "v": "terrain_grass_cloud", "q": "terrain_grass_vertical_top", "a": "terrain_grass_vertical_middle",
    "z": "terrain_grass_vertical_bottom", "F": "terrain_grass_horizontal_left",
    "G": "terrain_grass_horizontal_middle", "H": "terrain_grass_horizontal_right",
    ",": "spikes", "=": "lava_top", "]": "lock_blue", ">": "lock_green", ")": "lock_red", "}": "lock_yellow",
    "[": "key_blue", "<": "key_green", "(": "key_red", "{": "key_yellow",
    "V": "gem_blue", "B": "gem_green", "N": "gem_red", "M": "gem_yellow",
    "Q": "hud_player_pink", "W": "hud_player_purple", "Y": "hud_player_yellow", "R": "hud_player_green",
    "c": "coin_gold", "C": "coin_gold_side", "t": "torch_on_a", "T": "torch_on_b", "s": "heart",
    "o": "lever_left", "O": "lever_right",
}


def span(text, limit):
    a, b = (int(v) for v in text.split("-"))
    return max(0, a), min(limit - 1, b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("images")
    parser.add_argument("--map", default=os.path.join(ROOT, "assets", "textova_mapa.txt"))
    parser.add_argument("--rows", default="0-29")
    parser.add_argument("--cols", default="0-39")
    parser.add_argument("--scale", default="25")
    parser.add_argument("-o", "--out", default="/tmp/preview.png")
    args = parser.parse_args()
    rows = open(args.map, encoding="utf-8").read().split("\n")
    r0, r1 = span(args.rows, len(rows))
    c0, c1 = span(args.cols, max(len(r) for r in rows))
    with tempfile.TemporaryDirectory() as tmp:
        blank = os.path.join(tmp, "blank.png")
        subprocess.run(["convert", "-size", "64x64", "xc:#141a2a", blank], check=True)
        files = []
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                ch = rows[r][c] if c < len(rows[r]) else " "
                name = PICTURES.get(ch)
                path = os.path.join(args.images, "tiles", name + ".png") if name else blank
                files.append(path if os.path.exists(path) else blank)
        subprocess.run(["montage", *files, "-tile", f"{c1 - c0 + 1}x{r1 - r0 + 1}", "-geometry", "64x64+0+0",
                        "-background", "#141a2a", "-resize", args.scale + "%", args.out], check=True)
    print(args.out)


if __name__ == "__main__":
    sys.exit(main())
