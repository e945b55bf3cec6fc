#!/usr/bin/python3
"""Builds the instrument's two sample banks: a reed organ of three free-reed ranks,
resynthesised additively from spectra measured on FluidR3_GM's "Reed Organ" and "Accordion".

Source. Both soundfont presets are rendered note by note over C3 to C7 with fluidsynth
(reverb and chorus off) and the power of every harmonic is measured. A soundfont stretches
one recording over a key zone, so neighbouring notes share a spectrum; the script finds the
zones (where the spectrum jumps), takes one spectrum per zone and interpolates between zone
centres, so each of the fifteen roots gets a colour of its own.

Instrument. Every note is three reed ranks: a principal at the note's pitch (the reed
organ's spectrum), a sharp celeste and a flat one (both a blend of the reed organ's and the
accordion's spectra). Everything that moves in the sustain is periodic in the loop: the loop holds exactly
n cycles of the principal and n +- 1 of the celestes, so the celestes beat against it once
per loop and against each other twice, and the seam continues every partial exactly. The
loop length is picked near the wanted beat rate where the note's pitch needs the smallest
correction of the loop's rate, so pitch and loop agree to a few thousandths of a cent.
The wind wavers (amplitude, brightness, a fraction of a cent of pitch) at multiples of the
loop rate, and the wind noise is circular noise of the loop's length, pulsed by the reed.

The tone board adds a few fixed resonances and each reed is voiced a little differently,
as in any real instrument, so neighbouring roots differ beyond what the zones give.

Stereo. The banks are two pickups of one instrument: the left one hears the sharp celeste
more, the right the flat one; each has its own colour, its own phase for every partial
and its own noise. Touch: the velocity-90 layer is blown harder, so its spectrum tilts up
and it speaks faster. Onset: the partials build up over 40-75 ms, upper harmonics last,
the pitch settling from a few cents flat, with a breath a little above the wind noise.

Keyboard. The engine plays the nearest root, so the fifteen roots lie every six semitones
from 24 to 108: every key from 21 to 108 is within three semitones of its recording. Each
root stores only what it can play without folding back at the fastest key it serves, and no
partial whose linear-interpolation image would be heard (the top roots are stored at 96 kHz
for that). From root to root, brightness relative to the pitch and stereo width follow a
smooth course (at a root boundary a listener hears all of the change between two roots at
once). The celestes' level is set per sample for an even beat, and their upper partials fade
where they would drift between the principal's harmonics. The wind noise follows the pitch
(a band of harmonics 2 to 12) and stays far down. The partials' phases are chosen for a low
crest, which sets the level the banks can have. After encoding, keys 21-108 are played from
the decoded streams through a model of the engine's read (keys.py) and measured.

The engine plays a recording at 440/454 of its rate at its root note, so the stored pitch
is the concert pitch times 454/440 and every rate below is stated for the stored frames.
Everything random comes from fixed seeds: the streams are reproduced byte for byte. The
encoder writes the streams; this script then decodes them on its own and measures them.

Usage: make_banks.py --encoder PATH --soundfont PATH --work DIR --out DIR [--report FILE]
"""

import argparse
import hashlib
import json
import os
import pickle
import struct
import subprocess
import sys
import warnings
import wave

import numpy as np

import keys

NOTES = list(range(24, 109, 6))  # every key from 21 to 108 within three semitones of a root
LAYERS = [70, 90]              # headers 0-14, then 15-29
STORED_RATE = 48000
# Linear interpolation mirrors a partial at g about the stored rate, the image's level against
# the partial falling with g / rate: the top roots' fundamentals are too high for 48 kHz (their
# mirror would sit about 40 dB down), so they are stored at twice the rate.
HIGH_RATE, HIGH_RATE_FROM = 96000, 88
IMAGE_DB = -52.0               # no partial's mirror image above this, re the fundamental
PLAYBACK_RATIO = 440.0 / 454.0
BANK_LIMIT = 1950000
BANK_FILES = {"left": "1_tsl_full_1.rks", "right": "2_tsl_full_2.rks"}
PLAYED_KEYS = range(21, 109)     # the keyboard the roots serve

# --- Source survey
SOURCES = {"reed organ": 20, "accordion": 21}   # General MIDI programs, counted from 0
SURVEY_NOTES = range(48, 97)
SURVEY_VELOCITY = 80
SURVEY_SECONDS = 3.2
MEASURED_HARMONICS = 48
SYNTH_HARMONICS = 160          # the low roots need many more than the survey measures
FLOOR_DB = -90.0               # below this, relative to the strongest harmonic, is noise

# --- Instrument
PRE_LOOP = 14400               # frames before the loop (0.3 s): the onset has settled long before
SEAM_SEARCH = 256              # the loop may start up to this many frames later, at a small step
BEAT_LOW, BEAT_HIGH = 1.1, 2.8  # played beat of a celeste against the principal at the lowest and highest root, Hz
LOOP_SEARCH = 0.05             # loop lengths tried, as a fraction around the ideal one
TOP_PARTIAL = 15000.0          # Hz stored at most
PLAYED_TOP = 16000.0           # Hz: no stored partial plays above this at any key of its root
WHEEL_TOP, WHEEL_KEYS_TOP = 26000.0, 96   # the same with the wheel up, what folds back staying high
TAPER_SHARE = 0.4              # partials fade out from this share of the top
RANKS = ("principal", "sharp", "flat")
RANK_BINS = {"principal": 0, "sharp": 1, "flat": -1}   # cycles per loop relative to the principal
# The celestes well below the principal: a reed organ's gentle celeste, not a musette.
PICKUP_BALANCE = {"left": {"principal": 1.0, "sharp": 0.30, "flat": 0.21},
                  "right": {"principal": 1.0, "sharp": 0.21, "flat": 0.30}}
