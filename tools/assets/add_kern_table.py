#!/usr/bin/python3
"""Adds a legacy 'kern' table built from the font's GPOS pair kerning.

Usage: add_kern_table.py FONT.ttf

Roboto keeps its kerning only in GPOS, which JUCE's typefaces never read:
FreeType's FT_Get_Kerning and Windows' GDI both look at the old 'kern'
table. Flattening the pairs into one format-0 table gives the editor's
captions their proper spacing. A format-0 table holds at most 10,920 pairs,
fewer than the whole family has: pairs within Latin-1 come first, then the
rest by size of adjustment.
"""

import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

MAX_PAIRS = 10920  # a format-0 subtable's length is a 16-bit byte count


def pair_lookups(gpos):
    feature_lookups = set()
    for record in gpos.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            feature_lookups.update(record.Feature.LookupListIndex)
    for index in sorted(feature_lookups):
        lookup = gpos.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 9 and sub.ExtensionLookupType == 2:
                yield sub.ExtSubTable
            elif lookup.LookupType == 2:
                yield sub


def x_advance(value):
    return getattr(value, "XAdvance", 0) if value is not None else 0


def kerning_pairs(font):
    pairs = {}
    glyphs = font.getGlyphOrder()
    for sub in pair_lookups(font["GPOS"].table):
        firsts = sub.Coverage.glyphs
        if sub.Format == 1:
            for first, pair_set in zip(firsts, sub.PairSet):
                for record in pair_set.PairValueRecord:
                    v = x_advance(record.Value1)
                    if v:
                        pairs.setdefault((first, record.SecondGlyph), v)
        elif sub.Format == 2:
            class1 = sub.ClassDef1.classDefs
            class2 = sub.ClassDef2.classDefs
            seconds = {}
            for g in glyphs:
                seconds.setdefault(class2.get(g, 0), []).append(g)
            for first in firsts:
                row = sub.Class1Record[class1.get(first, 0)].Class2Record
                for c2, record in enumerate(row):
                    v = x_advance(record.Value1)
                    if v:
                        for second in seconds.get(c2, []):
                            pairs.setdefault((first, second), v)
    return pairs


def main(path):
    font = TTFont(path, recalcTimestamp=False)
    if "GPOS" not in font:
        return
    pairs = kerning_pairs(font)
    if len(pairs) > MAX_PAIRS:
        latin1 = {g for c, g in font.getBestCmap().items() if c < 0x100}
        rank = lambda kv: (not (kv[0][0] in latin1 and kv[0][1] in latin1), -abs(kv[1]), kv[0])
        pairs = dict(sorted(pairs.items(), key=rank)[:MAX_PAIRS])
    table = KernTable_format_0()
    table.version, table.format, table.coverage, table.tupleIndex = 0, 0, 1, None
    table.kernTable = pairs
    kern = newTable("kern")
    kern.version = 0
    kern.kernTables = [table]
    font["kern"] = kern
    font.save(path)
    print("%s: %d kerning pairs" % (path, len(pairs)))


if __name__ == "__main__":
    main(sys.argv[1])
