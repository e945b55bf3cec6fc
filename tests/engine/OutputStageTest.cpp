/*
 * Checks the output stage, which applies the main-out gain and the tremolo to a stereo block in
 * place. When settings stay put, a plain per-sample version of the same arithmetic gives the exact
 * expected samples and tremolo phase. A held chord with one setting changed at a fixed sample is
 * scored by jumpRatio for clicks, and it must come out identical at block sizes 1, 64 and 512. A
 * fader ramp checks that the gain changes smoothly from sample to sample, including across block
 * edges. Each test creates a fresh stage, so every run starts from the stage's own initial state.
 */
#include "engine/output/OutputStage.h"

#include "effects/LfoSine.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace cantoria
{
namespace
{
constexpr double rate = 48000.0;

// The output gain and tremolo written out plainly, one sample at a time, settings at rest.
void plainOutputStage (std::vector<float>& left, std::vector<float>& right, const OutputSettings& s, double& phase)
{
    // Main-out 0..1 maps linearly to -30..+10 dB, and the factor 0.05 turns dB into a power of
    // ten: 0 gives 10^-1.5 ≈ 0.0316, 0.75 gives exactly 0 dB, and 1 gives 10^0.5 ≈ 3.162.
    const float exponent = (s.mainOut * 40.0f - 30.0f) * 0.05f;
    const auto g = (float) std::pow (10.0, (double) exponent);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] *= g;
        right[i] *= g;
        double gainLeft = 1.0, gainRight = 1.0;

        if (s.tremoloOn)
        {
            // The increment is rounded to float before it is added to the double phase, in this
            // order, so the stage's phase can be compared with exact equality; a phase of exactly
            // 1.0 is left unwrapped.
            phase += (float) (s.tremoloSpeed / rate);
            if (phase > 1.0)
                phase -= std::floor (phase);
            // The LFO is shifted and halved into a. The left gain dips by depth times a, and in
            // stereo the right gain uses 1 - a instead, so the right channel is loudest where the
            // left is quietest.
            const double a = (lfoSine (phase * 6.2831854820251465) + 1.0) * 0.5;
            gainLeft = 1.0 - s.tremoloDepth * a;
            gainRight = s.stereo ? 1.0 - (1.0 - a) * s.tremoloDepth : gainLeft;
        }

        left[i] = (float) (left[i] * gainLeft);
        right[i] = (float) (right[i] * gainRight);
    }
}

// A held chord: a smooth signal whose own kinks are small.
std::vector<float> chord (int length, double detune)
{
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        // Four fundamentals with six harmonics each, at amplitude 0.06/h and phase offset h. The
        // detune factor scales every frequency, so the right channel (1.003) beats slowly against
        // the left.
        for (double f : { 130.81, 164.81, 196.0, 261.63 })
            for (int h = 1; h <= 6; ++h)
                x += 0.06 / h * std::sin (2.0 * std::numbers::pi * f * detune * h * i / rate + h);
        v[(size_t) i] = (float) x;
    }
    return v;
}

// Size of the second difference at i, which measures a corner in the waveform; it needs 1 <= i <
// size - 1.
double kink (const std::vector<float>& v, size_t i)
{
    return std::abs ((double) v[i + 1] - 2.0 * v[i] + v[i - 1]);
}

// Largest kink near `change` over the 99.9th percentile of the signal's own kinks before and
// after it.
double jumpRatio (const std::vector<float>& v, int change)
{
    auto percentile = [&v] (int from, int to)
    {
        std::vector<double> k;
        for (int i = from; i < to; ++i)
            k.push_back (kink (v, (size_t) i));
        // The index is 0.999 of the way through the kinks. For 12000 kinks, 0.999 × 11999
        // truncates to 11987, and nth_element puts that order statistic in place without a full
        // sort.
        const auto at = k.begin() + (std::ptrdiff_t) (0.999 * (double) (k.size() - 1));
        std::nth_element (k.begin(), at, k.end());
        return *at;
    };

    double largest = 0.0;
    // The window runs from 4 samples before the change to 4800 after it, which is 0.1 s at 48 kHz,
    // so a click anywhere in that stretch counts.
    for (int i = change - 4; i < change + 4800; ++i)
        largest = std::max (largest, kink (v, (size_t) i));

    const int end = (int) v.size() - 1;
    // Dividing by the larger of the two levels, one before the change and one at the end of the
    // signal, scores the jump against the signal's own kinks under either setting. This needs at
    // least 12001 samples before the change.
    return largest / std::max (percentile (change - 12000, change), percentile (end - 12000, end));
}
} // namespace

TEST (OutputStage, SettingsAtRestGiveThePlainArithmetic)
{
    struct Case { OutputSettings settings; int block; };
    // Blocks of 700 and 8192 do not divide 20000, so the last call gets a shorter remainder, and
    // block 1 runs the stage one sample per call. Speed 0 keeps the phase still, and mainOut 0
    // exercises the -30 dB floor.
    const Case cases[] {
        { { 0.7f, false, 3.0f, 0.5f, false }, 512 },
        { { 1.0f, true, 3.0f, 0.5f, false }, 64 },
        { { 0.0f, true, 10.0f, 1.0f, true }, 1 },
        { { 0.33f, true, 0.0f, 0.8f, true }, 700 },
        { { 0.9f, false, 7.0f, 0.2f, true }, 8192 },
    };

    for (const auto& c : cases)
    {
        const auto inputLeft = test::noise (20000, 1), inputRight = test::noise (20000, 2);
        auto left = inputLeft, right = inputRight, expectedLeft = inputLeft, expectedRight = inputRight;
        double phase = 0.0;
        plainOutputStage (expectedLeft, expectedRight, c.settings, phase);

        auto stage = std::make_unique<OutputStage>();
        for (int done = 0; done < (int) left.size(); done += c.block)
            stage->process (left.data() + done, right.data() + done, std::min (c.block, (int) left.size() - done),
                            c.settings, rate);

        EXPECT_EQ (left, expectedLeft) << "block " << c.block;
        EXPECT_EQ (right, expectedRight) << "block " << c.block;
        // The phase must match exactly too, because it carries over into the next block.
        EXPECT_EQ (stage->tremoloPhase, phase);
    }
}

