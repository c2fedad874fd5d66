"""Drawing kit shared by every picture: palette, shapes and the one lighting model.

Every coloured shape is drawn the same way: a 3-px outline one shade darker than its fill,
a lighter rim on the top-left edges and a darker rim on the bottom-right ones. Pictures are
composed from unions of primitives, so the outline is painted as a fat stroke *under* the
fill (it then sits outside the shape and unions need no boolean geometry).
"""

import math


# ---------------------------------------------------------------- colours

def _rgb(c):
    c = c.lstrip('#')
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def _hex(rgb):
    return '#%02x%02x%02x' % tuple(max(0, min(255, round(v))) for v in rgb)


def mix(a, b, t):
    """Colour t of the way from a to b."""
    ra, rb = _rgb(a), _rgb(b)
    return _hex([x + (y - x) * t for x, y in zip(ra, rb)])


class Pal(dict):
    """One colour name: highlight, fill, shade, outline (and a near-white glint)."""

    def __init__(self, base, hi=0.42, shade=0.20, line=0.42, dark='#120a1e'):
        super().__init__(
            hi=mix(base, '#ffffff', hi),
            fill=base,
            shade=mix(base, dark, shade),
            line=mix(base, dark, line),
            glint=mix(base, '#ffffff', 0.8),
        )

    def __getattr__(self, k):
        return self[k]


# One palette for the whole game. Each colour name is one hue everywhere.
BLUE = Pal('#3a5ff2')
GREEN = Pal('#3ec43b')
RED = Pal('#e8392f')
YELLOW = Pal('#ffe02c', dark='#5a2a00', line=0.45)
PINK = Pal('#ff72bd')
PURPLE = Pal('#a25ae6')
GOLD = Pal('#f9b81c', dark='#5a2000', line=0.45)
EARTH = Pal('#b8783f', dark='#2a1408')
BRICK = Pal('#b4583a', dark='#2a0e08')
STEEL = Pal('#aeb8c6', dark='#141a2a', shade=0.22, line=0.50)
WOOD = Pal('#a0663a', dark='#2a1408')
TEAL = Pal('#33c3b3')
SLATE = Pal('#626b80')
SHELL = Pal('#ef8f3a', dark='#3a1200')
CREAM = Pal('#e6dc94', dark='#3a3000', line=0.5)
FLAME = Pal('#ff7a1e', dark='#5a0a00')

INK = '#1b1f2e'
WHITE = '#ffffff'
EYE_WHITE = '#fbfbff'
WING = '#e4f4ff'


# ---------------------------------------------------------------- numbers and primitives

def f(v):
    """Short, stable number text."""
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def attrs(d):
    return ''.join(' %s="%s"' % (k.replace('_', '-'), v) for k, v in d.items() if v is not None)


class Prim:
    def __init__(self, tag, **a):
        self.tag = tag
        self.a = a

    def svg(self, dx=0.0, dy=0.0, **extra):
        a = dict(self.a)
        if dx or dy:
            t = 'translate(%s %s)' % (f(dx), f(dy))
            a['transform'] = t + (' ' + a['transform'] if a.get('transform') else '')
        a.update(extra)
        return '<%s%s/>' % (self.tag, attrs(a))


def circle(cx, cy, r):
    return Prim('circle', cx=f(cx), cy=f(cy), r=f(r))


def ellipse(cx, cy, rx, ry, rot=0):
    return Prim('ellipse', cx=f(cx), cy=f(cy), rx=f(rx), ry=f(ry),
                transform=('rotate(%s %s %s)' % (f(rot), f(cx), f(cy))) if rot else None)


def rect(x, y, w, h, r=0):
    return Prim('rect', x=f(x), y=f(y), width=f(w), height=f(h), rx=f(r) if r else None)


def poly(pts):
    return Prim('polygon', points=' '.join('%s,%s' % (f(x), f(y)) for x, y in pts))


