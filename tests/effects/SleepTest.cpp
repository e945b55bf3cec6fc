#include "effects/Chorus.h"
#include "effects/LfoSine.h"
#include "effects/Reverb.h"
#include "effects/Sleep.h"
#include "effects/ThreeBandEq.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace cantoria
{
namespace
{
template <typename Real>
Real stepByStep (Real phase, Real increment, std::int64_t steps)
{
    for (std::int64_t i = 0; i < steps; ++i)
    {
        phase = phase + increment;

        if (phase > (Real) 1)
            phase = phase - (Real) 1;
    }

    return phase;
}

template <typename Real>
void checkPhaseJumps (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    // Usual LFO steps, steps that round to ties or to nothing in the upper binades, odd ones.
    const double increments[] { 3.0 / 48000.0, 0.1 / 192000.0, 10.0 / 44100.0, 0.4, 0.5, 0.999,
                                std::ldexp (3.0, -26), std::ldexp (1.0, -25), std::ldexp (1.0, -60), 0.0, -0.01, 1.5 };

    for (const double inc : increments)
    {
        for (int round = 0; round < 40; ++round)
        {
            const auto increment = (Real) (round % 2 == 0 ? inc : inc * (1.0 + 0.01 * unit (rng)));
            const Real start = round == 0 ? (Real) 0 : round == 1 ? (Real) 1 : (Real) unit (rng);
            const auto steps = (std::int64_t) (round < 20 ? 1 + rng() % 300 : 1 + rng() % 200000);
            const Real expected = stepByStep (start, increment, steps);
            const Real jumped = advancePhase (start, increment, steps);
            ASSERT_EQ (std::memcmp (&expected, &jumped, sizeof (Real)), 0)
                << "start " << start << " increment " << increment << " steps " << steps << ": " << expected << " vs " << jumped;
        }
    }
}

// A performance for one effect: bursts of noise, silences long enough for tails to end, and
// settings that move now and then (some while the effect sleeps), cut into blocks of random
// sizes from single samples to long blocks.
struct Scene
{
    std::vector<float> input;
    std::vector<int> blocks;
    std::vector<int> settingsIndex; // per block
};

Scene makeScene (unsigned seed, int silenceLength, int settingsCount, int leadingSilence = 0)
{
    std::mt19937 rng (seed);
    Scene scene;
    scene.input.resize ((size_t) leadingSilence, 0.0f);

    for (int part = 0; part < 6; ++part)
    {
        const auto sound = test::noise (2000 + (int) (rng() % 20000), seed + (unsigned) part);
        scene.input.insert (scene.input.end(), sound.begin(), sound.end());

        // Now and then a lone sample, the rest silence.
        scene.input.resize (scene.input.size() + (size_t) silenceLength + rng() % 5000, 0.0f);
        if (part == 2)
            scene.input[scene.input.size() - 700] = 0.25f;
    }

    int settings = 0;

    for (size_t done = 0; done < scene.input.size();)
    {
        const int scale = (int) (rng() % 4);
        const int n = std::min ((int) (scene.input.size() - done), 1 + (int) (rng() % (unsigned) std::array { 4, 64, 700, 9000 }[(size_t) scale]));
        scene.blocks.push_back (n);

        if (rng() % 300 == 0)
            settings = (settings + 1) % settingsCount;

        scene.settingsIndex.push_back (settings);
        done += (size_t) n;
    }

    return scene;
}

// Runs the scene through an effect kept awake and one left to sleep: every block must come out
// the same, bit for bit, and the sleeper must have slept.
template <typename Effect, typename Process>
void checkSleepsExactly (const Scene& scene, Process&& process, const std::string& name,
                         const std::function<void (Effect&)>& prepare = {}, int leastSleeps = 0)
{
    auto awake = std::make_unique<Effect>();
    auto sleeper = std::make_unique<Effect>();
    if (prepare)
    {
        prepare (*awake);
        prepare (*sleeper);
    }
    awake->stayAwake (true);

    auto a = scene.input, b = scene.input;
    int slept = 0;
    size_t done = 0;

    for (size_t k = 0; k < scene.blocks.size(); ++k)
    {
        const int n = scene.blocks[k];
        process (*awake, a.data() + done, n, scene.settingsIndex[k]);
        process (*sleeper, b.data() + done, n, scene.settingsIndex[k]);
        ASSERT_FALSE (awake->isAsleep());
        slept += sleeper->isAsleep() ? 1 : 0;
        ASSERT_EQ (std::memcmp (a.data() + done, b.data() + done, (size_t) n * sizeof (float)), 0)
            << name << ": block " << k << " of " << n << " samples at " << done;
        done += (size_t) n;
    }

    EXPECT_GE (slept, leastSleeps > 0 ? leastSleeps : (int) scene.blocks.size() / 20) << name;
}
} // namespace

TEST (Sleep, PhaseJumpsLandWhereTheStepsLand)
{
    checkPhaseJumps<float> (3);
    checkPhaseJumps<double> (4);
}

TEST (Sleep, SilenceIsPositiveZeroOnly)
{
    std::vector<float> x (100, 0.0f);
    EXPECT_TRUE (isSilent (x.data(), 100));
    EXPECT_TRUE (isSilent (x.data(), 0));
    x[37] = -0.0f;
    EXPECT_FALSE (isSilent (x.data(), 100));
    x[37] = 1.0e-30f;
    EXPECT_FALSE (isSilent (x.data(), 100));
    EXPECT_TRUE (isSilent (x.data(), 37));
}

TEST (Sleep, EqualiserSleepsWithoutChangingASample)
{
    struct Gains { float low, mid, high; };
    const Gains gains[] { { 1.4f, 0.8f, 1.2f }, { 0.0f, 1.0f, 2.0f }, { 1.0f, 1.0f, 1.0f } };

    for (const int rate : { 48000, 44100, 96000, 30000 })
    {
        // The filters' state comes to rest some time after the sound stops; the silence before
        // the first sound is sure to be slept through.
        const auto scene = makeScene (11 + (unsigned) rate, 30000, 3, 20000);
        checkSleepsExactly<ThreeBandEq> (
            scene, [&] (ThreeBandEq& eq, float* x, int n, int s) { eq.process (x, n, gains[s].low, gains[s].mid, gains[s].high); },
            "equaliser at " + std::to_string (rate), [rate] (ThreeBandEq& eq) { eq.design (rate); }, 3);
    }
}

TEST (Sleep, ChorusSleepsWithoutChangingASample)
{
    struct Settings { float depth, mix, rate; };
    const Settings settings[] { { 0.002f, 0.5f, 3.0f }, { 0.0005f, 0.8f, 7.5f }, { 0.05f, 0.5f, 0.3f } };

    for (const double rate : { 48000.0, 44100.0, 192000.0 })
    {
        const auto scene = makeScene (21 + (unsigned) rate, 12000, 3);
        checkSleepsExactly<Chorus> (scene, [&] (Chorus& chorus, float* x, int n, int s)
                                    { chorus.process (x, n, settings[s].depth, rate, settings[s].mix, settings[s].rate); },
                                    "chorus at " + std::to_string (rate));
    }
}

TEST (Sleep, ChorusListensWithoutChangingWhatItWillPlay)
{
    // Off and listening, then on again: the history it comes back with is the same.
    const auto scene = makeScene (29, 25000, 2);
    checkSleepsExactly<Chorus> (scene, [&] (Chorus& chorus, float* x, int n, int s)
    {
        if (s == 0)
            chorus.process (x, n, 0.002f, 48000.0, 0.5f, 3.0f);
        else
            chorus.listen (x, n);
    }, "listening chorus");
}

TEST (Sleep, ReverbSleepsWithoutChangingASample)
{
    struct Settings { int room; float mix, tail, reflection; };
    const Settings settings[] { { 50, 0.3f, 0.2f, 0.3f }, { 30, 0.7f, 0.5f, 0.5f }, { 10, 1.0f, 1.0f, 0.5f } };

    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        const auto scene = makeScene (31 + (unsigned) rate, 4 * (int) rate, 3);
        checkSleepsExactly<Reverb> (scene, [&] (Reverb& reverb, float* x, int n, int s)
                                    { reverb.process (x, n, settings[s].room, settings[s].mix, settings[s].tail, rate, settings[s].reflection); },
                                    "reverb at " + std::to_string (rate), [rate] (Reverb& reverb) { reverb.prepare (rate); });
    }
}

