#!/usr/bin/env python3
"""Checks the rendered pictures in a runtime folder against assets/images/pictures.txt:
each listed picture exists, is of the kind its name says, has exactly the listed size;
icon.png is 256x256; no two different tiles/ pictures have the same pixels (a tile drawn
from the wrong source would otherwise pass unnoticed).

    check_pictures.py [--identify PATH] MANIFEST RUNTIME_DIR
    check_pictures.py --self-test [--convert PATH] [--identify PATH]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

KINDS = {'.png': 'PNG', '.jpg': 'JPEG', '.jpeg': 'JPEG'}
LINE = re.compile(r'^(\S+)\s+([1-9][0-9]*)\s+([1-9][0-9]*)$')


def read_manifest(path):
    """[(name, w, h)] and a list of problems with the file itself."""
    entries, problems, seen = [], [], set()
    with open(path, encoding='utf-8') as fh:
        for no, raw in enumerate(fh, 1):
            text = raw.split('#', 1)[0].strip()
            if not text:
                continue
            m = LINE.match(text)
            if not m:
                problems.append('pictures.txt:%d: not "NAME WIDTH HEIGHT": %r' % (no, text))
                continue
            name = m.group(1)
            if name in seen:
                problems.append('pictures.txt:%d: %s listed twice' % (no, name))
                continue
            seen.add(name)
            entries.append((name, int(m.group(2)), int(m.group(3))))
    return entries, problems


def identify(tool, files):
    """{file: (kind, w, h, pixel signature)} in one run of identify."""
    if not files:
        return {}
    out = subprocess.run([tool, '-format', '%i|%m|%w|%h|%#\\n'] + files,
                         check=True, capture_output=True, text=True).stdout
    info = {}
    for row in out.splitlines():
        path, kind, w, h, sig = row.rsplit('|', 4)
        info[path] = (kind, int(w), int(h), sig)
    return info


def check(manifest, runtime, tool='identify'):
    entries, problems = read_manifest(manifest)
    expected = [('images/' + n, w, h, KINDS.get(os.path.splitext(n)[1].lower())) for n, w, h in entries]
    expected.append(('icon.png', 256, 256, 'PNG'))
    files = {rel: os.path.join(runtime, rel) for rel, _, _, _ in expected}
    present = [p for p in files.values() if os.path.isfile(p)]
    info = identify(tool, present)
    by_sig = {}
    for rel, w, h, kind in expected:
        path = files[rel]
        if path not in info:
            problems.append('%s: missing' % rel)
            continue
        got_kind, gw, gh, sig = info[path]
        if kind is None:
            problems.append('%s: neither .png nor .jpg' % rel)
        elif got_kind != kind:
            problems.append('%s: is %s, its name says %s' % (rel, got_kind, kind))
        if (gw, gh) != (w, h):
            problems.append('%s: is %dx%d, listed as %dx%d' % (rel, gw, gh, w, h))
        if rel.startswith('images/tiles/'):
            by_sig.setdefault(sig, []).append(rel)
    for same in by_sig.values():
        if len(same) > 1:
            problems.append('same pixels: %s' % ', '.join(sorted(same)))
    return len(expected), problems


def self_test(convert, tool):
    """The checker on a small runtime folder with one fault of each kind."""
    with tempfile.TemporaryDirectory() as tmp:
        run = os.path.join(tmp, 'game')
        os.makedirs(os.path.join(run, 'images', 'tiles'))
        os.makedirs(os.path.join(run, 'images', 'enemy'))

        def draw(rel, size, colour, fmt=None):
            out = os.path.join(run, rel)
            target = ('%s:%s' % (fmt, out)) if fmt else out
            subprocess.run([convert, '-size', size, 'xc:' + colour, target], check=True)

        draw('images/tiles/a.png', '64x64', 'red')
        draw('images/tiles/b.png', '64x64', 'red')          # same pixels as a
        draw('images/tiles/c.png', '32x32', 'blue')         # listed 64x64
        draw('images/tiles/d.jpg', '64x64', 'green', 'png')  # a PNG under a JPEG name
        draw('images/enemy/e.png', '64x64', 'red')          # same as a: fine outside tiles/
        draw('icon.png', '128x128', 'white')
        manifest = os.path.join(tmp, 'pictures.txt')
        with open(manifest, 'w') as fh:
            fh.write('# fixture\ntiles/a.png 64 64\ntiles/b.png 64 64\ntiles/c.png 64 64  # wrong size\n'
                     'tiles/d.jpg 64 64\nenemy/e.png 64 64\ntiles/gone.png 64 64\ntiles/bad.png 64\n'
                     'tiles/a.png 64 64\n')
        _, got = check(manifest, run, tool)
    want = [
        'pictures.txt:8: not "NAME WIDTH HEIGHT": \'tiles/bad.png 64\'',
        'pictures.txt:9: tiles/a.png listed twice',
        'images/tiles/c.png: is 32x32, listed as 64x64',
        'images/tiles/d.jpg: is PNG, its name says JPEG',
        'images/tiles/gone.png: missing',
        'icon.png: is 128x128, listed as 256x256',
        'same pixels: images/tiles/a.png, images/tiles/b.png',
    ]
    if sorted(got) != sorted(want):
        print('self-test: the checker reported\n  %s\nexpected\n  %s' % ('\n  '.join(got), '\n  '.join(want)))
        return 1
    print('self-test: all %d faults found' % len(want))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--identify', default='identify')
    ap.add_argument('--convert', default='convert')
    ap.add_argument('--self-test', action='store_true')
    ap.add_argument('manifest', nargs='?')
    ap.add_argument('runtime', nargs='?')
    a = ap.parse_args()
    if a.self_test:
        return self_test(a.convert, a.identify)
    if not a.manifest or not a.runtime:
        ap.error('MANIFEST and RUNTIME_DIR are needed')
    count, problems = check(a.manifest, a.runtime, a.identify)
    for p in problems:
        print(p)
    print('%d pictures checked, %d problems' % (count, len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
