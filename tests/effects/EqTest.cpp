#include "effects/EqDesign.h"
#include "effects/EqTables.h"
#include "effects/SosCascade.h"
#include "effects/ThreeBandEq.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <array>
#include <memory>
#include <numbers>
#include <random>
#include <string>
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

TEST (ThreeBandEq, BandGainsAreAlikeAtEveryRate)
{
    // The stored low bands at 176.4 and 192 kHz lost 0.6 and 2 dB to the rounding of their
    // tiny output gains; the design replaces them, so every rate passes 0 Hz at unity (within
    // 0.1 dB) and gives +15 dB on the low band the same boost at 130 Hz.
    const double boostAt48k = responseDb (48000, 130.0, 5.6234f, 1.0f, 1.0f);
    EXPECT_NEAR (boostAt48k, 14.6, 0.2);

    for (const int rate : { 44100, 48000, 88200, 96000, 176400, 192000, 384000 })
    {
        EXPECT_NEAR (lowBandDcDb (rate), 0.0, 0.1) << rate;
        const double boost = responseDb (rate, 130.0, 5.6234f, 1.0f, 1.0f);
        RecordProperty ("lowBoostAt130HzDb_" + std::to_string (rate), std::to_string (boost));
        EXPECT_NEAR (boost, boostAt48k, 0.2) << rate;

        if (rate <= 192000) // the measurement's sample count stays an int
        {
            for (const double f : { 600.0, 5000.0 })
            {
                EXPECT_NEAR (responseDb (rate, f, 1.0f, 5.6234f, 5.6234f), responseDb (48000, f, 1.0f, 5.6234f, 5.6234f), 0.2)
                    << rate << " Hz at " << f;
            }
        }
    }
}

