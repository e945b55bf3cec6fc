#!/usr/bin/python3
"""Builds the instrument's two sample banks from the "Reed Organ" of FluidR3_GM.

Every note is rendered on its own with fluidsynth (reverb and chorus off). The engine plays
a recording at 440/454 of its rate at its root note, so each note is rendered at about
48000 x 440/454 Hz and its frames are stored as 48 kHz: played back, it sounds at concert
pitch. The soundfont's own tuning differs by a few cents from note to note, so a first
render measures the pitch and a second one, at a corrected rate, is the one kept.

The left channel of each render goes to the left bank, the right channel to the right
bank. Both channels share one loop, found by cross-correlation near the end of the steady
part and closed with a short cross-fade so that the seam steps like any other frame.
Levels are normalised once per bank. The encoder writes the streams; this script then
decodes them on its own and checks frames, layout, loops and pitch.

Usage: make_banks.py --encoder PATH --soundfont PATH --work DIR --out DIR
"""

import argparse
import hashlib
import os
import struct
import subprocess
import sys
import wave

import numpy as np

NOTES = [60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84]
LAYERS = [70, 90]              # headers 0-14, then 15-29
PROGRAM = 20                   # General MIDI "Reed Organ", counted from 0
STORED_RATE = 48000
PLAYBACK_RATIO = 440.0 / 454.0
NOMINAL_RENDER_RATE = STORED_RATE * PLAYBACK_RATIO
HOLD_SECONDS = 2.6
GAIN = 0.5                     # fluidsynth master gain; the render is float, so only relative
LOOP_MIN, LOOP_MAX = 12000, 24000
SEAM_WINDOW = 4096             # frames compared around the loop point
FADE_MAX = 2048
PEAK_TARGET = 32000.0          # about -0.2 dBFS for the loudest frame of a bank
BANK_LIMIT = 1950000
BANK_FILES = {"left": "1_tsl_full_1.rks", "right": "2_tsl_full_2.rks"}


def sample_length(note):
    """Low notes get longer recordings; a bank stays well under its 2,000,000 frames."""
    return int(round(90000 - (note - 60) * 56000 / 24))


def target_frequency(note):
    """Frequency of the stored frames, read at 48 kHz, that plays back at concert pitch."""
    return 440.0 * 2.0 ** ((note - 69) / 12.0) / PLAYBACK_RATIO


# --- MIDI and rendering ------------------------------------------------------------------

def variable_length(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def single_note_midi(note, velocity, hold_seconds):
    ppq, tempo = 480, 500000
    ticks = int(round(hold_seconds * 1e6 / tempo * ppq))
    events = (variable_length(0) + bytes([0xFF, 0x51, 3]) + tempo.to_bytes(3, "big")
              + variable_length(0) + bytes([0xC0, PROGRAM])
              + variable_length(0) + bytes([0x90, note, velocity])
              + variable_length(ticks) + bytes([0x80, note, 0])
              + variable_length(0) + bytes([0xFF, 0x2F, 0]))
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq)
            + b"MTrk" + struct.pack(">I", len(events)) + events)


def render(soundfont, work, note, velocity, rate):
    midi = os.path.join(work, "n%d_v%d.mid" % (note, velocity))
    raw = os.path.join(work, "n%d_v%d.raw" % (note, velocity))
    with open(midi, "wb") as f:
        f.write(single_note_midi(note, velocity, HOLD_SECONDS))
    subprocess.run(["fluidsynth", "-q", "-n", "-i", "-R", "0", "-C", "0", "-g", str(GAIN),
                    "-r", "%.6f" % rate, "-T", "raw", "-O", "float", "-E", "little",
                    "-F", raw, soundfont, midi],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frames = np.fromfile(raw, dtype="<f4").astype(np.float64).reshape(-1, 2)
    os.remove(raw)
    os.remove(midi)
    onset = int(np.argmax(np.abs(frames).max(axis=1) > 1e-3 * np.abs(frames).max()))
    return frames[max(0, onset - 8):]


# --- Analysis ------------------------------------------------------------------------------

def normalised_autocorrelation(x, lags):
    n = len(x)
    out = np.empty(len(lags))
    for i, lag in enumerate(lags):
        a, b = x[: n - lag], x[lag:]
        out[i] = np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b))
    return out


