#!/usr/bin/env python3
"""four-figures-level through its real binary: check, the Tiled round trip (through Debian's own
`tiled` command line), bad Tiled maps, render and the command table.

    cases.py CASE --tool PATH/four-figures-level --source SOURCE_DIR --work DIR
"""

import argparse
import base64
import contextlib
import json
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys

ALL_LEGEND = "Xx7894561230fghvqazFGH,=]>)}[<({VBNMQWYRcCtTsoO"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(tool, *args, cwd=None, limits=()):
    """The tool's status, standard output and standard error (bytes that are not UTF-8 kept as
    surrogates, as os.fsdecode does)."""
    def child():
        # A limit on the file size makes writes fail as a full disk does (with SIGXFSZ ignored).
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    done = subprocess.run([tool, *args], cwd=cwd, capture_output=True, timeout=120, preexec_fn=child)
    return done.returncode, done.stdout.decode("utf-8", "surrogateescape"), done.stderr.decode("utf-8", "surrogateescape")


def level(folder, map_bytes, enemy_bytes=None):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, os.fsencode("textova_mapa.txt") if isinstance(folder, bytes) else "textova_mapa.txt"), "wb") as f:
        f.write(map_bytes)
    if enemy_bytes is not None:
        with open(os.path.join(folder, os.fsencode("enemy.txt") if isinstance(folder, bytes) else "enemy.txt"), "wb") as f:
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


def tiled_convert(source, out):
    """Tiled itself reads `source` and writes `out`, in the format of its extension."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    form = "json" if out.endswith(".tmj") else "tmx"
    done = subprocess.run(["tiled", "--export-map", form, source, out], capture_output=True, env=env, timeout=120)
    check(done.returncode == 0 and os.path.exists(out),
          f"tiled --export-map failed ({done.returncode}): {done.stderr.decode(errors='replace')}")


def imported(tool, map_path, folder):
    """import-tiled into a fresh folder; the level is written even when check finds errors in it."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    status, out, err = run(tool, "import-tiled", map_path, "-o", folder, "--no-search")
    check(status in (0, 1) and "Wrote " in out, f"import-tiled {map_path} failed ({status}): {err}")
    check((status == 1) == (": error: " in out), f"import-tiled's status {status} does not fit its findings:\n{out}")
    return out


def case_tiled_round_trip(tool, source, work):
    """Export in both formats, read back directly and after Tiled itself converted one into the other."""
    # Each fixture goes through Tiled once, the directions taking turns: between them Tiled reads
    # both of our formats and we read both of Tiled's.
    directions = {"shipped": ("tmj", "tmx"), "every": ("tmx", "tmj"), "no_enemy_list": ("tmj", "tmx")}
    for name, folder in fixtures(source, work).items():
        base = os.path.join(work, name + "-map")
        os.makedirs(base, exist_ok=True)
        for form in ("tmx", "tmj"):
            ours = os.path.join(base, "level." + form)
            status, out, err = run(tool, "export-tiled", folder, "-o", ours)
            check(status == 0, f"{name}: export-tiled -o {ours} failed: {err}")
            imported(tool, ours, os.path.join(work, f"{name}-direct-{form}"))
            same_files(folder, os.path.join(work, f"{name}-direct-{form}"), f"{name} through our own .{form}")
        tsx = read(os.path.join(base, "four-figures.tsx")).decode()
        check(tsx.count("<tile id=") == len(ALL_LEGEND) + 2, f"{name}: the tileset does not hold one tile per character")
        ours_form, tiled_form = directions[name]
        by_tiled = os.path.join(base, "by-tiled." + tiled_form)
        tiled_convert(os.path.join(base, "level." + ours_form), by_tiled)
        imported(tool, by_tiled, os.path.join(work, name + "-back"))
        same_files(folder, os.path.join(work, name + "-back"), f"{name}: our .{ours_form} as Tiled wrote it in .{tiled_form}")
        print(f"{name}: exact through our .tmx and .tmj, and through Tiled from .{ours_form} to .{tiled_form}")

    # The enemies are objects with their values as properties: the shipped list's first one.
    first = next(line for line in read(os.path.join(source, "assets", "enemy.txt")).decode().splitlines()
                 if line.strip() and not line.startswith("#"))
    kind, *fields = first.split("::")
    text = read(os.path.join(work, "shipped-map", "by-tiled.tmx")).decode()
    enemy = re.search(rf'<object id="1"[^>]*type="{kind}".*?</object>', text, re.S)
    check(enemy is not None, f"the shipped list's first enemy is not an object of type {kind}")
    for key, value in (field.split("=") for field in fields):
        check(f'name="{key}" type="int" value="{value}"' in enemy.group(0), f"the {kind}'s {key} is not {value}")


