#pragma once

#include "plugin/files/SafeFiles.h"
#include "plugin/parameters/ParameterSet.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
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

// User presets are files of the plug-in state, one per preset, named after it; the name itself
// is kept inside (the attribute below), so that a name a file name cannot carry whole (too
// long for the file system, or with characters it refuses) keeps its full text.
inline constexpr const char* userPresetExtension = ".cantoria-preset";
inline constexpr const char* presetNameAttribute = "presetName";
inline constexpr int maxPresetNameLength = 64; // characters, as typed and shown
// The file name's part before the extension, in UTF-8 bytes: well within the 255 that file
// systems allow, with room for " 99" when two names make the same file name.
inline constexpr int maxPresetStemBytes = 200;
// Presets listed from the folder, and user presets the menu shows; the menu says how many
// more there are.
inline constexpr int maxListedPresets = 100000;
inline constexpr int maxMenuPresets = 1000;
// A state we write is well under a kilobyte; a state reader refuses far less than this.
inline constexpr juce::int64 maxPresetFileBytes = 64 * 1024;

// Reads a preset file into `state`: a regular file of at most maxPresetFileBytes whose content
// is a state of ours. Otherwise fails with a reason a person can read, and `state` is empty.
juce::Result readPresetFile (const juce::File& file, const ParameterSet& parameters, juce::MemoryBlock& state);

// The preset name a state carries, cleaned; empty when it carries none.
juce::String presetNameInState (const void* data, size_t size);

// Sets every parameter from a preset state, or, when the state is not one of ours, fails and
// changes nothing. Unlike a host's state restore it leaves the engine alone: notes go on.
juce::Result applyPresetState (ParameterSet& parameters, const void* data, size_t size);

// The presets a player picks from, with the one in use, kept by the processor so that it
// outlives the editor. Message thread.
class PresetSession
{
public:
    // `dataFolder`: the user's data folder (beside the controller map); the presets live in its
    // "Presets" folder. Empty when there is no usable home: then there is no presets folder.
    explicit PresetSession (juce::File dataFolder);

    // Empty when there is none.
    juce::File getUserFolder() const { return userFolder; }

    struct Entry
    {
        juce::String name;
        int factoryIndex = -1; // -1: a user preset
        juce::File file;       // user presets only
    };

    // The factory presets, then the user's in name order (at most maxListedPresets of them).
    // The folder is read again only when its time has moved; a file is read for its name only
    // the first time it is seen.
    std::vector<Entry> listPresets() const;

    // User presets the last listing left out (past maxListedPresets).
    int getUnlistedCount() const noexcept { return unlisted; }

    juce::Result load (const Entry& entry, ParameterSet& parameters);

    // The preset `delta` places from the current one in listPresets(), wrapping round; from
    // none, the first (forward) or the last (back).
    juce::Result step (int delta, ParameterSet& parameters);

    // Writes the parameters as a new user preset. Never replaces anything: a name a preset
    // already has (letter case ignored, factory presets included) becomes "Name 2", "Name 3",
    // ...; a file name another name already made gets a number of its own. It then counts as
    // the preset in use (getCurrentName says which name it got).
    juce::Result saveAsNew (const juce::String& name, const ParameterSet& parameters);

    // Writes the parameters over the user preset in use, keeping its name: the one way a preset
    // file is replaced. Fails when the preset in use is none or a factory preset.
    juce::Result saveOverCurrent (const ParameterSet& parameters);
    bool canSaveOverCurrent() const;

    // Empty before any preset was loaded or saved.
    juce::String getCurrentName() const { return currentName; }

    // True when a parameter differs from the preset in use (before any, from its default).
    bool isModified (const ParameterSet& parameters) const;

    // The name as a preset carries it: no control characters, no blanks at either end. Empty
    // when nothing is left.
    static juce::String cleanName (const juce::String& text);

    // Why `name` (cleaned) cannot be a preset's name, or empty when it can.
    static juce::String nameProblem (const juce::String& name);

    // The file name (without extension) for a preset name: characters that some system refuses
    // in file names replaced, no leading dot, at most maxPresetStemBytes.
    static juce::String fileStemFor (const juce::String& name);

private:
    void becameCurrent (const juce::String& name, const juce::File& file, const ParameterSet& parameters);
    juce::Result writePreset (const juce::File& target, const juce::String& name, const ParameterSet& parameters, bool replace);

    juce::File userFolder;
    juce::String currentName;
    juce::File currentFile; // user presets only
    std::array<float, kParameterCount> reference {};
    bool haveReference = false;

    // The listing, kept while the folder's time stays the same.
    mutable std::optional<FileStamp> listedStamp;
    mutable std::vector<Entry> listed;
    mutable std::map<juce::String, juce::String> namesByFile; // file name -> preset name
    mutable int unlisted = 0;
};
} // namespace cantoria
