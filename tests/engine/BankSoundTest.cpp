// What the shipped banks sound like, measured on the decoded streams: three beating reed
// ranks with whole cycles in every loop, two decorrelated pickups, a brighter hard layer,
// a spoken onset, even levels and a colour of its own for every root.

#include "engine/RksDecoder.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace cantoria;

namespace
{
constexpr double playbackRatio = 440.0 / 454.0;
constexpr int roots[] { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };

struct Banks
{
    std::unique_ptr<SampleBank> left = std::make_unique<SampleBank>();
    std::unique_ptr<SampleBank> right = std::make_unique<SampleBank>();
};

const Banks& shippedBanks()
{
    static const Banks banks = []
    {
        Banks b;
        decodeRks (BinaryData::_1_tsl_full_1_rks, (std::size_t) BinaryData::_1_tsl_full_1_rksSize, *b.left);
        decodeRks (BinaryData::_2_tsl_full_2_rks, (std::size_t) BinaryData::_2_tsl_full_2_rksSize, *b.right);
        return b;
    }();
    return banks;
}

std::vector<double> loopOf (const SampleHeader& h)
{
    const auto* first = h.data + h.length - h.loopLength;
    return { first, first + h.loopLength };
}

double rms (const std::vector<double>& x)
{
    double sum = 0;
    for (auto v : x)
        sum += v * v;
    return std::sqrt (sum / (double) x.size());
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

// Power of DFT bin k over the whole of x (Goertzel). A loop is one period of the sound, so
// its bins are exactly the partials that complete whole cycles in it.
double binPower (const std::vector<double>& x, int k)
{
    const double w = 2.0 * std::numbers::pi * k / (double) x.size(), c = 2.0 * std::cos (w);
    double s1 = 0, s2 = 0;
    for (auto v : x)
    {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

double principalBin (const SampleHeader& h)
{
    const double stored = 440.0 * std::pow (2.0, (h.rootNote - 69) / 12.0) / playbackRatio;
    return stored * h.loopLength * h.samplePeriod;
}

// Power of every rank's partials below 16 kHz, by DFT bin. The loop holds whole beats, so
// these lines carry the sound averaged over the beat; a shorter window would catch one
// moment of it.
std::vector<std::pair<int, double>> partialLines (const SampleHeader& h)
{
    const auto loop = loopOf (h);
    const int n = (int) std::lround (principalBin (h));
    const double hzPerBin = 1.0 / (h.samplePeriod * h.loopLength);
    std::vector<std::pair<int, double>> lines;
    for (int harmonic = 1; (harmonic * (n + 1)) * hzPerBin < 16000.0; ++harmonic)
        for (int rank = -1; rank <= 1; ++rank)
            lines.push_back ({ harmonic * (n + rank), binPower (loop, harmonic * (n + rank)) });
    return lines;
}

double centroid (const SampleHeader& h)
{
    double weighted = 0, total = 0;
    for (auto [bin, power] : partialLines (h))
    {
        weighted += bin * power;
        total += power;
    }
    return weighted / total / (h.samplePeriod * h.loopLength);
}

struct Pickup
{
    const char* name;
    const SampleBank& (*bank)();
};

const Pickup pickups[] {
    { "left", [] () -> const SampleBank& { return *shippedBanks().left; } },
    { "right", [] () -> const SampleBank& { return *shippedBanks().right; } },
};
} // namespace

TEST (BankSound, EveryLoopHoldsWholeCyclesOfReedRanksBeatingSlowlyAroundThePitch)
{
    for (const auto& pickup : pickups)
    {
        const auto& bank = pickup.bank();
        ASSERT_EQ (bank.count, 30);

        for (int i = 0; i < 30; ++i)
        {
            const auto& h = bank.headers[i];
            SCOPED_TRACE (testing::Message() << pickup.name << " sample " << i << ", note " << int { h.rootNote });
            const auto loop = loopOf (h);
            const int centre = (int) std::lround (principalBin (h));

            // The ranks are the strongest bins around the fundamental; with whole cycles
            // nothing leaks into the bins between them (the wind's waver and noise take a
            // few tenths of a percent; a rank half a cycle off would leak a tenth).
            std::vector<std::pair<double, int>> bins;
            double regionPower = 0;
            for (int k = centre - 6; k <= centre + 6; ++k)
            {
                bins.push_back ({ binPower (loop, k), k });
                regionPower += bins.back().first;
            }
            std::sort (bins.rbegin(), bins.rend());

            std::vector<int> ranks;
            double rankPower = 0;
            for (int r = 0; r < 3 && bins[(size_t) r].first > bins[0].first / 16.0; ++r)
            {
                ranks.push_back (bins[(size_t) r].second);
                rankPower += bins[(size_t) r].first;
            }
            ASSERT_GE (ranks.size(), 2u) << "a single rank does not beat";
            EXPECT_GT (rankPower / regionPower, 0.99) << "partials that do not complete whole cycles in the loop";

            const double hzPerBin = 1.0 / (h.samplePeriod * h.loopLength) * playbackRatio;
            double mean = 0;
            for (auto k : ranks)
                mean += k * hzPerBin / (double) ranks.size();
            const double concert = 440.0 * std::pow (2.0, (h.rootNote - 69) / 12.0);
            EXPECT_NEAR (1200.0 * std::log2 (mean / concert), 0.0, 0.05) << "mean pitch of the ranks";

            for (auto a : ranks)
                for (auto b : ranks)
                    if (b > a)
                    {
                        EXPECT_GE ((b - a) * hzPerBin, 1.0) << "beat";
                        EXPECT_LE ((b - a) * hzPerBin, 6.0) << "beat";
                    }
        }
    }
}

TEST (BankSound, SeamsStepNoFurtherThanTheLoopItself)
{
    for (const auto& pickup : pickups)
    {
        const auto& bank = pickup.bank();
        for (int i = 0; i < bank.count; ++i)
        {
            const auto loop = loopOf (bank.headers[i]);
            std::vector<double> steps;
            for (size_t f = 1; f < loop.size(); ++f)
                steps.push_back (std::abs (loop[f] - loop[f - 1]));
            std::sort (steps.begin(), steps.end());

            EXPECT_LE (std::abs (loop.front() - loop.back()), steps[steps.size() * 99 / 100])
                << pickup.name << " sample " << i;
        }
    }
}

TEST (BankSound, LevelsAreEvenAndTheHardLayerIsLouderAndBrighter)
{
    for (const auto& pickup : pickups)
    {
        const auto& bank = pickup.bank();
        ASSERT_EQ (bank.count, 30);
        double level[30], bright[30];

        for (int i = 0; i < 30; ++i)
        {
            const auto loop = loopOf (bank.headers[i]);
            level[i] = decibels (rms (loop) / 32768.0);
            bright[i] = centroid (bank.headers[i]);
        }

        for (int layer = 0; layer < 2; ++layer)
        {
            std::vector<double> levels (level + 15 * layer, level + 15 * layer + 15);
            std::nth_element (levels.begin(), levels.begin() + 7, levels.end());
            const double median = levels[7];
            for (int r = 0; r < 15; ++r)
                EXPECT_NEAR (level[15 * layer + r], median, 1.0) << pickup.name << ": uneven level at note " << roots[r];
        }

        for (int r = 0; r < 15; ++r)
        {
            SCOPED_TRACE (testing::Message() << pickup.name << ", note " << roots[r]);
            EXPECT_NEAR (level[15 + r] - level[r], 4.0, 1.0) << "velocity 90 over velocity 70";
            EXPECT_GE (bright[15 + r] / bright[r], 1.10) << "velocity 90 must be brighter, not only louder";
        }
    }
}

TEST (BankSound, PickupsAreDecorrelatedYetAddUpInMono)
{
    const auto& left = *shippedBanks().left;
    const auto& right = *shippedBanks().right;
    ASSERT_EQ (left.count, 30);
    ASSERT_EQ (right.count, 30);
    std::vector<double> correlations;

    for (int i = 0; i < 30; ++i)
    {
        const auto& l = left.headers[i];
        const auto& r = right.headers[i];
        ASSERT_EQ (l.length, r.length) << "sample " << i;
        ASSERT_EQ (l.loopLength, r.loopLength) << "sample " << i;

        const auto a = loopOf (l), b = loopOf (r);
        double ab = 0, aa = 0, bb = 0;
        for (size_t f = 0; f < a.size(); ++f)
        {
            ab += a[f] * b[f];
            aa += a[f] * a[f];
            bb += b[f] * b[f];
        }
        correlations.push_back (ab / std::sqrt (aa * bb));

        std::vector<double> wholeL (l.data, l.data + l.length), wholeR (r.data, r.data + r.length), sum (wholeL);
        for (size_t f = 0; f < sum.size(); ++f)
            sum[f] += wholeR[f];
        EXPECT_GE (decibels (rms (sum) / std::max (rms (wholeL), rms (wholeR))), -3.0) << "sample " << i << " cancels in mono";
    }

    std::sort (correlations.begin(), correlations.end());
    EXPECT_LE ((correlations[14] + correlations[15]) / 2.0, 0.95) << "the pickups are one signal twice";
}

TEST (BankSound, NotesSpeakOverTwentyToEightyMilliseconds)
{
    for (const auto& pickup : pickups)
    {
        const auto& bank = pickup.bank();
        for (int i = 0; i < bank.count; ++i)
        {
            const auto& h = bank.headers[i];
            SCOPED_TRACE (testing::Message() << pickup.name << " sample " << i);
            const int window = (int) std::lround (0.002 / h.samplePeriod);

            // 2 ms levels over the first 200 ms. The rise is measured against their highest:
            // the beat may be in a trough there, which says nothing about the onset.
            std::vector<double> levels;
            for (int w = 0; (w + 1) * window <= (int) std::lround (0.2 / h.samplePeriod); ++w)
                levels.push_back (rms (std::vector<double> (h.data + w * window, h.data + (w + 1) * window)));
            const double top = *std::max_element (levels.begin(), levels.end());
            EXPECT_GE (top, 0.7 * rms (loopOf (h))) << "does not speak to its full level";

            const auto at10 = std::find_if (levels.begin(), levels.end(), [&] (double l) { return l >= 0.1 * top; });
            const auto at90 = std::find_if (levels.begin(), levels.end(), [&] (double l) { return l >= 0.9 * top; });
            const double riseMs = (double) (at90 - at10) * 2.0;
            EXPECT_GE (riseMs, 20.0) << "a bare start";
            EXPECT_LE (riseMs, 80.0) << "too slow to speak";
        }
    }
}

TEST (BankSound, NeighbouringRootsHaveTheirOwnColour)
{
    // Levels of the first eight harmonics relative to their sum, each harmonic's power taken
    // from the bins of every rank: roots that share a transposed waveform come out equal.
    auto profile = [] (const SampleHeader& h)
    {
        const auto loop = loopOf (h);
        const int n = (int) std::lround (principalBin (h));
        std::vector<double> levels;
        double total = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
        {
            double p = 0;
            for (int rank = -1; rank <= 1; ++rank)
                p += binPower (loop, harmonic * (n + rank));
            levels.push_back (p);
            total += p;
        }
        for (auto& l : levels)
            l = 10.0 * std::log10 (l / total);
        return levels;
    };

    for (const auto& pickup : pickups)
    {
        const auto& bank = pickup.bank();
        ASSERT_EQ (bank.count, 30);
        std::vector<std::vector<double>> profiles;
        for (int i = 0; i < 30; ++i)
            profiles.push_back (profile (bank.headers[i]));

        for (int i = 0; i < 30; ++i)
        {
            if (i % 15 == 0)
                continue;
            double squares = 0;
            for (int k = 0; k < 8; ++k)
                squares += std::pow (profiles[(size_t) i][(size_t) k] - profiles[(size_t) i - 1][(size_t) k], 2.0);
            EXPECT_GE (std::sqrt (squares / 8.0), 0.3) << pickup.name << " sample " << i << " is the root below it transposed";
        }
    }
}
