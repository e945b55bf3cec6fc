#!/usr/bin/python3
"""Checks the generated assets before they are committed.

Usage: check_assets.py [repo-root]

Reads every shape back the way juce::Path::loadPathFromStream does and checks
the fixed geometry, the winding of holes and the proportions of the icons;
checks the pictures' sizes and 8-bit RGBA format and that the fonts load and
cover Latin, Greek and Cyrillic. Exits non-zero with a list of faults.
"""

import math
import os
import struct
import sys

from fontTools.ttLib import TTFont
from PIL import Image

ARGS = {"m": 2, "l": 2, "q": 4, "b": 6, "c": 0, "n": 0, "z": 0}


def read_path(data):
    """Subpaths as lists of end points (control points skipped), plus the winding flag and bounds."""
    pos, subpaths, current, nonzero = 0, [], None, None
    xs, ys = [], []
    while pos < len(data):
        op = chr(data[pos])
        pos += 1
        if op == "e":
            if pos != len(data):
                raise ValueError("bytes after the end marker")
            return subpaths, nonzero, (min(xs), min(ys), max(xs), max(ys))
        if op not in ARGS:
            raise ValueError("unknown record %r at byte %d" % (op, pos - 1))
        vals = struct.unpack_from("<%df" % ARGS[op], data, pos)
        pos += 4 * ARGS[op]
        if any(math.isnan(v) or math.isinf(v) for v in vals):
            raise ValueError("non-finite coordinate")
        xs += vals[0::2]
        ys += vals[1::2]
        if op in "nz":
            nonzero = op == "n"
        elif op == "m":
            current = [vals]
            subpaths.append(current)
        elif op in "lqb":
            current.append(vals[-2:])
        elif op == "c":
            current = None
    raise ValueError("no end marker")


def area(points):
    return 0.5 * sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def check_shapes(shapes_dir, faults):
    def load(name):
        with open(os.path.join(shapes_dir, name + ".path"), "rb") as f:
            subpaths, nonzero, bounds = read_path(f.read())
        if not nonzero:
            faults.append("%s: not non-zero winding" % name)
        return subpaths, bounds

    def expect_points(name, got, want):
        if [tuple(p) for p in got] != [(f32(x), f32(y)) for x, y in want]:
            faults.append("%s: points differ from the given ones" % name)

    sub, _ = load("diamond")
    if len(sub) != 1:
        faults.append("diamond: %d subpaths" % len(sub))
    expect_points("diamond", sub[0], [(716.24, 342.07), (225.83, 832.48), (-264.57, 342.07), (225.83, -148.34)])

    sub, bounds = load("circle")
    if len(sub) != 1 or len(sub[0]) != 128:
        faults.append("circle: not one 128-point polygon")
    radii = [math.hypot(x - 100, y - 150) for x, y in sub[0]]
    if max(abs(r - 50) for r in radii) > 1e-3:
        faults.append("circle: radius is not 50 around (100, 150)")

    arrows = {
        "plusArrow": ([(306.37, 706.42), (303.25, 1133.46), (703.03, 922.44)], 12),
        "minusArrow": ([(441.70, 295.15), (45.04, 511.18), (444.82, 722.19)], 4),
    }
    for name, (triangle, hole_points) in arrows.items():
        sub, _ = load(name)
        if len(sub) != 2 or len(sub[1]) != hole_points:
            faults.append("%s: expected a triangle and a %d-point hole" % (name, hole_points))
            continue
        expect_points(name, sub[0], triangle)
        if area(sub[0]) * area(sub[1]) >= 0:
            faults.append("%s: the hole winds the same way as the triangle" % name)

    for n in range(11):
        sub, (x0, y0, x1, y1) = load("numeral%d" % n)
        if not sub or (y1 - y0) <= 0:
            faults.append("numeral%d: empty" % n)

    for name, (w, h) in {"keyboardIcon": (121, 123), "mixerIcon": (123, 122), "hushIcon": (120, 120)}.items():
        sub, (x0, y0, x1, y1) = load(name)
        if abs((x1 - x0) - w) > 3 or abs((y1 - y0) - h) > 3:
            faults.append("%s: %.1f x %.1f units, expected about %d x %d" % (name, x1 - x0, y1 - y0, w, h))
        signs = {area(s) > 0 for s in sub}
        if len(signs) != 2:
            faults.append("%s: no subpath winds against the outline, so no outline shows" % name)


def check_pictures(images_dir, faults):
    sizes = {"tessel.png": (800, 524), "metal.png": (900, 555), "slidderbutton.png": (12, 24),
             "buttonOn.png": (50, 50), "buttonOff.png": (50, 50), "logo.png": (92, 60),
             "chordsLit.png": (646, 158)}
    # every picture also at twice the size, for denser screens and larger windows
    sizes.update({n.replace(".png", "_2x.png"): (w * 2, h * 2) for n, (w, h) in list(sizes.items())})
    for name, size in sizes.items():
        path = os.path.join(images_dir, name)
        with Image.open(path) as im:
            if im.format != "PNG" or im.mode != "RGBA" or im.size != size:
                faults.append("%s: %s %s %s, expected PNG RGBA %s" % (name, im.format, im.mode, im.size, size))
            if im.info.get("bits", 8) != 8:
                faults.append("%s: not 8 bits per channel" % name)
    if os.path.getsize(os.path.join(images_dir, "tessel.png")) > 900_000:
        faults.append("tessel.png: larger than 900 kB")
    if os.path.getsize(os.path.join(images_dir, "tessel_2x.png")) > 3_000_000:
        faults.append("tessel_2x.png: larger than 3 MB")


def check_fonts(fonts_dir, faults):
    for name in ("RobotoMedium.ttf", "RobotoBold.ttf"):
        font = TTFont(os.path.join(fonts_dir, name))
        cmap = font.getBestCmap()
        # the whole family, not a subset: Latin-1, Latin Extended, Greek and Cyrillic
        wanted = {"Latin-1": list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)),
                  "Latin Extended-A": range(0x100, 0x180),
                  "Greek": [c for c in range(0x391, 0x3CA) if c != 0x3A2],
                  "Cyrillic": range(0x400, 0x460)}
        for script, codes in wanted.items():
            missing = [c for c in codes if c not in cmap]
            if missing:
                faults.append("%s: %d %s characters missing" % (name, len(missing), script))
        if "kern" not in font:
            faults.append("%s: no kern table (JUCE reads no other kerning)" % name)
    if not os.path.exists(os.path.join(fonts_dir, "LICENSE-Roboto.txt")):
        faults.append("LICENSE-Roboto.txt missing")


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    faults = []
    check_shapes(os.path.join(root, "resources", "shapes"), faults)
    check_pictures(os.path.join(root, "resources", "images"), faults)
    check_fonts(os.path.join(root, "resources", "fonts"), faults)
    for f in faults:
        print("asset fault: " + f, file=sys.stderr)
    if faults:
        sys.exit(1)
    print("assets ok")


if __name__ == "__main__":
    main(sys.argv)