# A celeste's harmonic h sits h loop bins from the principal's: where that drifts towards the
# middle between two harmonics (low notes, high harmonics) it would be heard as a haze, not a
# beat, so the celestes' partials fade with h / n (Gaussian of this width).
CELESTE_DRIFT = 0.1
# The celestes' level is set per sample so that the loop's 20 ms level swings this much
# through the beat (95 % range, mean of the pickups): how much a note beats does not depend
# on how the partials' phases happen to line up.
SWING_DB = 3.0
PICKUP_PHASE_SPREAD = np.radians(40.0)  # each pickup's own phase for every partial, +- (before evening out)
PICKUP_CORRELATION = 0.85      # L/R correlation of every loop
PICKUP_COLOUR_DB = 1.2         # size of each term of the pickup's smooth EQ curve
HARD_TILT_DB_PER_OCTAVE = 3.0  # velocity 90: upper harmonics up by this per octave of harmonic
HARD_GAIN_DB = 3.5
HARD_BRIGHTER = 1.3           # centroid of the hard layer over the soft one's, at least (top root)
CENTROID_STEP = 0.045          # largest fall of the centroid ratio from one root to the next
WIND_NOISE_DB = {70: -52.0, 90: -49.0}  # sustain noise relative to the tone
NOISE_BAND = (2.0, 12.0)       # corners of the wind noise, in harmonics: the same colour on every root
BREATH_OVER_WIND_DB = 6.0      # peak of the onset's breath over the steady wind noise
BREATH_SECONDS = 0.15
ONSET_FLAT_CENTS = 6.0
SPEAK_LOW, SPEAK_HIGH = 0.08, 0.055   # seconds the partials take to build up at the lowest and highest root (soft layer)
# The tone board and reed cells colour every note at fixed frequencies (Hz, dB, width in
# octaves), and no two reeds are voiced alike (dB, standard deviation per harmonic).
BODY_RESONANCES = [(700.0, 3.0, 0.8), (1500.0, 2.0, 0.6), (3100.0, -4.0, 0.7), (5200.0, 2.5, 0.8)]
REED_VOICING_DB = 1.0
CREST_ITERATIONS, CREST_CLIP = 40, 1.8
LOOP_LEVEL_DBFS = -10.0        # sustained level of the soft layer
LIMIT_KNEE, LIMIT_CEILING = 0.8, 32000.0  # the rare crests above the knee bend towards the ceiling
SEED = 20260516


def sample_name(root, velocity):
    return "n%d_v%d" % (root, velocity)


def concert(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def stored_frequency(note):
    """Frequency of the stored frames, read at 48 kHz, that plays back at concert pitch."""
    return concert(note) / PLAYBACK_RATIO


def rate_of(root):
    return HIGH_RATE if root >= HIGH_RATE_FROM else STORED_RATE


def pre_loop(root):
    return PRE_LOOP * rate_of(root) // STORED_RATE


def image_db(freq, rate):
    """Level of the linear interpolation's first mirror image of a partial at `freq` (stored
    Hz) against the partial itself: the triangle kernel's response, sinc squared."""
    def response(f):
        return np.sinc(np.asarray(f, dtype=np.float64) / rate) ** 2
    return 20.0 * np.log10(response(rate - np.asarray(freq)) / response(freq) + 1e-30)


def cents(measured, wanted):
    return 1200.0 * np.log2(measured / wanted)


def rng_for(*keys):
    """One generator per purpose and sample, so a change in one place moves nothing else."""
    return np.random.default_rng([SEED] + [abs(hash_key(k)) for k in keys])


def hash_key(k):
    return int(hashlib.sha256(str(k).encode()).hexdigest()[:12], 16)


# --- Rendering the source ------------------------------------------------------------------

def variable_length(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def single_note_midi(program, note, velocity, hold_seconds):
    ppq, tempo = 480, 500000
    ticks = int(round(hold_seconds * 1e6 / tempo * ppq))
    events = (variable_length(0) + bytes([0xFF, 0x51, 3]) + tempo.to_bytes(3, "big")
              + variable_length(0) + bytes([0xC0, program])
              + variable_length(0) + bytes([0x90, note, velocity])
              + variable_length(ticks) + bytes([0x80, note, 0])
              + variable_length(0) + bytes([0xFF, 0x2F, 0]))
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq)
            + b"MTrk" + struct.pack(">I", len(events)) + events)


def render_source(soundfont, work, program, note):
    midi = os.path.join(work, "p%d_n%d.mid" % (program, note))
    raw = os.path.join(work, "p%d_n%d.raw" % (program, note))
    with open(midi, "wb") as f:
        f.write(single_note_midi(program, note, SURVEY_VELOCITY, SURVEY_SECONDS))
    subprocess.run(["fluidsynth", "-q", "-n", "-i", "-R", "0", "-C", "0", "-g", "0.5",
                    "-r", str(STORED_RATE), "-T", "raw", "-O", "float", "-E", "little",
                    "-F", raw, soundfont, midi],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frames = np.fromfile(raw, dtype="<f4").astype(np.float64).reshape(-1, 2)
    os.remove(raw)
    os.remove(midi)
    return frames


def harmonic_levels(frames, note):
    """Power of each harmonic in dB relative to the strongest: the sum of both channels'
    power within half a harmonic spacing, so two beating reeds count as one harmonic."""
    seg = frames[STORED_RATE: 3 * STORED_RATE]
    f0 = concert(note)
    window = np.hanning(len(seg))
    freqs = np.fft.rfftfreq(len(seg), 1.0 / STORED_RATE)
    power = sum(np.abs(np.fft.rfft(seg[:, ch] * window)) ** 2 for ch in range(2))
    levels = np.full(MEASURED_HARMONICS, np.nan)
    for h in range(1, MEASURED_HARMONICS + 1):
        if (h + 0.5) * f0 >= STORED_RATE / 2:
            break
        band = (freqs > (h - 0.5) * f0) & (freqs < (h + 0.5) * f0)
        levels[h - 1] = 10.0 * np.log10(power[band].sum() + 1e-30)
    levels -= np.nanmax(levels)
    return np.maximum(levels, FLOOR_DB)


def find_zones(notes, profiles):
    """Splits the survey where the spectrum jumps. Within a zone the soundfont transposes one
    recording, so neighbouring profiles differ far less than across a boundary."""
    steps = [np.sqrt(np.mean((profiles[i][:8] - profiles[i - 1][:8]) ** 2)) for i in range(1, len(notes))]
    threshold = max(0.25, 3.0 * float(np.median(steps)))
    zones, current = [], [0]
    for i, step in enumerate(steps, start=1):
        if step > threshold:
            zones.append(current)
            current = []
        current.append(i)
    zones.append(current)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)   # harmonics above the top notes' band
        return [(float(np.mean([notes[i] for i in z])), np.nanmean([profiles[i] for i in z], axis=0),
                 (notes[z[0]], notes[z[-1]])) for z in zones]


