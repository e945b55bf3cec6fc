#!/usr/bin/python3
"""Writes the editor's vector shapes in JUCE's path stream format.

Usage: make_shapes.py OUTDIR [--preview DIR]

The stream is what juce::Path::writePathToStream produces: one byte 'n'
(non-zero winding), then records 'm' x y / 'l' x y / 'q' x1 y1 x2 y2 / 'c'
(close), each coordinate a little-endian 32-bit float, ended by 'e'.
Every shape is filled with the non-zero rule, so holes are subpaths wound
against their outline. Coordinates are y-down like the screen. --preview
also writes an SVG of each shape for a person to look at.
"""

import math
import os
import struct
import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont
from shapely.geometry import Point, Polygon, MultiPolygon, box
from shapely.geometry.polygon import orient
from shapely.ops import unary_union

ROBOTO_BOLD = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"


class PathData:
    """Records path commands and serialises them the way juce::Path does."""

    def __init__(self):
        self.ops = []

    def move(self, x, y):
        self.ops.append(("m", (x, y)))

    def line(self, x, y):
        self.ops.append(("l", (x, y)))

    def quad(self, x1, y1, x2, y2):
        self.ops.append(("q", (x1, y1, x2, y2)))

    def close(self):
        self.ops.append(("c", ()))

    def polygon(self, points):
        self.move(*points[0])
        for p in points[1:]:
            self.line(*p)
        self.close()

    def to_bytes(self):
        out = bytearray(b"n")
        for op, args in self.ops:
            out += op.encode("ascii")
            for v in args:
                out += struct.pack("<f", float(v))
        out += b"e"
        return bytes(out)

    def to_svg(self):
        parts = []
        for op, a in self.ops:
            if op == "m":
                parts.append("M%.3f %.3f" % a)
            elif op == "l":
                parts.append("L%.3f %.3f" % a)
            elif op == "q":
                parts.append("Q%.3f %.3f %.3f %.3f" % a)
            else:
                parts.append("Z")
        xs = [a[i] for op, a in self.ops for i in range(0, len(a), 2)]
        ys = [a[i] for op, a in self.ops for i in range(1, len(a), 2)]
        x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
        pad = 0.05 * max(x1 - x0, y1 - y0)
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
                'viewBox="%g %g %g %g"><rect x="%g" y="%g" width="100%%" height="100%%" '
                'fill="#3e3937"/><path fill="white" fill-rule="nonzero" d="%s"/></svg>\n'
                % (x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad,
                   x0 - pad, y0 - pad, " ".join(parts)))


def signed_area(points):
    return 0.5 * sum(x0 * y1 - x1 * y0
                     for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))


def with_hole(outline, hole):
    """An outline and a hole wound the other way, so non-zero filling leaves it open."""
    if (signed_area(outline) > 0) == (signed_area(hole) > 0):
        hole = [hole[0]] + hole[:0:-1]
    path = PathData()
    path.polygon(outline)
    path.polygon(hole)
    return path


def from_geometry(geom):
    """Polygons from shapely: each outline one way, each of its holes the other."""
    path = PathData()
    polys = list(geom.geoms) if isinstance(geom, MultiPolygon) else [geom]
    for poly in polys:
        poly = orient(poly, sign=1.0)
        for ring in [poly.exterior] + list(poly.interiors):
            pts = [(round(x, 3), round(y, 3)) for x, y in ring.coords[:-1]]
            path.polygon(pts)
    return path


# ---------------------------------------------------------------- fixed shapes

def diamond():
    path = PathData()
    path.polygon([(716.24, 342.07), (225.83, 832.48), (-264.57, 342.07), (225.83, -148.34)])
    return path


def circle():
    path = PathData()
    path.polygon([(100.0 + 50.0 * math.cos(2.0 * math.pi * k / 128),
                   150.0 + 50.0 * math.sin(2.0 * math.pi * k / 128)) for k in range(128)])
    return path


def plus_arrow():
    return with_hole([(306.37, 706.42), (303.25, 1133.46), (703.03, 922.44)],
                     [(416.72, 836.47), (439.38, 836.47), (439.38, 911.60), (514.51, 911.60),
                      (514.51, 934.53), (439.38, 934.53), (439.38, 1009.66), (416.72, 1009.66),
                      (416.72, 934.53), (341.59, 934.53), (341.59, 911.60), (416.72, 911.60)])


def minus_arrow():
    return with_hole([(441.70, 295.15), (45.04, 511.18), (444.82, 722.19)],
                     [(230.05, 496.54), (379.07, 496.54), (379.07, 518.66), (230.05, 518.66)])


# ---------------------------------------------------------------- numerals

class GlyphPen(BasePen):
    """Copies TrueType outlines, flipping y so the glyphs stand upright on screen."""

    def __init__(self, glyphset, path, dx):
        super().__init__(glyphset)
        self.path, self.dx = path, dx

    def pt(self, p):
        return (round(p[0] + self.dx, 3), round(-p[1], 3))

    def _moveTo(self, p):
        self.path.move(*self.pt(p))

    def _lineTo(self, p):
        self.path.line(*self.pt(p))

    def _qCurveToOne(self, p1, p2):
        self.path.quad(*self.pt(p1), *self.pt(p2))

    def _curveToOne(self, p1, p2, p3):
        raise ValueError("cubic outline in a TrueType font")

    def _closePath(self):
        self.path.close()


