#pragma once

#include <algorithm>
#include <cmath>

namespace cantoria
{
// A setting that moves to a new value in a straight line over a fixed number of samples, so
// a change never steps and the time does not depend on how the host cuts its blocks. At rest
// the value is exactly the last target, bit for bit, so a steady setting sounds as if there
// were no glide at all.
//
// Fresh (or after forget()) it takes its first target at once: nothing glides in from a
// stale value after a reset.
class Glide
{
public:
    // A new target restarts the line from where the value is now. A target equal to the
    // current one leaves a running glide alone.
    void setTarget (float newTarget, int rampSamples) noexcept
    {
        if (hasValue && newTarget == target)
            return;

        restartTowards (newTarget, rampSamples);
    }

    // Restarts the line towards `newTarget` over `rampSamples` even when the target is the
    // same, so that two glides started together stay in step.
    void restartTowards (float newTarget, int rampSamples) noexcept
    {
        if (! hasValue || ! std::isfinite (newTarget) || ! std::isfinite (current) || rampSamples <= 0)
        {
            jumpTo (newTarget);
            return;
        }

        target = newTarget;
        step = ((double) newTarget - current) / rampSamples;
        remaining = rampSamples;

        if (step == 0.0)
            jumpTo (newTarget);
    }

    void jumpTo (float value) noexcept
    {
        current = value;
        target = value;
        remaining = 0;
        hasValue = true;
    }

    // The next sample's value; the last step lands exactly on the target.
    float next() noexcept
    {
        if (remaining > 0)
        {
            if (--remaining == 0)
                current = target;
            else
                current += step;
        }

        return (float) current;
    }

    // Advances by `count` samples without reading them.
    void skip (int count) noexcept
    {
        if (count >= remaining)
        {
            if (remaining > 0)
                current = target;
            remaining = 0;
        }
        else if (count > 0)
        {
            remaining -= count;
            current += step * count;
        }
    }

    bool isGliding() const noexcept { return remaining > 0; }
    int samplesLeft() const noexcept { return remaining; }
    float getTarget() const noexcept { return target; }
    float getCurrent() const noexcept { return (float) current; }
    bool isFresh() const noexcept { return ! hasValue; }

    // The next target is taken at once.
    void forget() noexcept
    {
        hasValue = false;
        remaining = 0;
    }

    // Samples in `seconds` at this rate, at least one.
    static int samplesFor (double seconds, double sampleRate) noexcept
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 1;

        const double n = std::round (seconds * std::min (sampleRate, 1.0e7));
        return n < 1.0 ? 1 : (int) n;
    }

private:
    double current = 0.0;
    double step = 0.0;
    float target = 0.0f;
    int remaining = 0;
    bool hasValue = false;
};

// How long the effects' settings take to reach a new value.
inline constexpr double kLevelGlideSeconds = 0.02;  // gains, mixes, feedback
inline constexpr double kDepthGlideSeconds = 0.05;  // chorus depth: a faster move bends the pitch
inline constexpr double kSwitchFadeSeconds = 0.005; // an effect switched on or off
} // namespace cantoria
