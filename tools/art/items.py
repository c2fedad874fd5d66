"""Pick-ups, props and heads-up display pictures: all on transparency."""

from svg import (FLAME, GOLD, RED, SLATE, STEEL, WHITE, WOOD, YELLOW, Pal, capsule, circle, ellipse, f,
                 halo, heart_d, line, mix, path, poly, rect, shaded, sparkle_d, star_d)


def sparkle(cx, cy, r, opacity=1.0):
    return path(sparkle_d(cx, cy, r)).svg(fill=WHITE, opacity=f(opacity) if opacity != 1 else None)


# ---------------------------------------------------------------- keys

def _key_shapes():
    """A key lying on its side, bow on the left, in a 64-unit box around (32, 32)."""
    bow = path('M17,20 a12,12 0 1 0 0.01,0 Z M17,27 a5,5 0 1 1 -0.01,0 Z', evenodd=True)
    shaft = rect(26, 28.5, 30, 8, 3)
    bits = [rect(41, 33, 6, 11, 2), rect(50, 33, 6, 14, 2)]
    return [bow], [shaft] + bits


def key_body(doc, pal):
    bow, rest = _key_shapes()
    out = shaded(doc, rest, pal, lit=(2, 2.5), dark=(2, 3))
    out += shaded(doc, bow, pal, lit=(2.5, 3), dark=(3, 4))
    out += ellipse(12.5, 25, 3.2, 2).svg(fill=pal.glint, opacity=0.85, transform='rotate(-35 12.5 25)')
    return out


def key(doc, pal):
    # a soft shadow under it: it lies on the ground
    shadow = ellipse(33, 56, 24, 3.5).svg(fill='#000000', opacity=0.28)
    body = '<g transform="rotate(-18 32 32) translate(0 2)">%s</g>' % key_body(doc, pal)
    return shadow + body + sparkle(51, 15, 5.5)


def hud_key(doc, pal):
    # the same key turned on the diagonal fills the square HUD slot
    turn = 'rotate(-45 32 32) translate(-2 0) scale(1.0) translate(-0.5 -0.5)'
    return halo(doc, '<g transform="%s">%s</g>' % (turn, key_body(doc, pal)))


def hud_coin(doc):
    # the play field's coin, a little smaller so its ring and shadow fit the slot
    return halo(doc, '<g transform="translate(32 32) scale(0.92) translate(-32 -32)">%s</g>' % coin_front(doc))


# ---------------------------------------------------------------- gems

def gem(doc, pal):
    top_l, top_r = (20, 13), (44, 13)
    left, right = (7, 27), (57, 27)
    mid_l, mid_r = (23, 27), (41, 27)
    bottom = (32, 56)
    outline = [poly([top_l, top_r, right, bottom, left])]
    out = [outline[0].svg(fill=pal.line, stroke=pal.line, stroke_width=6, stroke_linejoin='round')]
    facets = [
        ([top_l, top_r, mid_r, mid_l], pal.hi),
        ([left, top_l, mid_l], pal.glint),
        ([top_r, right, mid_r], pal.fill),
        ([left, mid_l, bottom], pal.fill),
        ([mid_l, mid_r, bottom], mix(pal.fill, pal.shade, 0.5)),
        ([mid_r, right, bottom], pal.shade),
    ]
    for pts, c in facets:
        out.append(poly(pts).svg(fill=c, stroke=c, stroke_width=0.6, stroke_linejoin='round'))
    # facet edges, faint
    for a, b in ((left, right), (mid_l, bottom), (mid_r, bottom), (top_l, mid_l), (top_r, mid_r)):
        out.append(line([a, b], pal.line, 1.2, opacity=0.35))
    out.append(poly([(23, 16), (29, 16), (26, 24)]).svg(fill=WHITE, opacity=0.7))
    out.append(sparkle(15, 15, 7))
    out.append(sparkle(50, 43, 4, 0.85))
    return ''.join(out)


# ---------------------------------------------------------------- coins