def peak_lag(x, around, reach):
    """Lag of the highest autocorrelation within reach of `around`, to a fraction of a frame."""
    lags = np.arange(int(round(around)) - reach, int(round(around)) + reach + 1)
    c = normalised_autocorrelation(x, lags)
    i = int(np.clip(np.argmax(c), 1, len(c) - 2))
    return lags[i] + 0.5 * (c[i - 1] - c[i + 1]) / (c[i - 1] - 2 * c[i] + c[i + 1])


def measure_period(x, expected):
    """Period in frames: the best lag within 8 % of the expected period, then refined at
    ever more whole periods (4, 16, 64...) while the estimate is still good to a fraction
    of a period, which keeps each search on the same peak."""
    x = x - x.mean()
    period = peak_lag(x, expected, int(expected * 0.08) + 1)
    k = 4
    while k * period < len(x) / 2:
        period = peak_lag(x, k * period, 3) / k
        k *= 4
    return period


def cents(measured, wanted):
    return 1200.0 * np.log2(measured / wanted)


def find_loop(frames, end):
    """Loop length in [LOOP_MIN, LOOP_MAX] whose start looks most like the end: both
    channels, a window straddling the loop point, normalised cross-correlation."""
    half = SEAM_WINDOW // 2
    lengths = np.arange(LOOP_MIN, LOOP_MAX + 1)
    score = np.zeros(len(lengths))
    for ch in range(2):
        x = frames[:, ch]
        ref = x[end - half: end + half]
        region = x[end - LOOP_MAX - half: end - LOOP_MIN + half]
        corr = np.correlate(region, ref, mode="valid")[::-1]          # index i: length LOOP_MIN + i
        energy = np.concatenate(([0.0], np.cumsum(region * region)))
        local = (energy[SEAM_WINDOW:] - energy[:-SEAM_WINDOW])[::-1]
        score += corr / np.sqrt(local * np.dot(ref, ref) + 1e-30)
    best = int(np.argmax(score))
    return int(lengths[best]), score[best] / 2