def case_tiled_edit(tool, source, work):
    """Edits made in Tiled come back as the game reads them: a tile painted, an enemy removed, moved,
    resized, retyped through its name or its Type in any case, and one drawn without properties."""
    folder = level(os.path.join(work, "edit"), b"XXXXXXXXXX\nXS       X\nXXXXXXXXXX\n",
                   b"# four enemies\nslime::row=1::col_start=2::col_end=4::speed=10\n"
                   b"fly::row=1::col_start=3::col_end=5::speed=6\n"
                   b"bee::row=1::col_start=1::col_end=2::speed=4\n"
                   b"snail::row=1::col_start=6::col_end=7::speed=9\n# end\n")
    tmx = os.path.join(work, "edit-map", "level.tmx")
    os.makedirs(os.path.dirname(tmx), exist_ok=True)
    check(run(tool, "export-tiled", folder, "-o", tmx)[0] == 0, "export failed")
    text = read(tmx).decode()
    tsx = read(os.path.join(work, "edit-map", "four-figures.tsx")).decode()
    coin = int(re.search(r'<tile id="(\d+)">\s*<properties>\s*<property name="char" value="c"/>', tsx).group(1)) + 1
    data = re.search(r'<data encoding="csv">\n(.*?)</data>', text, re.S).group(1)
    rows = [row.rstrip(",").split(",") for row in data.strip().split("\n")]
    rows[1][8] = str(coin)
    text = text.replace(data, ",\n".join(",".join(row) for row in rows) + "\n")

    def edit_object(number, change):
        nonlocal text
        found = re.search(rf'<object id="{number}" .*?>', text)
        text = text.replace(found.group(0), change(found.group(0)))

    text = re.sub(r'<object id="1".*?</object>\n', "", text, flags=re.S)  # the slime removed
    edit_object(2, lambda o: o.replace('x="192"', 'x="256"').replace('width="192"', 'width="64"'))  # moved, narrowed
    edit_object(3, lambda o: o.replace('type="bee"', 'type="Fly"'))  # retyped, in capitals
    edit_object(4, lambda o: o.replace('type="snail"', 'type=""').replace('name="snail"', 'name="Slime"'))
    text = text.replace("</objectgroup>",
                        '  <object id="9" type="snail" x="64" y="64" width="192" height="64"/>\n </objectgroup>')
    with open(tmx, "w") as f:
        f.write(text)
    by_tiled = os.path.join(work, "edit-map", "by-tiled.tmj")
    tiled_convert(tmx, by_tiled)
    out = imported(tool, by_tiled, os.path.join(work, "edit-back"))
    back = os.path.join(work, "edit-back")
    check(read(os.path.join(back, "textova_mapa.txt")) == b"XXXXXXXXXX\nXS      cX\nXXXXXXXXXX\n",
          f"the painted coin did not arrive: {read(os.path.join(back, 'textova_mapa.txt'))!r}")
    check(read(os.path.join(back, "enemy.txt")) ==
          b"# four enemies\nfly::row=1::col_start=4::col_end=4::speed=6\n"
          b"fly::row=1::col_start=1::col_end=2::speed=4\n"
          b"slime::row=1::col_start=6::col_end=7::speed=9\n"
          b"snail::row=1::col_start=1::col_end=3::speed=10\n# end\n",
          f"the enemy list is not as edited: {read(os.path.join(back, 'enemy.txt'))!r}")
    check("enemy object 2 was moved in Tiled: it now patrols row 1, columns 4 to 4" in out,
          f"the move is not reported:\n{out}")


def write_map(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("utf-8", "surrogateescape"))  # lone surrogates stand for raw bytes
    return path


