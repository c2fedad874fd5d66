"""The title picture: the game's own pieces put together into one scene."""

import math
import random

import creatures
import items
import terrain
from svg import BLUE, GREEN, PINK, PURPLE, YELLOW, f, group, mirrored, path, pts_d, circle, rect


def _tile(doc, body, x, y, s, clip=False):
    """A 64-unit picture placed at (x, y), scaled by s. Terrain is cut to its tile, as the game
    cuts it, since its shapes run past the sides that join a neighbour."""
    extra = ''
    if clip:
        extra = ' clip-path="url(#%s)"' % doc.clip([rect(0, 0, 64, 64)])
    return group(body, x, y, s, extra)


def intro(doc):
    W, H = 1280, 600
    sky = doc.gradient([(0, '#14203f'), (0.55, '#2c4680'), (1, '#5b7cc0')])
    out = ['<rect width="%d" height="%d" fill="url(#%s)"/>' % (W, H, sky)]
    rnd = random.Random(7)
    for _ in range(90):
        x, y = rnd.uniform(0, W), rnd.uniform(0, 330)
        r = rnd.choice((0.9, 1.2, 1.6, 2.2))
        out.append(circle(x, y, r).svg(fill='#ffffff', opacity=f(rnd.uniform(0.35, 0.9))))
    moon = doc.radial([(0, '#fff6d0', 0.5), (1, '#fff6d0', 0)])
    out.append(circle(1130, 92, 95).svg(fill='url(#%s)' % moon))
    out.append(circle(1130, 92, 42).svg(fill='#fff3c4'))
    out.append(circle(1145, 80, 9).svg(fill='#efe0a8'))
    out.append(circle(1118, 108, 6).svg(fill='#efe0a8'))
    # two ranges of soft hills, far and near
    for base, amp, period, colour, ph in ((410, 38, 420, '#25406e', 0.3), (440, 30, 300, '#1f5a5a', 1.9)):
        pts = [(x, base - amp * (0.6 + 0.4 * math.sin(2 * math.pi * x / period + ph))
                - 12 * math.sin(2 * math.pi * x / (period * 0.37) + ph * 2)) for x in range(-10, W + 11, 10)]
        out.append(path(pts_d(pts) + ' L%d,%d L-10,%d Z' % (W + 10, H, H)).svg(fill=colour))
    s = 2.0
    t = 64 * s
    ground_y = 472
    # the ground: a grass block wider than the picture
    for i in range(-1, 11):
        x = i * t
        out.append(_tile(doc, terrain.grass_piece(doc, 1, 0, 0, 0), x, ground_y, s, True))
        out.append(_tile(doc, terrain.grass_piece(doc, 0, 0, 0, 0), x, ground_y + t, s, True))
    # a floating platform with the gem above it
    px0, py0 = 460, 330
    pieces = [terrain.cloud_piece(doc, 1, 0), terrain.cloud_piece(doc, 0, 1)]
    for i, body in enumerate(pieces):
        out.append(_tile(doc, body, px0 + i * 64 * 1.5, py0, 1.5, True))
    glow = doc.radial([(0, '#9ec0ff', 0.6), (1, '#9ec0ff', 0)])
    out.append(circle(556, 262, 70).svg(fill='url(#%s)' % glow))
    out.append(_tile(doc, items.gem(doc, BLUE),
                     556 - 48, 262 - 50, 1.5))
    # coins on the way
    for cx, cy in ((330, 392), (400, 372), (700, 380)):
        out.append(_tile(doc, items.coin_front(doc), cx - 24, cy - 24, 0.75))
    # the hero walks in from the left
    feet = ground_y + terrain.INSET * s
    out.append(_tile(doc, creatures.hero_body(doc, GREEN, 'walk_a', 'hero'), 130, feet - 59 * s, s))
    # the four figures wait on the right, facing the hero
    for k, (name, pal) in enumerate((('pink', PINK), ('purple', PURPLE), ('yellow', YELLOW), ('green', GREEN))):
        x = 770 + k * 118
        body = mirrored(doc, 64, lambda n=name, p=pal: creatures.hero_body(doc, p, 'stand', n))
        out.append(_tile(doc, body, x, feet - 59 * s, s))
    out.append(_title(doc, W))
    return ''.join(out)


def _title(doc, W):
    fill = doc.gradient([(0, '#fff6b0'), (0.45, '#ffd21f'), (1, '#f59a12')])
    common = ('x="%d" y="190" font-family="FreeSans" font-weight="bold" font-size="150" text-anchor="middle" '
              'letter-spacing="2"' % (W // 2))
    title = 'Four Figures'
    # a soft drop shadow, a fat dark rim, then the gold face with a faint light edge
    shadow = ('<text %s fill="#0b1226" opacity="0.45" stroke="#0b1226" stroke-width="22" stroke-linejoin="round" '
              'transform="translate(6 9)">%s</text>' % (common, title))
    rim = '<text %s fill="#7a3a06" stroke="#5a2606" stroke-width="20" stroke-linejoin="round">%s</text>' % (
        common, title)
    face = '<text %s fill="url(#%s)" stroke="#ffffff" stroke-opacity="0.35" stroke-width="3">%s</text>' % (
        common, fill, title)
    return shadow + rim + face