TEST (OutputStage, MovesGlideWithoutClicksWhateverTheBlockSize)
{
    // The measure: a jump of one setting gives a kink at most twice the signal's own.
    // The same change on the same sample gives the same output at any block size.
    struct Case { const char* name; OutputSettings from, to; };
    const OutputSettings rest { 0.7f, true, 3.0f, 0.5f, false };
    // Copies the settings and applies one edit, so each case differs from its partner only in the
    // named setting.
    auto with = [] (OutputSettings s, auto change) { change (s); return s; };
    const Case cases[] {
        { "volume 0.7 to 1", rest, with (rest, [] (auto& s) { s.mainOut = 1.0f; }) },
        { "volume 1 to 0", with (rest, [] (auto& s) { s.mainOut = 1.0f; }), with (rest, [] (auto& s) { s.mainOut = 0.0f; }) },
        { "tremolo on", with (rest, [] (auto& s) { s.tremoloOn = false; s.tremoloDepth = 1.0f; }),
          with (rest, [] (auto& s) { s.tremoloDepth = 1.0f; }) },
        { "tremolo off", with (rest, [] (auto& s) { s.tremoloDepth = 1.0f; }),
          with (rest, [] (auto& s) { s.tremoloOn = false; s.tremoloDepth = 1.0f; }) },
        { "tremolo depth 0 to 1", with (rest, [] (auto& s) { s.tremoloDepth = 0.0f; }), with (rest, [] (auto& s) { s.tremoloDepth = 1.0f; }) },
        { "tremolo speed 0.5 to 10", with (rest, [] (auto& s) { s.tremoloSpeed = 0.5f; }), with (rest, [] (auto& s) { s.tremoloSpeed = 10.0f; }) },
        { "stereo on", with (rest, [] (auto& s) { s.tremoloDepth = 1.0f; }), with (rest, [] (auto& s) { s.tremoloDepth = 1.0f; s.stereo = true; }) },
    };
    // 24576 is 48 × 512 and 384 × 64, so the change falls on a block boundary at every tested
    // size; the loop below also cuts a block short there.
    constexpr int change = 24576, length = change + 24000;

    for (const auto& c : cases)
    {
        std::vector<float> firstLeft, firstRight;

        for (int block : { 1, 64, 512 })
        {
            auto left = chord (length, 1.0), right = chord (length, 1.003);
            auto stage = std::make_unique<OutputStage>();
            for (int done = 0; done < length;)
            {
                const int n = std::min (block, (done < change ? change : length) - done);
                stage->process (left.data() + done, right.data() + done, n, done < change ? c.from : c.to, rate);
                done += n;
            }

            // The block-size-1 run is the reference: it is scored for clicks once, and the other
            // sizes must reproduce it sample for sample.
            if (firstLeft.empty())
            {
                firstLeft = left;
                firstRight = right;
                const double ratioLeft = jumpRatio (left, change), ratioRight = jumpRatio (right, change);
                RecordProperty (c.name, std::to_string (std::max (ratioLeft, ratioRight)));
                EXPECT_LE (ratioLeft, 2.0) << c.name;
                EXPECT_LE (ratioRight, 2.0) << c.name;
            }
            else
            {
                EXPECT_EQ (left, firstLeft) << c.name << ", block " << block;
                EXPECT_EQ (right, firstRight) << c.name << ", block " << block;
            }
        }
    }
}

TEST (OutputStage, FaderMoveIsSmoothBetweenBlocks)
{
    // A one-second fader move from -30 to +10 dB, one new value per 512-sample block: the gain
    // changes by a small fraction of a dB from sample to sample, never by a block's worth.
    auto stage = std::make_unique<OutputStage>();
    // Four extra blocks after the ramp reaches 1 at sample 48000 give the gain time to settle
    // before the last sample is compared exactly.
    constexpr int block = 512, length = 48000 + 4 * block;
    std::vector<float> left ((size_t) length, 1.0f), right ((size_t) length, 1.0f);

    for (int done = 0; done < length; done += block)
    {
        OutputSettings s;
        // The fader goes from 0 to 1 over 48000 samples, which is -30 to +10 dB. One block's share
        // is 40 × 512 / 48000 ≈ 0.43 dB, so the 0.05 dB limit per sample fails any gain that steps
        // only at block edges.
        s.mainOut = std::min (1.0f, (float) done / 48000.0f);
        stage->process (left.data() + done, right.data() + done, std::min (block, length - done), s, rate);
    }

    double largestDb = 0.0;
    // With inputs of 1 the output is the gain itself, and the lowest gain of about 0.0316 keeps
    // the ratio free of division by zero.
    for (size_t i = 1; i < left.size(); ++i)
        largestDb = std::max (largestDb, std::abs (20.0 * std::log10 ((double) left[i] / left[i - 1])));

    RecordProperty ("largest step dB", std::to_string (largestDb));
    EXPECT_LT (largestDb, 0.05);
    EXPECT_EQ (left.back(), OutputStage::outputGain (1.0f));
    EXPECT_EQ (right, left);
}
} // namespace cantoria