def case_tiled_bad_maps(tool, source, work):
    """Hostile and broken maps are refused with the reason at its place, status 1, and nothing written."""
    folder = level(os.path.join(work, "small"), b"XXXX\nXS X\nXXXX\n",
                   b"slime::row=1::col_start=1::col_end=2::speed=10\n")
    base = os.path.join(work, "small-map")
    os.makedirs(base, exist_ok=True)
    tmx = os.path.join(base, "level.tmx")
    check(run(tool, "export-tiled", folder, "-o", tmx)[0] == 0, "export failed")
    check(run(tool, "export-tiled", folder, "-o", os.path.join(base, "level.tmj"))[0] == 0, "export to .tmj failed")
    good = read(tmx).decode()
    good_json = json.loads(read(os.path.join(base, "level.tmj")))
    csv = re.search(r'<data encoding="csv">\n(.*?)</data>', good, re.S).group(1)
    gids = [int(n) for n in csv.replace("\n", "").split(",")]
    packed = base64.b64encode(b"".join(g.to_bytes(4, "little") for g in gids)).decode()
    as_base64 = good.replace('<data encoding="csv">\n' + csv + "</data>", f'<data encoding="base64">{packed}</data>')
    as_xml = good.replace('<data encoding="csv">\n' + csv + "</data>",
                          "<data>" + "".join(f'<tile gid="{g}"/>' for g in gids) + "</data>")
    slime = re.search(r'<object id="1" .*?>', good).group(0)

    def with_object(change):
        return good.replace(slime, change(slime))

    def with_json(change):
        doc = json.loads(json.dumps(good_json))
        change(doc)
        return json.dumps(doc)

    def type_property(value):
        return good.replace('<property name="type" value="slime"/>', f'<property name="type" value="{value}"/>') \
                   .replace(slime, slime.replace('type="slime"', 'type=""').replace('name="slime"', 'name=""'))

    huge = good.replace('width="4" height="3" tilewidth', 'width="4294967296" height="4294967296" tilewidth') \
               .replace('name="tiles" width="4" height="3"', 'name="tiles" width="4294967296" height="4294967296"')
    deep = "[" * 100000 + "]" * 100000
    tmj_text = json.dumps(good_json)
    def deep_in(doc_change):
        return with_json(doc_change).replace('"DEEP"', deep)
    cases = [
        # Nesting deep enough to overflow a recursive reader's stack is refused at its limit.
        ("deep_tilewidth.tmj", tmj_text.replace('"tilewidth": 64', '"tilewidth": ' + deep), "deeper than 100 levels"),
        ("deep_object_x.tmj", deep_in(lambda d: d["layers"][1]["objects"][0].update(x="DEEP")), "deeper than 100 levels"),
        ("deep_property.tmj", deep_in(lambda d: d["properties"].append({"name": "p", "value": "DEEP"})),
         "deeper than 100 levels"),
        ("deep_tileset.tmj", with_json(lambda d: d["tilesets"][0].update(source="deep.tsj")), "deeper than 100 levels"),
        ("deep.tmx", good.replace("</map>", "<a>" * 150 + "</a>" * 150 + "</map>"), "nests elements deeper than 100 levels"),
        # What a value is, said as it is.
        ("width_string.tmj", with_json(lambda d: d.update(width="4")), 'has a size of "4"x3 tiles'),
        ("data_string.tmj", with_json(lambda d: d["layers"][0].update(data="1,2,3")),
         "the tile layer's data is a string, where its encoding 'csv' wants an array of tile numbers"),
        ("data_nested.tmj", with_json(lambda d: d["layers"][0]["data"].__setitem__(2, [1])),
         "the tile '[...]' at row 0, column 2 is not a tile number"),
        ("objects_number.tmj", with_json(lambda d: d["layers"][1].update(objects=5)),
         "the enemies' layer holds a number where its objects are due"),
        ("not_xml.tmx", "this is no map", "is not XML"),
        ("not_json.tmj", "this is no map", "is not JSON"),
        ("tileset.tmx", read(os.path.join(base, "four-figures.tsx")).decode(), "is not a Tiled map"),
        ("huge_size.tmx", as_xml.replace('width="4" height="3" tilewidth', 'width="4294967296" height="4294967296" tilewidth'),
         "has a size of 4294967296x4294967296 tiles"),
        ("huge_size.tmj", with_json(lambda d: d.update(width=4294967296, height=4294967296)),
         "has a size of 4294967296x4294967296 tiles"),
        ("negative_size.tmx", huge.replace("4294967296", "-1"), "has a size of -1x-1 tiles"),
        ("unknown_tile.tmx", good.replace(csv, csv.replace("0", "999", 1)), "tile 999 at row 1, column"),
        ("banana.tmx", as_xml.replace('gid="0"', 'gid="banana"', 1),
         "the tile 'banana' at row 1, column 2 is not a tile number"),
        ("banana.tmj", with_json(lambda d: d["layers"][0]["data"].__setitem__(5, "banana")),
         "the tile '\"banana\"' at row 1, column 1 is not a tile number"),
        ("negative_gid.tmx", good.replace(csv, "-3" + csv[csv.index(","):]), "the tile '-3' at row 0, column 0 is not a tile number"),
        ("fraction_gid.tmj", with_json(lambda d: d["layers"][0]["data"].__setitem__(0, 1.5)),
         "the tile '1.5' at row 0, column 0 is not a tile number"),
        ("gid_too_big.tmx", good.replace(csv, "4294967297" + csv[csv.index(","):]), "is not a tile number"),
        ("layer_size.tmx", good.replace('<layer id="1" name="tiles" width="4"', '<layer id="1" name="tiles" width="5"'),
         "the tile layer of layer_size.tmx is 5x3 tiles, the map 4x3"),
        ("short_data.tmx", good.replace(csv, csv.rsplit(",", 1)[0]), "holds 11 tiles, not 4x3"),
        ("long_data.tmx", good.replace(csv, csv + ",0"), "holds more than the 4x3 tiles"),
        ("base64_long.tmx", as_base64.replace(packed, base64.b64encode(base64.b64decode(packed) + b"\0").decode()),
         "holds 49 bytes, not 48"),
        ("base64_short.tmx", as_base64.replace(packed, base64.b64encode(base64.b64decode(packed)[:-1]).decode()),
         "holds 47 bytes, not 48"),
        ("base64_damaged.tmx", as_base64.replace(packed, packed[:8] + "!" + packed[9:]), "base64 data is damaged"),
        ("zlib.tmx", as_base64.replace('encoding="base64"', 'encoding="base64" compression="zlib"'), "compressed (zlib)"),
        ("flipped.tmx", good.replace(csv, csv.replace(csv.split(",")[0], str(gids[0] | 0x80000000), 1)),
         "flipped or rotated tile at row 0, column 0"),
        ("outside_mid_row.tmx", good.replace(csv, ",".join(str(g) for g in gids[:5]) + f",{len(ALL_LEGEND) + 2}," +
                                             ",".join(str(g) for g in gids[6:])),
         "the 'outside' tile at row 1, column 1 stands before a tile of its row (column 3)"),
        ("infinite.tmx", good.replace('infinite="0"', 'infinite="1"'), "infinite map"),
        ("foreign_tileset.tmx", good.replace('source="four-figures.tsx"', 'source="other.tsx"'), "other.tsx"),
        ("fifo_tileset.tmx", good.replace('source="four-figures.tsx"', 'source="fifo.tsx"'), "not a regular file"),
        ("object_x_huge.tmx", with_object(lambda o: o.replace('x="64"', 'x="1e300"')), "drawn outside the map's cells"),
        ("object_x_nan.tmx", with_object(lambda o: o.replace('x="64"', 'x="nan"')), "has x is 'nan', not a finite number"),
        ("object_y_inf.tmx", with_object(lambda o: o.replace('y="64"', 'y="inf"')), "has y is 'inf', not a finite number"),
        ("object_x_inf.tmj", with_json(lambda d: d["layers"][1]["objects"][0].update(x="inf")),
         "has x is ''inf'', not a finite number"),
        ("type_newline.tmx", type_property("slime&#10;bee::row=1::col_start=1::col_end=2::speed=3"),
         "has the type 'slime%0Abee::row=1::col_start=1::col_end=2::speed=3', not slime, bee, fly or snail"),
        ("type_fields.tmx", with_object(lambda o: o.replace('type="slime"', 'type="slime::row=5"')),
         "has the type 'slime::row=5', not slime, bee, fly or snail"),
        ("no_type.tmx", with_object(lambda o: o.replace('type="slime"', 'type=""').replace('name="slime"', 'name=""'))
         .replace('<property name="type" value="slime"/>', ""), "enemy object 1 has no type"),
        ("speed_fraction.tmx", good.replace('name="speed" type="int" value="10"', 'name="speed" value="2.5"'),
         "has speed '2.5', not a whole number"),
        ("speed_not_utf8.tmx", good.replace('name="speed" type="int" value="10"', 'name="speed" value="1\udcff"'),
         "has speed '1%FF', not a whole number"),
        ("type_percent.tmx", with_object(lambda o: o.replace('type="slime"', 'type="sl%ime"')),
         "has the type 'sl%25ime', not slime"),
        ("speed_huge.tmx", good.replace('name="speed" type="int" value="10"', 'name="speed" value="2147483648"'),
         "has speed '2147483648', not a whole number"),
        ("list_holds_enemy.tmx", good.replace('name="enemy_list" value="%E%0A"',
                                              'name="enemy_list" value="%E%0Abee::row=1::col_start=1::col_end=1::speed=1"'),
         "the map property enemy_list does not fit the enemy objects"),
        ("line_adds_line.tmx", with_object(lambda o: o) .replace(
            '<property name="row" type="int" value="1"/>',
            '<property name="line" value="slime::row=1::col_start=1::col_end=2::speed=10%0Abee::row=1::col_start=1::col_end=1::speed=1"/>'
            '<property name="row" type="int" value="1"/>'), None),
        ("breaks_join_rows.tmx", good.replace(re.search(r'name="line_breaks" value="([^"]*)"', good).group(0),
                                              'name="line_breaks" value="0D,0A,0A"'), None),
    ]
    with open(os.path.join(base, "deep.tsj"), "w") as f:
        f.write('{"tiles": ' + deep + "}")
    os.mkfifo(os.path.join(base, "fifo.tsx"))
    with open(os.path.join(base, "other.tsx"), "w") as f:
        f.write('<?xml version="1.0"?>\n<tileset name="x" tilewidth="64" tileheight="64" tilecount="1" columns="1">'
                '<image source="a.png" width="64" height="64"/></tileset>\n')
    os.mkfifo(os.path.join(base, "fifo.tmx"))
    os.symlink("/dev/zero", os.path.join(base, "zero.tmx"))
    with open(os.path.join(base, "large.tmx"), "wb") as f:
        f.truncate((64 << 20) + 1)
    files = [("fifo.tmx", "not a regular file"), ("zero.tmx", "not a regular file"),
             ("large.tmx", "larger than the 64 MiB such a file may have"), ("missing.tmx", "No such file or directory")]
    out_folder = level(os.path.join(work, "kept"), b"XXXX\nXSVX\nXXXX\n", b"# kept\n")
    for name, text, reason in cases + [(name, None, reason) for name, reason in files]:
        path = os.path.join(base, name) if text is None else write_map(os.path.join(base, name), text)
        status, out, err = run(tool, "import-tiled", path, "-o", out_folder, "--no-search")
        if reason is None:
            # Harmless when it keeps to what the game reads: the spelling or the breaks are dropped.
            check(status in (0, 1) and "Wrote" in out, f"{name}: {status} {err}")
            parsed = read(os.path.join(out_folder, "textova_mapa.txt")), read(os.path.join(out_folder, "enemy.txt"))
            check(parsed[0].count(b"\n") + parsed[0].count(b"\r") - parsed[0].count(b"\r\n") == 3 and
                  parsed[1].count(b"::") == 4, f"{name}: the property changed the lines: {parsed!r}")
            level(out_folder, b"XXXX\nXSVX\nXXXX\n", b"# kept\n")
            continue
        check(status == 1, f"{name}: status {status}, expected 1 ({err})")
        check(reason in err, f"{name}: the message does not say {reason!r}: {err}")
        check("\n" not in err.strip(), f"{name}: the message takes more than one line: {err}")
        check(read(os.path.join(out_folder, "textova_mapa.txt")) == b"XXXX\nXSVX\nXXXX\n" and
              read(os.path.join(out_folder, "enemy.txt")) == b"# kept\n", f"{name}: the old level was touched")
        print(f"{name}: {err.strip()}")
    for form, text in (("base64", as_base64), ("xml", as_xml)):
        back = os.path.join(work, "small-back-" + form)
        imported(tool, write_map(os.path.join(base, form + ".tmx"), text), back)
        same_files(folder, back, form + " layer")


