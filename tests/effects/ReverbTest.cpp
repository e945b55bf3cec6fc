#include "effects/Reverb.h"
#include "effects/ReverbReference.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace cantoria
{
namespace
{
using test::noise;

struct Settings
{
    int room = 10;
    float mix = 1.0f;
    float tail = 0.0f;
    double rate = 48000.0;
    float reflection = 0.0f;
};

template <typename AnyReverb>
void runInBlocks (AnyReverb& reverb, std::vector<float>& signal, int blockSize, const Settings& s)
{
    for (size_t done = 0; done < signal.size(); done += (size_t) blockSize)
        reverb.process (signal.data() + done, (int) std::min<size_t> ((size_t) blockSize, signal.size() - done), s.room,
                        s.mix, s.tail, s.rate, s.reflection);
}

// Positions and values of the non-zero samples of an impulse response.
std::map<int, float> nonZero (const std::vector<float>& v)
{
    std::map<int, float> result;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            result[(int) i] = v[i];
    return result;
}

// The response to a unit impulse once every delay has glided to its target (reflection 0:
// no feedback, so the stages are pure delays). Positions are relative to the impulse.
std::map<int, float> settledImpulseResponse (const Settings& s, int length = 3000)
{
    auto reverb = std::make_unique<Reverb>();
    std::vector<float> silence (60000, 0.0f);
    runInBlocks (*reverb, silence, 500, s);

    std::vector<float> impulse ((size_t) length, 0.0f);
    impulse[0] = 1.0f;
    runInBlocks (*reverb, impulse, 500, s);
    return nonZero (impulse);
}
} // namespace

TEST (Reverb, MixZeroIsExactlyTransparent)
{
    auto reverb = std::make_unique<Reverb>();
    std::mt19937 rng (1);

    for (int block = 0; block < 40; ++block)
    {
        const auto input = noise (1 + (int) (rng() % 2000), (unsigned) block);
        auto samples = input;
        reverb->process (samples.data(), (int) samples.size(), 10 + (int) (rng() % 91), 0.0f, (float) (rng() % 100) / 99.0f,
                         48000.0, (float) (rng() % 100) / 99.0f);
        ASSERT_EQ (samples, input) << block;
    }
}

TEST (Reverb, TailChoosesCombsOrAllPasses)
{
    // Room size 1 at 48 kHz settles at comb delays 973, 1182, 1240, 1410 and all-pass delays
    // 196, 297, 384 (targets 973.36, 1182.69, 1240.25, 1410.33; 196.24, 297.42, 384.63).
    // Tail 0: only the four combs, each a pure delay weighted 0.25.
    const std::map<int, float> combsOnly { { 0, 1.0f }, { 973, 0.25f }, { 1182, 0.25f }, { 1240, 0.25f }, { 1410, 0.25f } };
    EXPECT_EQ (settledImpulseResponse ({ 10, 1.0f, 0.0f, 48000.0, 0.0f }), combsOnly);

    // Tail 1: only the all-passes, in series on the dry block, each adding 0.25 of its delayed input.
    const std::map<int, float> allPassesOnly {
        { 0, 1.0f }, { 196, 0.25f }, { 297, 0.25f }, { 384, 0.25f },
        { 493, 0.0625f }, { 580, 0.0625f }, { 681, 0.0625f }, { 877, 0.015625f },
    };
    EXPECT_EQ (settledImpulseResponse ({ 10, 1.0f, 1.0f, 48000.0, 0.0f }), allPassesOnly);
}

TEST (Reverb, DelaysScaleWithRoomSizeAndStopAtCode103)
{
    // Code 100 (room size 10) at 48 kHz: the longest comb aims at 14103.3 samples and rests
    // on the whole sample below.
    const auto room10 = settledImpulseResponse ({ 100, 1.0f, 0.0f, 48000.0, 0.0f }, 15000);
    EXPECT_EQ (room10.rbegin()->first, 14103);

    const auto input = noise (30000, 2);
    auto outputFor = [&input] (int code)
    {
        auto reverb = std::make_unique<Reverb>();
        auto samples = input;
        runInBlocks (*reverb, samples, 512, { code, 0.5f, 0.3f, 48000.0, 0.6f });
        return samples;
    };

    // 102 is still below the 0.3 limit of roomScale; 103 and beyond are all the same room.
    const auto at103 = outputFor (103);
    EXPECT_NE (outputFor (102), at103);
    EXPECT_EQ (outputFor (150), at103);
    EXPECT_EQ (outputFor (100000), at103);
}

// The property a bounce relies on: any sequence of block sizes, from single samples to
// 65,536, gives the same output, bit for bit.
TEST (Reverb, AnyBlockSequenceGivesTheSameOutput)
{
    std::mt19937 rng (23);
    struct Case { Settings settings; int length; };
    const Case cases[] {
        { { 50, 0.3f, 0.2f, 48000.0, 0.8f }, 150000 },
        { { 100, 0.7f, 0.5f, 44100.0, 0.95f }, 150000 },
        { { 10, 1.0f, 1.0f, 96000.0, 0.5f }, 100000 },
        { { 37, 0.5f, 0.0f, 192000.0, 0.9f }, 200000 },
    };

    for (const auto& c : cases)
    {
        const auto input = noise (c.length, 31);
        auto whole = input;
        auto reference = std::make_unique<Reverb>();
        reference->prepare (c.settings.rate);
        runInBlocks (*reference, whole, 1 << 16, c.settings);

        for (int round = 0; round < 4; ++round)
        {
            auto pieces = input;
            auto reverb = std::make_unique<Reverb>();
            reverb->prepare (c.settings.rate);

            for (size_t done = 0; done < pieces.size();)
            {
                const int scale = (int) (rng() % 4);
                const int n = std::min ((int) (pieces.size() - done),
                                        1 + (int) (rng() % (unsigned) std::array { 3, 100, 5000, 65536 }[(size_t) scale]));
                reverb->process (pieces.data() + done, n, c.settings.room, c.settings.mix, c.settings.tail, c.settings.rate,
                                 c.settings.reflection);
                done += (size_t) n;
            }

            ASSERT_EQ (pieces, whole) << c.settings.rate << " Hz, round " << round;
        }
    }
}

TEST (Reverb, StartsInItsRoomAfterAClear)
{
    // After a clear every delay is at its target at once: the first samples pass dry, and an
    // impulse gives the settled response straight away.
    for (const float tail : { 0.0f, 0.5f, 1.0f })
    {
        const Settings s { 10, 1.0f, tail, 48000.0, 0.0f };
        auto reverb = std::make_unique<Reverb>();
        auto loud = noise (10000, 4);
        runInBlocks (*reverb, loud, 1000, { 100, 1.0f, tail, 48000.0, 0.9f });
        reverb->clear();

        std::vector<float> impulse (3000, 0.0f);
        impulse[0] = 1.0f;
        runInBlocks (*reverb, impulse, 500, s);
        EXPECT_EQ (nonZero (impulse), settledImpulseResponse (s)) << tail;
    }
}

TEST (Reverb, KeepsTheSoundOf512SampleBlocksAt48k)
{
    // The block-based form at 48 kHz in 512-sample blocks took its feedback exactly one loop
    // block back: once its delays have settled, the reverb gives the same samples.
    auto reverb = std::make_unique<Reverb>();
    auto reference = std::make_unique<test::ShiftingReverb>();
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    Settings s { 10, 0.6f, 0.3f, 48000.0, 0.9f };

    std::vector<float> silence (120000, 0.0f);
    auto quiet = silence;
    runInBlocks (*reverb, silence, 512, s);
    runInBlocks (*reference, quiet, 512, s);

    for (int block = 0; block < 600; ++block)
    {
        if (block % 60 == 0) // mix, tail and reflection glide alike in both
            s = { 10, unit (rng), unit (rng), 48000.0, 0.5f + 0.5f * unit (rng) };

        const auto input = noise (512, (unsigned) block + 100);
        auto a = input, b = input;
        reverb->process (a.data(), 512, s.room, s.mix, s.tail, s.rate, s.reflection);
        reference->process (b.data(), 512, s.room, s.mix, s.tail, s.rate, s.reflection);
        ASSERT_EQ (std::memcmp (a.data(), b.data(), 512 * sizeof (float)), 0) << "block " << block;
    }
}

TEST (Reverb, RoomSizeChangesGlide)
{
    // From room size 1 to 10 and back: the delays move at most a quarter of a sample per
    // sample, so the echoes bend in pitch but never jump; at rest they read whole samples again.
    auto moved = std::make_unique<Reverb>();
    auto tone = [] (int n)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) std::sin (i * 0.01);
        return v;
    };
    auto signal = tone (200000);
    for (size_t done = 0; done < signal.size(); done += 512)
    {
        const int code = (done / 28800) % 2 == 0 ? 10 : 100;
        moved->process (signal.data() + done, (int) std::min<size_t> (512, signal.size() - done), code, 1.0f, 0.0f, 48000.0, 0.0f);
    }

    // A sine of 0.01 rad per sample steps by at most 0.01; four echoes a quarter each, read
    // at up to 1.25 times the speed, add at most 0.0125 to the dry sine's steps.
    double worst = 0.0;
    for (size_t i = 1; i < signal.size(); ++i)
        worst = std::max (worst, (double) std::abs (signal[i] - signal[i - 1]));
    EXPECT_LE (worst, 0.0226);

    // Back at rest, exactly the settled response.
    const Settings room1 { 10, 1.0f, 0.0f, 48000.0, 0.0f };
    std::vector<float> response (96000, 0.0f);
    runInBlocks (*moved, response, 512, room1);
    std::fill (response.begin(), response.end(), 0.0f);
    response[0] = 1.0f;
    runInBlocks (*moved, response, 500, room1);
    EXPECT_EQ (nonZero (response), settledImpulseResponse (room1, 96000));
}

