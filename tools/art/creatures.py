"""The hero, the four figures and the enemies.

Creatures are drawn facing one way and mirrored for the other; doc.m tells the drawing
which way it is mirrored, so highlights and rims still fall on the top-left.
"""

import math

from svg import (CREAM, EYE_WHITE, GOLD, GREEN, INK, PINK, PURPLE, RED, SHELL, TEAL, WHITE, WING,
                 YELLOW, Pal, capsule, circle, ellipse, f, halo, line, mirrored, path, poly, rect, shaded, group, mix)

FIGURE_COLOURS = {'pink': PINK, 'purple': PURPLE, 'yellow': YELLOW, 'green': GREEN}


def gloss(doc, cx, cy, rx, ry, colour, opacity=0.8):
    """A highlight spot; pass coordinates as seen unmirrored, it lands top-left either way."""
    rot = -35 * doc.m
    return ellipse(cx, cy, rx, ry, rot).svg(fill=colour, opacity=f(opacity))


def eye(doc, cx, cy, rx, ry, look_x, look_y=0.5, pupil=None):
    pupil = pupil or min(rx, ry) * 0.62
    px, py = cx + look_x, cy + look_y
    return (ellipse(cx, cy, rx, ry).svg(fill=EYE_WHITE, stroke=INK, stroke_width=1.6) +
            circle(px, py, pupil).svg(fill=INK) +
            circle(shine_x(doc, px, 0.9), py - pupil * 0.45, pupil * 0.38).svg(fill=WHITE))


def smile(x1, y1, cx, cy, x2, y2, w):
    return '<path d="M%s,%s Q%s,%s %s,%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round"/>' % (
        f(x1), f(y1), f(cx), f(cy), f(x2), f(y2), INK, f(w))


def shine_x(doc, x, d):
    """x shifted by d toward the picture's left, whichever way we are mirrored."""
    return x - d * doc.m


# ---------------------------------------------------------------- the hero and the figures

def accessory(doc, name, pal, cx, top, s=1.0):
    """What tells the four figures apart at a glance, worn on top of the head."""
    if name == 'hero':
        return ''  # the hero's cap is drawn with the head (hero_cap)
    if name == 'green':
        x, y = cx + 7 * s, top + 2 * s
        petal = Pal('#fff4fb')
        petals = [circle(x + 4.2 * s * math.cos(math.radians(a)), y + 4.2 * s * math.sin(math.radians(a)), 3 * s)
                  for a in range(-90, 270, 72)]
        return (shaded(doc, petals, petal, lit=(0.6, 0.6), dark=(0.8, 1), outline=Pal('#e88ac0'), ow=2) +
                shaded(doc, [circle(x, y, 2.6 * s)], YELLOW, lit=(0.5, 0.5), dark=(0.6, 0.8), ow=1.6))
    if name == 'pink':
        bow = Pal(mix(PINK.fill, RED.fill, 0.35))
        x, y = cx + 8 * s, top + 3 * s
        wings = [path('M%s,%s L%s,%s L%s,%s Z' % (f(x), f(y), f(x - 9 * s), f(y - 6 * s), f(x - 8 * s), f(y + 6 * s))),
                 path('M%s,%s L%s,%s L%s,%s Z' % (f(x), f(y), f(x + 9 * s), f(y - 6 * s), f(x + 8 * s), f(y + 6 * s)))]
        return (shaded(doc, wings, bow, lit=(1, 1), dark=(1, 1.5), ow=2.2) +
                shaded(doc, [circle(x, y, 3 * s)], bow, lit=(0.8, 0.8), dark=(0.8, 0.8), ow=2.2))
    if name == 'purple':
        y = top + 3 * s
        crown = [path('M%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s L%s,%s Z' % (
            f(cx - 10 * s), f(y + 4 * s), f(cx - 11 * s), f(y - 7 * s), f(cx - 5 * s), f(y - 2 * s),
            f(cx), f(y - 9 * s), f(cx + 5 * s), f(y - 2 * s), f(cx + 11 * s), f(y - 7 * s), f(cx + 10 * s),
            f(y + 4 * s)))]
        return (shaded(doc, crown, GOLD, lit=(1.2, 1.2), dark=(1.2, 1.5), ow=2.2) +
                circle(cx, y, 1.8 * s).svg(fill=RED.fill))
    if name == 'yellow':
        out = ''
        for dx in (-7, 7):
            out += line([(cx + dx * 0.6 * s, top + 4 * s), (cx + dx * s, top - 4 * s)], YELLOW.line, 2.4 * s)
            out += shaded(doc, [circle(cx + dx * s, top - 5 * s, 3.2 * s)], Pal('#ff9a2a'), lit=(0.8, 0.8),
                          dark=(0.8, 1), ow=2.2)
        return out
    return ''


