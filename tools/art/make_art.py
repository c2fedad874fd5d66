#!/usr/bin/env python3
"""Writes every picture of the game as an SVG under assets/images/, the manifest
assets/images/pictures.txt and assets/icon.svg.

The SVGs are committed; the build only renders them. After changing a drawing, run
    python3 tools/art/make_art.py
and commit the regenerated files with it. `--check` compares instead of writing.
"""

import argparse
import os
import sys

# no __pycache__ in the source tree: the check also runs from the tests
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import creatures  # noqa: E402
import items  # noqa: E402
import scenes  # noqa: E402
import terrain  # noqa: E402
from svg import BLUE, GREEN, PINK, PURPLE, RED, YELLOW, Doc  # noqa: E402

KEY_COLOURS = [('blue', BLUE), ('green', GREEN), ('red', RED), ('yellow', YELLOW)]
FIGURES = [('pink', PINK), ('purple', PURPLE), ('yellow', YELLOW), ('green', GREEN)]


def pictures():
    """(name under images/, width, height, view width, view height, draw(doc) -> body)."""
    t = []

    def add(name, w, h, draw, vw=None, vh=None):
        t.append((name, w, h, vw or w, vh or h, draw))

    add('tiles/block_blue.png', 64, 64, terrain.block_blue)
    add('tiles/bricks_brown.png', 64, 64, terrain.bricks_brown)
    # grass block, keypad layout: (top, bottom, left, right) open to the air
    nine = [('top_left', 1, 0, 1, 0), ('top', 1, 0, 0, 0), ('top_right', 1, 0, 0, 1),
            ('left', 0, 0, 1, 0), ('center', 0, 0, 0, 0), ('right', 0, 0, 0, 1),
            ('bottom_left', 0, 1, 1, 0), ('bottom', 0, 1, 0, 0), ('bottom_right', 0, 1, 0, 1)]
    for part, tp, bt, lf, rt in nine:
        add('tiles/terrain_grass_block_%s.png' % part, 64, 64,
            lambda d, a=(tp, bt, lf, rt): terrain.grass_piece(d, *a))
    add('tiles/terrain_grass_block.png', 64, 64, lambda d: terrain.grass_piece(d, 1, 1, 1, 1))
    for part, lf, rt in (('left', 1, 0), ('middle', 0, 0), ('right', 0, 1)):
        add('tiles/terrain_grass_cloud_%s.png' % part, 64, 64, lambda d, a=(lf, rt): terrain.cloud_piece(d, *a))
    add('tiles/terrain_grass_cloud.png', 64, 64, lambda d: terrain.cloud_piece(d, 1, 1))
    for part, tp, bt in (('top', 1, 0), ('middle', 0, 0), ('bottom', 0, 1)):
        add('tiles/terrain_grass_vertical_%s.png' % part, 64, 64,
            lambda d, a=(tp, bt): terrain.grass_piece(d, a[0], a[1], 1, 1))
    for part, lf, rt in (('left', 1, 0), ('middle', 0, 0), ('right', 0, 1)):
        add('tiles/terrain_grass_horizontal_%s.png' % part, 64, 64,
            lambda d, a=(lf, rt): terrain.grass_piece(d, 1, 1, a[0], a[1]))
    add('tiles/spikes.png', 64, 64, terrain.spikes)
    add('tiles/lava_top.png', 64, 64, terrain.lava_top)
    for name, pal in KEY_COLOURS:
        add('tiles/lock_%s.png' % name, 64, 64, lambda d, p=pal: terrain.lock(d, p))
    for name, pal in KEY_COLOURS:
        add('tiles/key_%s.png' % name, 64, 64, lambda d, p=pal: items.key(d, p))
    for name, pal in KEY_COLOURS:
        add('tiles/gem_%s.png' % name, 64, 64, lambda d, p=pal: items.gem(d, p))
    for name, pal in FIGURES:
        add('tiles/hud_player_%s.png' % name, 64, 64, lambda d, n=name: creatures.portrait(d, n))
    add('tiles/coin_gold.png', 64, 64, items.coin_front)
    add('tiles/coin_gold_side.png', 64, 64, items.coin_side)
    add('tiles/torch_on_a.png', 64, 64, lambda d: items.torch(d, 0))
    add('tiles/torch_on_b.png', 64, 64, lambda d: items.torch(d, 1))
    add('tiles/heart.png', 64, 64, items.heart_pickup)
    add('tiles/lever_left.png', 64, 64, lambda d: items.lever(d, False))
    add('tiles/lever_right.png', 64, 64, lambda d: items.lever(d, True))
    # heads-up display
    for name, pal in KEY_COLOURS:
        add('tiles/hud_key_%s.png' % name, 48, 48, lambda d, p=pal: items.hud_key(d, p), 64, 64)
    add('tiles/hud_coin.png', 48, 48, items.hud_coin, 64, 64)
    for digit in range(10):
        add('tiles/hud_character_%d.png' % digit, 32, 40, lambda d, n=digit: items.digit(d, n))
    add('tiles/hud_heart.png', 32, 32, lambda d: items.hud_heart(d, 'full'), 64, 64)
    add('tiles/hud_heart_half.png', 32, 32, lambda d: items.hud_heart(d, 'half'), 64, 64)
    add('tiles/hud_heart_empty.png', 32, 32, lambda d: items.hud_heart(d, 'empty'), 64, 64)
    # enemies: drawn facing left; the "2" pictures face right
    for kind in ('slime_normal_walk', 'bee', 'fly', 'snail_walk'):
        for frame in ('a', 'b'):
            add('enemy/%s_%s.png' % (kind, frame), 64, 64,
                lambda d, k=kind, fr=frame: creatures.enemy(d, k, fr, False))
    for kind in ('slime_normal_walk', 'bee', 'fly', 'snail_walk'):
        for frame in ('a', 'b'):
            add('enemy/%s_%s2.png' % (kind, frame), 64, 64,
                lambda d, k=kind, fr=frame: creatures.enemy(d, k, fr, True))
    # the hero
    for suffix, pose, left in (('walk_a', 'walk_a', False), ('walk_b', 'walk_b', False),
                               ('walk_al', 'walk_a', True), ('walk_bl', 'walk_b', True),
                               ('jump', 'jump', False), ('jumpl', 'jump', True)):
        add('postava/character_green_%s.png' % suffix, 64, 64,
            lambda d, p=pose, lf=left: creatures.hero_tile(d, p, lf))
    add('intro_image.jpg', scenes.W, scenes.H, scenes.intro)
    return t


