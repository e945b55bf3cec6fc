// The render loop: exact silence, the level of one frame, output gain and tremolo, the host
// rate, slices of a long block, the effects on both channels, and any rate or block size.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
// Header 15 (note 60, layer 90), which note 60 at velocity 127 picks, made a constant
// full-scale frame in both banks.
void makeFullScaleSample (OrganEngine& e)
{
    // Both banks are filled, so the frame is full scale whichever bank the voice reads.
    for (auto* bank : { &banksOf (e).rightBank, &banksOf (e).leftBank })
    {
        auto& h = bank->headers[15];
        std::fill (h.data, h.data + h.length, (std::int16_t) 32767);
    }
}

// MAIN_mainout 0.75 gives an output gain of exactly 1.
constexpr float unityOut = 0.75f;
// Half of full scale times the mix factor, kept in float like the outputs so that the tests can
// compare against it exactly; the next test pins it near 0.3501.
const float fullScaleContribution = (float) (32767 * 0.5) * 2.1371825e-5f;

// A melody voice on the full-scale sample, whatever the split says.
void startFullScaleVoice (OrganEngine& e)
{
    makeFullScaleSample (e);
    EngineProbe probe { e };
    probe.startNote (probe.melodyVoices, 60, 127);
}

// Channel 0 is left; any other index is right.
const std::vector<float>& channel (const EngineRig& rig, int c) { return c == 0 ? rig.left : rig.right; }

float loudest (const std::vector<float>& x)
{
    float m = 0.0f;
    for (const float v : x)
        m = std::max (m, std::abs (v));
    return m;
}

bool isPlainNumber (float x)
{
    // Rejects infinities, NaN and subnormal values.
    return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL;
}
} // namespace

TEST (RenderLoop, NoVoiceGivesExactZeros)
{
    EngineRig rig;
    // The check demands exact 0.0f on all 512 samples of both channels, not merely small values.
    rig.render ({}, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (channel (rig, c)[(size_t) i], 0.0f);
}

TEST (RenderLoop, OneFullScaleFrameContributesTheMixScale)
{
    EngineRig rig;
    rig.settings.mainOut = unityOut;
    startFullScaleVoice (*rig.engine);
    rig.render ({}, 64);

    EXPECT_NEAR (fullScaleContribution, 0.3501f, 1e-4f);

    // At unity gain, every one of the 64 samples on both channels must equal the contribution
    // exactly, so full level is required from the very first sample.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (channel (rig, c)[(size_t) i], fullScaleContribution) << c << "/" << i;
}

TEST (RenderLoop, OutputGainSpansMinus30ToPlus10Decibels)
{
    struct Case { float mainOut; double gain; };
    // The expected gains are 10^((40 × mainOut - 30) / 20): -30 dB, -2 dB and +10 dB.
    const Case cases[] = { { 0.0f, 0.0316228 }, { 0.7f, 0.7943282 }, { 1.0f, 3.1622777 } };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.settings.mainOut = c.mainOut;
        startFullScaleVoice (*rig.engine);
        rig.render ({}, 8);

        // Dividing the last of 8 samples by the unity-gain contribution leaves only the output
        // gain, and the two channels must be identical.
        EXPECT_NEAR (rig.left[7] / fullScaleContribution, c.gain, 1e-5) << c.mainOut;
        EXPECT_EQ (rig.left[7], rig.right[7]);
    }
}

