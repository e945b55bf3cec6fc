#!/usr/bin/python3
"""Lets a person judge new banks against old ones without building the instrument: plays
the demo's first phrase, a held chord and a single note from two pairs of ".rks" streams
and writes WAV files and spectrogram PNGs.

The player is a sketch of the engine's voice path (nearest recording by note and velocity,
440/454 playback, loop of the last frames, linear interpolation, the default envelope, the
split at 65 with one key a major chord and two keys a minor one, the mix scale and default
output gain) with no effects: enough to hear the recordings, not a reference for the engine.

Usage: preview.py --before DIR --after DIR --midi FILE --out DIR
"""

import argparse
import os
import struct
import wave

import numpy as np

import make_banks

RATE = 48000
SPLIT = 65
MIX_SCALE = 2.1371825e-5 * 10.0 ** ((0.7 * 40 - 30) * 0.05)
RELEASE_SECONDS = 0.03
PHRASE_SECONDS = 12.0


def load_banks(folder):
    banks = {}
    for side, name in make_banks.BANK_FILES.items():
        with open(os.path.join(folder, name), "rb") as f:
            banks[side] = make_banks.decode_stream(f.read())[1]
    return banks


def choose(samples, note, velocity):
    best, index = 16512, 0
    for i, s in enumerate(samples):
        d = 10 * abs(note - s["root"]) + abs(velocity - s["velocity"])
        if d < best:
            best, index = d, i
    return index


def play(sample, note, count):
    """`count` frames of one bank's recording for `note`, looped like the engine does."""
    step = 2.0 ** ((note - sample["root"]) / 12.0) * 440.0 / 454.0 * sample["rate"] / RATE
    length, loop = sample["length"], sample["loop"]
    pos = np.arange(count) * step
    over = pos > length - 1
    pos[over] = length - loop + np.mod(pos[over] - (length - loop), loop)
    i = pos.astype(np.int64)
    nxt = np.where(i >= length - 1, length - loop, i + 1)
    x = sample["frames"].astype(np.float64)
    return x[i] + (x[nxt] - x[i]) * (pos - i)


def render(banks, notes, seconds):
    """notes: (start s, end s, note, velocity). Returns stereo float frames."""
    out = np.zeros((int((seconds + 0.5) * RATE), 2))
    for start, end, note, velocity in notes:
        a, b = int(start * RATE), int(min(end, seconds) * RATE)
        count = b - a + int(RELEASE_SECONDS * RATE)
        if a >= len(out) or count <= 0:
            continue
        env = np.ones(count)
        env[b - a:] = np.linspace(1.0, 0.0, count - (b - a))
        gain = 0.5 * velocity / 127.0
        index = choose(banks["right"], note, velocity)
        for ch, side in enumerate(("left", "right")):
            voice = play(banks[side][index], note, count) * env * gain
            n = min(count, len(out) - a)
            out[a: a + n, ch] += voice[:n]
    return out * MIX_SCALE


