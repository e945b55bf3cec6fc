#include "EngineTestSupport.h"
#include "engine/voices/VoiceKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
Voice& startAndGet (EngineProbe& e, VoicePool& pool, int note, int velocity)
{
    const int before = countActive (pool);
    e.startNote (pool, note, velocity);
    EXPECT_EQ (countActive (pool), before + 1);

    for (auto& v : pool)
        if (v.active && v.note == note && v.age == 0 && v.stage == EnvelopeStage::Attack)
            return v;

    return pool[0];
}
} // namespace

TEST (Voices, VelocityZeroReleasesInsteadOfStarting)
{
    EngineRig rig;
    EngineProbe e { *rig.engine };

    e.startNote (e.melodyVoices, 60, 100);
    e.startNote (e.melodyVoices, 60, 0);

    EXPECT_EQ (countActive (e.melodyVoices), 1);
    EXPECT_EQ (e.melodyVoices[0].stage, EnvelopeStage::Release);
    EXPECT_FALSE (e.melodyVoices[0].fastRelease);
}

TEST (Voices, SampleChoiceNearestNoteThenVelocityTiesToLowerIndex)
{
    EngineRig rig;
    EngineProbe e { *rig.engine };

    struct Case { int note, velocity, expected; };
    const Case cases[] = {
        { 60, 80, 0 },    // note 60 layer 70, distance 10
        { 61, 100, 15 },  // 20 against header 16's 20: the lower index wins
        { 61, 80, 0 },    // four headers at 20
        { 84, 127, 29 },
        { 85, 70, 14 },
        { 0, 1, 0 },
        { 211, 127, 29 },
        { -84, 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (e.chooseSample (c.note, c.velocity), c.expected) << c.note << "/" << c.velocity;

    banksOf (e.engine).rightBank.count = 0;
    EXPECT_EQ (e.chooseSample (60, 100), 0) << "an empty bank gives index 0";
}

TEST (Voices, StepPerSampleFollowsNoteWheelAndHostRate)
{
    struct Case { double rate; int note; float wheel; double expected; double tolerance; };
    const Case cases[] = {
        { 48000.0, 60, 0.5f, 0.96916, 1e-5 },
        { 44100.0, 60, 0.5f, 1.05487, 1e-5 },
        { 48000.0, 96, 0.5f, 2.0 * 440.0 / 454.0, 1e-12 },  // an octave above root 84
        { 48000.0, 48, 0.5f, 0.5 * 440.0 / 454.0, 1e-12 },
        { 48000.0, 60, 0.0f, 0.5 * 440.0 / 454.0, 1e-12 },         // wheel at its lowest: half speed
        { 96000.0, 60, 1.0f, 2.0 * 0.5 * 440.0 / 454.0, 1e-12 },   // highest: double speed
    };

    for (const auto& c : cases)
    {
        EngineRig rig ({}, c.rate);
        EngineProbe e { *rig.engine };
        e.pitchWheel = c.wheel;
        auto& v = startAndGet (e, e.melodyVoices, c.note, 80);

        float sink = 0.0f;
        e.renderVoiceChannel (v, sink, kLeftBank);
        e.renderVoiceChannel (v, sink, kRightBank);

        // The step is rounded once to the read points' grid of 2^-32 frame.
        EXPECT_NEAR (framesOf (v.position[kRightBank]), c.expected, c.tolerance + 0.5 / kReadPointUnit) << c.rate << " Hz, note " << c.note;
        EXPECT_EQ (v.position[kLeftBank], v.position[kRightBank]);
    }
}

TEST (Voices, EnvelopeStagesTakeTheirTime)
{
    EngineRig rig;
    EngineProbe e { *rig.engine };

    // Attack 0 reaches full level on the first sample, decay 0 the sustain level on the second.
    {
        Voice& v = startAndGet (e, e.melodyVoices, 60, 100);
        e.advanceEnvelope (v, 0.0f, 0.0f, 0.5f, 0.01f);
        EXPECT_EQ (v.envelope, 1.0);
        EXPECT_EQ (v.stage, EnvelopeStage::Decay);
        e.advanceEnvelope (v, 0.0f, 0.0f, 0.5f, 0.01f);
        EXPECT_EQ (v.envelope, 0.5);
        EXPECT_EQ (v.stage, EnvelopeStage::Sustain);
        e.advanceEnvelope (v, 0.0f, 0.0f, 0.25f, 0.01f);
        EXPECT_EQ (v.envelope, 0.25) << "sustain follows its parameter at once";
    }

    // Samples (at 48 kHz) until the stage is left or the voice falls silent.
    struct Case { const char* name; float a, d, s, r; EnvelopeStage from; bool pedal, fast; int samples; };
    const Case cases[] = {
        { "attack 1 spans 3 s", 1.0f, 0.0f, 1.0f, 0.01f, EnvelopeStage::Attack, false, false, 144000 },
        { "attack 0.5", 0.5f, 0.0f, 1.0f, 0.01f, EnvelopeStage::Attack, false, false, 72000 },
        { "decay 1 to sustain 0", 0.0f, 1.0f, 0.0f, 0.01f, EnvelopeStage::Decay, false, false, 144000 },
        { "release 1 from full level", 0.0f, 0.0f, 1.0f, 1.0f, EnvelopeStage::Release, false, false, 144000 },
        { "release 0.01", 0.0f, 0.0f, 1.0f, 0.01f, EnvelopeStage::Release, false, false, 1440 },
        { "release 0 falls in 0.01 s", 0.0f, 0.0f, 1.0f, 0.0f, EnvelopeStage::Release, false, false, 480 },
        { "pedal holds a release", 0.0f, 0.0f, 1.0f, 0.01f, EnvelopeStage::Release, true, false, -1 },
        { "fast release ignores the pedal", 0.0f, 0.0f, 1.0f, 1.0f, EnvelopeStage::Release, true, true, 480 },
    };

    for (const auto& c : cases)
    {
        e.clearVoices (e.melodyVoices);
        e.sustainPedal = c.pedal;
        Voice& v = startAndGet (e, e.melodyVoices, 60, 100);
        v.stage = c.from;
        v.envelope = c.from == EnvelopeStage::Attack ? 0.0 : 1.0;
        v.fastRelease = c.fast;

        int samples = 0;

        while (samples < 200000 && v.active && v.stage == c.from)
        {
            e.advanceEnvelope (v, c.a, c.d, c.s, c.r);
            ++samples;
        }

        if (c.samples < 0)
        {
            EXPECT_TRUE (v.active) << c.name;
            EXPECT_EQ (v.envelope, 1.0) << c.name;
        }
        else
        {
            EXPECT_NEAR (samples, c.samples, 2) << c.name;
        }
    }

    e.sustainPedal = false;
}

TEST (Voices, CrowdedPoolMarksItsOldestVoiceAndAFullPoolDropsTheNote)
{
    EngineRig rig;
    EngineProbe e { *rig.engine };
    auto& pool = e.melodyVoices;

    e.startNote (pool, 20, 100);
    e.renderVoices (rig.settings, { .left = e.mixLeft, .right = e.mixRight }, 10);

    for (int n = 1; n < 81; ++n)
        e.startNote (pool, 20 + n, 100);

    e.renderVoices (rig.settings, { .left = e.mixLeft, .right = e.mixRight }, 10);
    ASSERT_EQ (countActive (pool), 81);
    ASSERT_EQ (pool[0].age, 20);

    e.startNote (pool, 120, 100); // 81 sounding: the oldest is marked
    EXPECT_TRUE (pool[0].fastRelease);
    EXPECT_EQ (pool[0].age, 0);
    EXPECT_TRUE (pool[0].active);
    EXPECT_EQ (pool[0].stage, EnvelopeStage::Sustain) << "marking does not stop or release the voice";
    EXPECT_FALSE (pool[1].fastRelease);

    for (int n = 0; countActive (pool) < 100; ++n)
        e.startNote (pool, -80 + n, 100);

    const auto before = pool;
    e.startNote (pool, 127, 100);
    EXPECT_EQ (countActive (pool), 100);
    EXPECT_EQ (e.findVoiceSlot (pool, 126), -1);

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (pool[(size_t) i].note, before[(size_t) i].note) << "the note finds no slot and is dropped";
}

TEST (Voices, LoopWrapContinuesInsideTheLoop)
{
    EngineRig rig;
    EngineProbe e { *rig.engine };

    // Header 15 of both banks (note 60 at velocity 127 picks it): a 43,688-frame sample with
    // a 16,591-frame loop.
    for (auto* bank : { &banksOf (e.engine).rightBank, &banksOf (e.engine).leftBank })
    {
        auto& h = bank->headers[15];
        h.length = 43688;
        h.loopLength = 16591;
        h.data = bank->memory + 50000;

        for (int f = 0; f < h.length; ++f)
            h.data[f] = (std::int16_t) (f % 997 - 400);
    }

    const auto* data = banksOf (e.engine).rightBank.headers[15].data;
    Voice& v = startAndGet (e, e.melodyVoices, 60, 127);
    ASSERT_EQ (v.start[kRightBank], data);
    v.envelope = 1.0;

    // At the last frame the next frame is the loop's first.
    v.position[kRightBank] = readPointOf (43687.5);
    float out = 0.0f;
    e.renderVoiceChannel (v, out, kRightBank);
    EXPECT_FLOAT_EQ (out, (float) ((data[43687] + 0.5 * (data[27097] - data[43687])) * 0.5));

    // Past the last frame the read point moves back by one loop length: frame 27,097.
    v.position[kRightBank] = readPointOf (43688.25);
    out = 0.0f;
    e.renderVoiceChannel (v, out, kRightBank);
    EXPECT_FLOAT_EQ (out, (float) ((data[27097] + 0.25 * (data[27098] - data[27097])) * 0.5));
    EXPECT_NEAR (framesOf (v.position[kRightBank]), 27097.25 + 440.0 / 454.0, 1e-9);

    // Played through from the start, the read point never leaves the sample.
    e.clearVoices (e.melodyVoices);
    Voice& w = startAndGet (e, e.melodyVoices, 60, 127);
    double lowestAfterWrap = 1e9;

    for (int i = 0; i < 60000; ++i)
    {
        float sink = 0.0f;
        const double before = framesOf (w.position[kRightBank]);
        e.renderVoiceChannel (w, sink, kRightBank);

        if (framesOf (w.position[kRightBank]) < before)
            lowestAfterWrap = std::min (lowestAfterWrap, framesOf (w.position[kRightBank]));

        ASSERT_LT (framesOf (w.position[kRightBank]), 43688.0 + 1.0);
    }

    EXPECT_GE (lowestAfterWrap, 27097.0);
    EXPECT_LT (lowestAfterWrap, 27099.0);
}

TEST (Voices, ExtremeStepsAndBrokenSamplesNeverReadOutside)
{
    // Broken header shapes the format does not exclude; each must stay silent or inside.
    struct Case { const char* name; bool looped; int length, loopLength; bool nullData; };
    const Case cases[] = {
        { "ordinary loop", true, 3000, 700, false },
        { "no loop: plays once", false, 3000, 700, false },
        { "loop of 0", true, 3000, 0, false },
        { "negative loop", true, 3000, -5, false },
        { "loop longer than the sample", true, 3000, 5000, false },
        { "one-frame sample", true, 1, 1, false },
        { "empty sample", true, 0, 0, false },
        { "null data", true, 3000, 700, true },
    };

    for (const auto& c : cases)
    {
        EngineRig rig ({}, 8000.0); // a low host rate makes the steps larger still
        EngineProbe e { *rig.engine };

        for (auto* bank : { &banksOf (e.engine).rightBank, &banksOf (e.engine).leftBank })
        {
            for (int i = 0; i < 30; ++i)
            {
                auto& h = bank->headers[i];
                h.looped = c.looped;
                h.length = c.length;
                h.loopLength = c.loopLength;
                h.data = c.nullData ? nullptr : h.data;
            }
        }

        e.pitchWheel = 16383.0f / 16384.0f;
        e.startNote (e.melodyVoices, 211, 127);     // far above the recorded range
        e.startNote (e.chordVoices, 255, 127);      // a wrapped chord note
        e.startNote (e.melodyVoices, 60, 127);
        e.startNote (e.melodyVoices, -84, 127);

        for (int block = 0; block < 20; ++block)
        {
            std::fill (e.mixRight, e.mixRight + kMaxBlock, 0.0f);
            std::fill (e.mixLeft, e.mixLeft + kMaxBlock, 0.0f);
            e.renderVoices (rig.settings, { .left = e.mixLeft, .right = e.mixRight }, 4000);

            for (int i = 0; i < 4000; ++i)
            {
                // Sample frames stay below 1,000; a sentinel frame would show far above.
                ASSERT_LE (std::abs (e.mixRight[i]), 4 * 1000 * 0.5f) << c.name;
                ASSERT_LE (std::abs (e.mixLeft[i]), 4 * 1000 * 0.5f) << c.name;
            }

            for (auto* pool : { &e.melodyVoices, &e.chordVoices })
            {
                for (const auto& v : *pool)
                {
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        if (! v.active || v.start[ch] == nullptr)
                            continue;

                        const double length = (double) (v.last[ch] - v.start[ch] + 1);
                        const double step = (16383.0f / 16384.0f - 0.5f) * 2.0f + 1.0f;
                        ASSERT_LT (framesOf (v.position[ch]), length + step * v.pitchRatio * v.rateRatio + 1.0) << c.name;
                    }
                }
            }
        }
    }
}

// The block-wise render must give exactly the sums of the per-sample reference, and leave
// every voice in the same state, over starts, releases, pedal, wheel and wrapping voices.
void checkBlockRenderAgainstReference (int lanes)
{
    EngineRig rig;
    EngineProbe e { *rig.engine };
    rig.engine->setVoiceLanes (std::min (rig.engine->getVoiceLanes(), lanes));

    rig.settings.attack = 0.002f;
    rig.settings.decay = 0.004f;
    rig.settings.sustain = 0.6f;
    rig.settings.release = 0.01f;

    // One sample plays once; it must fall silent identically in both renders.
    banksOf (e.engine).rightBank.headers[3].looped = false;
    banksOf (e.engine).leftBank.headers[3].looped = false;

    // The loudest layer of the highest root ends at the bank's last frame: no room for windows
    // past its end, so its voices read otherwise (and the rest of the test reads it a lot).
    for (auto* bank : { &banksOf (e.engine).rightBank, &banksOf (e.engine).leftBank })
    {
        auto& h = bank->headers[29];
        std::int16_t* const moved = bank->memory + kBankFrames - h.length;
        std::copy (h.data, h.data + h.length, moved);
        h.data = moved;
    }

    // One recording a little shorter in the left bank than in the right: its channels' read
    // points part at the first wrap, and each channel is read on its own.
    banksOf (e.engine).leftBank.headers[7].length -= 9;

    {
        Voice& atTheEnd = startAndGet (e, e.melodyVoices, 84, 127);
        EXPECT_FALSE (atTheEnd.windowed[kLeftBank] || atTheEnd.windowed[kRightBank]);
        EXPECT_TRUE (atTheEnd.twinChannels);
        EXPECT_FALSE (startAndGet (e, e.melodyVoices, 72, 60).twinChannels);
        e.clearVoices (e.melodyVoices);
    }

    std::vector<float> refRight (kMaxBlock), refLeft (kMaxBlock);
    std::mt19937 generator (1234);
    const auto nextInt = [&] (int below) { return (int) (generator() % (unsigned) below); };
    const auto nextBool = [&] { return nextInt (2) == 1; };
    // Short blocks of one to four groups of sixteen, whole and cut, and long ones.
    const int blockSizes[] = { 1, 7, 16, 33, 64, 480, 2000, 8192 };

    for (int round = 0; round < 80; ++round)
    {
        for (int k = 0; k < 6; ++k)
        {
            auto& pool = nextBool() ? e.melodyVoices : e.chordVoices;
            // Up to note 119: steps of four to eight frames, which the widest kernel reads from four windows.
            const int note = nextInt (10) == 0 ? 200 + nextInt (56) : 40 + nextInt (80);
            e.startNote (pool, note, nextInt (128));
        }

        if (nextInt (3) == 0)
            e.releaseNote (e.melodyVoices, 40 + nextInt (60));

        if (nextInt (4) == 0)
            for (auto& v : e.chordVoices)
                if (v.active && nextBool())
                    v.stage = EnvelopeStage::Release;

        if (round % 20 == 10)
            e.releaseAllVoicesFast();

        e.sustainPedal = nextInt (3) == 0;
        // The wheel stays put in most rounds: what a voice keeps from one block to the next
        // for the same bend must not outlive its note.
        if (round % 4 == 0)
            e.pitchWheel = (float) nextInt (16384) / 16384.0f;

        if (round % 7 == 3)
            rig.settings.sustain = round % 14 == 3 ? 1.0f : (float) nextInt (1 << 24) / (float) (1 << 24); // 1 takes a shortcut

        const int n = blockSizes[round % std::size (blockSizes)];
        const auto melodyBefore = e.melodyVoices;
        const auto chordBefore = e.chordVoices;

        e.referenceRender (rig.settings, { .left = refLeft.data(), .right = refRight.data() }, n);
        const auto melodyRef = e.melodyVoices;
        const auto chordRef = e.chordVoices;

        e.melodyVoices = melodyBefore;
        e.chordVoices = chordBefore;
        // What lies past the block belongs to someone else: it must come through untouched.
        const int past = std::min (64, kMaxBlock - n);
        std::fill (e.mixRight, e.mixRight + n, 0.0f);
        std::fill (e.mixLeft, e.mixLeft + n, 0.0f);
        std::fill (e.mixRight + n, e.mixRight + n + past, 7.0f);
        std::fill (e.mixLeft + n, e.mixLeft + n + past, 7.0f);
        e.renderVoices (rig.settings, { .left = e.mixLeft, .right = e.mixRight }, n);

        for (int i = n; i < n + past; ++i)
            ASSERT_TRUE (e.mixRight[i] == 7.0f && e.mixLeft[i] == 7.0f) << "round " << round << " written past the block at " << i;

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (e.mixRight[i], refRight[(size_t) i]) << "round " << round << " sample " << i;
            ASSERT_EQ (e.mixLeft[i], refLeft[(size_t) i]) << "round " << round << " sample " << i;
        }

        for (int j = 0; j < kVoicesPerPool; ++j)
        {
            for (auto [a, b] : { std::pair { &e.melodyVoices[(size_t) j], &melodyRef[(size_t) j] },
                                 std::pair { &e.chordVoices[(size_t) j], &chordRef[(size_t) j] } })
            {
                ASSERT_EQ (a->active, b->active) << "round " << round << " slot " << j;

                if (! a->active)
                    continue;

                ASSERT_EQ (a->envelope, b->envelope);
                ASSERT_EQ (a->stage, b->stage);
                ASSERT_EQ (a->age, b->age);
                ASSERT_EQ (a->position[kLeftBank], b->position[kLeftBank]);
                ASSERT_EQ (a->position[kRightBank], b->position[kRightBank]);
            }
        }
    }
}