def path(d, evenodd=False):
    return Prim('path', d=d, fill_rule='evenodd' if evenodd else None,
                clip_rule='evenodd' if evenodd else None)


def capsule(x1, y1, x2, y2, r):
    """A limb: two round ends joined by a band."""
    dx, dy = x2 - x1, y2 - y1
    ln = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / ln * r, dx / ln * r
    return [poly([(x1 + nx, y1 + ny), (x2 + nx, y2 + ny), (x2 - nx, y2 - ny), (x1 - nx, y1 - ny)]),
            circle(x1, y1, r), circle(x2, y2, r)]


def heart_d(cx, cy, w):
    """Heart w wide centred on (cx, cy)."""
    h = w * 0.92
    x0, y0 = cx - w / 2, cy - h / 2

    def p(u, v):
        return '%s,%s' % (f(x0 + u * w), f(y0 + v * h))
    return ('M%s C%s %s %s C%s %s %s C%s %s %s C%s %s %s C%s %s %s C%s %s %s Z' % (
        p(.5, 1), p(.2, .78), p(0, .56), p(0, .32), p(0, .13), p(.14, 0), p(.3, 0),
        p(.41, 0), p(.47, .07), p(.5, .15), p(.53, .07), p(.59, 0), p(.7, 0),
        p(.86, 0), p(1, .13), p(1, .32), p(1, .56), p(.8, .78), p(.5, 1)))


def star_d(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return 'M' + ' L'.join('%s,%s' % (f(x), f(y)) for x, y in pts) + ' Z'


def sparkle_d(cx, cy, r):
    """Four-pointed glint."""
    k = r * 0.18
    return ('M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z' % (
        f(cx), f(cy - r), f(cx + k), f(cy - k), f(cx + r), f(cy), f(cx + k), f(cy + k),
        f(cx), f(cy + r), f(cx - k), f(cy + k), f(cx - r), f(cy), f(cx - k), f(cy - k),
        f(cx), f(cy - r)))


def pts_d(pts):
    return 'M' + ' L'.join('%s,%s' % (f(x), f(y)) for x, y in pts)


# ---------------------------------------------------------------- documents

class Doc:
    """One SVG file. px = user units per output pixel (pictures drawn in a 64-unit box
    but rendered smaller keep 3-px outlines). m = -1 while drawing inside a mirror, so
    the light still comes from the top left."""

    def __init__(self, w, h, vw=None, vh=None):
        self.w, self.h = w, h
        self.vw, self.vh = vw or w, vh or h
        self.px = self.vw / w
        self.defs = []
        self.n = 0
        self.m = 1

    def uid(self, p):
        self.n += 1
        return '%s%d' % (p, self.n)

    def clip(self, prims, dx=0.0, dy=0.0):
        cid = self.uid('c')
        self.defs.append('<clipPath id="%s">%s</clipPath>' % (cid, ''.join(p.svg(dx, dy) for p in prims)))
        return cid

    def gradient(self, stops, x1=0, y1=0, x2=0, y2=1):
        gid = self.uid('g')
        s = ''.join('<stop offset="%s" stop-color="%s"%s/>' % (
            f(o), c, (' stop-opacity="%s"' % f(op)) if op != 1 else '') for o, c, op in _stops(stops))
        self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>' % (
            gid, f(x1), f(y1), f(x2), f(y2), s))
        return gid

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5):
        gid = self.uid('r')
        s = ''.join('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (f(o), c, f(op))
                    for o, c, op in _stops(stops))
        self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s">%s</radialGradient>' % (
            gid, f(cx), f(cy), f(r), s))
        return gid

    def text(self, body):
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %s %s">\n'
                '<defs>%s</defs>\n%s\n</svg>\n' % (self.w, self.h, f(self.vw), f(self.vh),
                                                   '\n'.join(self.defs), body))


def _stops(stops):
    for s in stops:
        if len(s) == 2:
            yield s[0], s[1], 1
        else:
            yield s


