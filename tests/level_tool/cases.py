#!/usr/bin/env python3
"""four-figures-level through its real binary: check, the Tiled round trip (through Debian's own
`tiled` command line), bad Tiled maps, render and the command table.

    cases.py CASE --tool PATH/four-figures-level --source SOURCE_DIR --work DIR
"""

import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys

ALL_LEGEND = "Xx7894561230fghvqazFGH,=]>)}[<({VBNMQWYRcCtTsoO"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(tool, *args, cwd=None):
    done = subprocess.run([tool, *args], cwd=cwd, capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def level(folder, map_bytes, enemy_bytes=None):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "textova_mapa.txt"), "wb") as f:
        f.write(map_bytes)
    if enemy_bytes is not None:
        with open(os.path.join(folder, "enemy.txt"), "wb") as f:
            f.write(enemy_bytes)
    return folder


def read(path):
    with open(path, "rb") as f:
        return f.read()


# A map of every legend character and of what a tile grid does not hold: ragged rows, a blank
# row, characters outside the legend (a tab, an accented letter, a byte-order mark), CR LF and
# lone CR line ends, a vertical tab and a Unicode line separator as row breaks, trailing spaces and
# no line break at the end. Its enemy list has comments, blank lines, CR LF, odd spellings of
# numbers, a line the game skips and a line that stops the game's reading, with lines after it.
EVERY_MAP = ("\ufeffX" + ALL_LEGEND + "X\n"
             "XS  \t é  X\r\n"
             "\n"
             "X  \r"
             "XXXXXXXX   \x0b"
             "7889\u2028"
             "4556  ~  ").encode("utf-8")
EVERY_ENEMIES = (b"# enemies\r\n\r\n"
                 b"slime::row=1::col_start=2::col_end=5::speed=10\r\n"
                 b"  bee :: row = +1 :: col_start=1_0::col_end=12::speed=7   # a comment that stays\n"
                 b"half a line\n"
                 b"\n"
                 b"fly::row=1::col_start=2::col_end=4::speed=6\n"
                 b"snail::row=x::col_start=2::col_end=4::speed=6\n"
                 b"slime::row=1::col_start=2::col_end=5::speed=10")


def fixtures(source, work):
    assets = os.path.join(source, "assets")
    return {
        "shipped": level(os.path.join(work, "shipped"), read(os.path.join(assets, "textova_mapa.txt")),
                         read(os.path.join(assets, "enemy.txt"))),
        "every": level(os.path.join(work, "every"), EVERY_MAP, EVERY_ENEMIES),
        "no_enemy_list": level(os.path.join(work, "no_enemy_list"), b"XXXX\nXS X\nXXXX"),
    }


def same_files(original, imported, what):
    for name in ("textova_mapa.txt", "enemy.txt"):
        a, b = os.path.join(original, name), os.path.join(imported, name)
        check(os.path.exists(a) == os.path.exists(b), f"{what}: {name} exists in one folder only")
        if os.path.exists(a):
            check(read(a) == read(b), f"{what}: {name} differs:\n{read(a)!r}\n{read(b)!r}")


def tiled_resave(tmx, out):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run(["tiled", "--export-map", tmx, out], capture_output=True, env=env, timeout=120)
    check(done.returncode == 0 and os.path.exists(out),
          f"tiled --export-map failed ({done.returncode}): {done.stderr.decode(errors='replace')}")


def case_tiled_round_trip(tool, source, work):
    """Export, re-save with Tiled itself, import: the same bytes, for the shipped level and the hard map."""
    for name, folder in fixtures(source, work).items():
        tmx = os.path.join(work, name + "-map", "level.tmx")
        os.makedirs(os.path.dirname(tmx), exist_ok=True)
        status, out, err = run(tool, "export-tiled", folder, "-o", tmx)
        check(status == 0, f"{name}: export-tiled failed: {err}")
        tsx = read(os.path.join(os.path.dirname(tmx), "four-figures.tsx")).decode()
        check(tsx.count("<tile id=") == len(ALL_LEGEND) + 2, f"{name}: the tileset does not hold one tile per character")
        direct = os.path.join(work, name + "-direct")
        os.makedirs(direct, exist_ok=True)
        status, _, err = run(tool, "import-tiled", tmx, "-o", direct)
        check(status == 0, f"{name}: import-tiled failed: {err}")
        same_files(folder, direct, name + " through our own files")

        resaved = os.path.join(os.path.dirname(tmx), "resaved.tmx")
        tiled_resave(tmx, resaved)
        back = os.path.join(work, name + "-back")
        os.makedirs(back, exist_ok=True)
        status, _, err = run(tool, "import-tiled", resaved, "-o", back)
        check(status == 0, f"{name}: import-tiled of Tiled's own file failed: {err}")
        same_files(folder, back, name + " re-saved by Tiled")
        print(f"{name}: exact through Tiled")

    # The enemies are objects with their values as properties: the shipped list's first one.
    first = next(line for line in read(os.path.join(source, "assets", "enemy.txt")).decode().splitlines()
                 if line.strip() and not line.startswith("#"))
    kind, *fields = first.split("::")
    text = read(os.path.join(work, "shipped-map", "resaved.tmx")).decode()
    enemy = re.search(rf'<object id="1"[^>]*type="{kind}".*?</object>', text, re.S)
    check(enemy is not None, f"the shipped list's first enemy is not an object of type {kind}")
    for key, value in (field.split("=") for field in fields):
        check(f'name="{key}" type="int" value="{value}"' in enemy.group(0), f"the {kind}'s {key} is not {value}")