def close_loop(x, end, loop):
    """Cross-fades the loop's last frames into the frames before its start, so that the
    last frame is followed at the seam by its natural successor."""
    y = x[:end].copy()
    fade = min(FADE_MAX, loop // 4)
    a = np.arange(1, fade + 1) / fade
    y[end - fade: end] = (1 - a) * x[end - fade: end] + a * x[end - loop - fade: end - loop]
    return y


# --- The stream, read back independently ---------------------------------------------------

def decode_stream(data):
    bits = np.unpackbits(np.frombuffer(data, dtype=np.uint8), bitorder="little").astype(np.int64)
    pos = 0

    def read(n):
        nonlocal pos
        if pos + n > len(bits):
            raise ValueError("stream ends inside a field")
        v = int(np.dot(bits[pos: pos + n], 1 << np.arange(n)))
        pos += n
        return v

    def block(running):
        nonlocal pos
        w = read(4) + 1
        raw = bits[pos: pos + 64 * w].reshape(64, w) @ (1 << np.arange(w))
        pos += 64 * w
        threshold = 0 if w == 1 else 1 << (w - 1)
        diff = np.where(raw > threshold, raw - (1 << w), raw)
        values = (running + np.cumsum(diff)) & 0xFFFF
        return values, int(values[-1])

    count, total = read(8), read(32)
    read(8), read(24), read(30)
    samples = []
    for _ in range(count):
        h = {"looped": read(1), "root": read(8), "velocity": read(8), "rate": read(17)}
        blocks, stereo = read(20), read(1)
        h["loop"] = read(19) if h["looped"] else None
        h["decay"] = read(20) if h["looped"] else None
        padding = read(7) if h["looped"] else 0
        running, out = 0, []
        for _ in range(blocks):
            v, running = block(running)
            out.append(v)
            if stereo:
                block(0)
        h["stereo"] = stereo
        h["blocks"] = blocks
        h["length"] = blocks * 64 - padding
        h["frames"] = np.concatenate(out).astype(np.uint16).view(np.int16)
        samples.append(h)
    return total, samples


# --- Main ----------------------------------------------------------------------------------

def write_wav(path, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(STORED_RATE)
        w.writeframes(frames.astype("<i2").tobytes())


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--encoder", required=True)
    p.add_argument("--soundfont", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)

    recordings = []          # per header: dict with float channels, loop, note, layer
    for velocity in LAYERS:
        for note in NOTES:
            want = target_frequency(note)
            expected_period = STORED_RATE / want
            first = render(args.soundfont, args.work, note, velocity, NOMINAL_RENDER_RATE)
            steady = first[20000:60000].sum(axis=1)
            error = cents(STORED_RATE / measure_period(steady, expected_period), want)
            rate = NOMINAL_RENDER_RATE * 2.0 ** (error / 1200.0)
            frames = render(args.soundfont, args.work, note, velocity, rate)
            residual = cents(STORED_RATE / measure_period(frames[20000:60000].sum(axis=1), expected_period), want)

            end = sample_length(note)
            if len(frames) < end + SEAM_WINDOW:
                sys.exit("note %d: render too short" % note)
            loop, match = find_loop(frames, end)
            channels = [close_loop(frames[:, ch], end, loop) for ch in range(2)]
            recordings.append({"note": note, "velocity": velocity, "loop": loop, "channels": channels})
            print("note %3d vel %d: soundfont %+5.2f cents, after correction %+5.2f; "
                  "length %6d, loop %5d (match %.4f)" % (note, velocity, error, residual, end, loop, match))

    failures = []
    for ch, bank in enumerate(["left", "right"]):
        peak = max(np.abs(r["channels"][ch]).max() for r in recordings)
        scale = PEAK_TARGET / peak
        manifest = []
        expected = []
        for i, r in enumerate(recordings):
            q = np.clip(np.round(r["channels"][ch] * scale), -32768, 32767).astype(np.int16)
            name = "%s_%02d.wav" % (bank, i)
            write_wav(os.path.join(args.work, name), q)
            manifest.append("%s %d %d %d" % (name, r["note"], r["velocity"], r["loop"]))
            expected.append(q)
        manifest_path = os.path.join(args.work, bank + ".manifest")
        with open(manifest_path, "w") as f:
            f.write("\n".join(manifest) + "\n")
        out_path = os.path.join(args.out, BANK_FILES[bank])
        subprocess.run([args.encoder, manifest_path, out_path], check=True)

        # Check what was written, reading it back without the encoder.
        with open(out_path, "rb") as f:
            data = f.read()
        total, samples = decode_stream(data)
        digest = hashlib.sha256(data).hexdigest()[:16]
        print("%s: %d bytes, %d samples, %d frames, peak %d, sha256 %s..."
              % (BANK_FILES[bank], len(data), len(samples), total,
                 max(int(np.abs(e.astype(np.int32)).max()) for e in expected), digest))

        def check(ok, what):
            if not ok:
                failures.append("%s: %s" % (BANK_FILES[bank], what))

        check(len(samples) == 30, "expected 30 samples")
        check(total == sum(s["blocks"] * 64 for s in samples), "total frames field")
        check(total < BANK_LIMIT, "bank too large")
        for i, (s, q) in enumerate(zip(samples, expected)):
            tag = "sample %d" % i
            check(s["root"] == NOTES[i % 15] and s["velocity"] == LAYERS[i // 15], tag + ": layout")
            check(s["looped"] == 1 and not s["stereo"] and s["rate"] == STORED_RATE, tag + ": flags")
            check(s["length"] == len(q) and np.array_equal(s["frames"][: len(q)], q), tag + ": frames")
            check(10000 <= s["loop"] <= 25000 and s["loop"] * 10 >= s["length"], tag + ": loop length")
            loop = s["frames"][s["length"] - s["loop"]: s["length"]].astype(np.int32)
            seam = abs(int(loop[0]) - int(loop[-1]))
            check(seam <= np.abs(np.diff(loop)).max(), tag + ": click at the loop seam (%d)" % seam)
            measured = STORED_RATE / measure_period(loop.astype(np.float64), STORED_RATE / target_frequency(s["root"]))
            off = cents(measured, target_frequency(s["root"]))
            check(abs(off) < 2.0, tag + ": pitch %+.2f cents" % off)

    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("banks checked: layout, frames, loops, seams and pitch")


if __name__ == "__main__":
    main()
