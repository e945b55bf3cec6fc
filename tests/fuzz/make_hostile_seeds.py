#!/usr/bin/env python3
"""Writes hostile seeds, too large to keep in the repository, into a fuzzer's work corpus.

Usage: make_hostile_seeds.py state|map|midi|vst3 FOLDER
They start the fuzzer where mutation alone would take long to go: thousands of nesting
levels, long attribute lists, MIDI files that claim more than they hold.
"""
import struct
import sys
from pathlib import Path

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?> '


def nested(root, levels, attributes=""):
    return "<%s%s>%s%s</%s>" % (root, attributes, "<a>" * levels, "</a>" * levels, root)


def junk(count):
    return "".join(' junk%d="0"' % i for i in range(count))


def state_blob(text):
    data = text.encode()
    return b"VC2!" + struct.pack("<i", len(data)) + data + b"\0"


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def smf(division, tracks, claimed_tracks=None):
    count = len(tracks) if claimed_tracks is None else claimed_tracks
    return b"MThd" + struct.pack(">IHHH", 6, 1, count, division) + b"".join(tracks)


def compressed(n):
    """An integer as the framework's streams write it: a byte count, then little-endian bytes."""
    data = n.to_bytes((n.bit_length() + 7) // 8, "little") if n else b""
    return bytes([len(data)]) + data


def track(body, claimed=None):
    return b"MTrk" + struct.pack(">I", len(body) if claimed is None else claimed) + body


def seeds(kind):
    real = ' MAIN_mainout="0.25" Transpose="1.0"'
    if kind == "state":
        yield "nested-5000", state_blob(DECLARATION + nested("Cantoria", 5000, real))
        yield "attributes-3000", state_blob(DECLARATION + "<Cantoria" + junk(3000) + real + "/>")
        yield "long-value", state_blob(DECLARATION + '<Cantoria junk="' + "7" * 40000 + '"' + real + "/>")
    elif kind == "map":
        yield "nested-5000", (DECLARATION + nested("MIDIMAP", 5000)).encode()
        yield "attributes-5000", (DECLARATION + "<MIDIMAP><midi" + junk(5000) + ' cc="90" index="0"/></MIDIMAP>').encode()
        entries = "".join('<midi cc="%d" index="%d"/>' % (i % 128, i % 40) for i in range(2000))
        yield "entries-2000", (DECLARATION + "<MIDIMAP>" + entries + "</MIDIMAP>").encode()
    elif kind == "midi":
        notes = b"".join(vlq(1) + b"\x90\x3c\x64" + vlq(1) + b"\x3c\x00" for _ in range(20000))
        yield "notes-40000", smf(480, [track(notes + b"\x00\xff\x2f\x00")])
        tempi = b"".join(vlq(1) + b"\xff\x51\x03\x07\xa1\x20" for _ in range(20000))
        yield "tempi-20000", smf(480, [track(tempi + b"\x00\xff\x2f\x00"), track(b"\x00\x90\x3c\x64" + vlq(0x0FFFFFFF) + b"\x3c\x00")])
        yield "claims-2G", smf(480, [track(b"\x00\x90\x3c\x64", claimed=0x7FFFFFFF)], claimed_tracks=0xFFFF)
        yield "running-status-first", smf(480, [track(b"\x00\x3c\x64\x00\xff\x2f\x00")])
        yield "cut-inside-event", smf(480, [track(b"\x00\x90\x3c")])
    elif kind == "vst3":
        # The VST3 wrapper's framing around our state: a zero word, its private data (a value
        # tree), the data's size and a marker, all at the end of what a host hands over.
        ours = state_blob(DECLARATION + "<Cantoria" + real + "/>")
        marker = b"JUCEPrivateData"
        yield "lying-size", struct.pack("<Q", 0x100000) + marker
        yield "ours-lying-size", ours + struct.pack("<Q", 1 << 40) + marker
        value = b"\x01\x03"  # a var holding false
        for _ in range(5000):
            content = b"\x01\x01" + value
            value = compressed(len(content) + 1) + b"\x07" + content
        private = marker + b"\0" + b"\x01\x01" + b"Deep\0" + value + b"\x00"
        yield "ours-deep-private-data", ours + struct.pack("<Q", 0) + private + struct.pack("<Q", len(private)) + marker
    else:
        raise SystemExit("make_hostile_seeds.py: unknown kind '%s'" % kind)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    folder = Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds(sys.argv[1]):
        (folder / ("hostile-" + name)).write_bytes(data)


if __name__ == "__main__":
    main()
