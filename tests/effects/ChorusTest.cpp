#include "effects/Chorus.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace cantoria
{
namespace
{
using test::noise;

void runInBlocks (Chorus& chorus, std::vector<float>& signal, int blockSize, float depth, double rate, float lfoHz)
{
    for (size_t done = 0; done < signal.size(); done += (size_t) blockSize)
        chorus.process (signal.data() + done, (int) std::min<size_t> ((size_t) blockSize, signal.size() - done), depth,
                        rate, 0.5f, lfoHz);
}

float depthFor (float chorusMix)
{
    return (float) ((double) chorusMix * 0.002);
}

// Reads the window length back from the output: after a ramp, one sample taken with the LFO at
// its minimum (phase 0.75) returns the input from exactly L + 1 samples earlier.
int measuredWindow (float depth, double rate)
{
    auto chorus = std::make_unique<Chorus>();
    const int rampLength = 6000;
    std::vector<float> ramp (rampLength);
    for (int j = 0; j < rampLength; ++j)
        ramp[(size_t) j] = (float) (j + 1);

    chorus->process (ramp.data(), rampLength, depth, rate, 0.5f, 0.0f); // LFO held at phase 0
    float probe = 0.0f;
    chorus->process (&probe, 1, depth, rate, 0.5f, (float) (0.75 * rate));
    return rampLength - (int) std::lround (2.0 * probe);
}
} // namespace

TEST (Chorus, WindowLengthFollowsDepthAndRate)
{
    struct Case { float depth; double rate; int window; };
    const Case cases[] {
        { depthFor (0.1f), 44100.0, 8 },
        { depthFor (1.0f), 44100.0, 88 },
        { depthFor (0.5f), 48000.0, 48 },
        { depthFor (1.0f), 48000.0, 96 },
        { depthFor (1.0f), 192000.0, 384 },
        // Depths above 0.1 s count as 0.1 s.
        { 0.1f, 48000.0, 4800 },
        { 0.25f, 48000.0, 4800 },
        { 0.0f, 48000.0, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Chorus::windowLength (c.depth, c.rate), c.window) << c.depth << " s at " << c.rate;
        EXPECT_EQ (measuredWindow (c.depth, c.rate), c.window) << c.depth << " s at " << c.rate;
    }
}

TEST (Chorus, DepthAboveTenthOfSecondActsAsTenth)
{
    const auto input = noise (20000, 1);
    std::vector<float> reference;

    for (float depth : { 0.1f, 0.3f, 50.0f })
    {
        auto chorus = std::make_unique<Chorus>();
        auto samples = input;
        runInBlocks (*chorus, samples, 256, depth, 48000.0, 2.0f);
        if (reference.empty())
            reference = samples;
        else
            EXPECT_EQ (samples, reference) << depth;
    }
}

TEST (Chorus, DelaySweepsBetweenOneSampleAndWindowPlusOne)
{
    // A ramp input turns the output straight into the delay: wet = 2 * out - x, delay = x - wet.
    auto chorus = std::make_unique<Chorus>();
    const double rate = 48000.0;
    const int length = 20000;
    std::vector<float> signal (length);
    for (int j = 0; j < length; ++j)
        signal[(size_t) j] = (float) j;

    runInBlocks (*chorus, signal, 64, depthFor (1.0f), rate, 3.0f); // L = 96, one cycle per 16000 samples

    double minDelay = 1e9, maxDelay = -1e9;
    for (int j = 1000; j < 17000; ++j)
    {
        const double wet = 2.0 * signal[(size_t) j] - j;
        const double delay = j - wet;
        minDelay = std::min (minDelay, delay);
        maxDelay = std::max (maxDelay, delay);
    }
    EXPECT_NEAR (minDelay, 1.0, 0.02);
    EXPECT_NEAR (maxDelay, 97.0, 0.02);

    // 3 Hz at 48 kHz: 6.25e-5 cycles per sample.
    auto fresh = std::make_unique<Chorus>();
    std::vector<float> silence (4000, 0.0f);
    runInBlocks (*fresh, silence, 100, depthFor (1.0f), rate, 3.0f);
    EXPECT_NEAR (fresh->getPhase(), 0.25f, 1e-4f);
}

TEST (Chorus, PhaseWrapsOnlyAboveOne)
{
    // Steps of exactly a quarter cycle land on 1.0, which stays until the next step.
    auto chorus = std::make_unique<Chorus>();
    const float expected[] { 0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f };

    for (float phase : expected)
    {
        float sample = 0.0f;
        chorus->process (&sample, 1, 0.001f, 48000.0, 0.5f, 12000.0f);
        EXPECT_EQ (chorus->getPhase(), phase);
    }
}

TEST (Chorus, EmptyBlockChangesNothing)
{
    const auto first = noise (3000, 2);
    const auto second = noise (3000, 3);
    auto a = std::make_unique<Chorus>();
    auto b = std::make_unique<Chorus>();

    auto a1 = first, b1 = first;
    runInBlocks (*a, a1, 300, 0.001f, 48000.0, 5.0f);
    runInBlocks (*b, b1, 300, 0.001f, 48000.0, 5.0f);

    float sentinel = 0.75f;
    const float phaseBefore = a->getPhase();
    a->process (&sentinel, 0, 0.001f, 48000.0, 0.5f, 5.0f);
    EXPECT_EQ (sentinel, 0.75f);
    EXPECT_EQ (a->getPhase(), phaseBefore);

    auto a2 = second, b2 = second;
    runInBlocks (*a, a2, 300, 0.001f, 48000.0, 5.0f);
    runInBlocks (*b, b2, 300, 0.001f, 48000.0, 5.0f);
    EXPECT_EQ (a2, b2);
}

TEST (Chorus, ClearForgetsEverything)
{
    auto used = std::make_unique<Chorus>();
    auto fresh = std::make_unique<Chorus>();
    auto loud = noise (5000, 4);
    runInBlocks (*used, loud, 512, 0.002f, 44100.0, 7.0f);
    used->clear();
    EXPECT_EQ (used->getPhase(), 0.0f);

    // A constant block after a clear: the delayed part reaches back before the block and reads
    // silence at first, so the output starts at half the input.
    std::vector<float> ones (512, 1.0f);
    auto a = ones, b = ones;
    runInBlocks (*used, a, 512, 0.002f, 44100.0, 7.0f);
    runInBlocks (*fresh, b, 512, 0.002f, 44100.0, 7.0f);
    EXPECT_EQ (a, b);
    EXPECT_EQ (a[0], 0.5f);
    EXPECT_EQ (a[500], 1.0f);
}

TEST (Chorus, OutputDoesNotDependOnBlockSizes)
{
    // The history is one continuous record of the input, so a host that changes its block size
    // (or an over-long block taken in slices) gets the same sound as steady blocks.
    const auto input = noise (60000, 5);
    auto steady = std::make_unique<Chorus>();
    auto varying = std::make_unique<Chorus>();
    auto expected = input;
    runInBlocks (*steady, expected, 128, 0.002f, 48000.0, 4.0f);

    std::mt19937 rng (6);
    std::uniform_int_distribution<int> size (1, 700);
    auto samples = input;
    size_t done = 0;
    for (int block : { 1, 8192, 1, 20000 })
    {
        varying->process (samples.data() + done, block, 0.002f, 48000.0, 0.5f, 4.0f);
        done += (size_t) block;
    }
    while (done < samples.size())
    {
        const int n = (int) std::min<size_t> ((size_t) size (rng), samples.size() - done);
        varying->process (samples.data() + done, n, 0.002f, 48000.0, 0.5f, 4.0f);
        done += (size_t) n;
    }

    EXPECT_EQ (samples, expected);
}

TEST (Chorus, DepthChangeGlidesOverRealPastInput)
{
    // Small blocks at 0.2 ms, then 2 ms: the delay glides over 50 ms (2205 samples) from the old
    // sweep (0.18 to 9 samples at 44.1 kHz) to the new one (0.8 to 89), never jumping, and the
    // wider window reads the true input of up to 2 ms ago, not stale samples. With a ramp input
    // the delay is visible directly.
    auto chorus = std::make_unique<Chorus>();
    constexpr int change = 2000, glideEnd = change + 2205, length = 16000;
    std::vector<float> ramp (length);
    for (size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = (float) j;

    for (int start = 0; start < length; start += 16)
        chorus->process (ramp.data() + start, 16, start < change ? 0.0002f : 0.002f, 44100.0, 0.5f, 3.0f);

    double minDuringGlide = 1e9, minAfter = 1e9, maxDelay = -1e9, largestStep = 0.0;
    double previous = 0.0;
    for (int j = 1000; j < length; ++j)
    {
        const double delay = j - (2.0 * ramp[(size_t) j] - j);
        (j < glideEnd ? minDuringGlide : minAfter) = std::min (j < glideEnd ? minDuringGlide : minAfter, delay);
        maxDelay = std::max (maxDelay, delay);
        if (j > 1000)
            largestStep = std::max (largestStep, std::abs (delay - previous));
        previous = delay;
    }
    EXPECT_GE (minDuringGlide, 0.17);
    EXPECT_GE (minAfter, 0.79);
    EXPECT_LE (maxDelay, 89.01);
    EXPECT_GE (maxDelay, 85.0);
    EXPECT_LT (largestStep, 0.1);
}

TEST (Chorus, ChangesGlideThenPlayAsIfSteady)
{
    // Once a glide is over the chorus plays exactly as one that always had the new settings
    // (same input record, same phase), whatever the block sizes, and the sound between is
    // continuous.
    struct Case { float depth1, mix1, depth2, mix2; };
    const Case cases[] {
        { 0.0002f, 0.5f, 0.002f, 0.5f },
        { 0.002f, 0.5f, 0.0011f, 0.5f },
        { 0.001f, 0.5f, 0.001f, 0.0f },
        { 0.002f, 0.0f, 0.0002f, 0.5f },
    };
    constexpr double rate = 48000.0;
    constexpr int change = 4096, settled = change + 2400, length = 12000;
    const auto input = noise (length, 9);

    for (const auto& c : cases)
    {
        auto steady = std::make_unique<Chorus>();
        auto expected = input;
        steady->process (expected.data(), length, c.depth2, rate, c.mix2, 3.0f);

        std::vector<float> first;
        for (int block : { 1, 64, 1000 })
        {
            auto chorus = std::make_unique<Chorus>();
            auto out = input;
            for (int done = 0; done < length;)
            {
                const int n = std::min (block, (done < change ? change : length) - done);
                const bool second = done >= change;
                chorus->process (out.data() + done, n, second ? c.depth2 : c.depth1, rate, second ? c.mix2 : c.mix1, 3.0f);
                done += n;
            }

            for (int i = settled; i < length; ++i)
                ASSERT_EQ (out[(size_t) i], expected[(size_t) i]) << i << ", block " << block;
            if (first.empty())
                first = out;
            else
                EXPECT_EQ (out, first) << "block " << block;
        }
    }
}

TEST (Chorus, ExtremeDepthsAndRatesStayInsideTheHistory)
{
    struct Case { double rate; int block; };
    const Case cases[] { { 192000.0, 8192 }, { 1234567.8, 8192 }, { 1234567.8, 1 }, { 96000.0, 8192 } };

    for (const auto& c : cases)
    {
        auto chorus = std::make_unique<Chorus>();
        auto samples = noise (c.block * 4, 7);
        runInBlocks (*chorus, samples, c.block, 0.1f, c.rate, 8.0f);
        for (float s : samples)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 0.5f) << c.rate;
    }

    // Unusable rates leave the block alone.
    auto chorus = std::make_unique<Chorus>();
    const auto input = noise (64, 8);
    for (double rate : { 0.0, -48000.0, std::nan (""), (double) INFINITY })
    {
        auto samples = input;
        chorus->process (samples.data(), 64, 0.002f, rate, 0.5f, 3.0f);
        EXPECT_EQ (samples, input) << rate;
    }
}
} // namespace cantoria
