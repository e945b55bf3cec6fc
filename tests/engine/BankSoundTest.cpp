// What the shipped banks sound like, measured on the decoded streams and on keys played
// through the engine: three beating reed ranks with whole cycles in every loop, two
// decorrelated pickups, a brighter hard layer, a spoken onset, even levels and a colour of
// its own for every root; roots across the keyboard, no aliasing, an even tone from key to
// key, a gentle celeste and a quiet breath.

#include "engine/OrganEngine.h"
#include "engine/banks/RksDecoder.h"
#include "EngineTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <memory>
#include <numbers>
#include <vector>

using namespace cantoria;

namespace
{
constexpr double playbackRatio = 440.0 / 454.0;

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
        EXPECT_TRUE (decodeRks (BinaryData::_1_tsl_full_1_rks, (std::size_t) BinaryData::_1_tsl_full_1_rksSize, *b.left));
        EXPECT_TRUE (decodeRks (BinaryData::_2_tsl_full_2_rks, (std::size_t) BinaryData::_2_tsl_full_2_rksSize, *b.right));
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

            // The ranks are the strongest bins around the fundamental (the celestes well
            // below the principal, yet above a hundredth of its power); with whole cycles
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
            for (int r = 0; r < 3 && bins[(size_t) r].first > bins[0].first / 100.0; ++r)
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
                EXPECT_NEAR (level[15 * layer + r], median, 1.0) << pickup.name << ": uneven level at note " << int { bank.headers[r].rootNote };
        }

        for (int r = 0; r < 15; ++r)
        {
            SCOPED_TRACE (testing::Message() << pickup.name << ", note " << int { bank.headers[r].rootNote });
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

namespace
{
// In-place radix-2 FFT; x.size() is a power of two.
void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * std::numbers::pi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto a = x[i + k], b = x[i + k + len / 2] * wk;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

enum class Window { hann, blackman };

// Power spectrum (bins 0 to n/2) of `count` samples from `from`, windowed.
std::vector<double> powerSpectrum (const std::vector<double>& x, size_t from, size_t count, Window window)
{
    std::vector<std::complex<double>> c (count);
    for (size_t i = 0; i < count; ++i)
    {
        const double u = 2.0 * std::numbers::pi * (double) i / (double) count;
        const double w = window == Window::hann ? 0.5 - 0.5 * std::cos (u) : 0.42 - 0.5 * std::cos (u) + 0.08 * std::cos (2 * u);
        c[i] = x[from + i] * w;
    }
    fft (c);
    std::vector<double> power (count / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (c[k]);
    return power;
}

double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v[(size_t) std::lround (p * (double) (v.size() - 1))];
}

constexpr double rate = 48000.0;

// One key held through the engine's voice path (nearest recording, interpolation, loop),
// before the mix scale and the effects.
struct PlayedKey
{
    std::vector<double> left, right;
    const SampleHeader* header = nullptr; // of the right bank
    double step = 0;                      // frames per sample
    double playedHz (double loopBins) const { return loopBins * step / (header->samplePeriod * header->loopLength); }
};

PlayedKey playKey (int key, int velocity, double seconds, float wheel = 0.5f)
{
    static const auto engine = []
    {
        auto e = std::make_unique<OrganEngine>();
        EXPECT_TRUE (e->loadSampleBanks ({ .left = { BinaryData::_1_tsl_full_1_rks, (std::size_t) BinaryData::_1_tsl_full_1_rksSize },
                                           .right = { BinaryData::_2_tsl_full_2_rks, (std::size_t) BinaryData::_2_tsl_full_2_rksSize } }));
        e->reset (rate);
        return e;
    }();
    EngineSettings settings;
    settings.sampleRate = rate;

    EngineProbe probe { *engine };
    probe.clearVoices (probe.melodyVoices);
    probe.pitchWheel = wheel;
    probe.startNote (probe.melodyVoices, key, velocity);

    PlayedKey played;
    played.header = &engine->sampleBanks()->rightBank.headers[probe.chooseSample (key, velocity)];
    played.step = (wheel >= 0.5f ? 1.0 + 2.0 * (wheel - 0.5) : 1.0 + (wheel - 0.5)) * std::pow (2.0, (key - played.header->rootNote) / 12.0)
                * playbackRatio;
    const int total = (int) (seconds * rate);
    for (int done = 0; done < total; done += kMaxBlock)
    {
        const int n = std::min (kMaxBlock, total - done);
        probe.renderVoices (settings, { .left = probe.mixLeft, .right = probe.mixRight }, n);
        played.right.insert (played.right.end(), probe.mixRight, probe.mixRight + n);
        played.left.insert (played.left.end(), probe.mixLeft, probe.mixLeft + n);
    }
    probe.clearVoices (probe.melodyVoices);
    return played;
}

// Power above 10 kHz that is not a partial of the ranks, over the whole power: the three
// ranks' partials h (n - 1), h n and h (n + 1) in loop bins and the wind's slow waver around
// them lie within h + 4 loop bins of h n. Anything else up there was folded back or mirrored.
double nonHarmonicAboveTenKilohertz (int key, int velocity, float wheel)
{
    const size_t from = (size_t) (0.4 * rate), count = 65536;
    const auto played = playKey (key, velocity, 0.4 + (double) count / rate, wheel);
    auto power = powerSpectrum (played.left, from, count, Window::blackman);
    const auto right = powerSpectrum (played.right, from, count, Window::blackman);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] += right[k];

    const double hzPerBin = rate / (double) count;
    const int n = (int) std::lround (principalBin (*played.header));
    std::vector<bool> partial (power.size(), false);
    for (int h = 1; played.playedHz (h * n - h - 4) < rate / 2; ++h)
    {
        const auto lo = (size_t) std::max (0.0, (played.playedHz (h * n - h - 4) - 4.0) / hzPerBin);
        const auto hi = std::min (power.size() - 1, (size_t) ((played.playedHz (h * n + h + 4) + 4.0) / hzPerBin));
        for (size_t k = lo; k <= hi; ++k)
            partial[k] = true;
    }
    double total = 0, stray = 0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        total += power[k];
        if (k * hzPerBin >= 10000.0 && ! partial[k])
            stray += power[k];
    }
    return 10.0 * std::log10 (stray / total + 1e-30);
}
} // namespace

