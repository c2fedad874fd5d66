"""Terrain tiles: every piece is 64x64 and joins its neighbours without a seam.

A piece's shape runs 20 units past each side that joins another piece, so outlines, rims and
corners only appear on the outer sides; everything inside is periodic in 64 (or 32) units.
"""

import math

from svg import (BLUE, BRICK, EARTH, GREEN, INK, STEEL, RED, YELLOW, Pal, circle, ellipse, fill_all,
                 line, path, pts_d, rect, shaded, mix)

EXT = 20          # how far a shape runs past a joined side
INSET = 3         # outer sides: the outline then ends exactly at the tile edge
CORNER = 11
PLATE = Pal('#3a4152')  # the dark steel the spikes stand on


def grass_edge(x):
    """Lower edge of the grass: soft scallops, period 32, so every piece meets its neighbour."""
    return 20.0 + 3.6 * math.sin(2 * math.pi * x / 32 + 0.6)


# Pebbles stay 9+ units inside the tile, so they never cross a seam.
PEBBLES = [(16, 40, 5.0, 3.4), (45, 32, 4.0, 2.8), (36, 50, 5.2, 3.4), (54, 47, 2.8, 2.1),
           (21, 53, 2.6, 1.9), (28, 14, 4.2, 2.8), (52, 12, 2.8, 2.0), (11, 25, 2.2, 1.7)]


def earth_paint(tone, grass):
    p = [fill_all(EARTH[tone])]
    if tone == 'fill':
        for (x, y, rx, ry) in PEBBLES:
            p.append(ellipse(x, y, rx, ry).svg(fill=EARTH.shade))
            p.append(ellipse(x - rx * 0.3, y - ry * 0.35, rx * 0.45, ry * 0.4).svg(fill=EARTH.hi))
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
    shape = [rect(3, 3, 58, 58, 7)]
    inner = (rect(14, 14, 36, 36, 4).svg(fill='none', stroke=BLUE.shade, stroke_width=3) +
             rect(15.5, 15.5, 36, 36, 4).svg(fill='none', stroke=BLUE.hi, stroke_width=1.5, opacity=0.7) +
             ''.join(circle(x, y, 2.2).svg(fill=BLUE.line) for x, y in ((9, 9), (55, 9), (9, 55), (55, 55))))
    return shaded(doc, shape, BLUE, lit=(3.5, 4), dark=(4, 5.5), extra=inner)


def bricks_brown(doc):
    out = [fill_all(BRICK.line)]
    tone = [BRICK, Pal(mix(BRICK.fill, '#8a3a22', 0.35), dark='#2a0e08')]
    for row in range(4):
        y = row * 16 + 1.5
        off = 16 if row % 2 else 0
        for k in range(-1, 3):
            x = k * 32 + off + 1.5
            if x > 64 or x + 29 < 0:
                continue
            pal = tone[(row + k) % 2]
            out.append(shaded(doc, [rect(x, y, 29, 13, 2.5)], pal, lit=(2, 2.5), dark=(2.5, 3), outline=''))
    # a few chips, kept off the seams
    for x, y in ((12, 7), (41, 24), (24, 40), (50, 55)):
        out.append(circle(x, y, 1.3).svg(fill=BRICK.line, opacity=0.6))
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
