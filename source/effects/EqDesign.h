#pragma once

#include "effects/EqTables.h"

namespace cantoria
{
// The equaliser's three bands designed for any rate by the rule behind the stored tables:
// Chebyshev type I with 0.5 dB ripple, bilinear transform with the band edges pre-warped.
// Low-pass 3rd order at 200 Hz (real pole, then the complex pair), band-pass from a 2nd-order
// prototype between 400 and 1000 Hz (upper pair with zeros at z = -1, then the lower pair
// with zeros at z = +1), high-pass 3rd order at 2000 Hz. Double precision throughout; the
// numerators are the exact zeros.
struct EqSection
{
    double b[3];
    double a[3]; // a[0] = 1
};

struct EqBandDesign
{
    EqSection sections[kEqSectionsPerBand];
    double outputGain; // low: 1 at 0 Hz; mid: peak 1 in the pass band; high: 1 at Nyquist
};

struct EqDesign
{
    EqBandDesign low, mid, high;
};

// Rates at which the bands can be designed: the high band's edge must stay well below
// Nyquist, and the instrument plays nowhere outside this range.
inline constexpr int kEqMinDesignRate = 8'000;
inline constexpr int kEqMaxDesignRate = 768'000;

bool canDesignEq (int sampleRate) noexcept;

// No allocation: safe on the audio thread (an equaliser switched on designs itself there).
EqDesign designEq (double sampleRate) noexcept;

// A band's gain, in dB, at its reference frequency (0 Hz for the low band, the centre of the
// mid band, Nyquist for the high band) as a single-precision table gives it.
double referenceGainDb (const EqBandTable& table, int band, int sampleRate) noexcept;

// The stored tables for this rate, with every band whose reference gain departs from the
// design by more than kEqStoredRowTolerance dB taken from the design instead (the stored
// low bands at 176.4 and 192 kHz lose 0.6 and 2 dB to the rounding of their output gain).
void mendedTables (const EqRateTables& stored, EqRateTables& tables) noexcept;
inline constexpr double kEqStoredRowTolerance = 0.05;

// The cascades' single-precision form. The output gains are not rounded to 8 decimals as the
// stored ones were: at high rates that rounding costs the low band up to 2 dB and more.
void toTables (const EqDesign& design, int sampleRate, EqRateTables& tables) noexcept;
} // namespace cantoria
