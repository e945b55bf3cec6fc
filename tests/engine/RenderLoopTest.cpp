#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
// Header 15 (note 60, layer 90), which note 60 at velocity 127 picks, made a constant
// full-scale frame in both banks.
void makeFullScaleSample (OrganEngine& e)
{
    for (auto* bank : { &banksOf (e).rightBank, &banksOf (e).leftBank })
    {
        auto& h = bank->headers[15];
        std::fill (h.data, h.data + h.length, (std::int16_t) 32767);
    }

    widenFrames (banksOf (e));
}

// MAIN_mainout 0.75 gives an output gain of exactly 1.
constexpr float unityOut = 0.75f;
const float fullScaleContribution = (float) (32767 * 0.5) * 2.1371825e-5f;

void startFullScaleVoice (OrganEngine& e)
{
    makeFullScaleSample (e);
    e.startNote (e.melodyVoices, 60, 127);
}

bool isPlainNumber (float x)
{
    return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL;
}
} // namespace

TEST (RenderLoop, NoVoiceGivesExactZeros)
{
    ProcessorRig rig;
    auto& out = rig.render (512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f);
}

TEST (RenderLoop, OneFullScaleFrameContributesTheMixScale)
{
    ProcessorRig rig;
    rig.setParameter (rig.params().mainOut, unityOut);
    startFullScaleVoice (rig.engine());

    auto& out = rig.render (64);

    EXPECT_NEAR (fullScaleContribution, 0.3501f, 1e-4f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out.getSample (c, i), fullScaleContribution) << c << "/" << i;
}

TEST (RenderLoop, OutputGainSpansMinus30ToPlus10Decibels)
{
    struct Case { float mainOut; double gain; };
    const Case cases[] = { { 0.0f, 0.0316228 }, { 0.7f, 0.7943282 }, { 1.0f, 3.1622777 } };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        rig.setParameter (rig.params().mainOut, c.mainOut);
        startFullScaleVoice (rig.engine());
        auto& out = rig.render (8);

        EXPECT_NEAR (out.getSample (0, 7) / fullScaleContribution, c.gain, 1e-5) << c.mainOut;
        EXPECT_EQ (out.getSample (0, 7), out.getSample (1, 7));
    }
}

TEST (RenderLoop, TremoloDipsToSilenceOncePerCycle)
{
    for (const bool stereo : { false, true })
    {
        ProcessorRig rig;
        auto& p = rig.params();
        rig.setParameter (p.mainOut, unityOut);
        rig.setParameter (p.tremOn, 1.0f);
        rig.setParameter (p.tremAmplitude, 1.0f);
        rig.setParameter (p.tremSpeed, 10.0f);
        rig.setParameter (p.tremStereo, stereo ? 1.0f : 0.0f);
        startFullScaleVoice (rig.engine());

        std::vector<float> left, right;

        for (int block = 0; block < 10; ++block) // one second: ten cycles
        {
            auto& out = rig.render (4800);
            left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + 4800);
            right.insert (right.end(), out.getReadPointer (1), out.getReadPointer (1) + 4800);
        }

        const auto [lowLeft, highLeft] = std::minmax_element (left.begin(), left.end());
        EXPECT_NEAR (*lowLeft / fullScaleContribution, 0.0, 1e-6);
        EXPECT_NEAR (*highLeft / fullScaleContribution, 1.0, 1e-6);

        int dips = 0;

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
    ProcessorRig rig;
    auto& p = rig.params();
    rig.setParameter (p.mainOut, unityOut);
    rig.setParameter (p.tremOn, 1.0f);
    rig.setParameter (p.tremAmplitude, 1.0f);
    rig.setParameter (p.tremSpeed, 3.0f);
    rig.render (1000); // moves the oscillator on

    rig.processor->reset();
    EXPECT_EQ (rig.engine().output.tremoloPhase, 0.0);
    startFullScaleVoice (rig.engine());
    auto& out = rig.render (1);

    const double phase = (float) (3.0 / 48000.0);
    const double a = (std::sin (phase * 6.2831854820251465) + 1.0) * 0.5;
    EXPECT_NEAR (a, 0.5, 1e-3);
    EXPECT_EQ (out.getSample (0, 0), (float) (fullScaleContribution * (1.0 - a)));
}

