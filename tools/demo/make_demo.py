#!/usr/bin/python3
"""Writes the built-in demo performance: "Greensleeves" (traditional, public domain)
arranged for the organ, as a Standard MIDI File.

Usage: make_demo.py OUTPUT.mid

Format 1 at 480 ticks per quarter note: track 0 holds the tempo map (a steady
pace, then a ritardando over the last two bars), track 1 the melody, track 2 the
chords, all on MIDI channel 1. With the split active at key 65 (the organ's
default) the chord keys lie below it and the melody above it.

Chords are played the organ's way: the root key alone gives a major chord, the
root plus its minor third gives the minor chord. At every chord change the old
keys are let go before the new ones go down in the same tick: the organ rebuilds
its chord on every key event, so a key still held would turn the next chord into
something else. Of two keys, the third is the one held alone for that instant
(let go last, pressed first): alone it makes the relative major, which shares
two notes with the minor chord, where the root alone would add a clashing
major third.
"""

import struct
import sys

PPQ = 480
BEAT = PPQ
BAR = 3 * BEAT  # 3/4
CHANNEL = 0  # MIDI channel 1
TRANSPOSE = 5  # from A minor to D minor: the lowest melody note (E4) lands above the split

# Melody in A minor as (note name, length in beats); None is a rest.
VERSE = [
    ("C5", 2), ("D5", 1),
    ("E5", 1.5), ("F5", 0.5), ("E5", 1),
    ("D5", 2), ("B4", 1),
    ("G4", 1.5), ("A4", 0.5), ("B4", 1),
    ("C5", 2), ("A4", 1),
    ("A4", 1.5), ("G#4", 0.5), ("A4", 1),
    ("B4", 2), ("G#4", 1),
    ("E4", 2), ("A4", 1),
    ("C5", 2), ("D5", 1),
    ("E5", 1.5), ("F5", 0.5), ("E5", 1),
    ("D5", 2), ("B4", 1),
    ("G4", 1.5), ("A4", 0.5), ("B4", 1),
    ("C5", 1.5), ("B4", 0.5), ("A4", 1),
    ("G#4", 1.5), ("F#4", 0.5), ("G#4", 1),
    ("A4", 3),
    ("A4", 2), ("G5", 1),
]
REFRAIN = [
    ("G5", 3),
    ("G5", 1.5), ("F#5", 0.5), ("E5", 1),
    ("D5", 2), ("B4", 1),
    ("G4", 1.5), ("A4", 0.5), ("B4", 1),
    ("C5", 2), ("A4", 1),
    ("A4", 1.5), ("G#4", 0.5), ("A4", 1),
    ("B4", 2), ("G#4", 1),
    ("E4", 2), ("G5", 1),
    ("G5", 3),
    ("G5", 1.5), ("F#5", 0.5), ("E5", 1),
    ("D5", 2), ("B4", 1),
    ("G4", 1.5), ("A4", 0.5), ("B4", 1),
    ("C5", 1.5), ("B4", 0.5), ("A4", 1),
    ("G#4", 1.5), ("F#4", 0.5), ("G#4", 1),
    ("A4", 3),
    ("A4", 3),
]

# One chord per bar (A minor), from the bar of the first downbeat on; "m" makes it minor.
VERSE_CHORDS = ["Am", "C", "G", "Em", "Am", "Am", "E", "E",
                "Am", "C", "G", "Em", "Am", "E", "Am", "Am"]
REFRAIN_CHORDS = ["C", "C", "G", "Em", "Am", "Am", "E", "E",
                  "C", "C", "G", "Em", "Am", "E", "Am", "Am"]

NOTE_INDEX = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note_number(name):
    """"C4" is 60; a '#' raises by one semitone."""
    pitch = NOTE_INDEX[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        pitch += 1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + pitch


def chord_keys(symbol):
    """Keys the organist holds: the root alone (major) or the root and its minor third."""
    minor = symbol.endswith("m")
    root = symbol.rstrip("m")
    # Roots between A2 and G#3 keep the chords in the organ's middle register.
    key = note_number(root + "3")
    if key + TRANSPOSE > note_number("G#3"):
        key -= 12
    key += TRANSPOSE
    return [key, key + 3] if minor else [key]


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track_chunk(events):
    """events: (tick, order, bytes); at one tick, lower order goes first."""
    data = bytearray()
    now = 0
    for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def meta(kind, payload):
    return bytes([0xFF, kind]) + variable_length(len(payload)) + payload


def tempo(bpm):
    return meta(0x51, struct.pack(">I", round(60_000_000 / bpm))[1:])


def note_on(key, velocity):
    return bytes([0x90 | CHANNEL, key, velocity])


def note_off(key):
    return bytes([0x80 | CHANNEL, key, 0])


def build():
    intro_bars = 1  # the chord alone for one bar; the melody's pick-up falls on its last beat
    melody = [("A4", 1)] + VERSE + REFRAIN
    pickup_start = intro_bars * BAR - BEAT

    melody_events = [(0, 0, meta(0x03, b"Melody"))]
    tick = pickup_start
    for name, beats in melody:
        length = round(beats * BEAT)
        key = note_number(name) + TRANSPOSE
        accent = 100 if (tick % BAR) == 0 else 88
        # A short breath between notes keeps repeated notes apart.
        melody_events.append((tick, 1, note_on(key, accent)))
        melody_events.append((tick + length - 24, 0, note_off(key)))
        tick += length
    melody_end = tick

    chords = ["Am"] + VERSE_CHORDS + REFRAIN_CHORDS  # the intro bar plays the home chord
    chord_events = [(0, 0, meta(0x03, b"Chords"))]
    held = []
    for bar, symbol in enumerate(chords):
        start = bar * BAR
        keys = chord_keys(symbol)
        if keys == held:
            continue
        for key in held:  # root first
            chord_events.append((start, 0, note_off(key)))
        for key in reversed(keys):  # third first
            chord_events.append((start, 1, note_on(key, 76)))
        held = keys
    chord_end = len(chords) * BAR
    for key in held:
        chord_events.append((chord_end, 0, note_off(key)))

    end = max(melody_end, chord_end)
    last_bars = end - 2 * BAR
    tempo_events = [
        (0, 0, meta(0x03, b"Greensleeves (traditional)")),
        (0, 0, meta(0x58, bytes([3, 2, 24, 8]))),  # 3/4
        (0, 0, meta(0x59, bytes([0xFF, 1]))),      # D minor
        (0, 0, tempo(116)),
        (last_bars, 0, tempo(100)),
        (last_bars + BAR, 0, tempo(84)),
    ]

    header = b"MThd" + struct.pack(">IHHH", 6, 1, 3, PPQ)
    return header + track_chunk(tempo_events) + track_chunk(melody_events) + track_chunk(chord_events)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_demo.py OUTPUT.mid")
    with open(sys.argv[1], "wb") as out:
        out.write(build())


if __name__ == "__main__":
    main()