# Poses: far leg, near leg (hip, foot, or hip, knee, foot); far arm, near arm (shoulder, hand);
# body bob; lift of the feet on the ground. Arms hang at the body's sides so the silhouette
# stays clear. The two walking frames are the two ends of a stride, so each limb swaps sides
# between them: a wide step with the near leg ahead, then the near leg swinging through
# behind, its foot off the ground, while the far leg takes the weight.
POSES = {
    'walk_a': dict(legs=(((28, 43), (18.5, 53)), ((36, 43), (46, 53))),
                   arms=(((25, 35), (45, 40)), ((39, 35), (17.5, 41))), bob=0.0, lift=0.0),
    'walk_b': dict(legs=(((29, 43), (35, 53)), ((35.5, 43), (31, 48.5), (23, 46.5))),
                   arms=(((25, 35), (16.5, 39.5)), ((39, 35), (48, 37.5))), bob=-3.0, lift=0.0),
    'stand': dict(legs=(((28, 43), (26.5, 53)), ((36, 43), (37.5, 53))),
                  arms=(((25, 35), (18.5, 42)), ((39, 35), (45.5, 42))), bob=0.0, lift=0.0),
    'jump': dict(legs=(((28, 43), (24, 53)), ((36, 43), (43, 45))),
                 arms=(((25, 34), (13.5, 26)), ((39, 34), (50.5, 25))), bob=-1.5, lift=-1.5),
}


def hero_body(doc, pal, pose, name='hero'):
    """A figure facing right in a 64x64 box, feet on the line 5 px above the bottom.
    Feet on the ground stay put while the body bobs; in a jump everything rises."""
    p = POSES[pose]
    bob, lift = p['bob'], p['lift']
    jumping = pose == 'jump'

    def foot_y(fy):
        return fy + (lift if fy >= 53 else bob)

    # far limbs are a shade darker: they are in the body's shadow
    far = Pal(mix(pal.fill, pal.line, 0.3))
    (far_leg, near_leg), (far_arm, near_arm) = p['legs'], p['arms']
    # every limb joins behind the body, so the outline stays one clean silhouette
    out = [_arm(doc, far_arm, bob, far), _leg(doc, far_leg, bob, foot_y, far),
           _arm(doc, near_arm, bob, pal), _leg(doc, near_leg, bob, foot_y, pal)]
    belly = mix(pal.fill, '#ffffff', 0.28)
    out.append(shaded(doc, [rect(22.5, 30 + bob, 19, 16, 8)], pal, lit=(2, 2.5), dark=(2.5, 3),
                      extra=ellipse(33.5, 40 + bob, 5.5, 4).svg(fill=belly)))
    if name == 'hero':
        out.append(_scarf(doc, pose, bob))
    hy = 22.5 + bob
    out.append(shaded(doc, [ellipse(32, hy, 16, 13)], pal, lit=(2.5, 3), dark=(3, 4)))
    if name == 'hero':
        out.append(hero_cap(doc, hy))
    else:
        out.append(gloss(doc, shine_x(doc, 32, 8.5), hy - 7.5, 4, 2.5, pal.glint, 0.75))
        out.append(accessory(doc, name, pal, 32, hy - 13, 0.7))
    # the face looks the way the figure goes
    look_y = -0.6 if jumping else 0.4
    out.append(eye(doc, 35, hy - 2, 4.4, 5.4, 1.5, look_y))
    out.append(eye(doc, 44.5, hy - 2, 4.0, 5.2, 1.5, look_y))
    out.append(ellipse(29.5, hy + 5, 3, 1.9).svg(fill=RED.hi, opacity=0.45))
    if jumping:
        out.append(ellipse(41, hy + 7, 2.5, 2.8).svg(fill=INK))
        out.append(ellipse(41, hy + 8.4, 1.5, 1.1).svg(fill=RED.fill))
    else:
        out.append(smile(37, hy + 5.5, 40.5, hy + 9.5, 44.5, hy + 5, 2.1))
    return ''.join(out)