def zone_spectrum(zones, note):
    """The spectrum at a note: linear in dB between the two nearest zone centres."""
    centres = [c for c, _, _ in zones]
    if note <= centres[0]:
        return zones[0][1]
    if note >= centres[-1]:
        return zones[-1][1]
    j = int(np.searchsorted(centres, note))
    a = (note - centres[j - 1]) / (centres[j] - centres[j - 1])
    return (1 - a) * zones[j - 1][1] + a * zones[j][1]


def survey(soundfont, work):
    zones = {}
    for name, program in SOURCES.items():
        notes = list(SURVEY_NOTES)
        profiles = [harmonic_levels(render_source(soundfont, work, program, n), n) for n in notes]
        zones[name] = find_zones(notes, profiles)
        print("%s: %d zones %s" % (name, len(zones[name]),
                                   " ".join("%d-%d" % z[2] for z in zones[name])))
    return zones


# --- The instrument ---------------------------------------------------------------------------

def served_keys(root):
    """The keys the engine plays from `root`: the nearest root, a tie going to the lower one."""
    return [k for k in PLAYED_KEYS if min(NOTES, key=lambda r: (abs(k - r), r)) == root]


def fastest_step(root, wheel=False):
    """Frames per output sample at the highest key the root serves: with the wheel up (an
    octave), among the keys up to WHEEL_KEYS_TOP."""
    keys = served_keys(root)
    if wheel:
        return 2.0 * 2.0 ** ((min(max(keys), WHEEL_KEYS_TOP) - root) / 12.0) * PLAYBACK_RATIO
    return 2.0 ** ((max(keys) - root) / 12.0) * PLAYBACK_RATIO


def band_limit(root):
    """(taper start, top) in stored Hz. A root read faster than its own rate folds back what it
    stores above half the output rate, and linear interpolation mirrors every partial about
    the stored rate, the more the higher it is. At the fastest key the root serves nothing it
    stores plays above PLAYED_TOP; with the wheel up, nothing above WHEEL_TOP."""
    top = min(TOP_PARTIAL, PLAYED_TOP / fastest_step(root), WHEEL_TOP / fastest_step(root, wheel=True))
    return TAPER_SHARE * top, top


def taper(freq, limit):
    start, top = limit
    u = np.clip((np.asarray(freq, dtype=np.float64) - start) / (top - start), 0.0, 1.0)
    return np.cos(0.5 * np.pi * u) ** 2


def choose_loop(root):
    """Loop length near the wanted beat whose rate fits a whole number of principal cycles
    best; returns (loop length, principal cycles per loop, remaining error in cents)."""
    beat = BEAT_LOW * (BEAT_HIGH / BEAT_LOW) ** ((root - NOTES[0]) / (NOTES[-1] - NOTES[0]))
    rate = rate_of(root)
    ideal = rate / (beat / PLAYBACK_RATIO)
    lengths = np.arange(int(ideal * (1 - LOOP_SEARCH)), int(ideal * (1 + LOOP_SEARCH)) + 1)
    cycles = stored_frequency(root) * lengths / rate
    best = int(np.argmin(np.abs(cycles - np.round(cycles))))
    loop, n = int(lengths[best]), int(round(cycles[best]))
    return loop, n, cents(n * rate / loop, stored_frequency(root))


def raised_cosine(u):
    """0 before 0, 1 after 1, a half cosine between: exactly 1 once the onset is over."""
    u = np.clip(u, 0.0, 1.0)
    return 0.5 - 0.5 * np.cos(np.pi * u)


def periodic(t, loop, multiple, phase=0.0):
    """cos at `multiple` cycles per loop, computed from the integer frame index so that
    frame t and frame t + loop give identical values."""
    return np.cos(2.0 * np.pi * ((multiple * t) % loop) / loop + phase)


def rank_spectrum(rank, zones, root):
    organ, accordion = zone_spectrum(zones["reed organ"], root), zone_spectrum(zones["accordion"], root)
    # The celestes share one voicing, so neither pulls the pitch of the upper partials its way.
    return organ if rank == "principal" else 0.5 * (organ + accordion)


def pickup_colour_db(channel, freqs):
    r = rng_for("colour", channel)
    u = np.log2(np.maximum(freqs, 50.0) / 100.0) / np.log2(TOP_PARTIAL / 100.0)
    return sum(PICKUP_COLOUR_DB * np.sin(2 * np.pi * k * u + r.uniform(0, 2 * np.pi)) for k in (1, 2, 3))


def body_db(freq):
    return sum(gain * np.exp(-0.5 * (np.log2(freq / centre) / width) ** 2) for centre, gain, width in BODY_RESONANCES)


def noise_band(root):
    """(low, high) corners of the wind noise in stored Hz: it follows the pitch up the
    keyboard, so the top notes carry no hiss below their fundamental."""
    f0 = stored_frequency(root)
    return NOISE_BAND[0] * f0, NOISE_BAND[1] * f0


def extend_levels(levels):
    """The survey's harmonic levels (dB, NaN above its notes' band) continued to
    SYNTH_HARMONICS along their own slope per octave of harmonic (at least 6 dB falling):
    a low reed's buzz reaches far above its 48th harmonic."""
    known = np.flatnonzero(~np.isnan(levels))
    last = int(known[-1]) + 1
    h = np.arange(1, SYNTH_HARMONICS + 1)
    fit = known[known >= 5]
    slope, intercept = np.polyfit(np.log2(fit + 1.0), levels[fit], 1)
    slope = min(slope, -6.0)
    out = np.full(SYNTH_HARMONICS, FLOOR_DB)
    out[:len(levels)] = np.where(np.isnan(levels), FLOOR_DB, levels)
    start = levels[last - 1] - slope * np.log2(last)
    beyond = h > last
    out[beyond] = np.maximum(start + slope * np.log2(h[beyond]), FLOOR_DB)
    return out


