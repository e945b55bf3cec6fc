#include "effects/ThreeBandEq.h"

#include "effects/EqDesign.h"
#include "effects/Sleep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cantoria
{
void ThreeBandEq::design (int sampleRate) noexcept
{
    if (const auto* stored = findEqTables (sampleRate))
    {
        mendedTables (*stored, computedTables);
    }
    else
    {
        if (! canDesignEq (sampleRate))
            return;

        toTables (designEq ((double) sampleRate), sampleRate, computedTables);
    }

    const auto* tables = &computedTables;

    designedRate = sampleRate;
    lowGain.forget();
    midGain.forget();
    highGain.forget();

    lowBand.setSections (kEqSectionsPerBand, tables->low.coefficients, tables->low.gains);
    midBand.setSections (kEqSectionsPerBand, tables->mid.coefficients, tables->mid.gains);
    highBand.setSections (kEqSectionsPerBand, tables->high.coefficients, tables->high.gains);
}

void ThreeBandEq::process (float* samples, int count, float low, float mid, float high) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    const int ramp = Glide::samplesFor (kLevelGlideSeconds, designedRate > 0 ? designedRate : 48000);
    lowGain.setTarget (low, ramp);
    midGain.setTarget (mid, ramp);
    highGain.setTarget (high, ramp);

    asleep = canSleep (samples, count);

    if (asleep)
        return;

    // The filters run sample by sample with state carried across calls, so slicing an
    // over-long block gives exactly the result of one long block.
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, kMaxBlock);
        processSlice (samples + done, n);
        done += n;
    }
}

bool ThreeBandEq::canSleep (const float* samples, int count) const noexcept
{
    const auto keepsSign = [] (const Glide& g)
    { return ! g.isGliding() && g.getTarget() >= 0.0f && std::isfinite (g.getTarget()); };

    return ! neverSleep && keepsSign (lowGain) && keepsSign (midGain) && keepsSign (highGain) && lowBand.isAtRest()
           && midBand.isAtRest() && highBand.isAtRest() && isSilent (samples, count);
}

void ThreeBandEq::processSlice (float* samples, int count) noexcept
{
    const auto bytes = (size_t) count * sizeof (float);
    std::memcpy (lowBuffer, samples, bytes);
    std::memcpy (midBuffer, samples, bytes);
    std::memcpy (highBuffer, samples, bytes);

    lowBand.process (lowBuffer, count);
    midBand.process (midBuffer, count);
    highBand.process (highBuffer, count);

    int i = 0;

    for (; i < count && (lowGain.isGliding() || midGain.isGliding() || highGain.isGliding()); ++i)
    {
        const float low = lowGain.next(), mid = midGain.next(), high = highGain.next();
        samples[i] = (midBuffer[i] * mid + low * lowBuffer[i]) + highBuffer[i] * high;
    }

    const float low = lowGain.getTarget(), mid = midGain.getTarget(), high = highGain.getTarget();

    for (; i < count; ++i)
        samples[i] = (midBuffer[i] * mid + low * lowBuffer[i]) + highBuffer[i] * high;
}
} // namespace cantoria