def case_tiled_edit(tool, source, work):
    """An edit made to the map (a tile painted, an enemy removed, one drawn without properties) comes back as the game reads it."""
    folder = level(os.path.join(work, "edit"), b"XXXXXXXX\nXS     X\nXXXXXXXX\n",
                   b"# two enemies\nslime::row=1::col_start=2::col_end=4::speed=10\n"
                   b"fly::row=1::col_start=3::col_end=5::speed=6\n# end\n")
    tmx = os.path.join(work, "edit-map", "level.tmx")
    os.makedirs(os.path.dirname(tmx), exist_ok=True)
    check(run(tool, "export-tiled", folder, "-o", tmx)[0] == 0, "export failed")
    text = read(tmx).decode()
    # Row 1, column 6: paint a coin (the tile whose char is 'c').
    tsx = read(os.path.join(work, "edit-map", "four-figures.tsx")).decode()
    coin = int(re.search(r'<tile id="(\d+)">\s*<properties>\s*<property name="char" value="c"/>', tsx).group(1)) + 1
    data = re.search(r'<data encoding="csv">\n(.*?)</data>', text, re.S).group(1)
    rows = [row.rstrip(",").split(",") for row in data.strip().split("\n")]
    rows[1][6] = str(coin)
    text = text.replace(data, ",\n".join(",".join(row) for row in rows) + "\n")
    # Remove the slime; draw a snail over columns 1 to 3 of row 1 with no properties at all.
    text = re.sub(r'<object id="1".*?</object>\n', "", text, flags=re.S)
    text = text.replace("</objectgroup>", '  <object id="9" type="snail" x="64" y="64" width="192" height="64"/>\n </objectgroup>')
    with open(tmx, "w") as f:
        f.write(text)
    resaved = os.path.join(work, "edit-map", "resaved.tmx")
    tiled_resave(tmx, resaved)
    back = os.path.join(work, "edit-back")
    os.makedirs(back, exist_ok=True)
    status, out, err = run(tool, "import-tiled", resaved, "-o", back)
    check(status == 0, f"import failed: {err}")
    check(read(os.path.join(back, "textova_mapa.txt")) == b"XXXXXXXX\nXS    cX\nXXXXXXXX\n",
          f"the painted coin did not arrive: {read(os.path.join(back, 'textova_mapa.txt'))!r}")
    check(read(os.path.join(back, "enemy.txt")) ==
          b"# two enemies\nfly::row=1::col_start=3::col_end=5::speed=6\n"
          b"snail::row=1::col_start=1::col_end=3::speed=10\n# end\n",
          f"the enemy list is not as edited: {read(os.path.join(back, 'enemy.txt'))!r}")


