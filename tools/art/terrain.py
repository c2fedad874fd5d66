"""Terrain tiles: every piece is 64x64 and joins its neighbours without a seam.

A piece's shape runs 20 units past each side that joins another piece, so outlines, rims and
corners only appear on the outer sides; everything inside is periodic in 64 (or 32) units.
"""

import math
import random

from svg import (BLUE, BRICK, EARTH, GREEN, INK, STEEL, RED, YELLOW, Pal, circle, ellipse, f, fill_all,
                 line, path, pts_d, rect, shaded, mix)

EXT = 20          # how far a shape runs past a joined side
INSET = 3         # outer sides: the outline then ends exactly at the tile edge
CORNER = 11
PLATE = Pal('#3a4152')  # the dark steel the spikes stand on


def grass_edge(x):
    """Lower edge of the grass: soft scallops, period 32, so every piece meets its neighbour."""
    return 20.0 + 3.6 * math.sin(2 * math.pi * x / 32 + 0.6)


def wrapped(prim, extent, **paint):
    """prim painted with its copies one tile away wherever they reach into the tile, so a
    feature that crosses a side carries on in the neighbour: the texture has no seams."""
    out = []
    for dx in (-64, 0, 64):
        for dy in (-64, 0, 64):
            if -extent < prim_x(prim) + dx < 64 + extent and -extent < prim_y(prim) + dy < 64 + extent:
                out.append(prim.svg(dx, dy, **paint))
    return ''.join(out)


def prim_x(prim):
    return float(prim.a.get('cx', prim.a.get('x', 0)))


def prim_y(prim):
    return float(prim.a.get('cy', prim.a.get('y', 0)))


def spread(rnd, n):
    """n points in the 64-unit tile, spread evenly over it as if it wrapped round (each new point
    the farthest of a few random tries from those before): no clumps and no holes, so the eye
    finds no feature that marks out the repeat."""
    pts = []

    def dist(a, b):
        dx = abs(a[0] - b[0]) % 64
        dy = abs(a[1] - b[1]) % 64
        return math.hypot(min(dx, 64 - dx), min(dy, 64 - dy))
    for _ in range(n):
        tries = [(rnd.uniform(0, 64), rnd.uniform(0, 64)) for _ in range(12)]
        pts.append(max(tries, key=lambda p: min((dist(p, q) for q in pts), default=0)))
    return pts


def _earth_texture():
    """The earth's grain, scattered at random but fixed, and wrapped round the tile: soft
    patches of lighter and darker earth, small pebbles and fine specks, all spread evenly.
    Nothing lines up with the tile's sides, so a large field of it shows no grid."""
    rnd = random.Random(1605)
    light = mix(EARTH.fill, EARTH.hi, 0.16)
    dark = mix(EARTH.fill, EARTH.shade, 0.22)
    out = []
    # patches first, so pebbles and specks lie on them
    for i, (x, y) in enumerate(spread(rnd, 8)):
        rx, ry = rnd.uniform(8, 12), rnd.uniform(4, 6)
        out.append(wrapped(ellipse(x, y, rx, ry, rnd.uniform(-20, 20)), 14,
                           fill=light if i % 2 else dark, opacity='0.6'))
    for x, y in spread(rnd, 7):
        rx = rnd.uniform(1.6, 3.0)
        ry = rx * rnd.uniform(0.62, 0.8)
        out.append(wrapped(ellipse(x, y, rx + 0.8, ry + 0.8), 5, fill=mix(EARTH.fill, EARTH.shade, 0.7)))
        out.append(wrapped(ellipse(x, y, rx, ry), 5, fill=mix(EARTH.fill, '#d8b48a', 0.25)))
        out.append(wrapped(ellipse(x - rx * 0.3, y - ry * 0.35, rx * 0.4, ry * 0.35), 5,
                           fill=mix(EARTH.fill, EARTH.hi, 0.6)))
    for x, y in spread(rnd, 30):
        out.append(wrapped(circle(x, y, rnd.uniform(0.7, 1.2)), 2,
                           fill=EARTH.shade if rnd.random() < 0.7 else EARTH.hi, opacity='0.6'))
    return ''.join(out)


EARTH_TEXTURE = _earth_texture()


def earth_paint(tone, grass):
    p = [fill_all(EARTH[tone])]
    if tone == 'fill':
        p.append(EARTH_TEXTURE)
    if grass:
        edge = [(x, grass_edge(x)) for x in range(-EXT - 4, 64 + EXT + 5, 2)]
        shadow = [(x, y + 4.5) for x, y in edge]
        if tone != 'shade':
            p.append(path(pts_d([(-40, -40)] + shadow + [(110, -40)]) + ' Z').svg(fill=EARTH.shade))
        p.append(path(pts_d([(-40, -40)] + edge + [(110, -40)]) + ' Z').svg(fill=GREEN[tone]))
        if tone == 'fill':
            # blades: short strokes of the darker green, period 16
            for x in range(4, 64, 16):
                y = grass_edge(x + 4) - 5
                p.append(line([(x + 2, y + 3), (x + 4, y - 1), (x + 6, y + 3)], GREEN.shade, 2))
    return ''.join(p)