TEST (Reverb, LinesSizedForThePreparedRateChangeNoSample)
{
    // Longest delays (room code 100), longest slices and block sizes that cut across them:
    // lines sized for the rate must give exactly what lines for every rate give.
    struct Case { double rate; int block; };
    const Case cases[] { { 44100.0, 8192 }, { 48000.0, 5000 }, { 96000.0, 8192 }, { 22050.0, 777 }, { 192000.0, 8192 } };

    for (const auto& c : cases)
    {
        auto sized = std::make_unique<Reverb>();
        auto everyRate = std::make_unique<Reverb>();
        sized->prepare (c.rate);

        if (c.rate <= 48000.0)
            EXPECT_LE (sized->getLineLength(), everyRate->getLineLength() / 4) << c.rate;
        else if (c.rate < 150000.0)
            EXPECT_LE (sized->getLineLength(), everyRate->getLineLength() / 2) << c.rate;
        else
            EXPECT_EQ (sized->getLineLength(), everyRate->getLineLength()) << "no longer than the largest rate needs";

        auto a = noise (c.block * 12, 8);
        auto b = a;
        runInBlocks (*sized, a, c.block, { 100, 0.7f, 0.4f, c.rate, 0.8f });
        runInBlocks (*everyRate, b, c.block, { 100, 0.7f, 0.4f, c.rate, 0.8f });
        EXPECT_EQ (a, b) << c.rate;
    }

    // A higher rate arriving without a new prepare still reads inside the shorter lines.
    auto reverb = std::make_unique<Reverb>();
    reverb->prepare (44100.0);
    auto samples = noise (8192 * 6, 9);
    runInBlocks (*reverb, samples, 8192, { 100, 0.7f, 0.4f, 192000.0, 0.8f });
    for (float s : samples)
        ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 100.0f);
}

