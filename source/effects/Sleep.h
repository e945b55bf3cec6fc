#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// What the effects need to sleep through silence and wake with exactly the output they would
// have given awake: a test for silent blocks, and the oscillators' phases moved on by many
// samples at once, landing on the very value the sample-by-sample sum reaches.
namespace cantoria
{
// Whether every sample is +0.0 (the silence the voice mix gives). -0.0 does not count: some
// effects would turn it into +0.0, so only +0.0 in is sure to give the same samples out.
inline bool isSilent (const float* samples, int count) noexcept
{
    if (count <= 0)
        return true;

    // The last sample first: a sounding block nearly always says so there.
    std::uint32_t last;
    std::memcpy (&last, samples + count - 1, sizeof last);

    if (last != 0)
        return false;

    std::uint32_t any = 0;

    for (int i = 0; i < count; ++i)
    {
        std::uint32_t word;
        std::memcpy (&word, samples + i, sizeof word);
        any |= word;
    }

    return any == 0;
}

// The phase after `steps` repeats of `phase = phase + increment; if (phase > 1) phase -= 1;`
// in Real's arithmetic, bit for bit, without taking the steps one by one. Within a binade every
// sum rounds to the same step (the phase lies on the binade's grid), so whole runs of steps are
// one exact multiplication; the step that leaves a binade, a wrap, and a rounding tie are taken
// as the loop takes them. A phase outside 0..1 or an increment outside 0..1 takes every step.
template <typename Real>
Real advancePhase (Real phase, Real increment, std::int64_t steps) noexcept
{
    constexpr int digits = std::numeric_limits<Real>::digits;
    // Above this the phase's grid is made of normal numbers, whatever the denormal mode.
    const Real smallest = std::ldexp (std::numeric_limits<Real>::min(), digits);

    const auto oneStep = [increment] (Real p) noexcept
    {
        p = p + increment;

        if (p > (Real) 1)
            p = p - (Real) 1;

        return p;
    };

    if (increment == (Real) 0 && ! std::signbit (phase) && phase <= (Real) 1)
        return phase;

    const bool usual = phase >= (Real) 0 && phase <= (Real) 1 && increment > (Real) 0 && increment < (Real) 1;

    while (steps > 0)
    {
        if (! usual || ! (phase > smallest) || phase == (Real) 1)
        {
            phase = oneStep (phase);
            --steps;
            continue;
        }

        int exponent = 0;
        std::frexp (phase, &exponent); // phase in [2^(exponent-1), 2^exponent)
        const Real top = std::ldexp ((Real) 1, exponent);
        const Real ulp = std::ldexp ((Real) 1, exponent - digits);
        const Real quotient = increment / ulp;
        const Real whole = std::floor (quotient);
        const Real fraction = quotient - whole;

        if (fraction == (Real) 0.5)
        {
            phase = oneStep (phase); // a tie rounds by the phase's last bit
            --steps;
            continue;
        }

        const Real stepUlps = fraction < (Real) 0.5 ? whole : whole + (Real) 1;

        if (stepUlps == (Real) 0)
            return phase; // each sum rounds back to the phase itself

        // Steps that stay below the binade's top: k * step < top - phase, counted in ulps.
        // Both are whole numbers below 2^digits.
        const Real room = (top - phase) / ulp;
        std::int64_t run = 0;

        if (stepUlps < room)
            run = std::min (((std::int64_t) room - 1) / (std::int64_t) stepUlps, steps);

        if (run > 0)
            phase = phase + (Real) (run * (std::int64_t) stepUlps) * ulp;
        steps -= run;

        if (steps > 0)
        {
            phase = oneStep (phase);
            --steps;
        }
    }

    return phase;
}
} // namespace cantoria