def svg_name(name):
    return os.path.splitext(name)[0] + '.svg'


def render_all():
    """{relative path under assets/: text}"""
    files = {}
    lines = ['# Every picture the build renders: NAME WIDTH HEIGHT, NAME relative to images/.',
             '# Source of each: assets/images/<NAME with .svg>. Written by tools/art/make_art.py.']
    last_dir = None
    for name, w, h, vw, vh, draw in pictures():
        folder = os.path.dirname(name)
        if folder != last_dir:
            lines.append('')
            lines.append('# %s' % (folder or 'title'))
            last_dir = folder
        lines.append('%s %d %d' % (name, w, h))
        doc = Doc(w, h, vw, vh)
        files['images/' + svg_name(name)] = doc.text(draw(doc))
    files['images/pictures.txt'] = '\n'.join(lines) + '\n'
    doc = Doc(256, 256, 64, 64)
    files['icon.svg'] = doc.text(creatures.icon(doc))
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--assets', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets'))
    ap.add_argument('--check', action='store_true', help='report files that differ from the drawings; write nothing')
    a = ap.parse_args()
    files = render_all()
    stale = []
    for rel, text in sorted(files.items()):
        p = os.path.join(a.assets, rel)
        old = None
        if os.path.exists(p):
            with open(p, encoding='utf-8') as fh:
                old = fh.read()
        if old == text:
            continue
        stale.append(rel)
        if not a.check:
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, 'w', encoding='utf-8') as fh:
                fh.write(text)
    # an SVG whose picture left the table would be rendered by nobody
    img = os.path.join(a.assets, 'images')
    orphans = []
    for root, _, names in os.walk(img):
        for n in names:
            rel = os.path.relpath(os.path.join(root, n), a.assets)
            if n.endswith('.svg') and rel not in files:
                orphans.append(rel)
    if a.check:
        for rel in stale:
            print('out of date: assets/%s' % rel)
        for rel in orphans:
            print('not drawn by make_art.py: assets/%s' % rel)
        return 1 if stale or orphans else 0
    for rel in orphans:
        print('warning: assets/%s is not drawn by make_art.py' % rel, file=sys.stderr)
    print('%d files, %d rewritten' % (len(files), len(stale)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