TEST (Sleep, ReverbTailEndsInTrueSilence)
{
    // After a burst, at the default settings, the reverb is silent and asleep within seconds.
    auto reverb = std::make_unique<Reverb>();
    reverb->prepare (48000.0);
    auto x = test::noise (48000, 5);
    x.resize (48000 * 5, 0.0f);
    int firstAsleep = -1;

    for (int done = 0; done < (int) x.size(); done += 512)
    {
        reverb->process (x.data() + done, 512, 50, 0.3f, 0.2f, 48000.0, 0.3f);
        if (reverb->isAsleep() && firstAsleep < 0)
            firstAsleep = done;
    }

    EXPECT_GT (firstAsleep, 48000);
    EXPECT_LT (firstAsleep, 48000 * 4);
    EXPECT_TRUE (isSilent (x.data() + firstAsleep, (int) x.size() - firstAsleep));
}
} // namespace cantoria

namespace cantoria
{
TEST (LfoSine, CloseToTheLibrarySine)
{
    // Over the oscillators' angles (a cycle and a bit either way), and far beyond.
    std::mt19937 rng (8);
    std::uniform_real_distribution<double> cycle (-7.0, 7.0), far (-1.0e7, 1.0e7);

    for (int i = 0; i < 200000; ++i)
    {
        // Far out, taking whole turns away rounds a little more.
        const bool isFar = i % 10 == 9;
        const double angle = isFar ? far (rng) : cycle (rng);
        ASSERT_NEAR (lfoSine (angle), std::sin (angle), isFar ? 6.7e-16 : 2.3e-16) << angle;
    }

    for (const double angle : { 0.0, 1.5707963267948966, -3.141592653589793, 1.0e30, -2.0e9 })
        EXPECT_NEAR (lfoSine (angle), std::sin (angle), 1.0e-15) << angle;
    EXPECT_TRUE (std::isnan (lfoSine (std::nan (""))));
}
} // namespace cantoria