SCARF = Pal(RED.fill)


def hero_cap(doc, hy):
    """The hero's red cap, its peak pointing the way he goes: with the scarf it tells him from
    every other figure at a glance."""
    y = hy - 5.5
    crown = path('M16.4,%s C16.4,%s 23,%s 32,%s C41,%s 47.6,%s 47.6,%s Z' % (
        f(y), f(y - 8), f(hy - 14.5), f(hy - 14.5), f(hy - 14.5), f(y - 8), f(y)))
    out = shaded(doc, [crown], SCARF, lit=(2, 2.5), dark=(2, 2.5), ow=2.5,
                 extra=rect(16, y - 3.2, 32, 3.2).svg(fill=SCARF.shade))
    out += shaded(doc, [path('M44,%s C50,%s 56,%s 56.5,%s C55,%s 49,%s 44,%s Z' % (
        f(y - 3), f(y - 3.5), f(y - 1.5), f(y + 0.5), f(y + 2), f(y + 2), f(y + 1)))],
        SCARF, lit=(0.8, 0.8), dark=(0.8, 1.2), ow=2.2)
    out += circle(32, hy - 14.5, 2.2).svg(fill=WHITE, stroke=SCARF.line, stroke_width=1.5)
    out += gloss(doc, shine_x(doc, 32, 7), hy - 11, 3.5, 1.8, SCARF.glint, 0.7)
    return out


def _scarf(doc, pose, bob):
    """The hero's red scarf: it tells him from the green figure; its tail trails behind."""
    tails = {'walk_a': [(26, 33), (15, 35), (14, 40.5), (25, 38.5)],
             'walk_b': [(26, 33), (16, 37.5), (17, 43), (25, 38.5)],
             'stand': [(26, 33), (20, 39), (22, 44), (27, 38.5)],
             'jump': [(26, 33), (17, 41), (20.5, 45.5), (27, 38.5)]}
    tail = [(x, y + bob) for x, y in tails[pose]]
    out = shaded(doc, [poly(tail)], SCARF, lit=(1, 1), dark=(1, 1.5), ow=2.5)
    out += shaded(doc, [rect(23, 33 + bob, 18, 5.5, 2.75)], SCARF, lit=(1, 1), dark=(1, 1.5), ow=2.5)
    return out


def _arm(doc, arm, bob, pal):
    (sx, sy), (hx, hy) = arm
    out = shaded(doc, capsule(sx, sy + bob, hx, hy + bob, 2.7), pal, lit=(0.8, 0.8), dark=(1, 1.2), ow=2.5)
    out += shaded(doc, [circle(hx, hy + bob, 3.6)], pal, lit=(0.8, 1), dark=(1, 1.2), ow=2.5)
    return out


def _leg(doc, leg, bob, foot_y, pal):
    hip, *knee, (fx, fy) = leg
    fy = foot_y(fy)
    joints = [(hip[0], hip[1] + bob)] + [(x, y + bob) for x, y in knee] + [(fx, fy - 2)]
    shoe = Pal(mix(pal.fill, pal.line, 0.75))
    limb = []
    for (x1, y1), (x2, y2) in zip(joints, joints[1:]):
        limb += capsule(x1, y1, x2, y2, 3)
    out = shaded(doc, limb, pal, lit=(0.8, 0.8), dark=(1, 1.2), ow=2.5)
    # a foot off the ground points its toe down and back
    toe = ellipse(fx + 0.5, fy, 4.6, 2.8, 35) if knee else ellipse(fx + 1.8, fy, 5, 3)
    out += shaded(doc, [toe], shoe, lit=(1, 1.2), dark=(1, 1.4))
    return out