def case_import_memory(tool, source, work):
    """import-tiled takes memory in proportion to its map: at most ten times the file beside the
    program's own 64 MiB of address space; less than it needs is a line and status 1, never an abort."""
    small = level(os.path.join(work, "small"), b"XXXX\nXS X\nXXXX\n")
    tmj = os.path.join(work, "small.tmj")
    check(run(tool, "export-tiled", small, "-o", tmj)[0] == 0, "export failed")
    doc = json.loads(read(tmj))
    side = 1600
    layer = next(l for l in doc["layers"] if l["type"] == "tilelayer")
    wall, start = layer["data"][0], layer["data"][5]
    data = [wall] * side + ([wall] + [0] * (side - 2) + [wall]) * (side - 2) + [wall] * side
    data[side + 1] = start
    doc.update(width=side, height=side)
    layer.update(width=side, height=side, data=data)
    doc["properties"] = [p for p in doc.get("properties", []) if p["name"] not in ("rows", "line_breaks")]
    big = os.path.join(work, "big.tmj")
    with open(big, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
    size = os.path.getsize(big)
    for limit, enough in ((64 << 20) + 10 * size, True), ((64 << 20) + size, False):
        out = os.path.join(work, f"out-{enough}")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        status, stdout, err = run(tool, "import-tiled", big, "-o", out, "--no-search",
                                  limits=((resource.RLIMIT_AS, limit),))
        what = f"a {size >> 20} MB map in {limit >> 20} MiB"
        if enough:
            check("Wrote" in stdout and len(read(os.path.join(out, "textova_mapa.txt"))) == side * (side + 1),
                  f"{what}: {status}\n{stdout[:300]}{err}")
        else:
            check(status == 1 and len(err.strip().splitlines()) == 1 and
                  ("out of memory" in err or "too large to load into memory" in err) and not os.listdir(out),
                  f"{what}: {status} {err!r} {os.listdir(out)}")
            print(f"{what}: {err.strip()}")


def case_reasons(tool, source, work):
    """What the tools refuse they refuse with the real reason and its limit."""
    lv = level(os.path.join(work, "lv"), b"XXXXXXXXXXXX\nXS VBNMQWYRX\nXXXXXXXXXXXX\n", b"")
    cases = [
        (("new", os.path.join(work, "n" * 100_000)), 1, "File name too long"),
        (("solve", lv, "--max-states", "1000000000001"), 2, "at most 1000000000000"),
    ]
    for arguments, expected, said in cases:
        status, _, err = run(tool, *arguments)
        check(status == expected and said in err and "there already" not in err, f"{str(arguments)[:80]}: {status} {err[:200]}")
    for value in ("0.5", "abc", "0"):
        done = subprocess.run([tool, "check", lv], capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, FF_CHECK_MAX_STATES=value))
        check(done.returncode == 0 and f"FF_CHECK_MAX_STATES is '{value}', not a whole number" in done.stderr,
              f"FF_CHECK_MAX_STATES={value}: {done.returncode} {done.stderr}")

    # export-tiled writes no map that import-tiled would refuse: a .tmj over its 64 MiB.
    side = 3500
    rows = [b"X" * side] + [b"X" + (b"S" if r == 1 else b" ") + b" " * (side - 3) + b"X" for r in range(1, side - 1)]
    big = level(os.path.join(work, "big"), b"\n".join(rows + [b"X" * side]) + b"\n", b"")
    out = os.path.join(work, "big-map")
    status, stdout, err = run(tool, "export-tiled", big, "-o", os.path.join(out, "big.tmj"))
    check(status == 1 and "more than the 64 MiB import-tiled reads" in err and not os.path.exists(os.path.join(out, "big.tmj")),
          f"export-tiled of a map too large to import: {status} {err}")
    status, stdout, err = run(tool, "export-tiled", big, "-o", os.path.join(out, "big.tmx"))
    check(status == 0 and os.path.getsize(os.path.join(out, "big.tmx")) < 64 << 20, f"the same as .tmx: {status} {err}")