TEST (EqDesign, MendsOnlyTheStoredBandsThatDepartFromTheDesign)
{
    // Every band of the tables in use is within the tolerance of the design at its reference
    // frequency; bands that were already are the stored ones, bit for bit.
    for (const auto& t : eqTables)
    {
        EqRateTables mended {}, designed {};
        mendedTables (t, mended);
        toTables (designEq (t.sampleRate), t.sampleRate, designed);
        const EqBandTable* stored[3] = { &t.low, &t.mid, &t.high };
        const EqBandTable* used[3] = { &mended.low, &mended.mid, &mended.high };
        const EqBandTable* design[3] = { &designed.low, &designed.mid, &designed.high };

        for (int band = 0; band < 3; ++band)
        {
            const double storedOff = std::abs (referenceGainDb (*stored[band], band, t.sampleRate) - referenceGainDb (*design[band], band, t.sampleRate));
            const bool kept = std::memcmp (used[band], stored[band], sizeof (EqBandTable)) == 0;
            EXPECT_EQ (kept, storedOff <= kEqStoredRowTolerance) << t.sampleRate << " band " << band;
            EXPECT_NEAR (referenceGainDb (*used[band], band, t.sampleRate), referenceGainDb (*design[band], band, t.sampleRate),
                         kEqStoredRowTolerance) << t.sampleRate << " band " << band;
        }

        const bool lowKept = std::memcmp (&mended.low, &t.low, sizeof (EqBandTable)) == 0;
        EXPECT_EQ (lowKept, t.sampleRate <= 48000 || t.sampleRate == 96000) << t.sampleRate;
    }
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

TEST (ThreeBandEq, EmptyBlockAndUnusableRateChangeNothing)
{
    const auto first = noise (3000, 5);
    const auto second = noise (3000, 6);

    auto reference = std::make_unique<ThreeBandEq>();
    reference->design (48000);
    auto r1 = first, r2 = second;
    runInBlocks (*reference, r1, 1.0f, 1.0f, 1.0f);
    runInBlocks (*reference, r2, 1.0f, 1.0f, 1.0f);

    // A 0-sample block touches neither buffer nor state; a rate no band can be designed for
    // keeps the 48 kHz tables and state.
    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (48000);
    auto e1 = first, e2 = second;
    runInBlocks (*eq, e1, 1.0f, 1.0f, 1.0f);
    float sentinel = 0.75f;
    eq->process (&sentinel, 0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ (sentinel, 0.75f);
    eq->design (4000);
    eq->design (0);
    eq->design (-48000);
    eq->design (1'000'000);
    runInBlocks (*eq, e2, 1.0f, 1.0f, 1.0f);

    EXPECT_EQ (e1, r1);
    EXPECT_EQ (e2, r2);
}

TEST (ThreeBandEq, NeverDesignedPassesEveryBandThrough)
{
    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (4000);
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

namespace
{
using Complex = std::complex<double>;

Complex sectionResponse (const double* b, const double* a, double omega)
{
    const Complex z1 = std::polar (1.0, -omega);
    return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
}

// Magnitude in dB of one band without its output gain.
double shapeDb (const double (&b)[2][3], const double (&a)[2][3], double omega)
{
    return 20.0 * std::log10 (std::abs (sectionResponse (b[0], a[0], omega) * sectionResponse (b[1], a[1], omega)));
}

// The poles of 1 + a1 z^-1 + a2 z^-2 (a first-order section has one at -a1 and one at 0).
std::array<Complex, 2> poles (double a1, double a2)
{
    const Complex root = std::sqrt (Complex (a1 * a1 - 4.0 * a2));
    std::array<Complex, 2> p { (-a1 + root) / 2.0, (-a1 - root) / 2.0 };
    if (p[0].imag() < p[1].imag() || (p[0].imag() == p[1].imag() && p[0].real() < p[1].real()))
        std::swap (p[0], p[1]);
    return p;
}

// A chord of organ-like tones: the same content at every rate.
std::vector<float> chord (int rate, int length)
{
    const double tones[] { 110.0, 220.0, 330.0, 440.0, 554.4, 660.0, 880.0, 1320.0, 1760.0, 2640.0 };
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        for (size_t k = 0; k < std::size (tones); ++k)
            x += 0.05 / (1.0 + 0.3 * (double) k) * std::sin (2.0 * std::numbers::pi * tones[k] * i / rate + (double) k);
        v[(size_t) i] = (float) x;
    }
    return v;
}

double rmsDb (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return 10.0 * std::log10 (sum / (double) (v.size() - from));
}
} // namespace

TEST (EqDesign, ReproducesEveryStoredRow)
{
    // Every stored row is the design at its rate: poles within 1e-5, response shape within
    // 0.1 dB from 20 Hz to 0.45 fs (where it is above -100 dB), and the stored output gain is
    // the designed one rounded to 8 decimals. That rounding is the only difference, and for
    // the tiny low-band gains at the highest rates it is a large one.
    struct Row { const char* band; int rate; const EqBandTable* stored; const EqBandDesign* designed; };
    std::vector<EqDesign> designs;
    designs.reserve (kEqSupportedRates);
    std::vector<Row> rows;

    for (const auto& t : eqTables)
    {
        designs.push_back (designEq (t.sampleRate));
        const auto& d = designs.back();
        rows.push_back ({ "low", t.sampleRate, &t.low, &d.low });
        rows.push_back ({ "mid", t.sampleRate, &t.mid, &d.mid });
        rows.push_back ({ "high", t.sampleRate, &t.high, &d.high });
    }
    ASSERT_EQ (rows.size(), 18u);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.band) + " at " + std::to_string (row.rate));
        double storedB[2][3], storedA[2][3], designedB[2][3], designedA[2][3];

        for (int k = 0; k < 2; ++k)
        {
            for (int j = 0; j < 3; ++j)
            {
                storedB[k][j] = row.stored->coefficients[6 * k + j];
                storedA[k][j] = row.stored->coefficients[6 * k + 3 + j];
                designedB[k][j] = row.designed->sections[k].b[j];
                designedA[k][j] = row.designed->sections[k].a[j];
            }

            const auto expected = poles (storedA[k][1], storedA[k][2]);
            const auto actual = poles (designedA[k][1], designedA[k][2]);
            EXPECT_LT (std::abs (expected[0] - actual[0]), 1e-5) << "section " << k;
            EXPECT_LT (std::abs (expected[1] - actual[1]), 1e-5) << "section " << k;
        }

        const double gain = row.designed->outputGain;
        EXPECT_EQ ((float) (std::round (gain * 1e8) / 1e8), row.stored->gains[2]) << gain;

        double worst = 0.0;
        for (double f = 20.0; f < 0.45 * row.rate; f *= 1.05)
        {
            const double w = 2.0 * std::numbers::pi * f / row.rate;
            const double stored = shapeDb (storedB, storedA, w) + 20.0 * std::log10 (gain);
            const double designed = shapeDb (designedB, designedA, w) + 20.0 * std::log10 (gain);
            if (stored > -100.0)
                worst = std::max (worst, std::abs (stored - designed));
        }
        EXPECT_LT (worst, 0.1);
    }
}

