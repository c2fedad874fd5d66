#!/usr/bin/env python3
"""Checks that the folders of src/ depend one way: a file includes only headers of its own folder
or of folders below it. Prints every include that points upwards and exits 1 when there is one."""
import pathlib
import re
import sys

# Bottom first. platform/ is the seam; its implementations (sdl/, recording/) sit on its header
# and on platform/common/, never on the game.
LAYERS = ["platform", "state", "level", "player", "audio", "view", "shell"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)


def main(src: pathlib.Path) -> int:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LAYERS:
            faults.append(f"{path.relative_to(src)}: folder {folder}/ has no place in the layer order")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target in LAYERS and LAYERS.index(target) > LAYERS.index(folder):
                faults.append(f"{path.relative_to(src)} includes {target}/, which sits above {folder}/")
    for fault in faults:
        print(fault)
    if not faults:
        print("src/ depends one way: " + " < ".join(LAYERS))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")))
