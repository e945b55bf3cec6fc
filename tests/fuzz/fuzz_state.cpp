// libFuzzer target: arbitrary bytes handed to the processor as a saved state. The restore must
// never crash, must leave every parameter inside its range, and the processor must go on
// rendering finite sound afterwards.
#include "plugin/TesselAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 64;

void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

TesselAudioProcessor& processor()
{
    // Made once: the processor holds megabytes of sample memory.
    static auto* instance = []
    {
        auto* p = new TesselAudioProcessor();
        p->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        return p;
    }();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) std::min<std::size_t> (size, (std::size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : p.getParameterSet().byIndex)
    {
        const float value = parameter->getValue();
        require (value >= 0.0f && value <= 1.0f); // false for NaN too
        const auto& range = parameter->getNormalisableRange();
        const float real = parameter->convertFrom0to1 (value);
        require (real >= range.start && real <= range.end);
    }

    // Chords and a melody under whatever the state switched on.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int channel : { 1, 2 })
        for (int note : { 48, 60, 64, 67, 72 })
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < blockSize; ++i)
            require (std::isfinite (buffer.getSample (channel, i)));

    return 0;
}