def coin_front(doc):
    out = shaded(doc, [circle(32, 32, 24)], GOLD, lit=(3, 3.5), dark=(3.5, 4.5))
    out += circle(32, 32, 17).svg(fill='none', stroke=GOLD.shade, stroke_width=3)
    out += circle(32.8, 33, 17).svg(fill='none', stroke=GOLD.hi, stroke_width=1.2, opacity=0.8)
    out += path(star_d(33, 34, 10, 4.4)).svg(fill=GOLD.shade)
    out += path(star_d(32, 32.5, 10, 4.4)).svg(fill=GOLD.hi)
    out += ellipse(20, 19, 4, 2.5, -40).svg(fill=GOLD.glint, opacity=0.9)
    out += sparkle(48, 13, 5)
    return out


def coin_side(doc):
    """The same coin half turned: a narrower face with its star squeezed, and the milled rim
    showing beside it. Wide enough that a row of coins never blinks out between frames."""
    rim = [ellipse(36, 32, 14, 24), rect(29, 8, 7, 48)]
    milling = ''.join(line([(40, y), (50.5, y)], GOLD.line, 1.4, opacity=0.55) for y in range(14, 52, 5))
    out = shaded(doc, rim, Pal(GOLD.shade, dark='#5a2000', line=0.45), lit=(1, 1), dark=(2, 3),
                 outline=GOLD.line, extra=milling)
    out += shaded(doc, [ellipse(28.5, 32, 14, 24)], GOLD, lit=(2.5, 3.5), dark=(3, 4.5), outline=GOLD.line)
    out += ellipse(28.5, 32, 9.5, 17).svg(fill='none', stroke=GOLD.shade, stroke_width=3)
    out += ellipse(29.1, 33, 9.5, 17).svg(fill='none', stroke=GOLD.hi, stroke_width=1.2, opacity=0.8)
    squeeze = 'translate(28.5 0) scale(0.58 1) translate(-28.5 0)'
    out += '<g transform="%s">%s%s</g>' % (squeeze, path(star_d(29.5, 34, 10, 4.4)).svg(fill=GOLD.shade),
                                           path(star_d(28.5, 32.5, 10, 4.4)).svg(fill=GOLD.hi))
    out += ellipse(21, 19, 2.6, 2.4, -40).svg(fill=GOLD.glint, opacity=0.9)
    return out


# ---------------------------------------------------------------- torch

def torch(doc, frame):
    glow = doc.radial([(0, '#ffb23a', 0.55), (0.5, '#ff8a1c', 0.22), (1, '#ff6a00', 0)])
    out = [circle(32, 27, 27).svg(fill='url(#%s)' % glow)]
    # wall bracket, then the handle through it
    out.append(shaded(doc, capsule(32, 38, 32, 58, 4.5), WOOD, lit=(2, 2), dark=(2.5, 2.5)))
    out.append(shaded(doc, [rect(24, 46, 16, 6, 2)], STEEL, lit=(1.5, 2), dark=(1.5, 2)))
    out.append(shaded(doc, [path('M22,31 L42,31 L39,40 L25,40 Z')], STEEL, lit=(2, 2), dark=(2, 2.5)))
    if frame == 0:
        outer = 'M32,3 C36,11 44,15 43,24 C42.5,29 38,32 32,32 C26,32 21.5,29 21,24 C20.5,17 27,14 32,3 Z'
        inner = 'M32,13 C34,18 38,20 37.5,25 C37,28.5 35,30 32,30 C29,30 26.5,28 26.7,24.5 C27,20.5 31,18 32,13 Z'
        core = ellipse(32, 26, 3.2, 4)
        spark = circle(24, 10, 1.6)
    else:
        outer = 'M30,1 C28,9 21,14 21,23 C21,29 26,32 32,32 C38,32 43,29 43,23.5 C43,16 37,13 35,6 C34,11 33,12 30,1 Z'
        inner = ('M31,11 C30,16 26.5,19 26.5,24.5 C26.5,28 29,30 32,30 C35,30 37.5,28 37.5,25 '
                 'C37.5,21 34,19 33.5,15 C33,17 32,17 31,11 Z')
        core = ellipse(32, 25.5, 3, 4.4)
        spark = circle(41, 8, 1.6)
    flame = (shaded(doc, [path(outer)], FLAME, lit=(2, 2.5), dark=(2, 2.5)) + path(inner).svg(fill=YELLOW.fill) +
             core.svg(fill='#fff8d8') + spark.svg(fill=YELLOW.hi))
    # the flame's tip and its outline stay inside the tile
    out.append('<g transform="translate(0 4)">%s</g>' % flame)
    return ''.join(out)


