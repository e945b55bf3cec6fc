#pragma once

#include "plugin/parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cantoria
{
// Non-owning pointers to the parameters, by name and in host order, made once at construction
// so that the audio thread never looks a parameter up by its ID. The framework owns them.
struct ParameterSet : NamedParameters
{
    // The index the controller map and the state store.
    std::array<juce::RangedAudioParameter*, kParameterCount> byIndex {};

    // A switch counts as on from 0.5: a controller may store a value in between.
    static bool isOn (const juce::AudioParameterBool* p) noexcept
    {
        return static_cast<const juce::AudioProcessorParameter*> (p)->getValue() >= 0.5f;
    }
};

// Creates the parameters of kParameterTable in host order, hands them to the processor and
// fills `set`.
void createParameters (juce::AudioProcessor& processor, ParameterSet& set);
} // namespace cantoria
