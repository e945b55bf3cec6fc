#include "effects/ThreeBandEq.h"

#include "effects/EqTables.h"

#include <algorithm>
#include <cstring>

namespace cantoria
{
void ThreeBandEq::design (int sampleRate) noexcept
{
    const auto* tables = findEqTables (sampleRate);

    if (tables == nullptr)
        return;

    lowBand.setSections (kEqSectionsPerBand, tables->low.coefficients, tables->low.gains);
    midBand.setSections (kEqSectionsPerBand, tables->mid.coefficients, tables->mid.gains);
    highBand.setSections (kEqSectionsPerBand, tables->high.coefficients, tables->high.gains);
}

void ThreeBandEq::process (float* samples, int count, float low, float mid, float high) noexcept
{
    if (samples == nullptr)
        return;

    // The filters run sample by sample with state carried across calls, so slicing an
    // over-long block gives exactly the result of one long block.
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, kMaxBlock);
        processSlice (samples + done, n, low, mid, high);
        done += n;
    }
}

void ThreeBandEq::processSlice (float* samples, int count, float low, float mid, float high) noexcept
{
    const auto bytes = (size_t) count * sizeof (float);
    std::memcpy (lowBuffer, samples, bytes);
    std::memcpy (midBuffer, samples, bytes);
    std::memcpy (highBuffer, samples, bytes);

    lowBand.process (lowBuffer, count);
    midBand.process (midBuffer, count);
    highBand.process (highBuffer, count);

    for (int i = 0; i < count; ++i)
        samples[i] = (midBuffer[i] * mid + low * lowBuffer[i]) + highBuffer[i] * high;
}
} // namespace cantoria
