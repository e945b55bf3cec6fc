#include "effects/Chorus.h"

#include "effects/LfoSine.h"
#include "effects/Sleep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace cantoria
{
namespace
{
// The LFO's phase in cycles to its angle in radians.
constexpr double lfoAngle = 6.28318530718;

double limitedDepth (float depthSeconds) noexcept
{
    // std::min keeps 0.1 for a NaN depth.
    return (double) std::max (0.0f, std::min (0.1f, depthSeconds));
}
} // namespace

void Chorus::clear() noexcept
{
    phase = 0.0f;
    std::fill (std::begin (history), std::end (history), 0.0f);
    newest = kChorusHistory - 1;
    silentRecord = kChorusHistory;
    depthGlide.forget();
    mixGlide.forget();
    windowGlide.forget();
}

int Chorus::windowLength (float depthSeconds, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0;

    const double window = limitedDepth (depthSeconds) * sampleRate;
    return window < (double) kChorusHistory ? (int) window : kChorusHistory;
}

void Chorus::process (float* samples, int count, float depthSeconds, double sampleRate, float mix, float rateHz) noexcept
{
    if (samples == nullptr || count <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    if (depthGlide.isFresh() || depthSeconds != depthGlide.getTarget())
    {
        // The window never needs more than what fits beside the longest slice.
        const int window = std::min (windowLength (depthSeconds, sampleRate), kChorusHistory - 1 - kMaxBlock);
        const int ramp = Glide::samplesFor (kDepthGlideSeconds, sampleRate);
        depthGlide.restartTowards (depthSeconds, ramp);
        windowGlide.restartTowards ((float) window, ramp);
    }

    mixGlide.setTarget (mix, Glide::samplesFor (kLevelGlideSeconds, sampleRate));

    asleep = canSleep (samples, count);

    if (asleep)
    {
        phase = advancePhase (phase, phaseIncrement (rateHz, sampleRate), count);
        return;
    }

    // With a steady window the history carries over exactly, so slices behave like one block.
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, kMaxBlock);
        processSlice (samples + done, n, sampleRate, rateHz);
        done += n;
    }
}

bool Chorus::canSleep (const float* samples, int count) const noexcept
{
    // Silence read from a silent history, mixed at a level from 0 to 1, is +0.0.
    const float mix = mixGlide.getTarget();

    return ! neverSleep && silentRecord > newest && ! depthGlide.isGliding() && ! mixGlide.isGliding()
           && ! windowGlide.isGliding() && mix >= 0.0f && mix <= 1.0f && isSilent (samples, count);
}

float Chorus::phaseIncrement (float rateHz, double sampleRate) noexcept
{
    const auto inc = (float) ((double) rateHz / sampleRate);
    return std::isfinite (inc) ? inc : 0.0f;
}

int Chorus::record (const float* samples, int count, int longestWindow) noexcept
{
    const int past = std::min (std::max (longestWindow + 1, minimumPast), kChorusHistory - count);
    const int start = newest + 1 - past;

    if (start >= 0)
    {
        std::memmove (history, history + start, (size_t) past * sizeof (float));
    }
    else
    {
        // Less stored than the window asks for: silence before the oldest sample we have.
        std::memmove (history - start, history, (size_t) (newest + 1) * sizeof (float));
        std::fill (history, history - start, 0.0f);
    }

    std::memcpy (history + past, samples, (size_t) count * sizeof (float));
    newest = past + count - 1;

    if (isSilent (samples, count))
    {
        silentRecord = std::min (silentRecord + count, kChorusHistory);
    }
    else
    {
        silentRecord = 0;

        while (isSilent (samples + count - 1 - silentRecord, 1))
            ++silentRecord;
    }

    return past;
}

void Chorus::listen (const float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;

    // Silence after silence: the history would stay as it is.
    if (! neverSleep && silentRecord > newest && isSilent (samples, count))
        return;

    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, kMaxBlock);
        record (samples + done, n, 0);
        done += n;
    }
}

void Chorus::processSlice (float* samples, int count, double sampleRate, float rateHz) noexcept
{
    const float depthSeconds = depthGlide.getTarget();
    const float mix = mixGlide.getTarget();
    const double depth = limitedDepth (depthSeconds);
    const double window = depth * sampleRate;

    // The window needs L + 1 past samples before the block. Only a depth beyond what the
    // instrument ever passes (0.1 s at very high rates) needs it shortened to fit.
    const int maxWindow = kChorusHistory - 1 - count;
    const bool limited = window >= (double) (maxWindow + 1);
    const int L = limited ? maxWindow : (int) window;

    // Keep the latest `past` samples of the input in front of the block. Moving by what the
    // previous block left, rather than by this block's length, keeps the record continuous
    // when the host changes its block size or the depth changes.
    // While the window glides it may be longer than the target's.
    int longestWindow = L;

    if (windowGlide.isGliding())
        longestWindow = std::max (L, (int) std::ceil (std::max (windowGlide.getCurrent(), windowGlide.getTarget())));

    const int past = record (samples, count, longestWindow);

    // Sample i of the block sits at history[past + i]; the window starts L + 1 before it.
    const float* window0 = history + (past - (L + 1));

    const float inc = phaseIncrement (rateHz, sampleRate);

    int i = 0;

    // Gliding: the window start and the sweep move together, read at a fractional position.
    for (; i < count && (depthGlide.isGliding() || mixGlide.isGliding()); ++i)
    {
        phase = phase + inc;

        if (phase > 1.0f)
            phase = phase - 1.0f;

        const double s = lfoSine ((double) phase * lfoAngle);
        const double glidingDepth = limitedDepth (depthGlide.next());
        const double glidingWindow = windowGlide.next();
        const double d = (s * 0.5 + 0.5) * glidingDepth * sampleRate;

        const int current = past + i;
        const double position = std::clamp ((double) current - (glidingWindow + 1.0) + d, 0.0, (double) current);
        const int k = std::min ((int) position, current - 1);
        const double frac = position - k;
        const float a = history[k];
        const float b = history[k + 1];
        const auto wet = (float) ((b - a) * frac + a);

        const float glidingMix = mixGlide.next();
        samples[i] = wet * glidingMix + (1.0f - glidingMix) * samples[i];
    }

    const float dry = 1.0f - mix;

    // At rest, in runs: the LFO's phases one after another, then their sines all at once.
    constexpr int run = 64;
    double sines[run];

    for (int runStart = i; runStart < count; runStart += run)
    {
        const int runEnd = std::min (count, runStart + run);

        for (int j = runStart; j < runEnd; ++j)
        {
            phase = phase + inc;

            if (phase > 1.0f)
                phase = phase - 1.0f;

            sines[j - runStart] = (double) phase * lfoAngle;
        }

        for (int j = 0; j < runEnd - runStart; ++j)
            sines[j] = lfoSine (sines[j]);

        for (i = runStart; i < runEnd; ++i)
        {
            const double s = sines[i - runStart];
            double d = (s * 0.5 + 0.5) * depth * sampleRate;

            if (limited && d > (double) L)
                d = (double) L;
            else if (! (d >= 0.0)) // only a runaway phase from an absurd rate gets here
                d = 0.0;

            const int k = (int) d;
            const double frac = d - k;
            const float a = window0[i + k];
            const float b = window0[i + k + 1];
            const auto wet = (float) ((b - a) * frac + a);

            samples[i] = wet * mix + dry * samples[i];
        }
    }
}
} // namespace cantoria
