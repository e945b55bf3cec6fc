"""Keys 21-108 as the engine plays them from the decoded banks (nearest root, linear
interpolation, the loop repeated), measured the way the engine's bank-sound test measures
them: a model of the voice read that lets the generator judge a bank before it is built in."""

import numpy as np

RATE = 48000.0
PLAYBACK_RATIO = 440.0 / 454.0
KEYS = range(21, 109)
VELOCITIES = (60, 110)
FFT = 65536
STEADY = int(0.5 * RATE)
SECONDS = 2.5


def choose(headers, key, velocity):
    """The engine's choice: 10 per semitone plus the velocity distance, ties to the lower index."""
    best, index = None, 0
    for i, h in enumerate(headers):
        d = 10 * abs(key - h["root"]) + abs(velocity - h["velocity"])
        if best is None or d < best:
            best, index = d, i
    return index


def play(s, key, seconds=SECONDS):
    step = 2.0 ** ((key - s["root"]) / 12.0) * PLAYBACK_RATIO * s["rate"] / RATE
    x = s["frames"][: s["length"]].astype(np.float64)
    length, loop = s["length"], s["loop"]
    pos = step * np.arange(int(seconds * RATE))
    idx = np.floor(pos).astype(np.int64)
    frac = pos - idx

    def wrap(i):
        start = length - loop
        return np.where(i >= length, start + (i - start) % loop, i)

    i0 = wrap(idx)
    i1 = wrap(i0 + 1)
    return x[i0] + frac * (x[i1] - x[i0])


def rms(x):
    return np.sqrt(np.mean(np.square(x)))


