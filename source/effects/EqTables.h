#pragma once

namespace cantoria
{
// One band's filter: two sections of (b0, b1, b2, a0, a1, a2), and the gains (two unused
// section gains of 1, then the output gain).
struct EqBandTable
{
    float coefficients[12];
    float gains[3];
};

struct EqRateTables
{
    int sampleRate;
    EqBandTable low;
    EqBandTable mid;
    EqBandTable high;
};

inline constexpr int kEqSectionsPerBand = 2;
inline constexpr int kEqSupportedRates = 6;

// Chebyshev type I (0.5 dB ripple) designs, bilinear with pre-warped edges:
// low-pass 3rd order at 200 Hz, band-pass 4th order from 400 Hz to 1000 Hz,
// high-pass 3rd order at 2000 Hz. Denominators and output gains are rounded to
// 8 decimals; the coarse low-band gains are deliberately kept as they are.
extern const EqRateTables eqTables[kEqSupportedRates];

// The tables for exactly this rate, or nullptr for a rate that has none.
const EqRateTables* findEqTables (int sampleRate) noexcept;
} // namespace cantoria