TEST (RenderLoop, TremoloDipsToSilenceOncePerCycle)
{
    for (const bool stereo : { false, true })
    {
        EngineRig rig;
        rig.settings.mainOut = unityOut;
        rig.settings.tremOn = true;
        rig.settings.tremAmplitude = 1.0f;
        rig.settings.tremSpeed = 10.0f;
        rig.settings.tremStereo = stereo;
        startFullScaleVoice (*rig.engine);

        std::vector<float> left, right;

        // Ten 4800-sample blocks make 48000 samples; at 10 Hz that is ten tremolo cycles, each
        // ending on a block edge.
        for (int block = 0; block < 10; ++block) // one second: ten cycles
        {
            rig.render ({}, 4800);
            left.insert (left.end(), rig.left.begin(), rig.left.end());
            right.insert (right.end(), rig.right.begin(), rig.right.end());
        }

        const auto [lowLeft, highLeft] = std::minmax_element (left.begin(), left.end());
        EXPECT_NEAR (*lowLeft / fullScaleContribution, 0.0, 1e-6);
        EXPECT_NEAR (*highLeft / fullScaleContribution, 1.0, 1e-6);

        int dips = 0;

        // A dip is counted where the left channel falls from at least 0.001 of full level to below
        // it, so each cycle's trough counts once.
        for (size_t i = 1; i < left.size(); ++i)
            dips += (left[i] < 0.001f * fullScaleContribution && left[i - 1] >= 0.001f * fullScaleContribution) ? 1 : 0;

        EXPECT_EQ (dips, 10);

        const auto at = (size_t) (lowLeft - left.begin());

        if (stereo)
        {
            EXPECT_NEAR (right[at] / fullScaleContribution, 1.0, 1e-6) << "the right channel peaks where the left dips";
        }
        else
        {
            EXPECT_EQ (right[at], left[at]);
        }
    }
}

TEST (RenderLoop, FirstTremoloSampleAfterResetIsHalfWayUp)
{
    EngineRig rig;
    rig.settings.mainOut = unityOut;
    rig.settings.tremOn = true;
    rig.settings.tremAmplitude = 1.0f;
    rig.settings.tremSpeed = 3.0f;
    rig.render ({}, 1000); // moves the oscillator on

    // Reset must return the phase to zero after the earlier 1000 samples moved it on.
    rig.engine->reset (rig.settings.sampleRate);
    EXPECT_EQ (rig.engine->getTremoloPhase(), 0.0);
    startFullScaleVoice (*rig.engine);
    rig.render ({}, 1);

    // The phase advances by one float-rounded step before the gain is taken, so the first sample's
    // a is just over 0.5 and its output a little under half the contribution.
    const double phase = (float) (3.0 / 48000.0);
    const double a = (std::sin (phase * 6.2831854820251465) + 1.0) * 0.5;
    EXPECT_NEAR (a, 0.5, 1e-3);
    EXPECT_EQ (rig.left[0], (float) (fullScaleContribution * (1.0 - a)));
}

TEST (RenderLoop, HostRateChangeResetsAtTheNextBlock)
{
    EngineRig rig;
    auto& e = *rig.engine;
    rig.render (inSequence ({ on (40), on (80) }), 256);
    ASSERT_GT (countActive (e.getMelodyVoices()) + countActive (e.getChordVoices()), 0);

    // Only the settings' rate changes between renders. The engine must notice it at the start of
    // the next block, drop the sounding voices and render silence.
    rig.settings.sampleRate = 44100.0;
    rig.render ({}, 256);

    EXPECT_EQ (e.getSampleRateInUse(), 44100);
    EXPECT_EQ (countActive (e.getMelodyVoices()) + countActive (e.getChordVoices()), 0);
    EXPECT_EQ (loudest (rig.left), 0.0f);

    rig.render ({ on (80) }, 1);
    // After one output sample, the new voice's position is one step: a semitone ratio times
    // 440/454 times 48000/44100 for the new host rate.
    EXPECT_NEAR (framesOf (e.getMelodyVoices()[0].position[kRightBank]), std::pow (2.0, 1.0 / 12.0) * 440.0 / 454.0 * 48000.0 / 44100.0, 1e-9);
}