TEST (Reverb, ReadStaysInsideTheLinesAtExtremeRates)
{
    // Far above 192 kHz the room wants more delay than the lines hold, and without a prepare
    // more loop than the echoes hold: both are cut short, and nothing reads outside.
    struct Case { double rate; int block; bool prepared; };
    const Case cases[] { { 192000.0, 8192, false }, { 176400.0, 8192, true }, { 1234567.8, 8192, false }, { 768000.0, 64, true },
                         { 1234567.8, 64, true } };

    for (const auto& c : cases)
    {
        auto reverb = std::make_unique<Reverb>();
        if (c.prepared)
            reverb->prepare (c.rate);
        auto a = noise (c.block * 40, 6);
        runInBlocks (*reverb, a, c.block, { 100, 0.7f, 0.4f, c.rate, 0.8f });

        for (float s : a)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 100.0f) << c.rate;
    }

    // Unusable rates and codes do not break anything either.
    auto reverb = std::make_unique<Reverb>();
    auto samples = noise (1000, 7);
    reverb->process (samples.data(), 1000, -50, 0.5f, 0.5f, std::nan (""), 0.5f);
    reverb->process (samples.data(), 1000, 1 << 30, 0.5f, 0.5f, 1e300, 0.5f);
    reverb->process (samples.data(), 1000, 50, 0.5f, 0.5f, -44100.0, 0.5f);
    for (float s : samples)
        ASSERT_TRUE (std::isfinite (s));
}