TEST (ThreeBandEq, FlatLevelChangeIsAlikeAtEveryRate)
{
    // Switching the flat equaliser on changes a chord's level by the same fraction of a dB
    // at every rate (at rates without stored tables the bands once passed everything and
    // added 9.5 dB).
    auto levelChange = [] (int rate)
    {
        auto eq = std::make_unique<ThreeBandEq>();
        eq->design (rate);
        const auto input = chord (rate, rate * 3 / 2);
        auto output = input;
        runInBlocks (*eq, output, 1.0f, 1.0f, 1.0f);
        return rmsDb (output, (size_t) rate / 2) - rmsDb (input, (size_t) rate / 2);
    };

    const double at48k = levelChange (48000);
    RecordProperty ("flatLevelChangeDb_48000", std::to_string (at48k));
    EXPECT_NEAR (at48k, -0.6, 0.5);

    for (int rate : { 8000, 11025, 16000, 22050, 32000, 44100, 88200, 96000, 176400, 192000, 384000, 768000 })
    {
        const double change = levelChange (rate);
        RecordProperty ("flatLevelChangeDb_" + std::to_string (rate), std::to_string (change));
        EXPECT_NEAR (change, at48k, 0.1) << rate << " Hz";
    }
}

TEST (ThreeBandEq, GainChangesGlideWhateverTheBlockSize)
{
    // Filters do not depend on the gains, so an equaliser whose gain moves must give exactly
    // the steady output at the old gain before the change and at the new one once its 20 ms
    // glide is over, lie between the two during it, and do so at any block size.
    struct Case { float from[3]; float to[3]; };
    const Case cases[] {
        { { 1.0f, 1.0f, 1.0f }, { 1.0f, 5.6234f, 1.0f } },
        { { 5.6234f, 1.0f, 0.1778f }, { 0.1778f, 1.0f, 5.6234f } },
        { { 1.0f, 0.1778f, 1.0f }, { 1.2f, 0.9f, 2.0f } },
    };
    constexpr int rate = 48000, change = 3000, glide = 960, length = 8000;
    const auto input = noise (length, 9);

    for (const auto& c : cases)
    {
        auto steady = [&] (const float* g)
        {
            auto eq = std::make_unique<ThreeBandEq>();
            eq->design (rate);
            auto out = input;
            runInBlocks (*eq, out, g[0], g[1], g[2]);
            return out;
        };
        const auto before = steady (c.from), after = steady (c.to);
        std::vector<float> first;

        for (int block : { 1, 64, 700 })
        {
            auto eq = std::make_unique<ThreeBandEq>();
            eq->design (rate);
            auto out = input;
            for (int done = 0; done < length;)
            {
                // Every block ends at the change, so the change falls on the same sample.
                const int n = std::min (block, (done < change ? change : length) - done);
                const float* g = done < change ? c.from : c.to;
                eq->process (out.data() + done, n, g[0], g[1], g[2]);
                done += n;
            }

            for (int i = 0; i < length; ++i)
            {
                const auto k = (size_t) i;
                if (i < change)
                    ASSERT_EQ (out[k], before[k]) << i;
                else if (i >= change + glide)
                    ASSERT_EQ (out[k], after[k]) << i;
                else
                {
                    ASSERT_GE (out[k], std::min (before[k], after[k]) - 1e-6f) << i;
                    ASSERT_LE (out[k], std::max (before[k], after[k]) + 1e-6f) << i;
                }
            }
            ASSERT_NE (out[change + glide / 2], after[change + glide / 2]);

            if (first.empty())
                first = out;
            else
                EXPECT_EQ (out, first) << "block " << block;
        }
    }
}
} // namespace cantoria