// One long host block, rendered in slices, sounds like the same audio in smaller blocks when
// all MIDI arrives in the first block. (The reverb is left out: its output depends on how a
// stretch of audio is cut into blocks, by float rounding.)
TEST (RenderLoop, LongBlockEqualsSmallerBlocks)
{
    EngineSettings s;
    s.attack = 0.05f;
    s.release = 0.1f;
    s.effects.eqOn = true;
    s.effects.chorusOn = true;
    s.tremOn = true;
    s.tremStereo = true;

    // The pitch-bend message carries 9000 split into its low and high 7-bit halves; the note-off
    // of 77 also falls inside the first block.
    const auto midi = inSequence ({ on (48), on (52, 1, 90), on (77, 1, 120), message (0xe0, 9000 & 127, 9000 >> 7), off (77) });

    EngineRig whole (s);
    whole.render (midi, 10000);

    EngineRig pieces (s);
    int at = 0;
    bool first = true;

    // The slices add up to 10000 and include an empty block and a one-sample block. MIDI goes only
    // into the first slice, just as it all went into the single long block.
    for (const int size : { 3000, 0, 1, 4095, 2904 })
    {
        pieces.render (first ? midi : std::vector<MidiEvent> {}, size);
        first = false;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ (channel (pieces, c)[(size_t) i], channel (whole, c)[(size_t) (at + i)]) << "channel " << c << " sample " << at + i;

        at += size;
    }

    ASSERT_EQ (at, 10000);
    // Ensures that the comparison was not made on silence.
    EXPECT_GT (loudest (whole.right), 0.0f);
}

TEST (RenderLoop, EffectsReachBothChannels)
{
    // Same notes with and without reverb; each channel must differ somewhere by more than 1e-4, so
    // the reverb's output reaches left and right.
    auto renderWith = [] (bool reverb)
    {
        EngineRig rig;
        rig.settings.effects.reverbOn = reverb;
        rig.render (inSequence ({ on (48), on (77) }), 4096);
        return std::pair { rig.left, rig.right };
    };

    const auto dry = renderWith (false);
    const auto wet = renderWith (true);

    for (int c = 0; c < 2; ++c)
    {
        const auto& d = c == 0 ? dry.first : dry.second;
        const auto& w = c == 0 ? wet.first : wet.second;
        float difference = 0.0f;

        for (size_t i = 0; i < 4096; ++i)
            difference = std::max (difference, std::abs (w[i] - d[i]));

        EXPECT_GT (difference, 1e-4f) << "channel " << c;
    }
}

TEST (RenderLoop, AnyHostRateAndBlockSizeIsSafe)
{
    struct Case { double rate; bool plays; };
    // Rates marked false must give exact silence, and the rest must give sound; every rate must
    // keep samples plain and bounded.
    const Case cases[] = {
        { 0.0, false }, { 1.0, false }, { 1234.5678, false }, { 22050.0, true }, { 44100.0, true },
        { 48000.0, true }, { 96000.0, true }, { 192000.0, true }, { 384000.0, true }, { 1234567.8, false },
        { -48000.0, false }, { std::nan (""), false }, { 1.0e12, false },
    };

    for (const auto& c : cases)
    {
        EngineSettings s;
        s.effects.eqOn = true;
        s.effects.chorusOn = true;
        s.effects.reverbOn = true;
        s.tremOn = true;
        s.tremSpeed = 10.0f;
        // Settings pushed hard: transpose 24, octaveHigh 5, note 127 and full pitch bend (both
        // 7-bit halves at 127), with every effect and a fast tremolo on.
        s.transpose = 24;
        s.octaveHigh = 5;
        EngineRig rig (s, c.rate);

        float peak = 0.0f;
        const auto midi = inSequence ({ on (48, 1, 127), on (127, 1, 127), on (66, 1, 127), message (0xe0, 127, 127) });
        bool first = true;

        // The block sizes include 0, 1 and 10000, and a 10000-sample block follows a 1-sample one.
        for (const int size : { 0, 1, 10000, 512, 1, 10000 })
        {
            rig.render (first ? midi : std::vector<MidiEvent> {}, size);
            first = false;

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < size; ++i)
                {
                    const float x = channel (rig, ch)[(size_t) i];
                    // Each sample must be finite, not subnormal, and under 100 in magnitude.
                    ASSERT_TRUE (isPlainNumber (x)) << c.rate << " Hz, block " << size;
                    ASSERT_LT (std::abs (x), 100.0f) << c.rate << " Hz, block " << size;
                    peak = std::max (peak, std::abs (x));
                }
            }
        }

        if (c.plays)
        {
            EXPECT_GT (peak, 0.0f) << c.rate;
        }
        else
        {
            EXPECT_EQ (peak, 0.0f) << c.rate << " Hz is not usable: silence";
        }
    }
}
