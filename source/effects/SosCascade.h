#pragma once

#include "effects/EffectLimits.h"

namespace cantoria
{
// A cascade of second-order IIR sections in transposed direct form II.
// Coefficients and gains are constant program data chosen by pointer, never owned or copied.
class SosCascade
{
public:
    // coefficients: 6 floats per section (b0, b1, b2, a0, a1, a2; a0 is always 1 and never read).
    // gains: one per section (unused) followed by the output gain.
    // Clears the state of the sections in use. A count outside 1..kEqMaxSections or a missing
    // table leaves the cascade without tables, so it passes its input through unchanged.
    void setSections (int sectionCount, const float* coefficientTable, const float* gainTable) noexcept;

    // Filters in place. Without tables the samples are left as they are.
    void process (float* samples, int count) noexcept;

    bool hasTables() const noexcept { return numSections > 0; }

    // Whether silence in gives +0.0 out and leaves the state as it is: every section at rest
    // and an output gain that keeps the sign.
    bool isAtRest() const noexcept;

private:
    // Per section: z1, t1, z2, t2.
    float state[kEqMaxSections][4] {};
    const float* coefficients = nullptr;
    const float* gains = nullptr;
    int numSections = 0;
};
} // namespace cantoria
