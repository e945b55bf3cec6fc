#pragma once

#include "engine/OrganEngine.h"
#include "plugin/TesselAudioProcessor.h"
#include "TestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace cantoria::test
{
// Frames outside every sample of a test bank: a read that leaves its sample shows up as a
// value far above anything a sample holds.
inline constexpr std::int16_t outsideSample = 32767;
inline constexpr int insideLimit = 1000;

inline constexpr int shippedRoots[15] = { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };

// A bank laid out like the shipped ones (15 root notes by layers 70 and 90, 48 kHz, looped),
// with short samples of small values and the sentinel everywhere else. `seed` makes the two
// banks differ.
inline void fillTestBank (SampleBank& bank, int seed, int length = 3000, int loopLength = 700)
{
    std::fill (std::begin (bank.memory), std::end (bank.memory), outsideSample);
    std::int16_t* write = bank.memory;

    for (int i = 0; i < 30; ++i)
    {
        auto& h = bank.headers[i];
        h = SampleHeader {};
        h.rootNote = (std::uint8_t) shippedRoots[i % 15];
        h.layerVelocity = (std::uint8_t) (i < 15 ? 70 : 90);
        h.looped = true;
        h.loopLength = loopLength + i;
        h.samplePeriod = 1.0 / 48000.0;
        h.length = length + 13 * i;
        h.data = write;

        for (int f = 0; f < h.length; ++f)
            write[f] = (std::int16_t) (std::lround (900.0 * std::sin ((f + 1) * 0.05 * (1 + i % 7) + seed)) % insideLimit);

        write += h.length + 64; // a gap of sentinel frames between samples
    }

    bank.count = 30;
}

// Both test banks in an object of their own, as the engine shares them.
inline std::shared_ptr<SampleBanks> makeTestBanks (int length = 3000, int loopLength = 700)
{
    auto banks = std::make_shared<SampleBanks>();
    fillTestBank (banks->rightBank, 1, length, loopLength);
    fillTestBank (banks->leftBank, 2, length, loopLength);
    widenFrames (*banks);
    return banks;
}

// The banks an engine plays, for tests that reshape the test banks they handed in (never the
// shared embedded ones) between renders.
inline SampleBanks& banksOf (OrganEngine& e)
{
    return const_cast<SampleBanks&> (*e.sampleBanks());
}

// Headers in use in the right bank; 0 before any banks arrive.
inline int bankCount (const OrganEngine& e)
{
    return e.sampleBanks() != nullptr ? e.sampleBanks()->rightBank.count : 0;
}

struct ProcessorRig
{
    explicit ProcessorRig (double rate = 48000.0, int block = 512, bool testBanks = true)
        : processor (std::make_unique<TesselAudioProcessor> (folder.get()))
    {
        processor->setPlayConfigDetails (0, 2, rate, block);
        processor->prepareToPlay (rate, block);

        if (testBanks)
        {
            engine().useSampleBanks (makeTestBanks());
            processor->reset();
        }
    }

    OrganEngine& engine() { return processor->getEngine(); }
    ParameterSet& params() { return processor->getParameterSet(); }
    EngineSettings settings() { return readEngineSettings (params(), processor->getSampleRate()); }

    void setParameter (juce::RangedAudioParameter* p, float realValue)
    {
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    // Renders one block; `midi` is consumed. Returns the host buffer.
    juce::AudioBuffer<float>& render (juce::MidiBuffer midi, int numSamples)
    {
        output.setSize (2, numSamples, false, false, true);
        processor->processBlock (output, midi);
        return output;
    }

    juce::AudioBuffer<float>& render (int numSamples) { return render (juce::MidiBuffer {}, numSamples); }

    TemporaryFolder folder; // the controller map's file lands here
    std::unique_ptr<TesselAudioProcessor> processor;
    juce::AudioBuffer<float> output;
};

inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int position = 0;

    for (const auto& m : messages)
        buffer.addEvent (m, position++);

    return buffer;
}

inline juce::MidiMessage noteOn (int channel, int key, int velocity)
{
    return juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity);
}

inline juce::MidiMessage noteOff (int channel, int key)
{
    return juce::MidiMessage::noteOff (channel, key);
}

// Notes of the pool's voices that still sound and are not released, in slot order.
inline std::vector<int> heldNotes (const VoicePool& pool)
{
    std::vector<int> notes;

    for (const auto& v : pool)
        if (v.active && v.stage != EnvelopeStage::Release)
            notes.push_back (v.note);

    return notes;
}

inline int countActive (const VoicePool& pool)
{
    int n = 0;

    for (const auto& v : pool)
        n += v.active ? 1 : 0;

    return n;
}

// The straightforward render: per output sample, every slot in turn, melody before chord,
// through the per-sample operations. The optimised renderVoices must give the same sums.
inline void referenceRender (OrganEngine& e, ParameterSet& p, float* right, float* left, int count)
{
    const float a = p.attack->get(), d = p.decay->get(), s = p.sustain->get(), r = p.release->get();

    for (int i = 0; i < count; ++i)
    {
        right[i] = 0.0f;
        left[i] = 0.0f;

        for (int j = 0; j < kVoicesPerPool; ++j)
        {
            for (auto* pool : { &e.melodyVoices, &e.chordVoices })
            {
                auto& v = (*pool)[(size_t) j];

                if (! v.active)
                    continue;

                e.advanceEnvelope (v, a, d, s, r);
                e.renderVoiceChannel (v, right[i], 0);
                e.renderVoiceChannel (v, left[i], 1);
            }
        }
    }
}
} // namespace cantoria::test
