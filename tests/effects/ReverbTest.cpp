#include "effects/Reverb.h"
#include "effects/ReverbReference.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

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

void runInBlocks (Reverb& reverb, std::vector<float>& signal, int blockSize, const Settings& s)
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
    // Code 100 (room size 10) at 48 kHz: the longest comb aims at 14103.3 samples.
    const auto room10 = settledImpulseResponse ({ 100, 1.0f, 0.0f, 48000.0, 0.0f }, 15000);
    EXPECT_EQ (room10.rbegin()->first, 14103 - 1) << "settles slightly short of the target";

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

TEST (Reverb, FeedbackFollowsTheBlockSize)
{
    const auto input = noise (20000, 3);
    auto a = input, b = input;
    auto r1 = std::make_unique<Reverb>();
    auto r2 = std::make_unique<Reverb>();
    const Settings s { 30, 0.5f, 0.2f, 48000.0, 0.5f };
    runInBlocks (*r1, a, 256, s);
    runInBlocks (*r2, b, 512, s);
    EXPECT_NE (a, b);
}

TEST (Reverb, FirstSampleAfterClear)
{
    // After a clear every delay starts at 0 and its first step reaches only target * 0.0005, so
    // each stage hands its current input straight through at the first sample.
    struct Case { float tail; float expected; };
    const Case cases[] {
        { 0.0f, 2.0f },       // 1 + 4 * 0.25
        { 1.0f, 1.953125f },  // 1 * 1.25 * 1.25 * 1.25
        { 0.5f, 1.5f * 1.125f * 1.125f * 1.125f },
    };

    for (const auto& c : cases)
    {
        auto reverb = std::make_unique<Reverb>();
        auto loud = noise (10000, 4);
        runInBlocks (*reverb, loud, 1000, { 100, 1.0f, c.tail, 48000.0, 0.9f });
        reverb->clear();

        float sample = 1.0f;
        reverb->process (&sample, 1, 10, 1.0f, c.tail, 48000.0, 0.0f);
        EXPECT_EQ (sample, c.expected) << c.tail;
    }
}

TEST (Reverb, MatchesTheShiftingFormBitForBit)
{
    // Random signal, random block sizes (1 and 8192 included), parameters changing every few
    // blocks, and several host rates, over enough samples to wrap the circular lines many times.
    auto reverb = std::make_unique<Reverb>();
    auto reference = std::make_unique<test::ShiftingReverb>();
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };

    Settings s;
    long total = 0;
    for (int block = 0; block < 400; ++block)
    {
        if (block % 7 == 0)
            s = { 10 + (int) (rng() % 100), unit (rng), unit (rng), rates[rng() % 4], unit (rng) };

        int n = 1 + (int) (rng() % 3000);
        if (block % 50 == 3)
            n = 1;
        if (block % 50 == 4)
            n = kMaxBlock;

        const auto input = noise (n, (unsigned) block + 100);
        auto a = input, b = input;
        reverb->process (a.data(), n, s.room, s.mix, s.tail, s.rate, s.reflection);
        reference->process (b.data(), n, s.room, s.mix, s.tail, s.rate, s.reflection);
        ASSERT_EQ (std::memcmp (a.data(), b.data(), (size_t) n * sizeof (float)), 0) << "block " << block << ", size " << n;
        total += n;

        if (block == 200)
        {
            reverb->clear();
            reference->clear();
        }
    }
    EXPECT_GT (total, 8 * kReverbLine);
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
            EXPECT_LT (sized->getLineLength(), kReverbLine / 2) << c.rate;
        else if (c.rate < 150000.0)
            EXPECT_LT (sized->getLineLength(), kReverbLine) << c.rate;
        else
            EXPECT_EQ (sized->getLineLength(), kReverbLine) << "no longer than the largest rate needs";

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
    // 192 kHz at room size 10 wants ~56409 samples of delay: blocks over 1192 samples would reach
    // before the oldest stored sample. Far higher rates want more than the line holds at all.
    struct Case { double rate; int block; };
    const Case cases[] { { 192000.0, 8192 }, { 176400.0, 8192 }, { 1234567.8, 8192 }, { 1234567.8, 64 } };

    for (const auto& c : cases)
    {
        auto reverb = std::make_unique<Reverb>();
        auto reference = std::make_unique<test::ShiftingReverb>();
        auto a = noise (c.block * 40, 6);
        auto b = a;
        runInBlocks (*reverb, a, c.block, { 100, 0.7f, 0.4f, c.rate, 0.8f });
        for (size_t done = 0; done < b.size(); done += (size_t) c.block)
            reference->process (b.data() + done, c.block, 100, 0.7f, 0.4f, c.rate, 0.8f);

        EXPECT_EQ (a, b) << c.rate;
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
    // The estimate comes from the stages' feedback gains and loop delays (delay plus one
    // block); it must not cut the tail short, nor overstate it grossly.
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
        const double estimate = Reverb::tailSeconds (c.room, 0.3f, c.tail, c.reflection, 48000.0, c.block);
        const double measured = measuredFallSeconds (c.room, 0.3f, c.tail, c.reflection, c.block, estimate + 1.0);
        const auto name = "room " + std::to_string (c.room) + " tail " + std::to_string (c.tail) + " reflection "
                          + std::to_string (c.reflection) + " block " + std::to_string (c.block);
        RecordProperty (name, std::to_string (estimate) + " s estimated, " + std::to_string (measured) + " s measured");
        EXPECT_GE (estimate, measured) << name;
        EXPECT_LE (estimate, measured * 1.6 + 0.05) << name;
    }

    // Nothing heard, nothing rings; endless feedback stops at the cap.
    EXPECT_EQ (Reverb::tailSeconds (50, 0.0f, 0.2f, 0.9f, 48000.0, 512), 0.0);
    EXPECT_EQ (Reverb::tailSeconds (100, 0.3f, 0.2f, 1.0f, 48000.0, 512), Reverb::kMaxTailSeconds);
    EXPECT_EQ (Reverb::tailSeconds (50, 0.3f, 0.2f, 0.5f, std::nan (""), 512), 0.0);
    EXPECT_GT (Reverb::tailSeconds (50, 0.3f, 0.2f, 0.5f, 48000.0, 4096), Reverb::tailSeconds (50, 0.3f, 0.2f, 0.5f, 48000.0, 16));
}

} // namespace cantoria