TEST (Reverb, OverlongBlockIsTakenInSlices)
{
    const auto input = noise (kMaxBlock + 500, 8);
    auto a = input, b = input;
    auto whole = std::make_unique<Reverb>();
    auto sliced = std::make_unique<Reverb>();
    whole->process (a.data(), (int) a.size(), 40, 0.5f, 0.5f, 48000.0, 0.5f);
    sliced->process (b.data(), kMaxBlock, 40, 0.5f, 0.5f, 48000.0, 0.5f);
    sliced->process (b.data() + kMaxBlock, 500, 40, 0.5f, 0.5f, 48000.0, 0.5f);
    EXPECT_EQ (a, b);

    float sentinel = 0.5f;
    whole->process (&sentinel, 0, 40, 0.5f, 0.5f, 48000.0, 0.5f);
    whole->process (&sentinel, -5, 40, 0.5f, 0.5f, 48000.0, 0.5f);
    EXPECT_EQ (sentinel, 0.5f);
}

namespace
{
// Seconds from the end of a long noise burst until the reverb's sound (all that is left once
// the input stops) stays 60 dB below its level right after the stop, in 10 ms windows.
double measuredFallSeconds (int room, float mix, float tail, float reflection, int blockSize, double seconds)
{
    constexpr int rate = 48000, window = rate / 100;
    const int burst = 2 * rate;
    auto reverb = std::make_unique<Reverb>();
    auto signal = noise (burst, 11);
    signal.resize ((size_t) (burst + (int) (seconds * rate)), 0.0f);
    runInBlocks (*reverb, signal, blockSize, { room, mix, tail, (double) rate, reflection });

    auto levelDb = [&] (size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + window; ++i)
            sum += (double) signal[i] * signal[i];
        return 10.0 * std::log10 (sum / window + 1e-30);
    };

    const double start = levelDb ((size_t) burst);
    double last = 0.0;
    for (size_t from = (size_t) burst; from + window <= signal.size(); from += window)
        if (levelDb (from) > start - 60.0)
            last = (double) (from + window - (size_t) burst) / rate;
    return last;
}
} // namespace