def mount(*args):
    subprocess.run(["mount", *args], check=True, capture_output=True)


@contextlib.contextmanager
def broken_folder(path, kind):
    """A folder where every write fails: on a full disk, read-only, or missing.

    Yields the limits to run the tool with (a file-size limit stands in for a full disk without root)."""
    mounted = False
    try:
        if kind == "full" and os.geteuid() == 0:
            held = {name: read(os.path.join(path, name)) for name in os.listdir(path)}
            mount("-t", "tmpfs", "-o", "size=32k", "tmpfs", path)
            mounted = True
            for name, data in held.items():
                with open(os.path.join(path, name), "wb") as f:
                    f.write(data)
            yield ()
        elif kind == "full":
            yield ((resource.RLIMIT_FSIZE, 8192),)
        elif kind == "read_only" and os.geteuid() == 0:
            mount("--bind", path, path)
            mounted = True
            mount("-o", "remount,ro,bind", path)
            yield ()
        elif kind == "read_only":
            os.chmod(path, 0o555)
            yield ()
            os.chmod(path, 0o755)
        else:
            yield ()
    finally:
        if mounted:
            subprocess.run(["umount", path], check=True)


def snapshot(folder):
    if not os.path.isdir(folder):
        return None
    return {name: read(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, name))}


def case_writes(tool, source, work):
    """Every file the tools write is whole or absent: a full disk, a read-only or a missing folder
    leaves the old files as they were and says the system's reason; a map without enemies moves an
    old enemy list aside."""
    big_map = b"".join(b"X" + (b"S" if r == 1 else b" ") + b"c" * 197 + b"X\n" for r in range(200)) + b"X" * 200 + b"\n"
    big = level(os.path.join(work, "big"), big_map, b"slime::row=1::col_start=2::col_end=5::speed=10\n")
    tmx = os.path.join(work, "big.tmx")
    check(run(tool, "export-tiled", big, "-o", tmx)[0] == 0, "export failed")
    images = os.path.join(os.path.dirname(tool), "images")
    commands = {
        "import-tiled": lambda out: ("import-tiled", tmx, "-o", out, "--no-search"),
        "export-tiled": lambda out: ("export-tiled", big, "-o", os.path.join(out, "level.tmx"), "--images", images),
        "render": lambda out: ("render", big, "-o", os.path.join(out, "level.png"), "--images", images, "--scale", "0.25"),
    }
    reasons = {"full": ("No space left on device", "File too large"), "read_only": ("Read-only file system", "Permission denied"),
               "missing": ("No such file or directory", "Not a directory")}
    for command, arguments in commands.items():
        for kind, said in reasons.items():
            out = os.path.join(work, f"{command}-{kind}")
            shutil.rmtree(out, ignore_errors=True)
            if kind != "missing":
                level(out, b"XXXX\nXS X\nXXXX\n", b"# the old list\n")
                for name in ("level.tmx", "level.png", "four-figures.tsx"):
                    with open(os.path.join(out, name), "wb") as f:
                        f.write(b"old " + name.encode())
            target = out if kind != "missing" else os.path.join(out, "not", "there")
            if kind == "missing" and command == "export-tiled":
                # export-tiled makes the folder of its map: one that cannot be made is the fault here.
                with open(out, "wb") as f:
                    f.write(b"a file, not a folder")
            before = snapshot(out)
            with broken_folder(out, kind) as limits:
                status, stdout, err = run(tool, *arguments(target), limits=limits)
                after = snapshot(out)
            check(status == 1, f"{command} into a {kind} folder: status {status}\n{stdout}{err}")
            check(any(reason in err for reason in said), f"{command} into a {kind} folder does not say why: {err}")
            check("Wrote" not in stdout, f"{command} into a {kind} folder claims to have written: {stdout}")
            check(after == before, f"{command} into a {kind} folder changed its files: {sorted(after or [])}")
            print(f"{command} into a {kind} folder: {err.strip()}")

    # Exactly the map's level afterwards: an enemy list the map does not describe goes aside.
    plain = level(os.path.join(work, "plain"), b"XXXX\nXS X\nXXXX\n")
    plain_tmx = os.path.join(work, "plain.tmx")
    check(run(tool, "export-tiled", plain, "-o", plain_tmx)[0] == 0, "export failed")
    out = level(os.path.join(work, "aside"), b"old map\n", b"slime::row=0::col_start=0::col_end=0::speed=1\n")
    status, stdout, err = run(tool, "import-tiled", plain_tmx, "-o", out, "--no-search")
    aside = os.path.join(out, "enemy.txt.old")
    check(status in (0, 1) and f"Moved the old {os.path.join(out, 'enemy.txt')} aside to {aside}" in stdout,
          f"the old enemy list is not said to be moved aside: {status}\n{stdout}{err}")
    check(sorted(os.listdir(out)) == ["enemy.txt.old", "textova_mapa.txt"] and
          read(aside) == b"slime::row=0::col_start=0::col_end=0::speed=1\n", f"the folder holds {os.listdir(out)}")
    same_files(plain, out, "a map without enemies")