def mirrored(doc, width, draw):
    """Draw with draw() facing the other way inside a box `width` wide."""
    doc.m = -doc.m
    try:
        inner = draw()
    finally:
        doc.m = -doc.m
    return '<g transform="translate(%s 0) scale(-1 1)">%s</g>' % (f(width), inner)


def fill_all(colour):
    return '<rect x="-2000" y="-2000" width="4000" height="4000" fill="%s"/>' % colour


def solid(pal):
    return lambda tone: fill_all(pal[tone])


def shaded(doc, prims, paint, lit=(2.5, 3.0), dark=(3.0, 4.5), outline=None, ow=3.0, extra=''):
    """prims: the shape (a union). paint(tone) paints the material in tone 'hi', 'fill' or
    'shade'; the shade shows on the bottom-right rim, the highlight on the top-left rim.
    outline: a colour or a Pal (its line colour). extra: drawn on top, inside the shape."""
    if isinstance(paint, Pal):
        if outline is None:
            outline = paint.line
        paint = solid(paint)
    if isinstance(outline, Pal):
        outline = outline.line
    px, m = doc.px, doc.m
    out = []
    if outline:
        w = 2 * ow * px
        out.append(''.join(p.svg(fill=outline, stroke=outline, stroke_width=f(w),
                                 stroke_linejoin='round') for p in prims))
    c_all = doc.clip(prims)
    c_notdark = doc.clip(prims, -m * dark[0] * px, -dark[1] * px)
    c_notlit = doc.clip(prims, m * lit[0] * px, lit[1] * px)
    out.append('<g clip-path="url(#%s)">%s<g clip-path="url(#%s)">%s<g clip-path="url(#%s)">%s</g></g>%s</g>' % (
        c_all, paint('shade'), c_notdark, paint('hi'), c_notlit, paint('fill'), extra))
    return ''.join(out)


def line(pts, colour, w, cap='round', opacity=None):
    return '<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="%s" stroke-linejoin="round"%s/>' % (
        pts_d(pts), colour, f(w), cap, (' opacity="%s"' % f(opacity)) if opacity is not None else '')


def group(body, tx=0, ty=0, s=1, extra=''):
    t = []
    if tx or ty:
        t.append('translate(%s %s)' % (f(tx), f(ty)))
    if s != 1:
        t.append('scale(%s)' % f(s))
    return '<g%s%s>%s</g>' % ((' transform="%s"' % ' '.join(t)) if t else '', extra, body)


HALO = '#0b0f1a'


def halo(doc, body, ring=1.5, drop=(1.0, 1.5)):
    """body with a dark ring round its silhouette and a soft drop shadow under it, sizes in
    output pixels: a heads-up picture then stands out over any tile, bright or dark."""
    fid = doc.uid('h')
    r, (dx, dy) = ring * doc.px, (drop[0] * doc.px, drop[1] * doc.px)
    doc.defs.append(
        '<filter id="%s" filterUnits="userSpaceOnUse" x="0" y="0" width="%s" height="%s" '
        'color-interpolation-filters="sRGB">'
        '<feMorphology in="SourceAlpha" operator="dilate" radius="%s" result="thick"/>'
        '<feFlood flood-color="%s" flood-opacity="0.92"/>'
        '<feComposite in2="thick" operator="in" result="ring"/>'
        '<feOffset in="ring" dx="%s" dy="%s" result="moved"/>'
        '<feGaussianBlur in="moved" stdDeviation="%s"/>'
        '<feComponentTransfer result="drop"><feFuncA type="linear" slope="0.55"/></feComponentTransfer>'
        '<feMerge><feMergeNode in="drop"/><feMergeNode in="ring"/><feMergeNode in="SourceGraphic"/></feMerge>'
        '</filter>' % (fid, f(doc.vw), f(doc.vh), f(r), HALO, f(dx), f(dy), f(0.6 * doc.px)))
    return '<g filter="url(#%s)">%s</g>' % (fid, body)