TEST (RenderLoop, HostRateChangeResetsAtTheNextBlock)
{
    ProcessorRig rig;
    auto& e = rig.engine();
    rig.render (midiOf ({ noteOn (1, 40, 100), noteOn (1, 80, 100) }), 256);
    ASSERT_GT (countActive (e.melodyVoices) + countActive (e.chordVoices), 0);

    rig.processor->setRateAndBufferSizeDetails (44100.0, 512);
    auto& out = rig.render (256);

    EXPECT_EQ (e.storedSampleRate, 44100);
    EXPECT_EQ (countActive (e.melodyVoices) + countActive (e.chordVoices), 0);
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);

    rig.render (midiOf ({ noteOn (1, 80, 100) }), 1);
    EXPECT_NEAR (framesOf (e.melodyVoices[0].position[0]), std::pow (2.0, 1.0 / 12.0) * 440.0 / 454.0 * 48000.0 / 44100.0, 1e-9);
}

// One long host block, rendered in slices, sounds like the same audio in smaller blocks when
// all MIDI arrives in the first block. (The reverb is left out: its output depends on how a
// stretch of audio is cut into blocks, by float rounding.)
TEST (RenderLoop, LongBlockEqualsSmallerBlocks)
{
    auto makeRig = []
    {
        auto rig = std::make_unique<ProcessorRig>();
        auto& p = rig->params();
        rig->setParameter (p.attack, 0.05f);
        rig->setParameter (p.release, 0.1f);
        rig->setParameter (p.eqOn, 1.0f);
        rig->setParameter (p.chorusOn, 1.0f);
        rig->setParameter (p.tremOn, 1.0f);
        rig->setParameter (p.tremStereo, 1.0f);
        return rig;
    };

    const auto midi = midiOf ({ noteOn (1, 48, 100), noteOn (1, 52, 90), noteOn (1, 77, 120),
                                juce::MidiMessage::pitchWheel (1, 9000), noteOff (1, 77) });

    auto whole = makeRig();
    const juce::AudioBuffer<float> expected (whole->render (midi, 10000));

    auto pieces = makeRig();
    int at = 0;
    bool first = true;

    for (const int size : { 3000, 0, 1, 4095, 2904 })
    {
        auto& out = first ? pieces->render (midi, size) : pieces->render (size);
        first = false;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ (out.getSample (c, i), expected.getSample (c, at + i)) << "channel " << c << " sample " << at + i;

        at += size;
    }

    ASSERT_EQ (at, 10000);
    EXPECT_GT (expected.getMagnitude (1, 0, 10000), 0.0f);
}

TEST (RenderLoop, EffectsReachBothChannels)
{
    auto renderWith = [] (bool reverb)
    {
        ProcessorRig rig;
        rig.setParameter (rig.params().reverbOn, reverb ? 1.0f : 0.0f);
        return juce::AudioBuffer<float> (rig.render (midiOf ({ noteOn (1, 48, 100), noteOn (1, 77, 100) }), 4096));
    };

    const auto dry = renderWith (false);
    const auto wet = renderWith (true);

    for (int c = 0; c < 2; ++c)
    {
        float difference = 0.0f;

        for (int i = 0; i < 4096; ++i)
            difference = std::max (difference, std::abs (wet.getSample (c, i) - dry.getSample (c, i)));

        EXPECT_GT (difference, 1e-4f) << "channel " << c;
    }
}

TEST (RenderLoop, OnlyAStereoLayoutSounds)
{
    ProcessorRig rig;
    rig.processor->setPlayConfigDetails (0, 1, 48000.0, 512);
    startFullScaleVoice (rig.engine());

    auto& out = rig.render (64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 64), 0.0f);
}

TEST (RenderLoop, AnyHostRateAndBlockSizeIsSafe)
{
    struct Case { double rate; bool plays; };
    const Case cases[] = {
        { 0.0, false }, { 1.0, false }, { 1234.5678, false }, { 22050.0, true }, { 44100.0, true },
        { 48000.0, true }, { 96000.0, true }, { 192000.0, true }, { 384000.0, true }, { 1234567.8, false },
        { -48000.0, false }, { std::nan (""), false }, { 1.0e12, false },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig (c.rate);
        auto& p = rig.params();
        rig.setParameter (p.eqOn, 1.0f);
        rig.setParameter (p.chorusOn, 1.0f);
        rig.setParameter (p.reverbOn, 1.0f);
        rig.setParameter (p.tremOn, 1.0f);
        rig.setParameter (p.tremSpeed, 10.0f);
        rig.setParameter (p.transpose, 24.0f);
        rig.setParameter (p.octaveHigh, 5.0f);

        float peak = 0.0f;
        const auto midi = midiOf ({ noteOn (1, 48, 127), noteOn (1, 127, 127), noteOn (1, 66, 127),
                                    juce::MidiMessage::pitchWheel (1, 16383) });
        bool first = true;

        for (const int size : { 0, 1, 10000, 512, 1, 10000 })
        {
            auto& out = rig.render (first ? midi : juce::MidiBuffer {}, size);
            first = false;

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < size; ++i)
                {
                    const float x = out.getSample (ch, i);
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