def case_solve_writes(tool, source, work):
    """solve writes its run whole or not at all: a full disk, a read-only or a missing folder leaves
    an older run as it was and says the system's reason."""
    winnable = level(os.path.join(work, "winnable"), b"XXXXXXXXXXXX\nXS VBNMQWYRX\nXXXXXXXXXXXX\n", b"")
    cases = {"full": ((resource.RLIMIT_FSIZE, 64),), "read_only": None, "missing": ()}
    reasons = {"full": ("File too large",), "read_only": ("Read-only file system", "Permission denied"),
               "missing": ("No such file or directory",)}
    for kind, limits in cases.items():
        out = os.path.join(work, f"solve-{kind}")
        shutil.rmtree(out, ignore_errors=True)
        if kind != "missing":
            os.makedirs(out)
            with open(os.path.join(out, "run.txt"), "wb") as f:
                f.write(b"# the old run\n")
        target = os.path.join(out, "run.txt") if kind != "missing" else os.path.join(out, "not", "run.txt")
        before = snapshot(out)
        with broken_folder(out, "read_only" if kind == "read_only" else "missing") as folder_limits:
            status, stdout, err = run(tool, "solve", winnable, "-o", target, limits=limits or folder_limits)
            after = snapshot(out)
        check(status == 2 and any(f"solve: cannot write {target}: {reason}" in err for reason in reasons[kind]),
              f"solve into a {kind} folder: status {status}\n{stdout}{err}")
        check(after == before, f"solve into a {kind} folder changed its files: {after}")
    # Written whole otherwise, and playable.
    target = os.path.join(work, "solve-full", "run.txt")
    status, stdout, err = run(tool, "solve", winnable, "-o", target)
    check(status == 0 and read(target).startswith(b"# A winning run found by four-figures-level solve: ")
          and sorted(os.listdir(os.path.dirname(target))) == ["run.txt"], f"solve: {status}\n{stdout}{err}")


