/*
 * Applies output gain and then tremolo to both working buffers in place, each setting gliding from
 * block to block toward the target that process sets at its start. canSleep then decides whether
 * silent input would pass through unchanged; if so, only the tremolo phase moves and the samples
 * are not touched. Otherwise the gain is applied, and the tremolo runs either sample by sample
 * while any of its glides moves, or through tremoloAtRest once all are still. tremoloPhase carries
 * over between blocks, and reset returns it to 0.
 */
#include "OutputStage.h"

#include "effects/LfoSine.h"
#include "effects/Sleep.h"

#include <algorithm>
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
    // Worked examples: mainOut 0.7 gives (28 - 30) * 0.05 = -0.1, so a gain of about 0.794 (-2
    // dB); 0 gives -30 dB and 1 gives exponent 0.5, a gain of about 3.16.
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

float OutputStage::tremoloIncrement (float speedHz, double sampleRate) noexcept
{
    // Cycles per sample: 3 Hz at 48000 Hz gives 0.0000625.
    return (float) ((double) speedHz / sampleRate);
}

bool OutputStage::canSleep (const float* left, const float* right, int count, double sampleRate) const noexcept
{
    if (neverSleep || gain.isGliding() || speed.isGliding() || depth.isGliding() || tremoloFade.isGliding()
        || stereoFade.isGliding())
        return false;

    // The negated comparison also rejects a NaN target, which a plain `< 0` test would let
    // through.
    if (! (gain.getTarget() >= 0.0f) || ! std::isfinite (gain.getTarget()))
        return false;

    // Heard, the tremolo's gains stay within 0..1 for a depth within 0..1, and the phase can
    // be moved on at once for a step below one cycle.
    if (tremoloFade.getTarget() != 0.0f)
    {
        const double step = tremoloIncrement (speed.getTarget(), sampleRate);

        if (! (depth.getTarget() >= 0.0f && depth.getTarget() <= 1.0f) || ! (step >= 0.0 && step < 1.0)
            || ! (tremoloPhase >= 0.0 && tremoloPhase <= 1.0))
            return false;
    }

    return isSilent (left, count) && isSilent (right, count);
}

void OutputStage::process (float* left, float* right, int count, const OutputSettings& settings, double sampleRate) noexcept
{
    if (count <= 0)
        return;

    // The ramps are worked out again for every block, so a change of sample rate takes effect at
    // the next setTarget.
    const int levelRamp = Glide::samplesFor (kLevelGlideSeconds, sampleRate);
    const int switchRamp = Glide::samplesFor (kSwitchFadeSeconds, sampleRate);
    gain.setTarget (outputGain (settings.mainOut), levelRamp);
    speed.setTarget (settings.tremoloSpeed, levelRamp);
    depth.setTarget (settings.tremoloDepth, levelRamp);
    tremoloFade.setTarget (settings.tremoloOn ? 1.0f : 0.0f, switchRamp);
    stereoFade.setTarget (settings.stereo ? 1.0f : 0.0f, switchRamp);

    asleep = canSleep (left, right, count, sampleRate);

    if (asleep)
    {
        // Only the tremolo's phase moves, and only while the tremolo is heard.
        if (tremoloFade.getTarget() != 0.0f)
            tremoloPhase = advancePhase (tremoloPhase, (double) tremoloIncrement (speed.getTarget(), sampleRate), count);

        return;
    }

    // Output gain. The left channel's run decides where the glide ends; the right one
    // repeats the same values.
    {
        // The copy must be taken before the left loop, because next() advances gain; the right
        // channel then replays the same ramp values instead of taking later ones.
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

    if (! speed.isGliding() && ! depth.isGliding() && ! tremoloFade.isGliding() && ! stereoFade.isGliding())
    {
        tremoloAtRest (left, right, count, sampleRate);
        return;
    }

    // While any setting glides, each glide must advance exactly once per sample, so every next()
    // is called on every pass.
    for (int i = 0; i < count; ++i)
    {
        tremoloPhase += tremoloIncrement (speed.next(), sampleRate);

        // The test is > 1.0, so the phase may rest at exactly 1.0, which is why canSleep accepts 0
        // to 1 inclusive.
        if (tremoloPhase > 1.0)
            tremoloPhase -= std::floor (tremoloPhase); // one cycle for every ordinary speed

        // a runs from 0 to 1. With depth 0.5, the left gain falls from 1 at a = 0 to 0.5 at a = 1,
        // while the opposite right gain rises from 0.5 to 1.
        const double a = (lfoSine (tremoloPhase * tremoloTwoPi) + 1.0) * 0.5;
        const float fade = tremoloFade.next();
        // Both branches call depth.next(), so the depth glide keeps advancing. At full fade the
        // depth is used unmultiplied, so that at rest the result matches the plain arithmetic
        // exactly.
        const float heardDepth = fade == 1.0f ? depth.next() : depth.next() * fade;
        const double gainLeft = 1.0 - heardDepth * a;
        const double oppositeRight = 1.0 - (1.0 - a) * heardDepth;
        const float stereo = stereoFade.next();
        // At the endpoints the gain is taken directly rather than interpolated, so that stereo 0
        // and 1 give exactly the left gain or the opposite one.
        const double gainRight = stereo == 0.0f ? gainLeft
                                 : stereo == 1.0f ? oppositeRight
                                                  : gainLeft + (oppositeRight - gainLeft) * stereo;

        left[i] = (float) (left[i] * gainLeft);
        right[i] = (float) (right[i] * gainRight);
    }
}

// The loop above with every tremolo setting at rest, in runs: the phases one after another,
// then their sines and the gains all at once.
void OutputStage::tremoloAtRest (float* left, float* right, int count, double sampleRate) noexcept
{
    const double step = tremoloIncrement (speed.getTarget(), sampleRate);
    const float fade = tremoloFade.getTarget();
    const double heardDepth = fade == 1.0f ? depth.getTarget() : depth.getTarget() * fade;
    const float stereo = stereoFade.getTarget();

    // Runs of 64 bound the stack array a. Within each run the phases come first, then the sines,
    // then the gains, as in the loop of process.
    constexpr int run = 64;
    double a[run];

    for (int start = 0; start < count; start += run)
    {
        const int n = std::min (run, count - start);

        for (int i = 0; i < n; ++i)
        {
            tremoloPhase += step;

            if (tremoloPhase > 1.0)
                tremoloPhase -= std::floor (tremoloPhase);

            a[i] = tremoloPhase * tremoloTwoPi;
        }

        for (int i = 0; i < n; ++i)
            a[i] = (lfoSine (a[i]) + 1.0) * 0.5;

        float* l = left + start;
        float* r = right + start;

        for (int i = 0; i < n; ++i)
        {
            const double gainLeft = 1.0 - heardDepth * a[i];
            const double oppositeRight = 1.0 - (1.0 - a[i]) * heardDepth;
            const double gainRight = stereo == 0.0f ? gainLeft
                                     : stereo == 1.0f ? oppositeRight
                                                      : gainLeft + (oppositeRight - gainLeft) * stereo;
            l[i] = (float) (l[i] * gainLeft);
            r[i] = (float) (r[i] * gainRight);
        }
    }
}
} // namespace cantoria
