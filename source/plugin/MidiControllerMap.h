#pragma once

#include "plugin/ParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cantoria
{
// One controller-to-parameter entry: a controller number and a host parameter index.
struct MidiMapping
{
    int cc = 0;
    int index = 0;
};

// Maps MIDI controllers to parameters and keeps the map in the file "MIDIMAP" of the
// user's data folder, shared by every instance. Built and changed on the thread that
// constructs the processor; afterwards only read, by the audio thread.
class MidiControllerMap
{
public:
    // `baseFolder` is the user's application-data folder; empty means the system's.
    explicit MidiControllerMap (juce::File baseFolder = {});

    juce::File getMapFile() const;

    // Constructing thread only. File problems are silent and leave the list as it was.
    void loadMidiMap();
    void saveMidiMap();
    void assignController (int parameterIndex, int controllerNumber);
    void assignDefaultControllers (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // Audio thread: no allocation, no lock, no file access.
    void handleController (int controllerNumber, int value, ParameterSet& parameters) noexcept;

    const juce::OwnedArray<MidiMapping>& getMappings() const noexcept { return mappings; }

    // How many times the map file has been written completely since construction.
    int getSaveCount() const noexcept { return saveCount; }

private:
    // Position in `mappings` of the first entry for each MIDI controller, -1 for none,
    // so that a long map never makes the audio thread search.
    void rebuildLookup() noexcept;

    juce::File base;
    juce::OwnedArray<MidiMapping> mappings;
    std::array<int, 128> firstEntryForController;
    int saveCount = 0;
};
} // namespace cantoria