TEST (BankSound, EveryKeyFromThirtySixToNinetySixIsRecordedWithinThreeSemitones)
{
    // The engine plays the nearest root: keys far from every root are a recording slowed
    // down or sped up, onsets and beats stretched and the tone board's colour sliding.
    const auto& bank = *shippedBanks().right;
    ASSERT_EQ (bank.count, 30);
    for (int layer = 0; layer < 2; ++layer)
        for (int key = 36; key <= 96; ++key)
        {
            int nearest = 128;
            for (int i = 15 * layer; i < 15 * layer + 15; ++i)
                nearest = std::min (nearest, std::abs (key - bank.headers[i].rootNote));
            EXPECT_LE (nearest, 3) << "key " << key << ", layer " << layer;
        }
}

TEST (BankSound, NoKeyAliases)
{
    // Keys 21 to 108 of both layers with the wheel centred, and up to 96 with the wheel up
    // (twice the speed): what folds back or mirrors stays far below the note.
    struct Case
    {
        const char* wheel;
        float position;
        int lastKey;
        double limitDb;
    };
    for (const auto& c : { Case { "centred", 0.5f, 108, -40.0 }, Case { "up", 16383.0f / 16384.0f, 96, -30.0 } })
    {
        double worst = -300.0;
        int worstKey = 0;
        for (int velocity : { 70, 90 })
            for (int key = 21; key <= c.lastKey; ++key)
            {
                const double stray = nonHarmonicAboveTenKilohertz (key, velocity, c.position);
                EXPECT_LE (stray, c.limitDb) << "key " << key << ", velocity " << velocity << ", wheel " << c.wheel;
                if (stray > worst)
                    worst = stray, worstKey = key;
            }
        std::cout << "wheel " << c.wheel << ": non-harmonic power above 10 kHz at most " << worst << " dB (key " << worstKey << ")" << std::endl;
    }
}