def case_tiled_bad_maps(tool, source, work):
    """Maps we cannot read are refused with the reason and status 1; base64 without compression is read."""
    folder = level(os.path.join(work, "small"), b"XXXX\nXS X\nXXXX\n", b"")
    base = os.path.join(work, "small-map")
    os.makedirs(base, exist_ok=True)
    tmx = os.path.join(base, "level.tmx")
    check(run(tool, "export-tiled", folder, "-o", tmx)[0] == 0, "export failed")
    good = read(tmx).decode()
    csv = re.search(r'<data encoding="csv">\n(.*?)</data>', good, re.S).group(1)
    gids = [int(n) for n in csv.replace("\n", "").split(",")]
    packed = base64.b64encode(b"".join(g.to_bytes(4, "little") for g in gids)).decode()
    as_base64 = good.replace('<data encoding="csv">\n' + csv + "</data>", f'<data encoding="base64">{packed}</data>')
    cases = [
        ("not_xml.tmx", "this is no map", "is not XML"),
        ("tileset.tmx", read(os.path.join(base, "four-figures.tsx")).decode(), "is not a Tiled map"),
        ("unknown_tile.tmx", good.replace(csv, csv.replace("0", "999", 1)), "tile 999 at row 1, column"),
        ("layer_size.tmx", good.replace('<layer id="1" name="tiles" width="4"', '<layer id="1" name="tiles" width="5"'),
         "the tile layer of layer_size.tmx is 5x3 tiles, the map 4x3"),
        ("short_data.tmx", good.replace(csv, csv.rsplit(",", 1)[0]), "holds 11 tiles, not 4x3"),
        ("zlib.tmx", as_base64.replace('encoding="base64"', 'encoding="base64" compression="zlib"'),
         "compressed (zlib)"),
        ("flipped.tmx", good.replace(csv, csv.replace(csv.split(",")[0], str(gids[0] | 0x80000000), 1)),
         "flipped or rotated tile at row 0, column 0"),
        ("infinite.tmx", good.replace('infinite="0"', 'infinite="1"'), "infinite map"),
        ("foreign_tileset.tmx", good.replace('source="four-figures.tsx"', 'source="other.tsx"'), "other.tsx"),
    ]
    with open(os.path.join(base, "other.tsx"), "w") as f:
        f.write('<?xml version="1.0"?>\n<tileset name="x" tilewidth="64" tileheight="64" tilecount="1" columns="1">'
                '<image source="a.png" width="64" height="64"/></tileset>\n')
    for name, text, reason in cases:
        path = os.path.join(base, name)
        with open(path, "w") as f:
            f.write(text)
        status, out, err = run(tool, "import-tiled", path, "-o", base)
        check(status == 1, f"{name}: status {status}, expected 1 ({err})")
        check(reason in err, f"{name}: the message does not say {reason!r}: {err}")
        print(f"{name}: {err.strip()}")
    path = os.path.join(base, "base64.tmx")
    with open(path, "w") as f:
        f.write(as_base64)
    back = os.path.join(work, "small-back")
    os.makedirs(back, exist_ok=True)
    check(run(tool, "import-tiled", path, "-o", back)[0] == 0, "base64 data was not read")
    same_files(folder, back, "base64 layer")


BROKEN_MAP = ("XXXXXXXXXXXXXXXX\n"
              "X S  \u00e9  [  S   X\n"
              "X   o    V  Q  X\n"
              "X XX,XXXXXXXXX X\n"
              "XXXXXXXX}XXXXXX\n").encode()
BROKEN_ENEMIES = (b"# enemies\n"
                  b"slime::row=3::col_start=2::col_end=6::speed=10\n"
                  b"bee::row=40::col_start=1::col_end=3::speed=5\n"
                  b"snail::row=1::col_start=13::col_end=14::speed=9\n"
                  b"half a line\n"
                  b"fly::row=1::col_start=x::col_end=3::speed=5\n")


def case_check(tool, source, work):
    """The findings of a broken level at their places; exit statuses; JSON; the shipped level is clean."""
    folder = level(os.path.join(work, "broken"), BROKEN_MAP, BROKEN_ENEMIES)
    status, out, err = run(tool, "check", folder)
    print(out)
    check(status == 1, f"errors must exit 1, not {status}")
    name = os.path.join(folder, "textova_mapa.txt")
    enemies = os.path.join(folder, "enemy.txt")
    expected = [
        (name, 2, 6, "warning", "unknown tile '\u00e9'"),
        (name, 2, 12, "warning", "a second start tile: the first one, at row 1, column 2"),
        (name, 3, 5, "warning", "a lever away from row 2, column 8"),
        (name, 2, 9, "warning", "a blue key without its blue lock"),
        (name, 5, 9, "warning", "a yellow lock without its yellow key"),
        (name, 1, 1, "error", "no green gem and no pedestal W"),
        (enemies, 2, 15, "warning", "passes through solid cells of row 3 at column 2, 3, 4, 5, 6"),
        (enemies, 3, 6, "warning", "row 40 is outside the map"),
        (enemies, 4, 15, "warning", "the snail walks over nothing at column 13, 14 of row 2"),
        (enemies, 5, 1, "warning", "not an enemy line"),
        (enemies, 6, 1, "warning", "the game stops reading the list here: field 3 (col_start)"),
    ]
    for file, line, column, severity, text in expected:
        prefix = f"{file}:{line}:{column}: {severity}: "
        check(any(l.startswith(prefix) and text in l for l in out.splitlines()), f"missing {prefix}{text}")
    status, out_json, _ = run(tool, "check", folder, "--json")
    report = json.loads(out_json)
    check(status == 1 and report["errors"] == 3 and len(report["findings"]) == len(out.splitlines()) - 1,
          f"the JSON report does not match the text: {report}")

    starts = level(os.path.join(work, "warnings"), b"XXXXXXXXXXXXX\nX S VBMNQWYRX\nX , XXXXXXXXX\nXXXXXXXXXXXXX\n", None)
    status, out, _ = run(tool, "check", starts)
    check(status == 0 and "the start is above spikes at row 2, column 2" in out and "no enemy list" in out,
          f"warnings alone must exit 0: {status}\n{out}")
    status, _, _ = run(tool, "check", starts, "--strict")
    check(status == 1, "--strict must fail on warnings")
    bad = level(os.path.join(work, "not_utf8"), b"XXXX\nXS \xffX\n", b"")
    status, out, _ = run(tool, "check", bad)
    check(status == 1 and ":2:4: error: the game will not start" in out, f"a map that is not UTF-8: {out}")

    status, out, err = run(tool, "check", "--strict", os.path.join(source, "assets"))
    check(status == 0 and out.strip() == "The level checks clean.", f"the shipped level: {status}\n{out}{err}")
    status, _, err = run(tool, "check", os.path.join(work, "nothing-here"))
    check(status == 1 and "cannot read" in err, f"a folder without a map: {status} {err}")


