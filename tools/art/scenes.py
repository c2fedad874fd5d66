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


# The picture is wider than most screens; the title screen centres it and cuts the sides. Its
# middle 1280 columns carry everything that matters, so a 1280-wide screen loses nothing; the
# rest is more of the same world for wider screens, and every edge fades into the screen's black.
W, H = 2560, 600
MID = (W - 1280) // 2


def intro(doc):
    sky = doc.gradient([(0, '#14203f'), (0.55, '#2c4680'), (1, '#5b7cc0')])
    out = ['<rect width="%d" height="%d" fill="url(#%s)"/>' % (W, H, sky)]
    rnd = random.Random(7)
    for _ in range(180):
        x, y = rnd.uniform(0, W), rnd.uniform(0, 330)
        r = rnd.choice((0.9, 1.2, 1.6, 2.2))
        out.append(circle(x, y, r).svg(fill='#ffffff', opacity=f(rnd.uniform(0.35, 0.9))))
    moon = doc.radial([(0, '#fff6d0', 0.5), (1, '#fff6d0', 0)])
    mx, my = MID + 1130, 92
    out.append(circle(mx, my, 95).svg(fill='url(#%s)' % moon))
    out.append(circle(mx, my, 42).svg(fill='#fff3c4'))
    out.append(circle(mx + 15, my - 12, 9).svg(fill='#efe0a8'))
    out.append(circle(mx - 12, my + 16, 6).svg(fill='#efe0a8'))
    # two ranges of soft hills, far and near
    for base, amp, period, colour, ph in ((410, 38, 420, '#25406e', 0.3), (440, 30, 300, '#1f5a5a', 1.9)):
        pts = [(x, base - amp * (0.6 + 0.4 * math.sin(2 * math.pi * x / period + ph))
                - 12 * math.sin(2 * math.pi * x / (period * 0.37) + ph * 2)) for x in range(-10, W + 11, 10)]
        out.append(path(pts_d(pts) + ' L%d,%d L-10,%d Z' % (W + 10, H, H)).svg(fill=colour))
    s = 2.0
    t = 64 * s
    ground_y = 472
    feet = ground_y + terrain.INSET * s
    # the ground: a grass block wider than the picture
    for i in range(-1, W // int(t) + 1):
        x = i * t
        out.append(_tile(doc, terrain.grass_piece(doc, 1, 0, 0, 0), x, ground_y, s, True))
        out.append(_tile(doc, terrain.grass_piece(doc, 0, 0, 0, 0), x, ground_y + t, s, True))
    out.append(_sides(doc, feet))
    # a floating platform with the gem above it
    px0, py0 = MID + 470, 392
    pieces = [terrain.cloud_piece(doc, 1, 0), terrain.cloud_piece(doc, 0, 1)]
    for i, body in enumerate(pieces):
        out.append(_tile(doc, body, px0 + i * 64 * 1.5, py0, 1.5, True))
    glow = doc.radial([(0, '#9ec0ff', 0.6), (1, '#9ec0ff', 0)])
    gx, gy = px0 + 96, 338
    out.append(circle(gx, gy, 64).svg(fill='url(#%s)' % glow))
    out.append(_tile(doc, items.gem(doc, BLUE), gx - 48, gy - 52, 1.5))
    # coins on the way
    for cx, cy in ((MID + 330, 400), (MID + 400, 380), (MID + 730, 400)):
        out.append(_tile(doc, items.coin_front(doc), cx - 24, cy - 24, 0.75))
    # the hero walks in from the left
    out.append(_tile(doc, creatures.hero_body(doc, GREEN, 'walk_a', 'hero'), MID + 130, feet - 59 * s, s))
    # the four figures wait on the right, facing the hero
    for k, (name, pal) in enumerate((('pink', PINK), ('purple', PURPLE), ('yellow', YELLOW), ('green', GREEN))):
        x = MID + 790 + k * 112
        body = mirrored(doc, 64, lambda n=name, p=pal: creatures.hero_body(doc, p, 'stand', n))
        out.append(_tile(doc, body, x, feet - 59 * s, s))
    out.append(_title(doc, W))
    out.append(_press_a_key(doc))
    out.append(_fade(doc))
    return ''.join(out)


def _sides(doc, feet):
    """More of the world left and right of the middle: a wider screen shows a scene, not a frame."""
    out = []
    # left: a stepped grass hill with a cloud above it, a slime on the way
    heights = [2, 2, 1, 1]
    x0 = MID - 560
    for c, h in enumerate(heights):
        for r in range(h):
            left = c == 0 or heights[c - 1] <= r
            right = c == len(heights) - 1 or heights[c + 1] <= r
            body = terrain.grass_piece(doc, r == h - 1, 0, left, right)
            out.append(_tile(doc, body, x0 + c * 128, feet - 6 - (r + 1) * 128, 2.0, True))
    for i, body in enumerate([terrain.cloud_piece(doc, 1, 0), terrain.cloud_piece(doc, 0, 0),
                              terrain.cloud_piece(doc, 0, 1)]):
        out.append(_tile(doc, body, 330 + i * 96, 120, 1.5, True))
    for k in range(3):
        out.append(_tile(doc, items.coin_front(doc), 358 + k * 96, 66, 0.75))
    out.append(_tile(doc, creatures.enemy(doc, 'slime_normal_walk', 'a', False), MID - 170, feet - 118, 1.75))
    # right: a brick tower with a torch on it, a bee on patrol, a snail at its foot
    bx = MID + 1280 + 150
    for r in range(2):
        for c in range(2):
            out.append(_tile(doc, terrain.bricks_brown(doc), bx + c * 128, feet - 6 - (r + 1) * 128, 2.0, True))
    out.append(_tile(doc, items.torch(doc, 0), bx + 128 - 56, feet - 6 - 256 + 24, 1.75))
    out.append(_tile(doc, creatures.enemy(doc, 'bee', 'a', True), MID + 1280 + 10, 230, 1.75))
    out.append(_tile(doc, creatures.enemy(doc, 'snail_walk', 'a', True), bx + 280, feet - 112, 1.75))
    for k in range(2):
        out.append(_tile(doc, items.coin_front(doc), bx + 300 + k * 70, 320, 0.75))
    return ''.join(out)


def _press_a_key(doc):
    """The invitation, in the middle, between the title and the scene."""
    cx, cy, w, h = W // 2, 262, 520, 58
    pill = rect(cx - w / 2, cy - h / 2, w, h, h / 2)
    out = pill.svg(fill='#0b1226', opacity='0.62', stroke='#fff6b0', stroke_width=3, stroke_opacity='0.85')
    out += ('<text x="%d" y="%d" font-family="FreeSans" font-weight="bold" font-size="36" text-anchor="middle" '
            'fill="#ffffff" letter-spacing="1">Press any key to start</text>' % (cx, cy + 12))
    return out


def _fade(doc):
    """The bottom and the far sides melt into the black the title screen is drawn on."""
    down = doc.gradient([(0, '#000000', 0), (0.55, '#000000', 0.55), (1, '#000000', 1)])
    left = doc.gradient([(0, '#000000', 1), (1, '#000000', 0)], x1=0, y1=0, x2=1, y2=0)
    right = doc.gradient([(0, '#000000', 0), (1, '#000000', 1)], x1=0, y1=0, x2=1, y2=0)
    return ('<rect x="0" y="500" width="%d" height="%d" fill="url(#%s)"/>' % (W, H - 500, down) +
            '<rect x="0" y="0" width="120" height="%d" fill="url(#%s)"/>' % (H, left) +
            '<rect x="%d" y="0" width="120" height="%d" fill="url(#%s)"/>' % (W - 120, H, right))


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