def body_rect(top, bottom, left, right, y_top=None, y_bottom=None):
    x0 = INSET if left else -EXT
    x1 = 64 - INSET if right else 64 + EXT
    y0 = (INSET if top else -EXT) if y_top is None else y_top
    y1 = (64 - INSET if bottom else 64 + EXT) if y_bottom is None else y_bottom
    return x0, y0, x1, y1


def grass_piece(doc, top, bottom, left, right):
    """One piece of a grass block, column or bar; flags name the sides open to the air."""
    x0, y0, x1, y1 = body_rect(top, bottom, left, right)
    shape = [rect(x0, y0, x1 - x0, y1 - y0, CORNER)]
    return _grassy(doc, shape, top)


def _grassy(doc, shape, grass):
    out = []
    # outline: brown round the earth, green round the grass
    out.append(''.join(p.svg(fill=EARTH.line, stroke=EARTH.line, stroke_width=6, stroke_linejoin='round')
                       for p in shape))
    if grass:
        gclip = doc.clip([path(pts_d([(-40, -40)] + [(x, grass_edge(x) + 2.5) for x in range(-40, 111, 2)]
                                      + [(110, -40)]) + ' Z')])
        out.append('<g clip-path="url(#%s)">%s</g>' % (gclip, ''.join(
            p.svg(fill=GREEN.line, stroke=GREEN.line, stroke_width=6, stroke_linejoin='round') for p in shape)))
    edge = ''
    if grass:
        edge = line([(x, grass_edge(x)) for x in range(-30, 95, 2)], GREEN.line, 3)
    out.append(shaded(doc, shape, lambda t: earth_paint(t, grass), lit=(3.5, 4.0), dark=(3.5, 6.0),
                      outline='', extra=edge))
    return ''.join(out)


def cloud_piece(doc, left, right):
    """A floating grassy platform: flat top to stand on, scalloped underside."""
    x0 = INSET if left else -EXT
    x1 = 64 - INSET if right else 64 + EXT
    shape = [rect(x0, INSET, x1 - x0, 33, 13)]
    # bumps on period 32; an end bump is narrower so its outline stays inside the tile
    for cx in (-16, 16, 48, 80):
        if (left and cx < 16) or (right and cx > 48):
            continue
        narrow = (left and cx == 16) or (right and cx == 48)
        shape.append(ellipse(cx, 35, 13 if narrow else 16, 12))
    return _grassy(doc, shape, True)


def block_blue(doc):
    """A dressed blue stone: opaque to its sides, so a wall of them is one face of stone with
    even dark joints and no gaps at the corners."""
    out = [fill_all(BLUE.line)]
    shape = [rect(2, 2, 60, 60, 4)]
    rnd = random.Random(64)
    grain = ''.join(circle(rnd.uniform(8, 56), rnd.uniform(8, 56), rnd.uniform(0.8, 1.5)).svg(
        fill=BLUE.shade if rnd.random() < 0.6 else BLUE.hi, opacity='0.6') for _ in range(14))
    inner = (grain +
             rect(14, 14, 36, 36, 4).svg(fill='none', stroke=BLUE.shade, stroke_width=3) +
             rect(15.5, 15.5, 36, 36, 4).svg(fill='none', stroke=BLUE.hi, stroke_width=1.5, opacity=0.7) +
             ''.join(circle(x, y, 2.2).svg(fill=BLUE.line) for x, y in ((9, 9), (55, 9), (9, 55), (55, 55))) +
             ''.join(circle(x - 0.7, y - 0.7, 0.8).svg(fill=BLUE.hi) for x, y in ((9, 9), (55, 9), (9, 55), (55, 55))))
    out.append(shaded(doc, shape, BLUE, lit=(3.5, 4), dark=(4, 5.5), outline='', extra=inner))
    return ''.join(out)


# Brick colours: a few close shades of one clay, so a wall has life without a pattern.
def _brick_tones():
    base = BRICK.fill
    return [BRICK,
            Pal(mix(base, '#8a3a22', 0.35), dark='#2a0e08'),
            Pal(mix(base, '#c98a52', 0.22), dark='#2a0e08'),
            Pal(mix(base, '#7a4a3a', 0.30), dark='#2a0e08')]


# tone of each brick, by row and by brick in that row (two whole bricks per row and tile);
# chosen by hand so no two neighbours match and no column or diagonal repeats
BRICK_TONES = [(0, 1), (2, 0), (1, 3), (0, 1)]
# (row, brick, x inside it): a notch knocked out of the top edge
BRICK_CHIPS = [(0, 1, 20), (2, 0, 8), (3, 1, 22)]