def shaped_noise(r, count, low, high, limit, rate):
    """White noise shaped in the frequency domain to a smooth band; circular in `count`. Unit
    RMS before the band limit, which only takes away: a band above the limit is silent."""
    spectrum = np.fft.rfft(r.standard_normal(count))
    f = np.fft.rfftfreq(count, 1.0 / rate)
    shape = (f / low) / (1.0 + (f / low) ** 2) * 2.0 / (1.0 + (f / high) ** 2)
    scale = np.sqrt(np.mean(np.fft.irfft(spectrum * shape, count) ** 2))
    return np.fft.irfft(spectrum * shape * taper(f, limit), count) / scale


def place_seam(pair, channel, loop, pre):
    """The sound is periodic from `pre` on, so the seam's step equals the step into the
    loop's first frame: start the loop where that step is smallest on both pickups."""
    steps = sum(np.abs(np.diff(x[pre - 1: pre + SEAM_SEARCH])) / np.percentile(np.abs(np.diff(x[-loop:])), 99)
                for x in pair.values())
    start = pre + int(np.argmin(steps))
    return pair[channel][: start + loop]


# --- The partials of one sample ----------------------------------------------------------------

class Partials:
    """Every partial of every rank of one sample as the two pickups hear them: amplitudes
    (channel -> rank -> harmonic) and phases at the moment the note has spoken. The loop
    holds whole cycles of each, so each is a DFT bin of its own and the loop's centroid and
    L/R correlation follow from these numbers alone."""

    def __init__(self, root, velocity, loop, n, zones):
        self.root, self.velocity, self.loop, self.n = root, velocity, loop, n
        hard = velocity == LAYERS[1]
        limit = band_limit(root)
        self.harmonics = np.arange(1, SYNTH_HARMONICS + 1)
        self.amp, self.offset = {}, {}
        for channel in ("left", "right"):
            pickup = rng_for("pickup", root, velocity, channel)
            self.amp[channel], self.offset[channel] = {}, {}
            for rank in RANKS:
                f = (n + RANK_BINS[rank]) * rate_of(root) / loop * self.harmonics
                levels = extend_levels(rank_spectrum(rank, zones, root))
                voicing = np.clip(rng_for("voicing", root, rank).normal(0.0, REED_VOICING_DB, SYNTH_HARMONICS), -2.0, 2.0)
                db = levels + voicing + body_db(f) + pickup_colour_db(channel, f)
                if hard:
                    db = db + HARD_TILT_DB_PER_OCTAVE * np.log2(self.harmonics)
                amp = PICKUP_BALANCE[channel][rank] * 10.0 ** (db / 20.0) * taper(f, limit)
                if rank != "principal":
                    amp = amp * np.exp(-((self.harmonics / n) / CELESTE_DRIFT) ** 2)
                self.amp[channel][rank] = np.where(np.isnan(amp) | (f >= limit[1]), 0.0, amp)
                # Each pickup hears every partial of every rank with its own phase offset.
                self.offset[channel][rank] = pickup.uniform(-1.0, 1.0, SYNTH_HARMONICS) \
                    * np.where(self.harmonics == 1, 0.5, 1.0)
        # No partial so strong that its mirror image rises above IMAGE_DB re the fundamental.
        self.cap = {ch: {rank: self.amp[ch]["principal"][0] * 10.0 ** ((IMAGE_DB - image_db(
            (n + RANK_BINS[rank]) * rate_of(root) / loop * self.harmonics, rate_of(root))) / 20.0) for rank in RANKS}
            for ch in ("left", "right")}
        self.tilt_db = 0.0
        self.celeste_gain = {"left": 1.0, "right": 1.0}
        self.spread = PICKUP_PHASE_SPREAD
        self.phase = self.low_crest_phases()
        self.settled = None

    def amplitudes(self, channel, rank):
        gain = 1.0 if rank == "principal" else self.celeste_gain[channel]
        return np.minimum(gain * self.amp[channel][rank] * 10.0 ** (self.tilt_db * np.log2(self.harmonics) / 20.0),
                          self.cap[channel][rank])

    def loop_signal(self, channel):
        """One loop of the sustained sound (without the wind) from the partials' bins."""
        spectrum = np.zeros(self.loop // 2 + 1, dtype=complex)
        for rank in RANKS:
            bins = self.harmonics * (self.n + RANK_BINS[rank])
            amp, phase = self.amplitudes(channel, rank), self.phases(channel, rank)
            used = (amp > 0.0) & (bins < len(spectrum))
            np.add.at(spectrum, bins[used], amp[used] * np.exp(1j * (phase[used] - 0.5 * np.pi)))
        return np.fft.irfft(spectrum, self.loop)

    def swing_db(self, channel):
        """95 % range of the loop's 20 ms level."""
        x = self.loop_signal(channel)
        w = int(0.02 * rate_of(self.root))
        energy = np.concatenate([[0.0], np.cumsum(np.concatenate([x, x[:w]]) ** 2)])
        starts = np.arange(0, self.loop, max(1, w // 4))
        levels = 10.0 * np.log10((energy[starts + w] - energy[starts]) / w + 1e-30)
        return float(np.percentile(levels, 97.5) - np.percentile(levels, 2.5))

    def low_crest_phases(self):
        """Schroeder's phases for the principal's spectrum: the partials of a period spread
        their peaks over it instead of meeting, which keeps the waveform's crest low."""
        power = self.amplitudes("left", "principal") ** 2 + self.amplitudes("right", "principal") ** 2
        p = power / power.sum()
        h = self.harmonics
        return np.array([-2.0 * np.pi * np.sum((k - h[:k - 1]) * p[:k - 1]) for k in h])

    def phases(self, channel, rank):
        if self.settled is not None:
            return self.settled[channel][rank]
        return self.phase + self.spread * self.offset[channel][rank]

    def lower_crest(self):
        """Moves the phases (never the levels) so that the loop's highest frame comes down
        towards its RMS, keeping the L/R correlation: clip the loop, keep the phases the
        clipped loop has on the partials' bins, repeat. Every partial is a bin of the loop,
        so this sees the beat too. The level the banks can be played at is set by the crest."""
        bins = np.concatenate([self.harmonics * (self.n + RANK_BINS[rank]) for rank in RANKS])
        amp = {ch: np.concatenate([self.amplitudes(ch, rank) for rank in RANKS]) for ch in ("left", "right")}
        phase = {ch: np.concatenate([self.phases(ch, rank) for rank in RANKS]) for ch in ("left", "right")}
        used = amp["left"] > 0.0
        bins = np.where(used, bins, 0)

        def correlation(a, b):
            return np.sum(amp["left"] * amp["right"] * np.cos(a - b)) / np.sqrt(np.sum(amp["left"] ** 2) * np.sum(amp["right"] ** 2))

        for _ in range(CREST_ITERATIONS):
            for ch in ("left", "right"):
                spectrum = np.zeros(self.loop // 2 + 1, dtype=complex)
                np.add.at(spectrum, bins[used], amp[ch][used] * np.exp(1j * (phase[ch][used] - 0.5 * np.pi)))
                x = np.fft.irfft(spectrum, self.loop)
                bound = CREST_CLIP * np.sqrt(np.mean(x ** 2))
                phase[ch] = np.angle(np.fft.rfft(np.clip(x, -bound, bound))[bins]) + 0.5 * np.pi
            difference = np.angle(np.exp(1j * (phase["right"] - phase["left"])))
            k = solve(lambda k: correlation(phase["left"], phase["left"] + k * difference), PICKUP_CORRELATION, 0.0, 1.0, rising=False)
            phase["right"] = phase["left"] + k * difference
        count = len(self.harmonics)
        self.settled = {ch: {rank: phase[ch][i * count: (i + 1) * count] for i, rank in enumerate(RANKS)} for ch in phase}

    def centroid_ratio(self):
        """Brightness as the bank-sound test measures it: the magnitude-weighted spectral
        centroid (20 Hz to 20 kHz) of the mean magnitude spectrum of 85 ms Hann frames of
        the sustained loop, both pickups, over the principal's frequency. Ranks that merge
        in such a frame and the beat's swing count as a listener's meter sees them."""
        rate = rate_of(self.root)
        frame = 4096 * rate // STORED_RATE
        window = np.hanning(frame + 1)[:-1]
        mean = np.zeros(frame // 2 + 1)
        for channel in ("left", "right"):
            x = self.loop_signal(channel)
            x = np.concatenate([x, x[:frame]])
            starts = np.arange(0, self.loop, frame // 2)
            mean += np.abs(np.fft.rfft(np.stack([x[s: s + frame] for s in starts]) * window, axis=1)).sum(axis=0)
        f = np.fft.rfftfreq(frame, 1.0 / rate)
        band = (f >= 20.0) & (f <= 20000.0)
        return float(np.sum(mean[band] * f[band]) / np.sum(mean[band]) / stored_frequency(self.root))

    def correlation(self):
        ab = aa = bb = 0.0
        for rank in RANKS:
            a, b = self.amplitudes("left", rank), self.amplitudes("right", rank)
            ab += np.sum(a * b * np.cos(self.phases("left", rank) - self.phases("right", rank)))
            aa += np.sum(a * a)
            bb += np.sum(b * b)
        return ab / np.sqrt(aa * bb)


def solve(f, target, low, high, rising, steps=50):
    """x in [low, high] with f(x) = target, f monotonic; the nearer end when out of reach."""
    for _ in range(steps):
        mid = 0.5 * (low + high)
        if (f(mid) < target) == rising:
            low = mid
        else:
            high = mid
    return 0.5 * (low + high)


def even_out(partials):
    """Neighbouring keys played from different roots meet at the roots' boundary, so every
    root's brightness (relative to its pitch) and stereo width must follow a smooth course
    over the keyboard. Per layer the centroid ratios are drawn, by a tilt of a few dB per
    octave of harmonic, to a straight line in log that falls by at most CENTROID_STEP from
    root to root: all of the change between two roots is heard at their boundary. The line
    keeps the top root as it is (brighter, its images would show) and the hard layer above
    the soft one. The pickups' phase offsets are then scaled until the loop's L/R
    correlation is PICKUP_CORRELATION, and the crests lowered."""
    index = np.arange(len(NOTES))
    line = None
    for velocity in reversed(LAYERS):
        row = [partials[(root, velocity)] for root in NOTES]
        ratios = np.log([p.centroid_ratio() for p in row])
        if line is None:
            slope = max(np.polyfit(index, ratios, 1)[0], np.log(1.0 - CENTROID_STEP))
            line = (ratios[-1], slope)
            top = ratios[-1]
        else:
            # The soft layer follows the hard one's course, a fixed step darker.
            top, slope = line[0] - np.log(HARD_BRIGHTER), line[1]
        targets = np.exp(top + slope * (index - index[-1]))
        print("velocity %d: brightness %s, drawn to %s" % (velocity, " ".join("%.2f" % r for r in np.exp(ratios)),
                                                           " ".join("%.2f" % t for t in targets)))
        for p, target in zip(row, targets):
            def centroid_at(tilt, p=p):
                p.tilt_db = tilt
                return p.centroid_ratio()
            p.tilt_db = solve(centroid_at, target, -24.0, 8.0, rising=True, steps=24)
            p.phase = p.low_crest_phases()

            def correlation_at(spread, p=p):
                p.spread = spread
                return p.correlation()
            p.spread = solve(correlation_at, PICKUP_CORRELATION, 0.0, np.pi, rising=False)
            p.lower_crest()

            def even_beat(p=p):
                for channel in ("left", "right"):
                    def swing_at(gain, channel=channel):
                        p.celeste_gain[channel] = gain
                        return p.swing_db(channel)
                    p.celeste_gain[channel] = solve(swing_at, SWING_DB, 0.1, 3.0, rising=True, steps=16)

            # The celestes' level moves the brightness a little and the tilt moves the beat:
            # draw the brightness to the line again, keep the width, then set the beat last.
            even_beat()
            p.tilt_db = solve(centroid_at, target, -24.0, 8.0, rising=True, steps=24)
            p.lower_crest()
            even_beat()
        print("  reached %s" % " ".join("%.2f" % p.centroid_ratio() for p in row))


def synthesise(partials, channel, zones):
    root, velocity, loop, n = partials.root, partials.velocity, partials.loop, partials.n
    hard = velocity == LAYERS[1]
    rate, pre = rate_of(root), pre_loop(root)
    count = pre + SEAM_SEARCH + loop
    t = np.arange(count, dtype=np.int64)
    ts = t / rate
    wind = rng_for("wind", root, velocity)             # shared by both pickups: one wind
    pickup = rng_for("pickup noise", root, velocity, channel)

    speak = (SPEAK_LOW + (SPEAK_HIGH - SPEAK_LOW) * (root - NOTES[0]) / (NOTES[-1] - NOTES[0])) * (0.8 if hard else 1.0)
    pressure = 1.0 + sum((0.012 / j) * periodic(t, loop, j, wind.uniform(0, 2 * np.pi)) for j in (1, 2, 3))

    # Every partial has its settled phase (Partials.phases) when the note has spoken.
    aligned = int(speak * rate)

    tone = np.zeros(count)
    for k, rank in enumerate(RANKS):
        cycles = n + RANK_BINS[rank]
        f = cycles * rate / loop
        start = (0.0, 0.005, 0.009)[k] * (0.8 if hard else 1.0)
        env = raised_cosine((ts - start) / speak)
        # Settling from flat: the frequency offset is exactly 0 once env is 1, so the
        # accumulated phase is a constant in the loop.
        deviation = f * (2.0 ** (-ONSET_FLAT_CENTS * (1.0 - env) / 1200.0) - 1.0)
        onset_phase = 2.0 * np.pi * np.cumsum(deviation) / rate
        # A fraction of a cent of pitch waver: phase of sinusoids at 1 and 2 cycles per loop,
        # at most 0.01 radian: its sidebands lie on the celestes' bins and must not move the beat.
        waver = sum(min(cycles * 0.3 / 1731.0, 0.01) / j * np.sin(2 * np.pi * ((j * t) % loop) / loop + wind.uniform(0, 2 * np.pi))
                    for j in (1, 2))

        amps, phases = partials.amplitudes(channel, rank), partials.phases(channel, rank)
        for h in range(1, SYNTH_HARMONICS + 1):
            amp = amps[h - 1]
            if amp < 1e-6 * amps.max():
                continue
            phase = phases[h - 1] - 2.0 * np.pi * ((h * cycles * aligned) % loop) / loop
            # Upper harmonics grow later and swing more with the wind: a reed's nonlinearity.
            grow = env ** min(1.0 + 0.35 * (h - 1), 4.0)
            swing = pressure ** min(1.0 + 0.1 * (h - 1), 3.0)
            arg = 2.0 * np.pi * ((h * cycles * t) % loop) / loop + h * (onset_phase + waver) + phase
            tone += amp * grow * swing * np.sin(arg)

    sustain_rms = np.sqrt(np.mean(tone[pre:] ** 2))
    limit = band_limit(root)

    # Wind noise: circular over the loop, pulsed by the principal's motion, own to each pickup.
    noise = shaped_noise(pickup, loop, *noise_band(root), limit, rate)
    noise = noise[(t - pre) % loop] * (1.0 + 0.6 * periodic(t, loop, n, pickup.uniform(0, 2 * np.pi)))
    noise *= pressure * raised_cosine((ts - 0.01) / (2 * speak))
    wind_level = sustain_rms * 10.0 ** (WIND_NOISE_DB[velocity] / 20.0)
    tone += noise * wind_level

    # The breath as the pallet opens: the same wind, a little stronger for a moment, over
    # long before the loop.
    burst_len = int(BREATH_SECONDS * rate)
    breath = shaped_noise(rng_for("breath", root, velocity, channel), burst_len, *noise_band(root), limit, rate)
    tb = np.arange(burst_len) / rate
    shape = (tb / 0.008) * np.exp(1.0 - tb / 0.008) * (1.0 - raised_cosine((tb - 0.08) / 0.07))
    tone[:burst_len] += breath * shape * wind_level * 10.0 ** (BREATH_OVER_WIND_DB / 20.0)
    return tone


def limit_peaks(x):
    """Frames above LIMIT_KNEE of full scale bend smoothly towards LIMIT_CEILING: a memoryless
    curve, so the loop stays periodic and its seam continuous."""
    knee, room = LIMIT_KNEE * LIMIT_CEILING, (1.0 - LIMIT_KNEE) * LIMIT_CEILING
    over = np.abs(x) > knee
    y = x.copy()
    y[over] = np.sign(x[over]) * (knee + room * np.tanh((np.abs(x[over]) - knee) / room))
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


# --- Measuring the decoded banks -------------------------------------------------------------

def loop_of(s):
    return s["frames"][s["length"] - s["loop"]: s["length"]].astype(np.float64)


def rms_db(x):
    return 20.0 * np.log10(np.sqrt(np.mean(np.square(x))) / 32768.0)


def rank_lines(s):
    """The loop is exactly periodic, so its DFT bins are the partials: the three strongest
    bins around the fundamental are the ranks. Returns their bins, sorted."""
    spectrum = np.abs(np.fft.rfft(loop_of(s)))
    centre = int(round(stored_frequency(s["root"]) * s["loop"] / s["rate"]))
    near = np.arange(centre - 4, centre + 5)
    return np.sort(near[np.argsort(spectrum[near])[-3:]]), spectrum


def harmonic_profile(s, count=8):
    """Levels of the first harmonics in dB relative to their total, from the loop's spectrum."""
    power = np.abs(np.fft.rfft(loop_of(s))) ** 2
    n = int(round(stored_frequency(s["root"]) * s["loop"] / s["rate"]))
    levels = np.array([power[h * n - 3 * h: h * n + 3 * h + 1].sum() for h in range(1, count + 1)])
    levels = np.maximum(levels, 1e-9 * levels.sum())   # harmonics above the band limit
    return list(10.0 * np.log10(levels / levels.sum()))


def centroid(s):
    spectrum = np.abs(np.fft.rfft(loop_of(s))) ** 2
    freqs = np.fft.rfftfreq(s["loop"], 1.0 / s["rate"])
    return float(np.sum(freqs * spectrum) / np.sum(spectrum))


def onset_ms(s):
    """10 % to 90 % rise of the 2 ms RMS envelope, against the highest level of the first
    200 ms (the beat may be in a trough there, so not against the loop's mean)."""
    x = s["frames"][: int(0.2 * s["rate"])].astype(np.float64)
    frames = 96
    env = np.sqrt(np.mean(x[: len(x) // frames * frames].reshape(-1, frames) ** 2, axis=1))
    ref = env.max()
    t10 = int(np.argmax(env >= 0.1 * ref))
    t90 = int(np.argmax(env >= 0.9 * ref))
    return (t90 - t10) * frames * 1000.0 / s["rate"]


def seam(s):
    loop = loop_of(s)
    step = abs(loop[0] - loop[-1])
    return step, float(np.percentile(np.abs(np.diff(loop)), 99))


def measure(banks):
    """Every figure the banks are judged by, per sample and summarised."""
    left, right = banks["left"], banks["right"]
    rows = []
    for i, (l, r) in enumerate(zip(left, right)):
        row = {"index": i, "root": l["root"], "velocity": l["velocity"], "loop": l["loop"], "length": l["length"]}
        bins, _ = rank_lines(l)
        rate = l["rate"] / l["loop"] * PLAYBACK_RATIO         # played Hz per bin
        row["beats"] = sorted({round(float((b - a) * rate), 3) for a in bins for b in bins if b > a})
        row["pitch_cents"] = float(cents(np.mean(bins) * rate, concert(l["root"])))
        a, b = loop_of(l), loop_of(r)
        row["lr_correlation"] = float(np.corrcoef(a, b)[0, 1])
        whole_l, whole_r = l["frames"][: l["length"]].astype(np.float64), r["frames"][: r["length"]].astype(np.float64)
        row["mono_db"] = float(rms_db(whole_l + whole_r) - max(rms_db(whole_l), rms_db(whole_r)))
        row["timbre"] = {"left": harmonic_profile(l), "right": harmonic_profile(r)}
        row["rms_db"] = {"left": float(rms_db(a)), "right": float(rms_db(b))}
        row["centroid"] = {"left": centroid(l), "right": centroid(r)}
        row["onset_ms"] = {"left": onset_ms(l), "right": onset_ms(r)}
        row["seam"] = {"left": seam(l), "right": seam(r)}
        row["peak"] = int(max(np.abs(l["frames"].astype(int)).max(), np.abs(r["frames"].astype(int)).max()))
        rows.append(row)
    for row in rows:
        if row["index"] % 15:
            before = rows[row["index"] - 1]
            row["timbre_step_db"] = min(float(np.sqrt(np.mean((np.array(row["timbre"][c]) - before["timbre"][c]) ** 2)))
                                        for c in ("left", "right"))
    for row in rows[15:]:
        soft = rows[row["index"] - 15]
        row["centroid_ratio"] = {c: row["centroid"][c] / soft["centroid"][c] for c in ("left", "right")}
        row["layer_gain_db"] = {c: row["rms_db"][c] - soft["rms_db"][c] for c in ("left", "right")}
    return rows


# --- Main ----------------------------------------------------------------------------------

def write_wav(path, frames, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames.astype("<i2").tobytes())


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--encoder", required=True)
    p.add_argument("--soundfont", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--report", help="JSON file for the measured figures")
    p.add_argument("--survey-cache", help="pickle of the source survey, reused when present (while tuning)")
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)

    if args.survey_cache and os.path.exists(args.survey_cache):
        with open(args.survey_cache, "rb") as f:
            zones = pickle.load(f)
    else:
        zones = survey(args.soundfont, args.work)
        if args.survey_cache:
            with open(args.survey_cache, "wb") as f:
                pickle.dump(zones, f)

    loops = {}
    for root in NOTES:
        loops[root] = choose_loop(root)
        loop, n, error = loops[root]
        print("note %3d: loop %5d frames, %3d principal cycles, rate %+.4f cents off, beat %.2f Hz"
              % (root, loop, n, error, rate_of(root) / loop * PLAYBACK_RATIO))

    def loop_length(root):
        return loops[root][0]

    partials = {(root, velocity): Partials(root, velocity, loops[root][0], loops[root][1], zones)
                for velocity in LAYERS for root in NOTES}
    even_out(partials)
    raw = {key: {ch: synthesise(p, ch, zones) for ch in ("left", "right")} for key, p in partials.items()}

    # Even levels: every pickup of every sample gets its loop to LOOP_LEVEL_DBFS, the hard
    # layer HARD_GAIN_DB above. The few crests that would go beyond the knee are bent under
    # the ceiling.
    scaled, limited = {}, []
    for (root, velocity), pair in raw.items():
        pair = {ch: place_seam(pair, ch, loop_length(root), pre_loop(root)) for ch in pair}
        level = LOOP_LEVEL_DBFS + (HARD_GAIN_DB if velocity == LAYERS[1] else 0.0)
        for ch in pair:
            pair[ch] = pair[ch] * 32768.0 * 10.0 ** (level / 20.0) / np.sqrt(np.mean(pair[ch][-loop_length(root):] ** 2))
        scaled[(root, velocity)] = {ch: limit_peaks(pair[ch]) for ch in pair}
        for ch in pair:
            bent = scaled[(root, velocity)][ch] - pair[ch]
            limited.append((10.0 * np.log10(np.sum(bent ** 2) / np.sum(pair[ch] ** 2) + 1e-30),
                            np.mean(bent != 0.0), root, velocity, ch))
    worst = max(limited)
    print("peaks bent: at most %.1f dB of a sample's power (%.3f %% of its frames; note %d, velocity %d, %s)"
          % (worst[0], 100.0 * worst[1], worst[2], worst[3], worst[4]))

    decoded = {}
    expected = {}
    for bank in ("left", "right"):
        manifest = []
        expected[bank] = []
        for velocity in LAYERS:
            for root in NOTES:
                q = np.clip(np.round(scaled[(root, velocity)][bank]), -32768, 32767).astype(np.int16)
                name = "%s_%s.wav" % (bank, sample_name(root, velocity))
                write_wav(os.path.join(args.work, name), q, rate_of(root))
                manifest.append("%s %d %d %d" % (name, root, velocity, loops[root][0]))
                expected[bank].append(q)
        manifest_path = os.path.join(args.work, bank + ".manifest")
        with open(manifest_path, "w") as f:
            f.write("\n".join(manifest) + "\n")
        out_path = os.path.join(args.out, BANK_FILES[bank])
        subprocess.run([args.encoder, manifest_path, out_path], check=True, stdout=subprocess.DEVNULL)
        with open(out_path, "rb") as f:
            data = f.read()
        total, samples = decode_stream(data)
        decoded[bank] = samples
        print("%s: %d bytes, %d samples, %d frames, sha256 %s..."
              % (BANK_FILES[bank], len(data), len(samples), total, hashlib.sha256(data).hexdigest()[:16]))
        if total >= BANK_LIMIT:
            sys.exit("%s: %d frames is over the bank's capacity" % (BANK_FILES[bank], total))
        for s, q in zip(samples, expected[bank]):
            if s["length"] != len(q) or not np.array_equal(s["frames"][: len(q)], q):
                sys.exit("%s: a sample decodes to other frames than were encoded" % BANK_FILES[bank])

    rows = measure(decoded)
    failures = report(rows)
    print("\nkeys 21-108 played from the decoded banks (the engine's read, velocities 60 and 110):")
    failures += keys.survey(decoded["left"], decoded["right"])[0]
    if args.report:
        with open(args.report, "w") as f:
            json.dump(rows, f, indent=1)
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("banks checked: layout, frames, pitch, beats, stereo, touch, onset, seams and levels")


def report(rows):
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    print("\n idx note vel  loop  beats (Hz)          pitch   L/R corr mono  RMS L/R (dBFS)  centroid L/R (Hz)  onset ms  seam/p99 L  R")
    for row in rows:
        tag = "sample %d (note %d, velocity %d)" % (row["index"], row["root"], row["velocity"])
        print("%4d %4d %3d %5d  %-19s %+6.3f  %.3f  %+5.1f  %6.2f %6.2f  %7.0f %7.0f  %4.0f %4.0f  %4.0f/%-4.0f %4.0f/%-4.0f"
              % (row["index"], row["root"], row["velocity"], row["loop"], " ".join("%.2f" % b for b in row["beats"]),
                 row["pitch_cents"], row["lr_correlation"], row["mono_db"], row["rms_db"]["left"], row["rms_db"]["right"],
                 row["centroid"]["left"], row["centroid"]["right"], row["onset_ms"]["left"], row["onset_ms"]["right"],
                 row["seam"]["left"][0], row["seam"]["left"][1], row["seam"]["right"][0], row["seam"]["right"][1]))
        check(row["root"] == NOTES[row["index"] % 15] and row["velocity"] == LAYERS[row["index"] // 15], tag + ": layout")
        check(len(row["beats"]) >= 2 and all(1.0 <= b <= 6.0 for b in row["beats"]), tag + ": beats %s" % row["beats"])
        check(abs(row["pitch_cents"]) < 0.05, tag + ": pitch %+.3f cents" % row["pitch_cents"])
        check(row["mono_db"] >= -3.0, tag + ": mono sum %.1f dB" % row["mono_db"])
        check(row.get("timbre_step_db", 1.0) >= 0.3, tag + ": same colour as the root below")
        for ch in ("left", "right"):
            check(20 <= row["onset_ms"][ch] <= 80, tag + ": %s onset %.0f ms" % (ch, row["onset_ms"][ch]))
            check(row["seam"][ch][0] <= row["seam"][ch][1], tag + ": %s seam step" % ch)
            if "centroid_ratio" in row:
                check(row["centroid_ratio"][ch] >= 1.10, tag + ": %s centroid ratio %.2f" % (ch, row["centroid_ratio"][ch]))
                check(3.0 <= row["layer_gain_db"][ch] <= 5.0, tag + ": %s layer gain %.1f dB" % (ch, row["layer_gain_db"][ch]))

    correlations = [row["lr_correlation"] for row in rows]
    check(np.median(correlations) <= 0.95, "median L/R correlation %.3f" % np.median(correlations))
    for ch in ("left", "right"):
        for layer in (rows[:15], rows[15:]):
            levels = np.array([row["rms_db"][ch] for row in layer])
            check(np.all(np.abs(levels - np.median(levels)) <= 1.0), "%s levels spread %.2f dB" % (ch, np.ptp(levels)))
    ratios = [row["centroid_ratio"][ch] for row in rows[15:] for ch in ("left", "right")]
    gains = [row["layer_gain_db"][ch] for row in rows[15:] for ch in ("left", "right")]
    steps = [row["seam"][ch][0] / max(row["seam"][ch][1], 1) for row in rows for ch in ("left", "right")]
    print("\nL/R correlation: median %.3f, range %.3f-%.3f; mono sum at least %+.1f dB against the louder side"
          % (np.median(correlations), min(correlations), max(correlations), min(row["mono_db"] for row in rows)))
    print("centroid ratio 90/70: %.2f-%.2f (median %.2f); layer gain %.2f-%.2f dB"
          % (min(ratios), max(ratios), np.median(ratios), min(gains), max(gains)))
    timbre_steps = [row["timbre_step_db"] for row in rows if "timbre_step_db" in row]
    print("colour change to the next root (first 8 harmonics, RMS): %.2f-%.2f dB" % (min(timbre_steps), max(timbre_steps)))
    print("seam step / loop's 99th-percentile step: at most %.2f" % max(steps))
    print("beats: %.2f-%.2f Hz; loops %d-%d frames; lengths %d-%d frames; peak %d"
          % (min(b for row in rows for b in row["beats"]), max(b for row in rows for b in row["beats"]),
             min(row["loop"] for row in rows), max(row["loop"] for row in rows),
             min(row["length"] for row in rows), max(row["length"] for row in rows), max(row["peak"] for row in rows)))
    return failures


if __name__ == "__main__":
    main()