def hero_tile(doc, pose, left):
    draw = lambda: hero_body(doc, GREEN, pose)  # noqa: E731
    return mirrored(doc, 64, draw) if left else draw()


def portrait_face(doc, name):
    """Head and shoulders of one of the four figures, facing the viewer."""
    pal = FIGURE_COLOURS[name]
    out = [shaded(doc, [path('M11,61 C11,49 19,43 32,43 C45,43 53,49 53,61 Z')], pal, lit=(2.5, 3), dark=(3, 3))]
    out.append(shaded(doc, [ellipse(32, 31, 20, 17.5)], pal, lit=(3, 3.5), dark=(3.5, 4.5)))
    out.append(gloss(doc, 21, 20, 5, 3, pal.glint, 0.75))
    out.append(accessory(doc, name, pal, 32, 14, 1.1))
    out.append(eye(doc, 25, 30, 5, 6.2, 0.6))
    out.append(eye(doc, 39, 30, 5, 6.2, 0.6))
    out.append(ellipse(19, 38, 3.4, 2.1).svg(fill=RED.hi, opacity=0.45))
    out.append(ellipse(45, 38, 3.4, 2.1).svg(fill=RED.hi, opacity=0.45))
    out.append(smile(27, 39, 32, 44, 37, 39, 2.3))
    return ''.join(out)


FRAME = Pal('#f9b81c', dark='#5a2000', line=0.5)
STAND = Pal('#8a93a8', dark='#141a2a', line=0.5)


def portrait(doc, name):
    """A figure waiting on its pedestal: its portrait in a round gold frame on a stone stand.
    Framed and seen from the front, it reads as a keepsake to free, never as a second hero."""
    pal = FIGURE_COLOURS[name]
    cx, cy, r = 32, 27.5, 22
    out = [shaded(doc, [path('M18,59 L21,51 L43,51 L46,59 Z'), rect(24, 44, 16, 9, 2)], STAND,
                  lit=(1.5, 2), dark=(1.5, 2))]
    out.append(shaded(doc, [circle(cx, cy, r)], FRAME, lit=(2.5, 3), dark=(2.5, 3.5)))
    inner = [circle(cx, cy, r - 5)]
    backdrop = mix(pal.fill, '#ffffff', 0.72)
    clip = doc.clip(inner)
    face = group(portrait_face(doc, name), cx - 32 * 0.78, cy - 29 * 0.78, 0.78)
    out.append(inner[0].svg(fill=backdrop, stroke=FRAME.line, stroke_width=2))
    out.append('<g clip-path="url(#%s)">%s</g>' % (clip, face))
    out.append(circle(cx, cy, r - 5).svg(fill='none', stroke=FRAME.shade, stroke_width=1.6))
    out.append(gloss(doc, 19, 13, 4, 2, FRAME.glint, 0.9))
    # ringed in dark like every heads-up picture: it shows in the heads-up display too
    return ellipse(32, 61, 17, 2.4).svg(fill='#000000', opacity=0.3) + halo(doc, ''.join(out))


def icon(doc):
    bg = doc.gradient([(0, '#35527f'), (1, '#1d2c4a')])
    out = [rect(1, 1, 62, 62, 14).svg(fill='url(#%s)' % bg)]
    out.append(shaded(doc, [ellipse(32, 36, 25, 21)], GREEN, lit=(2.5, 3), dark=(3, 4)))
    out.append(gloss(doc, 18, 24, 5, 3, GREEN.glint, 0.75))
    # the hero's cap, as he wears it in play
    k = 1.3
    out.append(group(hero_cap(doc, 22.5), 32 - 32 * k, 13 - 8 * k, k))
    out.append(eye(doc, 24, 34, 6.5, 8, 1.2, 0.5))
    out.append(eye(doc, 40, 34, 6.5, 8, 1.2, 0.5))
    out.append(smile(25, 45.5, 32, 52, 39, 45.5, 3))
    return ''.join(out)


