#!/usr/bin/env python3
"""Draws the guide's picture of the two keyboard halves (docs/keyboard-halves.svg).

Usage: tools/docs/draw_keyboard_halves.py [OUT.svg]
The split sits at its default, key 65 (F4): the keys below it play chords, the rest the melody.
"""
import sys

FIRST, LAST, SPLIT = 36, 84, 65          # C2 .. C6
WHITE_W, WHITE_H, BLACK_W, BLACK_H = 18, 90, 11, 56
LEFT, TOP = 20, 70
CHORD_TINT, MELODY_TINT = "#f2c879", "#9cc3e6"
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def is_black(note):
    return note % 12 in (1, 3, 6, 8, 10)


def name(note):
    return f"{NAMES[note % 12]}{note // 12 - 1}"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "docs/keyboard-halves.svg"
    whites = [n for n in range(FIRST, LAST + 1) if not is_black(n)]
    x_of = {n: LEFT + i * WHITE_W for i, n in enumerate(whites)}
    width = max(LEFT * 2 + len(whites) * WHITE_W, 720)
    height = TOP + WHITE_H + 120
    split_x = x_of[SPLIT]

    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="13">',
        f'<rect width="{width}" height="{height}" fill="#fdfcf8"/>',
        f'<rect x="{LEFT}" y="{TOP - 34}" width="{split_x - LEFT}" height="26" fill="{CHORD_TINT}"/>',
        f'<rect x="{split_x}" y="{TOP - 34}" width="{LEFT + len(whites) * WHITE_W - split_x}" height="26" '
        f'fill="{MELODY_TINT}"/>',
        f'<text x="{(LEFT + split_x) / 2}" y="{TOP - 16}" text-anchor="middle" font-weight="bold">'
        f'Lower half: chords</text>',
        f'<text x="{(split_x + LEFT + len(whites) * WHITE_W) / 2}" y="{TOP - 16}" text-anchor="middle" font-weight="bold">'
        f'Upper half: melody</text>',
        f'<text x="{split_x}" y="{TOP - 44}" text-anchor="middle">split at {name(SPLIT)} (key {SPLIT})</text>',
        f'<line x1="{split_x}" y1="{TOP - 40}" x2="{split_x}" y2="{TOP + WHITE_H + 6}" stroke="#a33" '
        f'stroke-width="2" stroke-dasharray="4 3"/>',
    ]
    for n in whites:
        tint = CHORD_TINT if n < SPLIT else MELODY_TINT
        parts.append(f'<rect x="{x_of[n]}" y="{TOP}" width="{WHITE_W}" height="{WHITE_H}" fill="white" '
                     f'stroke="#333"/>')
        parts.append(f'<rect x="{x_of[n] + 2}" y="{TOP + WHITE_H - 10}" width="{WHITE_W - 4}" height="7" '
                     f'fill="{tint}"/>')
        if n % 12 == 0:
            parts.append(f'<text x="{x_of[n] + WHITE_W / 2}" y="{TOP + WHITE_H + 16}" text-anchor="middle" '
                         f'font-size="11">{name(n)}</text>')
    for n in range(FIRST, LAST + 1):
        if is_black(n):
            x = x_of[n - 1] + WHITE_W - BLACK_W / 2
            parts.append(f'<rect x="{x}" y="{TOP}" width="{BLACK_W}" height="{BLACK_H}" fill="#222"/>')

    rules = [
        "One key held: the major chord on it (C gives C E G and the C above).",
        "Two keys held: the minor chord on the lower key (C and any key above: C Eb G C).",
        "Three or more keys: the three lowest keys as played, with the octave of the lowest.",
        "Upper half: every key is a melody note of its own.",
    ]
    for i, rule in enumerate(rules):
        parts.append(f'<text x="{LEFT}" y="{TOP + WHITE_H + 42 + i * 19}">{rule}</text>')
    parts.append("</svg>")

    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
