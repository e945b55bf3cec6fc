#include "effects/EqTables.h"
#include "effects/SosCascade.h"
#include "effects/ThreeBandEq.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace cantoria
{
namespace
{
constexpr int blockSize = 512;

using test::noise;

void runInBlocks (ThreeBandEq& eq, std::vector<float>& signal, float low, float mid, float high)
{
    for (size_t done = 0; done < signal.size(); done += blockSize)
        eq.process (signal.data() + done, (int) std::min<size_t> (blockSize, signal.size() - done), low, mid, high);
}

// Level in dB of the equaliser's steady response to a sine, measured on its real output.
double responseDb (int rate, double frequency, float low, float mid, float high)
{
    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (rate);

    const double amplitude = 0.5;
    const int settle = rate;
    const int cycles = (int) std::ceil (2.0 * frequency);
    const int window = (int) std::lround (cycles * rate / frequency);

    std::vector<float> signal ((size_t) (settle + window));
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequency * (double) i / rate));

    runInBlocks (*eq, signal, low, mid, high);

    double re = 0.0, im = 0.0;
    for (int i = settle; i < settle + window; ++i)
    {
        const double w = 2.0 * std::numbers::pi * frequency * (double) i / rate;
        re += signal[(size_t) i] * std::cos (w);
        im += signal[(size_t) i] * std::sin (w);
    }

    const double measured = 2.0 * std::hypot (re, im) / window;
    return 20.0 * std::log10 (measured / amplitude);
}

// Gain at 0 Hz of the low band alone.
double lowBandDcDb (int rate)
{
    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (rate);
    std::vector<float> signal ((size_t) rate * 2, 0.5f);
    runInBlocks (*eq, signal, 1.0f, 0.0f, 0.0f);
    return 20.0 * std::log10 (signal.back() / 0.5);
}
} // namespace

TEST (SosCascade, WithoutTablesPassesInputThrough)
{
    SosCascade cascade;
    const auto input = noise (100, 1);

    auto samples = input;
    cascade.process (samples.data(), (int) samples.size());
    EXPECT_EQ (samples, input);

    // Unusable tables leave it without tables too.
    const auto& t = eqTables[1].low;
    for (int badCount : { 0, -1, kEqMaxSections + 1 })
    {
        cascade.setSections (badCount, t.coefficients, t.gains);
        auto block = input;
        cascade.process (block.data(), (int) block.size());
        EXPECT_EQ (block, input) << badCount;
    }
    cascade.setSections (2, nullptr, t.gains);
    auto block = input;
    cascade.process (block.data(), (int) block.size());
    EXPECT_EQ (block, input);
}