# ---------------------------------------------------------------- enemies (drawn facing left)

def brow(x1, y1, x2, y2):
    return line([(x1, y1), (x2, y2)], INK, 2.6)


def slime(doc, frame):
    # the crown leans back, the face sits low at the front: it creeps toward the left
    if frame == 'a':   # stretched up
        top, half = 18, 19
    else:              # squashed down
        top, half = 33, 28
    base_y, peak = 59, 35
    x0, x1 = 32 - half, 32 + half
    d = 'M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z' % (
        f(x0), f(base_y), f(x0 - 1), f(top + 14), f(peak - half * 0.75), f(top), f(peak), f(top),
        f(peak + half * 0.45), f(top), f(x1 + 1), f(top + 4), f(x1), f(base_y))
    out = [ellipse(32, 60, half + 3, 2.5).svg(fill='#000000', opacity=0.25)]
    out.append(shaded(doc, [path(d)], TEAL, lit=(3, 3), dark=(3.5, 4.5)))
    out.append(gloss(doc, shine_x(doc, peak, half * 0.4), top + 6, 4.5, 2.6, TEAL.glint))
    ey = top + (15 if frame == 'a' else 11)
    ex = 32 - half * 0.5
    out.append(eye(doc, ex, ey, 4.2, 5, -1.6))
    out.append(eye(doc, ex + 10.5, ey - 0.5, 4, 4.8, -1.6))
    out.append(brow(ex - 4.5, ey - 7.5, ex + 3.5, ey - 5.5))
    out.append(brow(ex + 7, ey - 6, ex + 14.5, ey - 8))
    out.append(path('M%s,%s Q%s,%s %s,%s Z' % (f(ex - 2), f(ey + 9), f(ex + 4), f(ey + 13), f(ex + 10),
                                               f(ey + 8.5))).svg(fill=INK))
    return ''.join(out)


def bee(doc, frame):
    body = Pal(YELLOW.fill, dark='#5a2a00', line=0.45)
    out = []
    # wings up in one frame, swept back and down in the other
    wing_back = ellipse(40, 16, 7, 11, 25) if frame == 'a' else ellipse(49, 22, 11, 5.5, -28)
    wing_front = ellipse(33, 14, 7, 12, -10) if frame == 'a' else ellipse(44, 21, 12.5, 6, -40)
    out.append(wing_back.svg(fill=WING, opacity=0.75, stroke='#8fb0c8', stroke_width=2.2))
    out.append(path('M52,36 L61,39 L52,42 Z').svg(fill=INK, stroke=INK, stroke_width=2, stroke_linejoin='round'))
    stripes = ''.join(rect(x, 0, 5.5, 64).svg(fill=INK) for x in (34, 44))
    out.append(shaded(doc, [ellipse(37, 38, 17, 13)], body, lit=(2.5, 3), dark=(3, 4), extra=stripes))
    out.append(shaded(doc, [circle(19, 36, 11)], body, lit=(2.5, 3), dark=(3, 3.5)))
    out.append(gloss(doc, shine_x(doc, 19, 3), 29, 3.5, 2.2, body.glint))
    tip_y = 18 if frame == 'a' else 21
    for x1, x2 in ((15, 9 if frame == 'a' else 6), (21, 19 if frame == 'a' else 15)):
        out.append(line([(x1, 27), (x2, tip_y)], INK, 2))
        out.append(circle(x2, tip_y, 2.2).svg(fill=INK))
    out.append(eye(doc, 15, 35, 3.8, 4.6, -1.3))
    out.append(brow(10.5, 29, 18.5, 31.5))
    out.append(line([(12, 42.5), (16, 44), (19, 42)], INK, 2))
    out.append(wing_front.svg(fill=WING, opacity=0.85, stroke='#8fb0c8', stroke_width=2.2))
    return ''.join(out)


