#!/usr/bin/env python3
"""Writes the small valid ".rks" streams that seed fuzz_rks (corpus/rks). Run from anywhere."""
import os
import random


class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, v, n):
        self.value |= (v & ((1 << n) - 1)) << self.count
        self.count += n

    def data(self):
        words = (self.count + 31) // 32
        return self.value.to_bytes(words * 4, "little")


def stream(samples, count=None):
    """samples: (looped, note, velocity, loop, padding, blocks, second) with blocks as lists of
    (width, raws); second holds the second channel's blocks of a stereo sample or None."""
    b = Bits()
    b.put(len(samples) if count is None else count, 8)
    b.put(sum(64 * len(s[5]) for s in samples), 32)
    b.put(3, 8), b.put(1, 24), b.put(1, 30)
    for looped, note, velocity, loop, padding, blocks, second in samples:
        b.put(looped, 1), b.put(note, 8), b.put(velocity, 8), b.put(48000, 17)
        b.put(len(blocks), 20), b.put(second is not None, 1)
        if looped:
            b.put(loop, 19), b.put(0, 20), b.put(padding, 7)
        for i, (width, raws) in enumerate(blocks):
            for w, r in [(width, raws)] + ([second[i]] if second is not None else []):
                b.put(w - 1, 4)
                for v in r + [0] * (64 - len(r)):
                    b.put(v, w)
    return b.data()


rng = random.Random(7)
noisy = [(w, [rng.randrange(1 << w) for _ in range(64)]) for w in (3, 9, 14)]
seeds = {
    "mono-widths-1-and-16": stream([(1, 60, 70, 100, 20, [(1, [1, 0, 1]), (16, [32767, 1, 32768])], None)]),
    "stereo-and-unlooped": stream([
        (1, 62, 90, 64, 0, [(2, [2, 3])], [(16, [40000])]),
        (0, 64, 70, 0, 0, [(5, [16, 17])], None),
        (1, 65, 70, 30, 3, noisy, None)]),
    "count-zero": stream([], count=0),
    "two-noisy-samples": stream([(1, 69, 70, 150, 10, noisy, None), (1, 84, 90, 64, 0, noisy[:1], None)]),
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "rks")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name + ".rks"), "wb") as f:
        f.write(data)
