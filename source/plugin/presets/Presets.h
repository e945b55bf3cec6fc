#pragma once

#include "plugin/parameters/ParameterSet.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace cantoria
{
// A registration that ships with the instrument: the real (not normalised) value of every
// parameter, in host order.
struct FactoryPreset
{
    juce::String name;
    std::array<float, kParameterCount> values;
};

// In menu order; the same list feeds the editor, the renderer, the LV2 bundle and the VST3
// preset files.
std::span<const FactoryPreset> factoryPresets();

// Index in factoryPresets() of the preset of that name (letter case ignored), or -1.
int findFactoryPreset (const juce::String& name);

// The plug-in state that sets exactly the preset's values: the bytes of a .vstpreset file's
// component state and of the LV2 preset.
juce::MemoryBlock factoryPresetState (const FactoryPreset& preset, const ParameterSet& parameters);

// User presets are files of the plug-in state, one per preset, named after it.
inline constexpr const char* userPresetExtension = ".cantoria-preset";
inline constexpr int maxUserPresets = 1000;
inline constexpr int maxPresetNameLength = 64;
// A state we write is well under a kilobyte; a state reader refuses far less than this.
inline constexpr juce::int64 maxPresetFileBytes = 64 * 1024;

// Reads a preset file into `state`: a regular file of at most maxPresetFileBytes whose content
// is a state of ours. Otherwise fails with a reason a person can read, and `state` is empty.
juce::Result readPresetFile (const juce::File& file, const ParameterSet& parameters, juce::MemoryBlock& state);

// Sets every parameter from a preset state, or, when the state is not one of ours, fails and
// changes nothing. Unlike a host's state restore it leaves the engine alone: notes go on.
juce::Result applyPresetState (ParameterSet& parameters, const void* data, size_t size);

// The presets a player picks from, with the one in use, kept by the processor so that it
// outlives the editor. Message thread.
class PresetSession
{
public:
    // `dataFolder`: the user's data folder; the presets live in its "Presets" folder.
    explicit PresetSession (juce::File dataFolder);

    juce::File getUserFolder() const { return userFolder; }

    struct Entry
    {
        juce::String name;
        int factoryIndex = -1; // -1: a user preset
        juce::File file;       // user presets only
    };

    // The factory presets, then the user's in name order (read from the folder each time).
    std::vector<Entry> listPresets() const;

    juce::Result load (const Entry& entry, ParameterSet& parameters);

    // The preset `delta` places from the current one in listPresets(), wrapping round; from
    // none, the first (forward) or the last (back).
    juce::Result step (int delta, ParameterSet& parameters);

    // Writes the parameters as the user preset `name`, replacing one of that name; it then
    // counts as the preset in use.
    juce::Result save (const juce::String& name, const ParameterSet& parameters);

    // Empty before any preset was loaded or saved.
    juce::String getCurrentName() const { return currentName; }

    // True when a parameter differs from the preset in use (before any, from its default).
    bool isModified (const ParameterSet& parameters) const;

    // The preset name a file would carry, or empty when the text gives none.
    static juce::String legalName (const juce::String& text);

private:
    void becameCurrent (const juce::String& name, const ParameterSet& parameters);

    juce::File userFolder;
    juce::String currentName;
    std::array<float, kParameterCount> reference {};
    bool haveReference = false;
};
} // namespace cantoria
