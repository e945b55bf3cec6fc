#pragma once

#include "effects/EffectLimits.h"
#include "effects/EqTables.h"
#include "effects/Glide.h"
#include "effects/SosCascade.h"

namespace cantoria
{
// Splits one channel into low, mid and high bands with fixed filters, scales each band and
// sums them back in place. The dry signal is not added: the output is the three bands only.
class ThreeBandEq
{
public:
    // Clears every band's state and sets its filters for this rate: the stored tables at
    // 44.1, 48, 88.2, 96, 176.4 and 192 kHz (a stored band that departs from its design is
    // taken from the design: the same band gains at every rate), the same design computed
    // here at any other rate from 8 to 768 kHz. A rate outside that range changes nothing, so the last tables and state
    // stay; before any usable rate was seen every band passes its input unchanged.
    // The gains take their next values at once.
    void design (int sampleRate) noexcept;

    // Gains are linear factors; a change glides there over 20 ms. Blocks longer than the band
    // buffers are taken in slices.
    void process (float* samples, int count, float low, float mid, float high) noexcept;

    bool isDesigned() const noexcept { return lowBand.hasTables(); }

    // For comparison (tests, benchmarks): kept awake, the equaliser does all its work whatever
    // it hears. Asleep it gives the same samples.
    void stayAwake (bool awake) noexcept { neverSleep = awake; }
    // Whether the last block was slept through.
    bool isAsleep() const noexcept { return asleep; }

private:
    void processSlice (float* samples, int count) noexcept;
    // Whether a silent block would come out as it went in (+0.0) and leave every filter as it is.
    bool canSleep (const float* samples, int count) const noexcept;

    SosCascade lowBand, midBand, highBand;
    // The tables in use, stored or designed here; the cascades point into them.
    EqRateTables computedTables {};
    int designedRate = 0;
    Glide lowGain, midGain, highGain;
    bool neverSleep = false;
    bool asleep = false;
    // Each band's copy of the slice, written before it is read; left unset so that pages past
    // the host's block size are never touched and cost no memory.
    float lowBuffer[kMaxBlock];
    float midBuffer[kMaxBlock];
    float highBuffer[kMaxBlock];
};
} // namespace cantoria