def case_hostile_outputs(tool, source, work):
    """Every tool that writes follows the one output rule: a device, a pipe or a link to one is
    written into and stays what it was, a pipe nobody reads and the level's own files are refused,
    and a folder that cannot be written is found before the work starts."""
    lv = level(os.path.join(work, "lv"), b"XXXXXXXXXXXX\nXS VBNMQWYRX\nXXXXXXXXXXXX\n", b"")
    images = os.path.join(os.path.dirname(tool), "images")
    tmx = os.path.join(work, "lv.tmx")
    check(run(tool, "export-tiled", lv, "-o", tmx)[0] == 0, "export failed")
    fifo = os.path.join(work, "fifo")
    os.mkfifo(fifo)
    to_null, to_stdout = os.path.join(work, "to-null"), os.path.join(work, "to-stdout")
    os.symlink("/dev/null", to_null)
    os.symlink("/proc/self/fd/1", to_stdout)
    # A full device of our own where we may make one: a tool that replaced it would harm nothing else.
    full = "/dev/full"
    if os.geteuid() == 0:
        full = os.path.join(work, "full")
        os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    own_map, own_enemies = os.path.join(lv, "textova_mapa.txt"), os.path.join(lv, "enemy.txt")
    own_link = os.path.join(work, "own.tmx")  # the level's map under another name
    os.symlink(own_map, own_link)
    commands = {  # each with the file it writes
        "render": lambda out: ("render", lv, "-o", out, "--images", images, "--scale", "0.1"),
        "export-tiled": lambda out: ("export-tiled", lv, "-o", out, "--images", images),
        "solve": lambda out: ("solve", lv, "-o", out),
    }
    targets = [  # (target, refused with, or None: written into)
        (full, "No space left on device"),
        (fifo, "a pipe that nobody reads"),
        (to_null, None),
        (to_stdout, None),
        (own_map, "one of the level's own files"),
        (own_enemies, "one of the level's own files"),
        (own_link, "one of the level's own files"),
        (os.path.join(work, "missing", "there"), "No such file or directory"),
    ]
    level_before = snapshot(lv)
    for command, arguments in commands.items():
        for target, refused in targets:
            if command == "export-tiled" and not target.endswith(".tmx"):
                continue  # a map named as a map, beside its tileset (whose folder it makes)
            status, out, err = run(tool, *arguments(target))
            what = f"{command} -o {target}"
            if refused:
                check(status != 0 and f"cannot write {target}" in err and refused in err, f"{what}: {status} {err}")
                # Found before the work: solve has not searched, nothing was drawn.
                check("Wrote" not in out and "winning run" not in out, f"{what} did its work first:\n{out}")
            else:
                check(status == 0, f"{what}: {status} {err}")
            check(os.path.islink(to_null) and os.readlink(to_null) == "/dev/null" and
                  os.path.islink(to_stdout) and os.path.islink(own_link) and stat.S_ISFIFO(os.stat(fifo).st_mode) and
                  stat.S_ISCHR(os.stat(full).st_mode), f"{what} replaced a device, a pipe or a link")
            check(snapshot(lv) == level_before, f"{what} changed the level's files")
    # Into a link to standard output, the picture comes out there.
    status, out, _ = run(tool, "render", lv, "-o", to_stdout, "--images", images, "--scale", "0.1")
    check(status == 0 and out.startswith("\ufffdPNG") or out.startswith("\udc89PNG"), f"render into {to_stdout}: {out[:20]!r}")

    # import-tiled and new write a level's files: the same rule for each of them.
    for name, target, refused in (("textova_mapa.txt", full, "No space left on device"),
                                  ("enemy.txt", fifo, "a pipe that nobody reads")):
        folder = level(os.path.join(work, "into-" + name), b"old\n", b"# old\n")
        os.remove(os.path.join(folder, name))
        os.symlink(target, os.path.join(folder, name))
        status, out, err = run(tool, "import-tiled", tmx, "-o", folder, "--no-search")
        check(status == 1 and refused in err and os.path.islink(os.path.join(folder, name)),
              f"import-tiled with {name} a link to {target}: {status} {err}")
    for kind in ("full", "read_only"):
        parent = os.path.join(work, f"new-{kind}")
        os.makedirs(parent, exist_ok=True)
        with open(os.path.join(parent, "filler"), "wb") as f:
            f.write(b"f" * (28 << 10))  # leaves a 32 KiB disk too little room for a level
        with broken_folder(parent, kind) as limits:
            limits = ((resource.RLIMIT_FSIZE, 64),) if limits else ()
            status, out, err = run(tool, "new", os.path.join(parent, "mine"), limits=limits)
            left = sorted(os.listdir(parent))
        check(status == 1 and "untouched" not in err and left == ["filler"],
              f"new into a {kind} folder: {status} {err} {left}")

    # import-tiled into the current folder writes over a level there only when asked.
    here = level(os.path.join(work, "here"), b"XXXX\nXS X\nXXXX\n", b"# mine\n")
    before = snapshot(here)
    status, _, err = run(tool, "import-tiled", tmx, "--no-search", cwd=here)
    check(status == 1 and "--replace" in err and snapshot(here) == before, f"import over the current level: {status} {err}")
    status, out, err = run(tool, "import-tiled", tmx, "--no-search", "--replace", cwd=here)
    check(status == 0 and snapshot(here) != before, f"import --replace: {status} {err}")

    # Earlier lists moved aside are kept: the second goes beside the first.
    plain = level(os.path.join(work, "plain"), b"XXXX\nXS X\nXXXX\n")
    plain_tmx = os.path.join(work, "plain.tmx")
    check(run(tool, "export-tiled", plain, "-o", plain_tmx)[0] == 0, "export failed")
    aside = level(os.path.join(work, "aside"), b"old\n", b"# first\n")
    run(tool, "import-tiled", plain_tmx, "-o", aside, "--no-search")
    with open(os.path.join(aside, "enemy.txt"), "wb") as f:
        f.write(b"# second\n")
    status, out, err = run(tool, "import-tiled", plain_tmx, "-o", aside, "--no-search")
    check(read(os.path.join(aside, "enemy.txt.old")) == b"# first\n" and
          read(os.path.join(aside, "enemy.txt.old.2")) == b"# second\n" and "enemy.txt.old.2" in out,
          f"the earlier list moved aside was not kept: {sorted(os.listdir(aside))}\n{out}{err}")

    # A failed standard output is an error in every command; arguments given twice or empty are refused.
    for arguments in (("check", lv), ("check", lv, "--json"), ("render", lv, "-o", to_null, "--scale", "0.1",
                      "--images", images), ("solve", lv, "-o", to_null), ("--help",), ("check", "--help")):
        with open("/dev/full", "wb") as sink:
            done = subprocess.run([tool, *arguments], stdout=sink, stderr=subprocess.PIPE, timeout=120)
        check(done.returncode == 1 and b"cannot write to standard output: No space left on device" in done.stderr,
              f"{arguments} into /dev/full: {done.returncode} {done.stderr!r}")
    for arguments, said in ((("render", lv, "-o", "a.png", "-o", "b.png"), "-o is given twice"),
                            (("solve", lv, "-o", "a.txt", "-o", "b.txt"), "-o is given twice"),
                            (("check", ""), "an empty argument"), (("solve", ""), "an empty argument")):
        status, _, err = run(tool, *arguments, cwd=work)
        check(status == 2 and said in err, f"{arguments}: {status} {err}")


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

    # Lines the game reads otherwise than they look, and names JSON must carry whatever their bytes.
    odd = level(os.fsencode(os.path.join(work, "odd")) + b"\xff\xfe",
                "\ufeffXXXXXXXX\nXS VBNMX\nXQWYR  X\nXXXXXXXX\n".encode(),
                ("\ufeffslime::row=1::col_start=2::col_end=3::speed=5\n"
                "snail::col_start=2::row=1::col_end=3::speed=5\n"
                "bee::row=x::col_start=1::col_end=2::speed=5\n"
                "fly::row=1::col_start=1::col_end=2::speed=5\n"
                 "fly::row=1::col_start=1::col_end=2::speed=\n"
                 "fly::row=1::col_start=1::col_end=2::speed=5::").encode() + b"\xff\n")
    status, out, _ = run(tool, "check", odd)
    name = os.fsdecode(os.path.join(odd, b"enemy.txt"))
    expected = [
        ("textova_mapa.txt:1:1: warning: unknown tile U+FEFF (a byte order mark): the game plays it as air"),
        ("enemy.txt:1:1: warning: unknown enemy type '<U+FEFF>slime' (slime, bee, fly or snail): it holds U+FEFF "
         "(a byte order mark), which the game reads as part of the type"),
        ("enemy.txt:2:8: warning: field 2 is named 'col_start', but the game reads it as row whatever its name"),
        ("enemy.txt:3:1: warning: the game stops reading the list here: field 2 (row)"),
        ("enemy.txt:5:1: warning: the game never reaches this line (it stops at line 3), and it is broken too: field 5 (speed)"),
        ("enemy.txt:6:1: warning: the game never reaches this line (it stops at line 3), and it is broken too: the line is not valid UTF-8"),
    ]
    lines = out.splitlines()
    for text in expected:
        check(any(text in l for l in lines), f"missing {text!r} in:\n{out}")
    check(not any("enemy.txt:4:" in l for l in lines), f"a good line after the stop is reported:\n{out}")
    for folder in (odd, os.fsencode(os.path.join(work, "no map \x01 here"))):
        status, out, err = run(tool, "check", folder, "--json")
        try:
            report = json.loads(out)
        except ValueError as e:
            raise Failure(f"--json for {folder!r} is not JSON ({e}): {out!r} {err}")
        files = {os.fsencode(f["file"]) for f in report["findings"]}
        check(all(f.startswith(folder) for f in files), f"--json names {files}, not files of {folder!r}")
        expected = (0, 0) if folder == odd else (1, 1)
        check((status, report["errors"]) == expected and report["findings"], f"--json for {folder!r}: {status} {report}")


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

    # The cause first: the boxed-in key, then its door and what lies behind the door.
    boxed = level(os.path.join(work, "boxed"),
                  b"XXXXXXXXXXXXXXXXXXXX\nX        X         X\nXS VBMQWY)   NR    X\n"
                  b"XXXXXXXXXXXXXXXXXXXX\nXXXXX(XXXXXXXXXXXXXX\nXXXXXXXXXXXXXXXXXXXX\n", b"")
    status, out, err = run(tool, "check", boxed)
    places = re.findall(r"^.*textova_mapa\.txt:(\d+:\d+): error: .*the level cannot be won$", out, re.M)
    check(status == 1 and places == ["5:6", "3:10", "3:14", "3:15"], f"a boxed-in key: {status} {places}\n{out}{err}")

    # A search stopped at its limits proves nothing: a warning, and the level still passes.
    undecided = level(os.path.join(work, "undecided"),
                      b"XXXXXXXXXXXXXXXXXXXXXXXXXX\nX              VBNMQWRY  X\nX              XXXXXXXXXXX\n"
                      b"X              XXXXXXXXXXX\nXS             XXXXXXXXXXX\nXXXXXXXXXX,,,,XXXXXXXXXXXX\n"
                      b"XXXXXXXXXXXXXXXXXXXXXXXXXX\n", b"bee::row=2::col_start=13::col_end=14::speed=10\n")
    env = dict(os.environ, FF_CHECK_MAX_STATES="200")
    done = subprocess.run([tool, "check", undecided], capture_output=True, text=True, timeout=120, env=env)
    check(done.returncode == 0 and re.search(r"^.*:1:1: warning: no winning run found \(not a proof: ", done.stdout, re.M)
          and ": error:" not in done.stdout, f"an undecided search: {done.returncode}\n{done.stdout}{done.stderr}")
    done = subprocess.run([tool, "check", "--strict", undecided], capture_output=True, text=True, timeout=120, env=env)
    check(done.returncode == 1, f"an undecided search with --strict: {done.returncode}\n{done.stdout}{done.stderr}")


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

    # Drawn at the scale asked for, a band at a time: a large map renders in little memory, and
    # enemies far off the map are no harm.
    images = os.path.join(os.path.dirname(tool), "images")
    rows = [b"X" * 370] + [b"X" + (b"S" if r == 1 else b" ") + b"c" * 367 + b"X" for r in range(1, 369)] + [b"X" * 370]
    large = level(os.path.join(work, "large"), b"\n".join(rows) + b"\n",
                  b"slime::row=2::col_start=2::col_end=30::speed=10\n"
                  b"bee::row=2147483647::col_start=-2147483648::col_end=2147483647::speed=1\n")
    picture = os.path.join(work, "large.png")
    status, out, err = run(tool, "render", large, "-o", picture, "--scale", "0.05", "--images", images,
                           limits=((resource.RLIMIT_AS, 600 << 20),))
    size = subprocess.run(["identify", "-format", "%wx%h", picture], capture_output=True, text=True).stdout
    check(status == 0 and size == "1184x1184", f"a 370x370 map at --scale 0.05 in 600 MiB: {status} {size} {err}")
    wide = level(os.path.join(work, "wide"), b"X" * 20000 + b"\nXS X\n")
    status, _, err = run(tool, "render", wide, "-o", os.path.join(work, "wide.png"), "--images", images)
    check(status == 1 and "the picture would be 1280000x128 pixels" in err and "a smaller --scale" in err,
          f"a picture too wide for one band: {status} {err}")
    small = os.path.join(work, "render-half.png")
    check(run(tool, "render", folder, "-o", small, "--scale", "0.5", "--images", images)[0] == 0, "render at 0.5 failed")
    size = subprocess.run(["identify", "-format", "%wx%h", small], capture_output=True, text=True).stdout
    check(size == "160x96", f"at --scale 0.5 the picture is {size}, not 160x96")