TEST (SosCascade, FlushesTinyOutputsAndQuantisesState)
{
    // y = x: outputs below 1e-10 are flushed to zero.
    const float identity[6] { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    // y = previous x, carried through the state: the state is quantised by (v + 1) - 1.
    const float unitDelay[6] { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    const float gains[2] { 1.0f, 1.0f };

    struct Case { const float* section; float input; float expectedNext; float expectedNow; };
    const Case cases[] {
        { identity, 5e-11f, 0.0f, 0.0f },
        { identity, 2e-10f, 0.0f, 2e-10f },
        { unitDelay, 3e-8f, 0.0f, 0.0f },
        { unitDelay, 1e-7f, 1.0f / 8388608.0f, 0.0f }, // one step of 2^-23
        { unitDelay, 0.25f, 0.25f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SosCascade cascade;
        cascade.setSections (1, c.section, gains);
        float samples[2] { c.input, 0.0f };
        cascade.process (samples, 2);
        EXPECT_EQ (samples[0], c.expectedNow) << c.input;
        EXPECT_EQ (samples[1], c.expectedNext) << c.input;
    }
}

TEST (SosCascade, SetSectionsClearsStateAndOutputGainScales)
{
    const float section[6] { 1.0f, 0.5f, 0.25f, 1.0f, -0.5f, 0.2f };
    const float gains[2] { 1.0f, 0.5f };
    const auto input = noise (64, 2);

    SosCascade used, fresh;
    used.setSections (1, section, gains);
    auto scratch = noise (64, 3);
    used.process (scratch.data(), (int) scratch.size());
    used.setSections (1, section, gains);
    fresh.setSections (1, section, gains);

    auto a = input, b = input;
    used.process (a.data(), (int) a.size());
    fresh.process (b.data(), (int) b.size());
    EXPECT_EQ (a, b);

    // Same section with output gain 1: exactly twice the output of gain 0.5.
    const float unityGains[2] { 1.0f, 1.0f };
    SosCascade unity;
    unity.setSections (1, section, unityGains);
    auto c = input;
    unity.process (c.data(), (int) c.size());
    for (size_t i = 0; i < c.size(); ++i)
        EXPECT_EQ (c[i] * 0.5f, a[i]) << i;
}

TEST (ThreeBandEq, SummedResponseAt48k)
{
    struct Case { double frequency; double lowestDb; double highestDb; };
    const Case cases[] {
        // Unity at the band edges.
        { 200.0, -0.05, 0.05 }, { 400.0, -0.05, 0.05 }, { 1000.0, -0.05, 0.05 }, { 2000.0, -0.05, 0.05 },
        // The dips where neighbouring bands cross.
        { 300.0, -2.4, -2.0 }, { 1400.0, -2.6, -2.2 },
        // Slightly low elsewhere (the pass-band ripple, plus leakage between bands).
        { 50.0, -0.75, -0.25 }, { 100.0, -0.75, -0.25 }, { 700.0, -0.75, -0.25 }, { 3000.0, -0.75, -0.25 }, { 5000.0, -0.75, -0.25 },
    };

    for (const auto& c : cases)
    {
        const double db = responseDb (48000, c.frequency, 1.0f, 1.0f, 1.0f);
        EXPECT_GE (db, c.lowestDb) << c.frequency << " Hz";
        EXPECT_LE (db, c.highestDb) << c.frequency << " Hz";
    }
}

TEST (ThreeBandEq, BandEdgesAt48k)
{
    enum Band { low, mid, high };
    struct Case { Band band; double frequency; double expectedDb; double tolerance; };
    const Case cases[] {
        // Ripple depth at the edges.
        { low, 200.0, -0.5, 0.05 }, { mid, 400.0, -0.5, 0.05 }, { mid, 1000.0, -0.5, 0.05 }, { high, 2000.0, -0.5, 0.05 },
        // 3 dB points.
        { low, 233.5, -3.0, 0.1 }, { mid, 340.6, -3.0, 0.1 }, { mid, 1174.0, -3.0, 0.1 }, { high, 1715.7, -3.0, 0.1 },
        // One octave outside.
        { low, 400.0, -19.2, 0.2 }, { mid, 200.0, -15.6, 0.2 }, { mid, 2000.0, -15.6, 0.2 }, { high, 1000.0, -19.3, 0.2 },
    };

    for (const auto& c : cases)
    {
        const double db = responseDb (48000, c.frequency, c.band == low ? 1.0f : 0.0f, c.band == mid ? 1.0f : 0.0f,
                                      c.band == high ? 1.0f : 0.0f);
        EXPECT_NEAR (db, c.expectedDb, c.tolerance) << "band " << c.band << " at " << c.frequency << " Hz";
    }
}

TEST (ThreeBandEq, LowBandDcGainFollowsTheStoredOutputGains)
{
    // The coarse rounding of the tiny low-band output gains shows at the highest rates.
    struct Case { int rate; double expectedDb; double tolerance; };
    const Case cases[] { { 44100, 0.0, 0.03 }, { 48000, 0.0, 0.03 }, { 176400, -0.63, 0.05 }, { 192000, -1.95, 0.05 } };

    for (const auto& c : cases)
        EXPECT_NEAR (lowBandDcDb (c.rate), c.expectedDb, c.tolerance) << c.rate;
}

TEST (ThreeBandEq, GainsScaleTheirBands)
{
    // +15 dB on one band lifts a frequency inside it by 15 dB (less its ripple there, 0.5 dB at
    // 100 and 630 Hz); boosting the other two bands leaves it almost where it was.
    EXPECT_NEAR (responseDb (48000, 100.0, 5.6234f, 1.0f, 1.0f), 14.5, 0.2);
    EXPECT_NEAR (responseDb (48000, 630.0, 1.0f, 5.6234f, 1.0f), 14.5, 0.2);
    EXPECT_NEAR (responseDb (48000, 8000.0, 1.0f, 1.0f, 5.6234f), 15.0, 0.5);
    EXPECT_NEAR (responseDb (48000, 8000.0, 5.6234f, 5.6234f, 1.0f), responseDb (48000, 8000.0, 1.0f, 1.0f, 1.0f), 0.4);
}

TEST (ThreeBandEq, RedesignStartsFromClearedState)
{
    auto used = std::make_unique<ThreeBandEq>();
    auto fresh = std::make_unique<ThreeBandEq>();
    auto untouched = std::make_unique<ThreeBandEq>();

    for (auto* eq : { used.get(), untouched.get() })
    {
        eq->design (48000);
        auto warmUp = noise (4000, 4);
        runInBlocks (*eq, warmUp, 1.2f, 0.8f, 1.5f);
    }
    used->design (48000); // what switching the equaliser off and on again does
    fresh->design (48000);

    std::vector<float> impulse (2048, 0.0f);
    impulse[0] = 1.0f;
    auto a = impulse, b = impulse, c = impulse;
    runInBlocks (*used, a, 1.2f, 0.8f, 1.5f);
    runInBlocks (*fresh, b, 1.2f, 0.8f, 1.5f);
    runInBlocks (*untouched, c, 1.2f, 0.8f, 1.5f);

    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

TEST (ThreeBandEq, EmptyBlockAndUnsupportedRateChangeNothing)
{
    const auto first = noise (3000, 5);
    const auto second = noise (3000, 6);

    auto reference = std::make_unique<ThreeBandEq>();
    reference->design (48000);
    auto r1 = first, r2 = second;
    runInBlocks (*reference, r1, 1.0f, 1.0f, 1.0f);
    runInBlocks (*reference, r2, 1.0f, 1.0f, 1.0f);

    // A 0-sample block touches neither buffer nor state; 32 kHz keeps the 48 kHz tables and state.
    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (48000);
    auto e1 = first, e2 = second;
    runInBlocks (*eq, e1, 1.0f, 1.0f, 1.0f);
    float sentinel = 0.75f;
    eq->process (&sentinel, 0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ (sentinel, 0.75f);
    eq->design (32000);
    eq->design (0);
    eq->design (-48000);
    runInBlocks (*eq, e2, 1.0f, 1.0f, 1.0f);

    EXPECT_EQ (e1, r1);
    EXPECT_EQ (e2, r2);
}

TEST (ThreeBandEq, NeverDesignedPassesEveryBandThrough)
{
    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (32000);
    EXPECT_FALSE (eq->isDesigned());

    const auto input = noise (1000, 7);
    auto samples = input;
    eq->process (samples.data(), (int) samples.size(), 0.5f, 1.5f, 2.0f);

    for (size_t i = 0; i < input.size(); ++i)
    {
        const float x = input[i];
        EXPECT_EQ (samples[i], (x * 1.5f + 0.5f * x) + x * 2.0f) << i;
    }
}

TEST (ThreeBandEq, OverlongBlockEqualsSlicedBlocks)
{
    const auto input = noise (kMaxBlock * 2 + 100, 8);
    auto whole = input, sliced = input;

    auto a = std::make_unique<ThreeBandEq>();
    auto b = std::make_unique<ThreeBandEq>();
    a->design (96000);
    b->design (96000);
    a->process (whole.data(), (int) whole.size(), 0.3f, 2.0f, 1.1f);
    for (size_t done = 0; done < sliced.size(); done += 1000)
        b->process (sliced.data() + done, (int) std::min<size_t> (1000, sliced.size() - done), 0.3f, 2.0f, 1.1f);

    EXPECT_EQ (whole, sliced);
}
} // namespace cantoria