def read_midi(path):
    """(start s, end s, note, velocity) as the organ plays them: keys below the split become
    chords, rebuilt on every chord-key event."""
    with open(path, "rb") as f:
        data = f.read()
    ppq = struct.unpack(">H", data[12:14])[0]
    pos, events = 14, []
    while pos < len(data):
        size = struct.unpack(">I", data[pos + 4: pos + 8])[0]
        track, pos = data[pos + 8: pos + 8 + size], pos + 8 + size
        t, i, status = 0, 0, 0
        while i < len(track):
            delta = 0
            while True:
                b = track[i]
                i += 1
                delta = (delta << 7) | (b & 0x7F)
                if b < 0x80:
                    break
            t += delta
            if track[i] == 0xFF:
                kind, length = track[i + 1], track[i + 2]
                if kind == 0x51:
                    events.append((t, "tempo", int.from_bytes(track[i + 3: i + 6], "big")))
                i += 3 + length
                continue
            if track[i] & 0x80:
                status = track[i]
                i += 1
            kind = status & 0xF0
            if kind in (0x80, 0x90):
                note, velocity = track[i], track[i + 1]
                events.append((t, "on" if kind == 0x90 and velocity else "off", (note, velocity)))
            i += 2 if kind not in (0xC0, 0xD0) else 1
    events.sort(key=lambda e: (e[0], e[1] != "tempo", e[1] == "on"))

    seconds, last_tick, tempo = 0.0, 0, 500000
    melody, chord_keys, sounding, notes = {}, {}, [], []

    def chord_notes():
        keys = sorted(chord_keys)
        if not keys:
            return []
        if len(keys) == 1:
            return [keys[0], keys[0] + 4, keys[0] + 7, keys[0] + 12]
        if len(keys) == 2:
            return [keys[0], keys[0] + 3, keys[0] + 7, keys[0] + 12]
        return keys[:3] + [keys[0] + 12]

    for tick, kind, value in events:
        seconds += (tick - last_tick) / ppq * tempo / 1e6
        last_tick = tick
        if kind == "tempo":
            tempo = value
            continue
        note, velocity = value
        if note >= SPLIT:
            if kind == "on":
                melody[note] = (seconds, velocity)
            elif note in melody:
                start, v = melody.pop(note)
                notes.append((start, seconds, note, v))
            continue
        for start, n, v in sounding:
            notes.append((start, seconds, n, v))
        if kind == "on":
            chord_keys[note] = velocity
        else:
            chord_keys.pop(note, None)
        velocity = max(chord_keys.values()) if chord_keys else 0
        sounding = [(seconds, n, velocity) for n in chord_notes()]
    return [n for n in notes if n[0] < PHRASE_SECONDS]


def write_wav(path, frames):
    pcm = np.clip(np.round(frames * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def spectrograms(path, title, renders, seconds):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from scipy import signal

    fig, axes = plt.subplots(len(renders), 1, figsize=(10, 3.2 * len(renders)), sharex=True)
    for ax, (label, frames) in zip(axes, renders):
        x = frames[: int(seconds * RATE)].sum(axis=1)
        nper = 4096 if seconds > 2 else 1024
        f, t, s = signal.spectrogram(x, RATE, window="hann", nperseg=nper, noverlap=nper * 7 // 8)
        ax.pcolormesh(t, f, 10 * np.log10(s + 1e-14), shading="auto", vmin=-130, vmax=-40, cmap="magma")
        ax.set_ylim(0, 8000)
        ax.set_ylabel("Hz")
        ax.set_title("%s: %s" % (title, label))
    axes[-1].set_xlabel("seconds")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--before", required=True)
    p.add_argument("--after", required=True)
    p.add_argument("--midi", required=True)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)

    phrase = read_midi(args.midi)
    chord = [(0.0, 4.0, n, 100) for n in (60, 64, 67, 72)]
    note = [(0.0, 1.0, 69, 100)]
    results = {}
    for label, folder in (("before", args.before), ("after", args.after)):
        banks = load_banks(folder)
        results[label] = {"phrase": render(banks, phrase, PHRASE_SECONDS + 0.5),
                          "chord": render(banks, chord, 4.0), "note": render(banks, note, 1.0)}
        for what, frames in results[label].items():
            write_wav(os.path.join(args.out, "%s-%s.wav" % (what, label)), frames)
        print("%s: phrase peak %.1f dBFS" % (label, 20 * np.log10(np.abs(results[label]["phrase"]).max() + 1e-12)))

    spectrograms(os.path.join(args.out, "chord.png"), "C major chord held (60 64 67 72, velocity 100)",
                 [(k, results[k]["chord"]) for k in ("before", "after")], 4.0)
    spectrograms(os.path.join(args.out, "note-onset.png"), "A4 (69, velocity 100), first second",
                 [(k, results[k]["note"]) for k in ("before", "after")], 1.0)
    print("Previews written to %s: phrase/chord/note -before/-after .wav, chord.png, note-onset.png" % args.out)


if __name__ == "__main__":
    main()