def figures(left, right, key, velocity):
    """One key's figures (see the engine test for what each is)."""
    li, ri = choose(left, key, velocity), choose(right, key, velocity)
    sl, sr = left[li], right[ri]
    a, b = play(sl, key), play(sr, key)
    f0 = 440.0 * 2.0 ** ((key - 69) / 12.0)
    step = 2.0 ** ((key - sr["root"]) / 12.0) * PLAYBACK_RATIO   # played over stored Hz
    out = {"distance": abs(key - sr["root"])}

    mono = a + b
    steady = rms(mono[STEADY:])
    w2 = int(0.002 * RATE)
    env = np.sqrt(np.mean(mono[: len(mono) // w2 * w2].reshape(-1, w2) ** 2, axis=1))
    out["onset"] = 2.0 * int(np.argmax(env >= steady * 10 ** (-3 / 20)))

    w20 = int(0.02 * RATE)
    out["swing"] = []
    for x in (a, b):
        seg = x[STEADY:]
        lv = 20 * np.log10(np.sqrt(np.mean(seg[: len(seg) // w20 * w20].reshape(-1, w20) ** 2, axis=1)))
        out["swing"].append(float(np.percentile(lv, 97.5) - np.percentile(lv, 2.5)))
    out["level"] = [20 * np.log10(rms(a[STEADY:])), 20 * np.log10(rms(b[STEADY:]))]
    out["corr"] = float(np.corrcoef(a[STEADY:], b[STEADY:])[0, 1])

    win = np.blackman(FFT + 1)[:-1]
    sa = np.abs(np.fft.rfft(a[STEADY: STEADY + FFT] * win))
    sb = np.abs(np.fft.rfft(b[STEADY: STEADY + FFT] * win))
    freqs = np.fft.rfftfreq(FFT, 1 / RATE)
    power = sa ** 2 + sb ** 2
    # Brightness: the magnitude-weighted centroid of the mean spectrum of 4,096-frame Hann
    # frames (a spectral-centroid meter's usual frame), both pickups.
    frame = 4096
    hann = np.hanning(frame + 1)[:-1]
    mean = np.zeros(frame // 2 + 1)
    for start in range(STEADY, len(a) - frame + 1, frame // 2):
        mean += np.abs(np.fft.rfft(a[start: start + frame] * hann)) + np.abs(np.fft.rfft(b[start: start + frame] * hann))
    ff = np.fft.rfftfreq(frame, 1 / RATE)
    band = (ff >= 20) & (ff <= 20000)
    out["brightness"] = float(np.sum(mean[band] * ff[band]) / np.sum(mean[band]) / f0)

    hb = (freqs >= 20) & (freqs <= 16000)
    u = freqs / f0
    between = hb & ((u < 0.75) | (np.abs(u - np.round(u)) >= 0.25))
    at = hb & ~between
    out["haze"] = float(10 * np.log10(power[between].sum() / power[at].sum()))

    n = int(round(440.0 * 2.0 ** ((sr["root"] - 69) / 12.0) / PLAYBACK_RATIO * sr["loop"] / sr["rate"]))
    hz_per_loop_bin = sr["rate"] / sr["loop"] * step
    partial = np.zeros(len(power), bool)
    fundamental = 0.0
    h = 1
    while h * n * hz_per_loop_bin - f0 < RATE / 2:
        centre = h * n * hz_per_loop_bin
        half = min((h + 4) * hz_per_loop_bin + 4.0, 0.25 * f0)
        sel = (freqs >= centre - half) & (freqs <= centre + half)
        partial |= sel
        if h == 1:
            fundamental = power[sel].sum()
        h += 1
    total = power.sum()
    stray = power[(~partial) & (freqs >= 10000)].sum()
    lines = np.convolve(np.where(partial, 0.0, power), np.ones(7), mode="same")
    cand = (~partial) & (freqs >= 20)
    cand[:3] = False
    cand[-3:] = False
    out["stray"] = float(10 * np.log10(stray / total + 1e-30))
    out["image"] = float(10 * np.log10(lines[cand].max() / fundamental + 1e-30))
    out["beat"] = hz_per_loop_bin
    return out


def survey(left, right, log=print):
    """Figures over the keyboard; returns the failures."""
    failures = []
    rows = {}
    for v in VELOCITIES:
        rows[v] = [figures(left, right, k, v) for k in KEYS]
    worst = {}

    def track(name, value, key, v):
        lo, hi = worst.get(name, ((1e300, 0, 0), (-1e300, 0, 0)))
        worst[name] = (min(lo, (value, key, v)), max(hi, (value, key, v)))

    for v in VELOCITIES:
        levels = np.array([r["level"] for r in rows[v]])
        med = np.median(levels, axis=0)
        for i, (k, r) in enumerate(zip(KEYS, rows[v])):
            for name in ("distance", "onset", "stray", "image", "haze", "beat"):
                track(name, r[name], k, v)
            for ch in (0, 1):
                track("swing", r["swing"][ch], k, v)
                track("level", r["level"][ch] - med[ch], k, v)
            if i:
                prev = rows[v][i - 1]
                track("brightness step %", 100 * (r["brightness"] / prev["brightness"] - 1), k, v)
                track("corr step", r["corr"] - prev["corr"], k, v)
            track("brightness", r["brightness"], k, v)
    targets = {"distance": (0, 3), "onset": (20, 80), "stray": (-300, -45), "image": (-300, -40), "haze": (-300, -30),
               "swing": (1, 6), "level": (-1, 1), "brightness step %": (-7, 7), "corr step": (-0.15, 0.15),
               "beat": (0.8, 4), "brightness": (0, 100)}
    for name, ((lo, lk, lv), (hi, hk, hv)) in worst.items():
        t = targets[name]
        ok = t[0] <= lo and hi <= t[1]
        log("  %-20s %8.2f (key %3d v%3d) .. %8.2f (key %3d v%3d)   target %s..%s %s"
            % (name, lo, lk, lv, hi, hk, hv, t[0], t[1], "" if ok else "  <-- MISSED"))
        if not ok:
            failures.append("played keys: %s %.2f..%.2f outside %s..%s" % (name, lo, hi, t[0], t[1]))
    return failures, rows