def case_new(tool, source, work):
    """new writes a first level that checks clean, is won without a hit and survives Tiled; it never writes over a level."""
    folder = os.path.join(work, "fresh", "mylevel")
    status, out, err = run(tool, "new", folder)
    check(status == 0 and "Wrote" in out, f"new failed: {status} {err}")
    text = read(os.path.join(folder, "textova_mapa.txt")).decode()
    check(set(ALL_LEGEND) - set(text) == {"O"}, f"kinds of tile missing from the first level: {set(ALL_LEGEND) - set(text)}")
    status, out, err = run(tool, "check", "--strict", folder)
    check(status == 0 and out.strip() == "The level checks clean.", f"the first level does not check clean:\n{out}{err}")
    status, out, err = run(tool, "solve", folder, "--no-hits", "-o", os.path.join(work, "run.txt"))
    check(status == 0 and "0 hits taken" in out, f"the first level is not won without a hit:\n{out}{err}")
    tmx = os.path.join(work, "fresh", "mylevel.tmx")
    check(run(tool, "export-tiled", folder, "-o", tmx)[0] == 0, "export-tiled of the first level failed")
    imported(tool, tmx, os.path.join(work, "fresh-back"))
    same_files(folder, os.path.join(work, "fresh-back"), "the first level through Tiled's format")
    before = snapshot(folder)
    status, _, err = run(tool, "new", folder)
    check(status == 1 and "is there already" in err and snapshot(folder) == before, f"new over a level: {status} {err}")


def case_round_of_work(tool, source, work):
    """The round of work in docs/level-tools.md runs as written in a fresh folder (Tiled and the game's
    window left out): every command succeeds, and the level it ends with checks clean."""
    text = read(os.path.join(source, "docs", "level-tools.md")).decode()
    block = re.search(r"A round of work on\s+a new level.*?```\n(.*?)```", text, re.S)
    check(block is not None, "docs/level-tools.md has no round of work")
    game = os.path.join(work, "build", "release", "game")
    os.makedirs(game)
    tool_folder = os.path.dirname(os.path.abspath(tool))
    for name in os.listdir(tool_folder):  # the tools with their pictures, in a game folder of our own
        os.symlink(os.path.join(tool_folder, name), os.path.join(game, name))
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(tool)) + os.pathsep + os.environ["PATH"])
    ran = 0
    for line in block.group(1).splitlines():
        command = line.split("  #")[0].strip()
        words = command.split()
        if not words or words[0] in ("export", "tiled") or "four-figures" == os.path.basename(words[0]):
            continue
        if words[0] == "cp":  # into our own game folder: a copy, not the linked files
            for name in ("textova_mapa.txt", "enemy.txt"):
                target = os.path.join(game, name)
                if os.path.islink(target):
                    os.remove(target)
        done = subprocess.run(command, shell=True, cwd=work, env=env, capture_output=True, timeout=120)
        check(done.returncode == 0, f"'{command}' failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        ran += 1
    check(ran >= 5, f"only {ran} commands of the round of work ran")
    status, out, _ = run(tool, "check", "--strict", os.path.join(work, "mylevel"))
    check(status == 0, f"the level of the round of work does not check clean:\n{out}")


def case_commands(tool, source, work):
    """Every command has its --help; an unknown command is refused."""
    status, out, _ = run(tool, "--help")
    check(status == 0, "--help failed")
    names = re.findall(r"^  (\S+)  ", out, re.M)
    check({"check", "export-tiled", "import-tiled", "new", "render"} <= set(names), f"commands listed: {names}")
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