# ---------------------------------------------------------------- hearts

def heart_pickup(doc):
    out = ellipse(32, 56, 14, 2.8).svg(fill='#000000', opacity=0.25)
    out += shaded(doc, [path(heart_d(32, 32, 38))], RED, lit=(3, 3.5), dark=(3.5, 4.5))
    out += ellipse(22, 23, 4.5, 3, -35).svg(fill=RED.glint, opacity=0.9)
    out += sparkle(51, 15, 5.5)
    return out


EMPTY = Pal('#4a5064', dark='#0a0c14', line=0.5)


def hud_heart(doc, kind):
    shape = [path(heart_d(31.5, 31.5, 46))]
    gloss = ellipse(20.5, 21.5, 5.5, 3.6, -35).svg(fill=RED.glint, opacity=0.9)
    if kind == 'full':
        return halo(doc, shaded(doc, shape, RED, lit=(2, 2), dark=(2.5, 3)) + gloss, ring=1.2, drop=(0.8, 1.2))
    if kind == 'empty':
        return halo(doc, shaded(doc, shape, EMPTY, lit=(2, 2), dark=(2.5, 3)), ring=1.2, drop=(0.8, 1.2))
    left = doc.clip([rect(-10, -10, 41.5, 84)])
    right = doc.clip([rect(31.5, -10, 42, 84)])
    return halo(doc, '<g clip-path="url(#%s)">%s</g>' % (right, shaded(doc, shape, EMPTY, lit=(2, 2), dark=(2.5, 3))) +
                '<g clip-path="url(#%s)">%s%s</g>' % (left, shaded(doc, shape, RED, lit=(2, 2), dark=(2.5, 3)), gloss),
                ring=1.2, drop=(0.8, 1.2))


# ---------------------------------------------------------------- lever

def lever(doc, pulled):
    tip = (49, 19) if pulled else (15, 19)
    out = [shaded(doc, capsule(32, 50, tip[0], tip[1], 3), STEEL, lit=(1.5, 1.5), dark=(1.5, 1.5))]
    out.append(shaded(doc, [circle(tip[0], tip[1], 7)], RED, lit=(2, 2.5), dark=(2.5, 3)))
    out.append(ellipse(tip[0] - 2.5, tip[1] - 3, 2.4, 1.6, -30).svg(fill=RED.glint, opacity=0.9))
    # the base sits on the floor of the tile
    base = [path('M13,61 L13,53 C13,45 21,41 32,41 C43,41 51,45 51,53 L51,61 Z')]
    out.append(shaded(doc, base, SLATE, lit=(2.5, 3), dark=(2.5, 3.5)))
    out.append(circle(32, 50, 4).svg(fill=SLATE.line))
    out.append(circle(31.3, 49.3, 1.5).svg(fill=SLATE.hi))
    for x in (19, 45):
        out.append(circle(x, 56, 1.8).svg(fill=SLATE.line))
    return ''.join(out)


# ---------------------------------------------------------------- digits

def digit(doc, n):
    grad = doc.gradient([(0, '#ffffff'), (0.55, '#f2f5fa'), (1, '#c9d3e2')])
    # the dark rim is drawn into the digit: it reads over sky, grass or a passing enemy
    return halo(doc, '<text x="15.5" y="35" font-family="FreeSans" font-weight="bold" font-size="41" '
                'text-anchor="middle" fill="url(#%s)" stroke="#161b2a" stroke-width="5" '
                'stroke-linejoin="round" paint-order="stroke">%d</text>' % (grad, n), ring=0.8, drop=(1, 1.5))