TEST (Voices, BlockRenderEqualsPerSampleReference)
{
    // One sample at a time, then SSE2, AVX2 and AVX-512 where the processor has them.
    for (int lanes : { 0, 1, 2, 3 })
        checkBlockRenderAgainstReference (lanes);
}

// Each kernel against the read of one sample at a time, on the stretches whose carries and
// wraps are hardest to get right: a fraction about to wrap, steps whose low word is zero or
// carries at every sample, counts that leave every possible rest after the widest steps, and
// frames whose difference spans the whole 16-bit range.
TEST (Voices, KernelsAddWhatOneReadAtATimeAdds)
{
    constexpr int frameCount = 4096;
    std::mt19937 generator (99);
    std::vector<std::int16_t> frames[2];

    for (auto& f : frames)
    {
        // Room for the widest kernel's windows past the last frame read.
        f.resize (frameCount + SampleBanks::kFramePadding);

        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = i % 7 < 2 ? (std::int16_t) (i % 2 == 0 ? -32768 : 32767) : (std::int16_t) generator();
    }

    const std::uint64_t frame = 1ull << kReadPointFraction;
    const std::uint64_t steps[] = { 0, 1, frame - 1, frame, frame + 1, frame / 3, 3 * frame / 2 + 12345,
                                    8 * frame - 7, 17 * frame + 0xfedcba98, 40 * frame + frame - 1 };
    const std::uint64_t starts[] = { 0, frame - 1, 5 * frame + 0x80000000, 9 * frame + 0x7fffffff };
    const int counts[] = { 0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 17, 23, 31, 33, 64, 90 };
    std::vector<float> levels (90), expected[2], actual[2];

    for (auto& l : levels)
        l = (float) (generator() % 1000) / 999.0f;

    for (int lanes = 0; lanes <= (int) kernels::cpuLanes(); ++lanes)
    {
        const auto chosen = kernels::plainKernels ((kernels::Lanes) lanes);

        for (const int channels : { 1, 2 })
        {
            for (const bool constant : { true, false })
            {
                for (const auto step : steps)
                {
                    for (const auto start : starts)
                    {
                        for (const int count : counts)
                        {
                            for (int c = 0; c < 2; ++c)
                            {
                                expected[c].assign (90, 0.0f);
                                for (auto& e : expected[c])
                                    e = (float) (generator() % 2001) - 1000.0f;
                                actual[c] = expected[c];
                            }

                            std::uint64_t position = start;

                            for (int k = 0; k < count; ++k)
                            {
                                const auto index = (std::size_t) (position >> kReadPointFraction);
                                const float level = levels[constant ? 0 : (std::size_t) k];

                                for (int c = 0; c < channels; ++c)
                                {
                                    const std::int16_t* const p = frames[c].data() + index;
                                    const float value = kernels::interpolate (p, p + 1, position) * level;
                                    expected[c][(std::size_t) k] += value;
                                }

                                position += step;
                            }

                            kernels::PlainRead read { { frames[0].data(), channels == 2 ? frames[1].data() : nullptr },
                                                      { actual[0].data(), channels == 2 ? actual[1].data() : nullptr },
                                                      true, start, step, levels.data(), constant };
                            (channels == 2 ? chosen.two : chosen.one) (read, count);

                            ASSERT_EQ (read.position, position)
                                << "lanes " << lanes << " step " << step << " start " << start << " count " << count;

                            for (int c = 0; c < 2; ++c)
                                for (int k = 0; k < 90; ++k)
                                    ASSERT_EQ (actual[c][(std::size_t) k], expected[c][(std::size_t) k])
                                        << "lanes " << lanes << " channels " << channels << " constant " << constant << " step " << step
                                        << " start " << start << " count " << count << " channel " << c << " sample " << k;
                        }
                    }
                }
            }
        }
    }
}