TEST (Reverb, TailEstimateCoversTheMeasuredDecay)
{
    // The estimate comes from the stages' feedback gains and loop delays (delay plus the loop
    // block); it must not cut the tail short, nor overstate it grossly, at any host block.
    struct Case { int room; float tail; float reflection; int block; };
    const Case cases[] {
        { 10, 0.2f, 0.3f, 512 },  // the defaults
        { 10, 0.2f, 0.3f, 16 },
        { 50, 0.2f, 0.7f, 512 },
        { 100, 0.0f, 0.5f, 256 },
        { 30, 1.0f, 0.9f, 512 },
        { 20, 0.5f, 0.85f, 64 },
    };

    for (const auto& c : cases)
    {
        const double estimate = Reverb::tailSeconds (c.room, 0.3f, c.tail, c.reflection, 48000.0);
        const double measured = measuredFallSeconds (c.room, 0.3f, c.tail, c.reflection, c.block, estimate + 1.0);
        const auto name = "room " + std::to_string (c.room) + " tail " + std::to_string (c.tail) + " reflection "
                          + std::to_string (c.reflection) + " block " + std::to_string (c.block);
        RecordProperty (name, std::to_string (estimate) + " s estimated, " + std::to_string (measured) + " s measured");
        EXPECT_GE (estimate, measured) << name;
        EXPECT_LE (estimate, measured * 1.6 + 0.05) << name;
    }

    // Nothing heard, nothing rings; endless feedback stops at the cap.
    EXPECT_EQ (Reverb::tailSeconds (50, 0.0f, 0.2f, 0.9f, 48000.0), 0.0);
    EXPECT_EQ (Reverb::tailSeconds (100, 0.3f, 0.2f, 1.0f, 48000.0), Reverb::kMaxTailSeconds);
    EXPECT_EQ (Reverb::tailSeconds (50, 0.3f, 0.2f, 0.5f, std::nan ("")), 0.0);

    // The same at every rate.
    const double at48k = Reverb::tailSeconds (50, 0.3f, 0.2f, 0.8f, 48000.0);
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (Reverb::tailSeconds (50, 0.3f, 0.2f, 0.8f, rate), at48k, 0.01 * at48k) << rate;
}

} // namespace cantoria

namespace cantoria
{
namespace
{
// Seconds from the end of a noise burst until the reverb's sound stays `drop` dB below its
// level right after the stop, in 10 ms windows, at this rate and block size.
double fallSeconds (const Settings& s, int blockSize, double drop, double seconds = 8.0)
{
    const int rate = (int) s.rate, window = rate / 100;
    const int burst = rate;
    auto reverb = std::make_unique<Reverb>();
    reverb->prepare (s.rate);
    auto signal = noise (burst, 12);
    signal.resize ((size_t) (burst + (int) (seconds * rate)), 0.0f);
    runInBlocks (*reverb, signal, blockSize, s);

    auto levelDb = [&] (size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + (size_t) window; ++i)
            sum += (double) signal[i] * signal[i];
        return 10.0 * std::log10 (sum / window + 1e-30);
    };

    const double start = levelDb ((size_t) burst);
    double last = 0.0;
    for (size_t from = (size_t) burst; from + (size_t) window <= signal.size(); from += (size_t) window)
        if (levelDb (from) > start - drop)
            last = (double) (from + (size_t) window - (size_t) burst) / rate;
    return last;
}
} // namespace

// A long reverb falls 40 dB in the same time whatever the host's block and rate.
TEST (Reverb, DecayIsTheSameAtEveryBlockSizeAndRate)
{
    struct Case { double rate; int block; };
    const Case cases[] { { 48000.0, 64 }, { 48000.0, 512 }, { 48000.0, 8192 }, { 44100.0, 512 }, { 96000.0, 512 }, { 96000.0, 37 } };
    const double reference = fallSeconds ({ 50, 0.3f, 0.2f, 48000.0, 0.8f }, 512, 40.0);

    for (const auto& c : cases)
    {
        const double fall = fallSeconds ({ 50, 0.3f, 0.2f, c.rate, 0.8f }, c.block, 40.0);
        RecordProperty ("fall to -40 dB at " + std::to_string ((int) c.rate) + " Hz, blocks of " + std::to_string (c.block),
                        std::to_string (fall));
        EXPECT_NEAR (fall, reference, 0.03 * reference) << c.rate << " Hz, blocks of " << c.block;
    }
}
} // namespace cantoria
