#pragma once

// The reverb in its old block-based shifting form: every block moves each delay line towards
// its start and appends the block at the end, so index kReverbLine - 1 always holds the newest
// sample, and each stage feeds back what it gave out one host block earlier. Slow at small
// blocks, but obviously right. Run in 512-sample blocks at 48 kHz, it is the sound the real
// Reverb keeps: once both have settled they give the same samples, bit for bit.
// The additions are a read limit (never before the oldest sample) and the floor under which a
// stage's input counts as silence.
// Mix, tail and reflection are taken sample by sample from their glides, as in the real one.

#include "effects/EffectLimits.h"
#include "effects/Glide.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace cantoria::test
{
class ShiftingReverb
{
public:
    void clear() noexcept
    {
        for (auto& s : combs)
            reset (s);
        for (auto& s : allPasses)
            reset (s);
        mixGlide.forget();
        tailGlide.forget();
        reflectionGlide.forget();
    }

    void process (float* x, int n, int roomSizeCode, float mix, float tail, double sampleRate, float reflection) noexcept
    {
        if (n <= 0)
            return;
        const int ramp = Glide::samplesFor (kLevelGlideSeconds, sampleRate);
        mixGlide.setTarget (mix, ramp);
        tailGlide.setTarget (tail, ramp);
        reflectionGlide.setTarget (reflection, ramp);

        for (int done = 0; done < n;)
        {
            const int count = std::min (n - done, kMaxBlock);
            processBlock (x + done, count, roomSizeCode, sampleRate);
            done += count;
        }
    }

private:
    static constexpr int N = kReverbLine;

    struct Stage
    {
        float smoothed = 0.0f;
        float line[N] {};
        float feedback[kMaxBlock] {}; // comb: output block; all-pass: delayed block
        float input[kMaxBlock] {};
        float output[kMaxBlock] {};
    };

    static void reset (Stage& s) noexcept
    {
        s.smoothed = 0.0f;
        std::fill (std::begin (s.line), std::end (s.line), 0.0f);
        std::fill (std::begin (s.feedback), std::end (s.feedback), 0.0f);
        std::fill (std::begin (s.input), std::end (s.input), 0.0f);
        std::fill (std::begin (s.output), std::end (s.output), 0.0f);
    }

    static void shiftAndAppend (Stage& s, int n) noexcept
    {
        std::memmove (s.line, s.line + n, (size_t) (N - n) * sizeof (float));
        std::memcpy (s.line + N - n, s.input, (size_t) n * sizeof (float));
    }

    static float read (const Stage& s, int n, int i, int delay) noexcept
    {
        return s.line[std::clamp (N - n + i - delay, 0, N - 1)];
    }

    static float smooth (float smoothed, float target) noexcept
    {
        return (float) ((double) smoothed * 0.9995 + (double) target * 0.0005);
    }

    static float floored (float x) noexcept
    {
        return std::fabs (x) < 1.0e-7f ? 0.0f : x;
    }

    static float gainFor (float stageGain, float reflection) noexcept
    {
        return (float) ((double) (stageGain * reflection) / 0.828);
    }

    void processBlock (float* x, int n, int roomSizeCode, double sampleRate) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            mix[i] = mixGlide.next();
            tail[i] = tailGlide.next();
            reflection[i] = reflectionGlide.next();
        }

        constexpr int combLength[4] { 1116, 1356, 1422, 1617 };
        constexpr float combGain[4] { 0.805f, 0.827f, 0.783f, 0.764f };
        constexpr int allPassLength[3] { 225, 341, 441 };

        float roomScale = (float) ((double) roomSizeCode * 0.00294);
        roomScale = std::clamp (roomScale, 0.0f, 0.3f);
        const float fs = sampleRate > 0.0 ? (float) (int) std::min (sampleRate, 1.0e9) : 0.0f;

        for (int k = 0; k < 4; ++k)
        {
            auto& c = combs[k];
            const float delayTime = (float) combLength[k] * roomScale / 1618.0f;
            const float target = fs * delayTime;

            for (int i = 0; i < n; ++i)
                c.input[i] = floored (c.feedback[i] * gainFor (combGain[k], reflection[i]) + x[i]);

            shiftAndAppend (c, n);

            for (int i = 0; i < n; ++i)
            {
                c.smoothed = smooth (c.smoothed, target);
                c.feedback[i] = read (c, n, i, (int) c.smoothed);
            }
        }

        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n; ++i)
                x[i] = ((combs[k].feedback[i] * 0.25f) * mix[i]) * (1.0f - tail[i]) + x[i];

        for (int k = 0; k < 3; ++k)
        {
            auto& a = allPasses[k];
            const float delayTime = (float) allPassLength[k] * roomScale / 1618.0f;
            const float target = fs * delayTime;

            for (int i = 0; i < n; ++i)
                a.input[i] = floored (a.feedback[i] * gainFor (0.7f, reflection[i]) + x[i]);

            shiftAndAppend (a, n);

            for (int i = 0; i < n; ++i)
            {
                a.smoothed = smooth (a.smoothed, target);
                const float v = read (a, n, i, (int) a.smoothed);
                a.feedback[i] = v;
                a.output[i] = a.input[i] * gainFor (0.7f, reflection[i]) + v;
            }

            for (int i = 0; i < n; ++i)
                x[i] = ((a.output[i] * 0.25f) * mix[i]) * tail[i] + x[i];
        }
    }

    Stage combs[4];
    Stage allPasses[3];
    Glide mixGlide, tailGlide, reflectionGlide;
    float mix[kMaxBlock] {}, tail[kMaxBlock] {}, reflection[kMaxBlock] {};
};
} // namespace cantoria::test
