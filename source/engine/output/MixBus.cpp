#include "engine/output/MixBus.h"

#include <cstring>

namespace cantoria
{
namespace
{
// Full scale of a 16-bit frame at gain 0.5 to the working buffers' level. Set by meter: the
// built-in demo at default settings peaks 4 dB under full scale, and played with any factory
// preset it never clips.
constexpr float mixScale = 2.1371825e-5f;
} // namespace

void MixBus::reset (int sampleRate) noexcept
{
    output.reset();
    swell.reset();
    effects.reset (sampleRate);
}

void MixBus::prepare (double sampleRate)
{
    effects.prepare (sampleRate);
}

void MixBus::finishSlice (const EngineSettings& settings, const OutputSettings& outputSettings, float* left, float* right,
                          int count) noexcept
{
    const double sampleRate = settings.sampleRate;

    for (int i = 0; i < count; ++i)
    {
        mixLeft[i] *= mixScale;
        mixRight[i] *= mixScale;
    }

    swell.process (mixLeft, mixRight, count, settings.swell, sampleRate);
    effects.process (mixLeft, mixRight, count, settings.effects, sampleRate);

    output.process (mixLeft, mixRight, count, outputSettings, sampleRate);

    if (left != nullptr)
        std::memcpy (left, mixLeft, sizeof (float) * (size_t) count);

    if (right != nullptr)
        std::memcpy (right, mixRight, sizeof (float) * (size_t) count);
}
} // namespace cantoria