def numerals():
    font = TTFont(ROBOTO_BOLD)
    glyphset = font.getGlyphSet()
    cmap = font.getBestCmap()
    digits = [cmap[ord(str(d))] for d in range(10)]
    top = max(font["glyf"][g].yMax for g in digits)
    bottom = min(font["glyf"][g].yMin for g in digits)

    shapes = []
    for n in range(11):
        path, dx = PathData(), 0
        for ch in str(n):
            glyph = cmap[ord(ch)]
            glyphset[glyph].draw(GlyphPen(glyphset, path, dx))
            dx += font["hmtx"][glyph][0]
        # Bare move-to points fill nothing but set the bounds to the digit cell,
        # so a "1" scaled into its box keeps its slim shape and the digits share one size.
        path.move(0, -top)
        path.move(dx, -bottom)
        shapes.append(path)
    return shapes


# ---------------------------------------------------------------- icons

RES = 12  # segments per quarter circle; plenty at icon sizes


def rounded_rect(x0, y0, x1, y1, r):
    return box(x0 + r, y0 + r, x1 - r, y1 - r).buffer(r, resolution=RES)


def ring(cx, cy, r_out, r_in):
    return Point(cx, cy).buffer(r_out, resolution=RES).difference(
        Point(cx, cy).buffer(r_in, resolution=RES))


def smooth(points, steps=8):
    """Closed Catmull-Rom curve through the points, as a polygon."""
    out, n = [], len(points)
    for i in range(n):
        p0, p1, p2, p3 = (points[(i + k) % n] for k in (-1, 0, 1, 2))
        for s in range(steps):
            t = s / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * p1[j] + (-p0[j] + p2[j]) * t
                                    + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                                    + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3)
                             for j in (0, 1)))
    return Polygon(out).buffer(0)


def keyboard_icon():
    w, h, t = 121.0, 123.0, 8.0
    frame = rounded_rect(0, 0, w, h, 14).difference(rounded_rect(t, t, w - t, h - t, 7))
    inner_w = w - 2 * t
    parts = [frame]
    for k in (1, 2):
        x = t + inner_w * k / 3
        parts.append(box(x - 2.5, t, x + 2.5, h - t))                  # gap between white keys
        parts.append(rounded_rect(x - 12, t - 2, x + 12, h * 0.6, 3))    # black key
    return from_geometry(unary_union(parts))


def mixer_icon():
    w, h, t = 123.0, 122.0, 7.0
    parts = [rounded_rect(0, 0, w, h, 20).difference(rounded_rect(t, t, w - t, h - t, 13))]
    for k, cap_y in enumerate((48.0, 30.0, 62.0)):
        x = w * (k + 1) / 4
        parts.append(rounded_rect(x - 2.5, 18, x + 2.5, 82, 2.5))       # track
        parts.append(rounded_rect(x - 13, cap_y - 5.5, x + 13, cap_y + 5.5, 3))  # cap
        parts.append(ring(x, 97, 8.5, 4.0))                              # ring below
    return from_geometry(unary_union(parts))


def hush_icon():
    c, r_out, r_in = 60.0, 60.0, 52.0
    # a head facing right: crown, forehead, nose, lips, chin, neck, and back round the nape
    head = smooth([
        (50, 11), (68, 14), (79, 24), (82, 35), (80, 42), (88, 51), (96, 58), (93, 61),
        (84, 61), (86, 65), (84, 68), (86, 72), (83, 76), (84, 81), (78, 86), (70, 87),
        (68, 96), (71, 120), (35, 120), (38, 98), (30, 86), (25, 68), (23, 48), (28, 29),
        (37, 17),
    ])
    # index finger raised across the lips, rising from a loose fist under the chin
    finger = rounded_rect(85.5, 58, 94.5, 98, 4.5)
    fist = smooth([(78, 86), (96, 85), (104, 93), (103, 106), (93, 112), (80, 109), (74, 98)])
    wrist = box(81, 104, 100, 122)
    hand = unary_union([finger, fist, wrist])
    face = head.difference(hand.buffer(3.0, resolution=RES))
    content = unary_union([face, hand.difference(box(78, 97.5, 99.5, 99.5))])
    content = content.intersection(Point(c, c).buffer(r_in - 5, resolution=RES))
    return from_geometry(unary_union([ring(c, c, r_out, r_in), content]))


def main(argv):
    if len(argv) < 2:
        sys.exit("usage: make_shapes.py OUTDIR [--preview DIR]")
    outdir = argv[1]
    preview = argv[argv.index("--preview") + 1] if "--preview" in argv else None

    shapes = {
        "diamond": diamond(),
        "circle": circle(),
        "plusArrow": plus_arrow(),
        "minusArrow": minus_arrow(),
        "keyboardIcon": keyboard_icon(),
        "mixerIcon": mixer_icon(),
        "hushIcon": hush_icon(),
    }
    for n, path in enumerate(numerals()):
        shapes["numeral%d" % n] = path

    os.makedirs(outdir, exist_ok=True)
    if preview:
        os.makedirs(preview, exist_ok=True)
    for name, path in shapes.items():
        with open(os.path.join(outdir, name + ".path"), "wb") as f:
            f.write(path.to_bytes())
        if preview:
            with open(os.path.join(preview, name + ".svg"), "w") as f:
                f.write(path.to_svg())


if __name__ == "__main__":
    main(sys.argv)