def case_reachability(tool, source, work):
    """check searches a level that is whole on its face: a key walled in is an error at its cell."""
    sealed = level(os.path.join(work, "sealed"),
                   b"XXXXXXXXXXXXXXXXXXXXXX\nX          XXX  X    X\nX          X(X  X    X\n"
                   b"XS  VBNQWR XXX  )  MYX\nXXXXXXXXXXXXXXXXXXXXXX\n", b"")
    status, out, err = run(tool, "check", sealed)
    name = os.path.join(sealed, "textova_mapa.txt")
    check(status == 1 and f"{name}:3:13: error: the red key at row 2, column 12 is out of reach" in out
          and "the level cannot be won" in out, f"a key walled in: {status}\n{out}{err}")
    status, out, err = run(tool, "solve", sealed, "-o", os.path.join(work, "sealed-run.txt"))
    check(status == 1 and "This level cannot be won" in out, f"solve on the same level: {status}\n{out}{err}")


def case_render(tool, source, work):
    """A small level renders at 64 pixels a cell, with the game's own tile pictures where the map has them."""
    folder = level(os.path.join(work, "render"), b"XXXXX\nXSc \nX8XXX\n", b"slime::row=1::col_start=3::col_end=3::speed=9\n")
    png = os.path.join(work, "render.png")
    status, out, err = run(tool, "render", folder, "-o", png, "--images", os.path.join(os.path.dirname(tool), "images"))
    check(status == 0, f"render failed: {err}")
    size = subprocess.run(["identify", "-format", "%wx%h", png], capture_output=True, text=True).stdout
    check(size == "320x192", f"the picture is {size}, not 5x3 cells of 64 pixels")
    images = os.path.join(os.path.dirname(tool), "images", "tiles")
    for picture, x, y in (("block_blue.png", 0, 0), ("terrain_grass_block_top.png", 64, 128), ("coin_gold.png", 128, 64)):
        crop = os.path.join(work, "crop.png")
        subprocess.run(["convert", png, "-crop", f"64x64+{x}+{y}", "+repage", crop], check=True)
        tile = os.path.join(work, "tile.png")
        subprocess.run(["convert", os.path.join(images, picture), "-background", "black", "-flatten", tile], check=True)
        done = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", crop, tile, "null:"], capture_output=True, text=True)
        check(done.stderr.strip() == "0", f"the cell at {x},{y} is not {picture}: {done.stderr.strip()} pixels differ")
    status, _, err = run(tool, "render", folder, "-o", png, "--scale", "3")
    check(status == 2 and "--scale" in err, "a scale above 1 is refused")


def case_commands(tool, source, work):
    """Every command has its --help; an unknown command is refused."""
    status, out, _ = run(tool, "--help")
    check(status == 0, "--help failed")
    names = re.findall(r"^  (\S+)  ", out, re.M)
    check({"check", "export-tiled", "import-tiled", "render"} <= set(names), f"commands listed: {names}")
    for name in names:
        status, out, _ = run(tool, name, "--help")
        check(status == 0 and out.startswith(f"Usage: four-figures-level {name}"), f"{name} --help: {out[:80]}")
    status, _, err = run(tool, "frobnicate")
    check(status == 2 and "unknown command 'frobnicate'" in err, f"an unknown command: {status} {err}")


CASES = {name[5:]: function for name, function in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES) + ["list"])
    parser.add_argument("--tool")
    parser.add_argument("--source")
    parser.add_argument("--work")
    options = parser.parse_args()
    if options.case == "list":
        print("\n".join(sorted(CASES)))
        sys.exit(0)
    work = os.path.join(options.work, options.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        CASES[options.case](options.tool, options.source, work)
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
    print("passed")
