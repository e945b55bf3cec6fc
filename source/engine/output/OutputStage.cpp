#include "OutputStage.h"

#include <cmath>

namespace cantoria
{
namespace
{
// 2 pi rounded to single precision: the tremolo's phase factor.
constexpr double tremoloTwoPi = 6.2831854820251465;
} // namespace

float OutputStage::outputGain (float mainOut) noexcept
{
    const float exponent = (mainOut * 40.0f - 30.0f) * 0.05f;
    return (float) std::pow (10.0, (double) exponent);
}

void OutputStage::reset() noexcept
{
    tremoloPhase = 0.0;
    gain.forget();
    speed.forget();
    depth.forget();
    tremoloFade.forget();
    stereoFade.forget();
}

void OutputStage::process (float* left, float* right, int count, const OutputSettings& settings, double sampleRate) noexcept
{
    if (count <= 0)
        return;

    const int levelRamp = Glide::samplesFor (kLevelGlideSeconds, sampleRate);
    const int switchRamp = Glide::samplesFor (kSwitchFadeSeconds, sampleRate);
    gain.setTarget (outputGain (settings.mainOut), levelRamp);
    speed.setTarget (settings.tremoloSpeed, levelRamp);
    depth.setTarget (settings.tremoloDepth, levelRamp);
    tremoloFade.setTarget (settings.tremoloOn ? 1.0f : 0.0f, switchRamp);
    stereoFade.setTarget (settings.stereo ? 1.0f : 0.0f, switchRamp);

    // Output gain. The left channel's run decides where the glide ends; the right one
    // repeats the same values.
    {
        Glide rightGain = gain;
        int i = 0;

        for (; i < count && gain.isGliding(); ++i)
            left[i] *= gain.next();

        const float g = gain.getTarget();

        for (; i < count; ++i)
            left[i] *= g;

        for (i = 0; i < count && rightGain.isGliding(); ++i)
            right[i] *= rightGain.next();

        for (; i < count; ++i)
            right[i] *= g;
    }

    // Tremolo: silent and frozen while off and faded out.
    if (! tremoloFade.isGliding() && tremoloFade.getTarget() == 0.0f)
        return;

    for (int i = 0; i < count; ++i)
    {
        tremoloPhase += (float) ((double) speed.next() / sampleRate);

        if (tremoloPhase > 1.0)
            tremoloPhase -= std::floor (tremoloPhase); // one cycle for every ordinary speed

        const double a = (std::sin (tremoloPhase * tremoloTwoPi) + 1.0) * 0.5;
        const float fade = tremoloFade.next();
        const float heardDepth = fade == 1.0f ? depth.next() : depth.next() * fade;
        const double gainLeft = 1.0 - heardDepth * a;
        const double oppositeRight = 1.0 - (1.0 - a) * heardDepth;
        const float stereo = stereoFade.next();
        const double gainRight = stereo == 0.0f ? gainLeft
                                 : stereo == 1.0f ? oppositeRight
                                                  : gainLeft + (oppositeRight - gainLeft) * stereo;

        left[i] = (float) (left[i] * gainLeft);
        right[i] = (float) (right[i] * gainRight);
    }
}
} // namespace cantoria