def fly(doc, frame):
    body = Pal('#5d6579', dark='#0a0c14', line=0.5)
    out = []
    if frame == 'a':
        wings = [ellipse(38, 15, 8, 13, 30), ellipse(28, 13, 7, 12, -15)]
    else:
        wings = [ellipse(49, 21, 13, 6, -25), ellipse(42, 19, 13, 6.5, -40)]
    out.append(wings[0].svg(fill=WING, opacity=0.7, stroke='#9ab0c4', stroke_width=2.2))
    for x in (26, 33, 40):
        if frame == 'a':
            out.append(line([(x, 44), (x - 2, 50), (x - 4, 51)], INK, 2))
        else:  # legs trail back on the down stroke
            out.append(line([(x, 44), (x + 3, 49), (x + 6, 49.5)], INK, 2))
    out.append(shaded(doc, [ellipse(34, 34, 15, 12)], body, lit=(2.5, 3), dark=(3, 3.5)))
    out.append(gloss(doc, shine_x(doc, 34, 6), 27, 4, 2.4, body.glint, 0.6))
    out.append(eye(doc, 22, 31, 7, 7.5, -2.2, 0.5, 3.6))
    out.append(brow(15, 23, 27, 26))
    out.append(line([(17, 40), (20, 41.5), (23, 40)], INK, 2))
    out.append(wings[1].svg(fill=WING, opacity=0.85, stroke='#9ab0c4', stroke_width=2.2))
    return ''.join(out)


def snail(doc, frame):
    lift = 0 if frame == 'a' else -3
    stretch = 0 if frame == 'a' else 5
    out = [ellipse(34, 60, 24, 2.5).svg(fill='#000000', opacity=0.25)]
    # eye stalks behind the head
    for x2, y2 in ((9 - stretch, 25), (17 - stretch, 23)):
        out.append(line([(14, 42), (x2, y2)], CREAM.line, 5.5))
        out.append(line([(14, 42), (x2, y2)], CREAM.fill, 2.5))
    body = path('M%s,58 L58,58 C61,58 61,52 57,52 L24,51 C22,46 21,40 15,37 C10,35 %s,42 %s,50 Z' % (
        f(6 - stretch), f(6 - stretch), f(6 - stretch)))
    out.append(shaded(doc, [body], CREAM, lit=(2, 2.5), dark=(2, 3)))
    for x2, y2 in ((9 - stretch, 25), (17 - stretch, 23)):
        out.append(eye(doc, x2, y2, 3.6, 3.8, -1, 0.3, 2.1))
    out.append(line([(8 - stretch, 47), (11 - stretch, 48.5), (14 - stretch, 47)], INK, 1.8))
    cy = 37 + lift
    spiral = ('M%s,%s c0,-4 6,-5 7,-0.5 c1,5 -6,8 -10,4 c-5,-5 0,-13 7,-12.5 c8,0.5 11,9 7.5,15'
              % (f(39), f(cy + 1)))
    out.append(shaded(doc, [circle(39, cy, 16)], SHELL, lit=(2.5, 3), dark=(3, 4),
                      extra=path(spiral).svg(fill='none', stroke=SHELL.line, stroke_width=2.6,
                                             stroke_linecap='round')))
    out.append(gloss(doc, shine_x(doc, 39, 7), cy - 10, 4, 2.4, SHELL.glint, 0.75))
    return ''.join(out)


ENEMIES = {'slime_normal_walk': slime, 'bee': bee, 'fly': fly, 'snail_walk': snail}


HOVER = {'bee': 4.0, 'fly': 4.0}


def enemy(doc, kind, frame, right):
    def draw():
        body = ENEMIES[kind](doc, frame)
        drop = HOVER.get(kind, 0.0) if frame == 'b' else 0.0
        return group(body, 0, drop) if drop else body
    return mirrored(doc, 64, draw) if right else draw()
