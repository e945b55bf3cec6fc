#pragma once

#include "effects/SosCascade.h"
#include "effects/EffectLimits.h"

namespace cantoria
{
// Splits one channel into low, mid and high bands with fixed filters, scales each band and
// sums them back in place. The dry signal is not added: the output is the three bands only.
class ThreeBandEq
{
public:
    // Selects the tables of a supported rate (44.1, 48, 88.2, 96, 176.4, 192 kHz) and clears
    // every band's state. Any other rate changes nothing, so the last supported rate's tables
    // and state stay. Before any supported rate was seen every band passes its input unchanged.
    void design (int sampleRate) noexcept;

    // Gains are linear factors. Blocks longer than the band buffers are taken in slices.
    void process (float* samples, int count, float low, float mid, float high) noexcept;

    bool isDesigned() const noexcept { return lowBand.hasTables(); }

private:
    void processSlice (float* samples, int count, float low, float mid, float high) noexcept;

    SosCascade lowBand, midBand, highBand;
    float lowBuffer[kMaxBlock] {};
    float midBuffer[kMaxBlock] {};
    float highBuffer[kMaxBlock] {};
};
} // namespace cantoria
