#pragma once

// The whole processor with the engine's test banks: for tests of what only the shell adds
// (parameters, state, the adapter's buffers and events, requests through the processor).

#include "engine/EngineTestSupport.h"
#include "plugin/TesselAudioProcessor.h"
#include "TestSupport.h"

#include <memory>

namespace cantoria::test
{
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
} // namespace cantoria::test
