#include "engine/EffectChain.h"

#include <cmath>

namespace cantoria
{
namespace
{
// The equaliser matches whole rates; anything unusable matches none.
int wholeRate (double sampleRate) noexcept
{
    return (sampleRate > 0.0 && sampleRate < 2.0e9) ? (int) sampleRate : 0;
}
} // namespace

int EffectChain::roomSizeCode (float roomSize) noexcept
{
    const float code = roomSize * 10.0f;

    // Outside the parameter's range only matters for not overflowing the conversion.
    if (! (code > 0.0f))
        return 0;

    return code < 1000.0f ? (int) code : 1000;
}

float EffectChain::chorusDepth (float chorusMix) noexcept
{
    return (float) ((double) chorusMix * 0.002);
}

void EffectChain::switchOnCheck (bool eqOn, double sampleRate) noexcept
{
    if (! eqOn)
    {
        eqWasOn = false;
        return;
    }

    if (eqWasOn)
        return;

    eqWasOn = true;

    for (auto& channel : channels)
        channel.eq.design (wholeRate (sampleRate));
}

void EffectChain::process (float* left, float* right, int count, const EffectSettings& settings, double sampleRate) noexcept
{
    if (count <= 0)
        return;

    if (left != nullptr)
        processChannel (channels[0], left, count, settings, sampleRate);

    if (right != nullptr)
        processChannel (channels[1], right, count, settings, sampleRate);
}

void EffectChain::processChannel (Channel& channel, float* samples, int count, const EffectSettings& settings, double sampleRate) noexcept
{
    if (settings.eqOn)
        channel.eq.process (samples, count, settings.eqLow, settings.eqMid, settings.eqHigh);

    if (settings.chorusOn)
        channel.chorus.process (samples, count, chorusDepth (settings.chorusMix), sampleRate, 0.5f, settings.chorusSpeed);

    if (settings.reverbOn)
        channel.reverb.process (samples, count, roomSizeCode (settings.roomSize), settings.reverbMix,
                                settings.tail, sampleRate, settings.reflection);
}

void EffectChain::reset (int storedSampleRate) noexcept
{
    for (auto& channel : channels)
    {
        channel.eq.design (storedSampleRate);
        channel.chorus.clear();
        channel.reverb.clear();
    }
}
} // namespace cantoria