TEST (BankSound, NeighbouringKeysSoundAlikeAndTheCelesteIsGentle)
{
    // Keys 36 to 96 of both layers, as a listener hears them played one after the other.
    struct Figures
    {
        double level[2], onsetMs, centroidRatio, correlation, beatHz, swingDb;
    };
    std::vector<double> swings;
    for (int velocity : { 70, 90 })
    {
        std::vector<Figures> keys;
        for (int key = 36; key <= 96; ++key)
        {
            SCOPED_TRACE (testing::Message() << "key " << key << ", velocity " << velocity);
            const auto played = playKey (key, velocity, 2.6);
            const size_t steady = (size_t) (0.5 * rate), end = played.left.size();
            Figures f {};
            std::vector<double> mono (end);
            double ab = 0, aa = 0, bb = 0;
            for (size_t i = 0; i < end; ++i)
            {
                mono[i] = played.left[i] + played.right[i];
                if (i >= steady)
                {
                    ab += played.left[i] * played.right[i];
                    aa += played.left[i] * played.left[i];
                    bb += played.right[i] * played.right[i];
                }
            }
            f.level[0] = 10.0 * std::log10 (aa / (double) (end - steady));
            f.level[1] = 10.0 * std::log10 (bb / (double) (end - steady));
            f.correlation = ab / std::sqrt (aa * bb);

            // Onset: the first 2 ms window within 3 dB of the steady level.
            const std::vector<double> sustained (mono.begin() + (long) steady, mono.end());
            const double steadyRms = rms (sustained);
            const size_t w2 = (size_t) (0.002 * rate);
            for (size_t w = 0; (w + 1) * w2 <= end; ++w)
                if (rms (std::vector<double> (mono.begin() + (long) (w * w2), mono.begin() + (long) ((w + 1) * w2))) >= steadyRms * std::pow (10.0, -3.0 / 20.0))
                {
                    f.onsetMs = (double) w * 2.0;
                    break;
                }
            EXPECT_GE (f.onsetMs, 20.0) << "a bare start";
            EXPECT_LE (f.onsetMs, 80.0) << "too slow to speak";

            // The 20 ms level's swing through the beat (95 % range).
            std::vector<double> levels;
            const size_t w20 = (size_t) (0.02 * rate);
            for (size_t w = steady; w + w20 <= end; w += w20)
                levels.push_back (20.0 * std::log10 (rms (std::vector<double> (mono.begin() + (long) w, mono.begin() + (long) (w + w20)))));
            f.swingDb = percentile (levels, 0.975) - percentile (levels, 0.025);
            swings.push_back (f.swingDb);

            // The celestes beat against the principal one loop bin apart, and against each other two.
            f.beatHz = played.playedHz (1.0);
            EXPECT_GE (f.beatHz, 0.8) << "beat";
            EXPECT_LE (2.0 * f.beatHz, 8.0) << "beat";

            // Centroid relative to the fundamental, over both pickups.
            const size_t count = 65536;
            auto power = powerSpectrum (played.left, steady, count, Window::hann);
            const auto right = powerSpectrum (played.right, steady, count, Window::hann);
            double weighted = 0, total = 0;
            for (size_t k = 0; k < power.size(); ++k)
            {
                weighted += (power[k] + right[k]) * (double) k * rate / (double) count;
                total += power[k] + right[k];
            }
            f.centroidRatio = weighted / total / (440.0 * std::pow (2.0, (key - 69) / 12.0));
            keys.push_back (f);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<double> levels;
            for (const auto& f : keys)
                levels.push_back (f.level[ch]);
            const double median = percentile (levels, 0.5);
            for (size_t k = 0; k < keys.size(); ++k)
                EXPECT_NEAR (keys[k].level[ch], median, 1.0) << "key " << 36 + k << ", velocity " << velocity << ", channel " << ch;
        }
        double centroidStep = 0, correlationStep = 0;
        for (size_t k = 1; k < keys.size(); ++k)
        {
            SCOPED_TRACE (testing::Message() << "keys " << 35 + k << " and " << 36 + k << ", velocity " << velocity);
            const double step = std::abs (keys[k].centroidRatio / keys[k - 1].centroidRatio - 1.0);
            EXPECT_LE (step, 0.07) << "brightness jumps";
            EXPECT_LE (std::abs (keys[k].correlation - keys[k - 1].correlation), 0.15) << "stereo width jumps";
            centroidStep = std::max (centroidStep, step);
            correlationStep = std::max (correlationStep, std::abs (keys[k].correlation - keys[k - 1].correlation));
        }
        std::cout << "velocity " << velocity << ": centroid step at most " << 100.0 * centroidStep << " %, correlation step at most "
                  << correlationStep << std::endl;
    }

    const double median = percentile (swings, 0.5);
    std::cout << "20 ms level swing: median " << median << " dB" << std::endl;
    EXPECT_GE (median, 1.0) << "no celeste";
    EXPECT_LE (median, 6.0) << "a musette, not a reed organ's celeste";
}

TEST (BankSound, TheBreathAtANoteStartStaysNearTheWindNoise)
{
    // Between 1 and 8 kHz the floor between the partials (the 10th percentile of the bins of
    // 1,024-frame spectra) over the first 150 ms, against the loop's.
    const size_t n = 1024;
    auto floorAt = [n] (const std::vector<double>& x, size_t from)
    {
        const auto power = powerSpectrum (x, from, n, Window::hann);
        std::vector<double> band;
        for (size_t k = 0; k < power.size(); ++k)
            if (k * rate / (double) n >= 1000.0 && k * rate / (double) n <= 8000.0)
                band.push_back (power[k]);
        return percentile (band, 0.1);
    };

    double worst = -300.0;
    for (const auto& pickup : pickups)
    {
        const auto& bank = pickup.bank();
        for (int i = 0; i < bank.count; ++i)
        {
            const auto& h = bank.headers[i];
            const std::vector<double> x (h.data, h.data + h.length);
            double onset = 0;
            for (size_t from = 0; from + n <= (size_t) (0.15 * rate); from += 256)
                onset = std::max (onset, floorAt (x, from));
            std::vector<double> steady;
            for (size_t from = (size_t) (h.length - h.loopLength); from + n <= (size_t) h.length; from += 2048)
                steady.push_back (floorAt (x, from));
            const double overDb = 10.0 * std::log10 (onset / percentile (steady, 0.5));
            EXPECT_LE (overDb, 10.0) << pickup.name << " sample " << i << ": a breath burst";
            worst = std::max (worst, overDb);
        }
    }
    std::cout << "breath over the steady wind noise: at most " << worst << " dB" << std::endl;
}