def bricks_brown(doc):
    out = [fill_all(BRICK.line)]
    tones = _brick_tones()
    for row in range(4):
        y = row * 16 + 1.5
        off = 16 if row % 2 else 0
        for k in range(-1, 3):
            x = k * 32 + off + 1.5
            if x > 64 or x + 29 < 0:
                continue
            brick = k % 2
            pal = tones[BRICK_TONES[row][brick]]
            extra = ''
            for r, b, cx in BRICK_CHIPS:
                if (r, b) == (row, brick):
                    extra += path('M%s,%s l3,4 l4,-1 l2,-4 Z' % (f(x + cx), f(y - 1))).svg(fill=BRICK.line)
            # a faint grain line along each brick
            extra += line([(x + 5, y + 8.5), (x + 24, y + 8.5)], pal.shade, 1.2, opacity=0.45)
            out.append(shaded(doc, [rect(x, y, 29, 13, 2.5)], pal, lit=(2, 2.5), dark=(2.5, 3), outline='',
                              extra=extra))
    return ''.join(out)


def spikes(doc):
    out = []
    # base plate runs the full width so rows of spikes read as one strip
    plate = [rect(-EXT, 50, 64 + 2 * EXT, 11, 3)]
    for i in range(4):
        x = i * 16
        left = [(x + 1, 51), (x + 8, 5), (x + 8, 51)]
        right = [(x + 8, 5), (x + 15, 51), (x + 8, 51)]
        out.append(path(pts_d([(x + 1, 51), (x + 8, 5), (x + 15, 51)]) + ' Z').svg(
            fill=STEEL.line, stroke=STEEL.line, stroke_width=6, stroke_linejoin='round'))
        out.append(path(pts_d(left) + ' Z').svg(fill=STEEL.hi))
        out.append(path(pts_d(right) + ' Z').svg(fill=STEEL.shade))
        # a red glint at each tip says "this hurts"
        out.append(path(pts_d([(x + 8, 5), (x + 10.6, 21), (x + 5.4, 21)]) + ' Z').svg(fill=RED.fill))
        out.append(path(pts_d([(x + 8, 5), (x + 8, 21), (x + 5.4, 21)]) + ' Z').svg(fill=RED.hi))
    out.append(''.join(p.svg(fill=INK, stroke=INK, stroke_width=6) for p in plate))
    stripes = ''.join(path(pts_d([(x, 50), (x + 8, 50), (x + 2, 61), (x - 6, 61)]) + ' Z').svg(fill=YELLOW.fill)
                      for x in range(0, 72, 16))
    out.append(shaded(doc, plate, PLATE, lit=(0, 2.5), dark=(0, 3), outline='',
                      extra=stripes))
    return ''.join(out)


def lava_top(doc):
    glow = doc.gradient([(0, '#ffe46a'), (0.25, '#ffa21c'), (0.6, '#f2541b'), (1, '#b52010')])
    halo = doc.gradient([(0, '#ff8a1c', 0), (1, '#ff8a1c', 0.55)])
    surf = [(x, 9 + 2.6 * math.sin(2 * math.pi * x / 32)) for x in range(-4, 69, 2)]
    body = pts_d(surf) + ' L68,64 L-4,64 Z'
    out = ['<rect x="0" y="0" width="64" height="10" fill="url(#%s)"/>' % halo,
           path(body).svg(fill='url(#%s)' % glow)]
    # bright crest under the surface, then slow dark ripples lower down
    out.append(line([(x, y + 3) for x, y in surf], '#fff3a0', 3))
    for y, ph in ((30, 0.0), (46, 1.7)):
        pts = [(x, y + 2 * math.sin(2 * math.pi * x / 32 + ph)) for x in range(-4, 69, 2)]
        out.append(line(pts, '#c8300f', 2.5, opacity=0.55))
    for x, y, r in ((14, 24, 3.2), (44, 38, 4.2), (27, 53, 2.6), (55, 19, 2)):
        out.append(circle(x, y, r).svg(fill='#ffd24a', stroke='#fff3a0', stroke_width=1.5))
        out.append(circle(x - r * 0.35, y - r * 0.35, r * 0.35).svg(fill='#fffbe0'))
    out.append(line([(x, y) for x, y in surf], '#ff6a1a', 2.5))
    return ''.join(out)


def lock(doc, pal):
    shape = [rect(3, 3, 58, 58, 7)]
    plate = [rect(18, 14, 28, 36, 8)]
    hole = path('M32,22.5 a6.5,6.5 0 0 1 3.6,11.9 L38,43 L26,43 L28.4,34.4 A6.5,6.5 0 0 1 32,22.5 Z')
    inner = (shaded(doc, plate, Pal(mix(pal.fill, '#ffffff', 0.18)), lit=(2, 2.5), dark=(2, 3), outline=pal.line, ow=2)
             + hole.svg(fill=INK)
             + ''.join(circle(x, y, 2.3).svg(fill=pal.line) for x, y in ((10, 10), (54, 10), (10, 54), (54, 54))))
    return shaded(doc, shape, pal, lit=(3.5, 4), dark=(4, 5.5), extra=inner)
