#pragma once

#include "plugin/parameters/ParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace cantoria
{
// One controller-to-parameter entry: a controller number and a host parameter index.
struct MidiMapping
{
    int cc = 0;
    int index = 0;
};

// Maps MIDI controllers to parameters and keeps the map in the file "MIDIMAP" of the
// user's data folder, shared by every instance. Built and changed on the message thread (at
// construction, and when a controller is learned or forgotten); the audio thread reads only
// a table of atomics, so a change never races it.
class MidiControllerMap
{
public:
    // `baseFolder` is the user's application-data folder; empty means the system's.
    explicit MidiControllerMap (juce::File baseFolder = {});

    juce::File getMapFile() const;

    // Constructing thread only. File problems leave the list as it was. A file that exists
    // but cannot be used (a FIFO or device included) is renamed to "MIDIMAP.bad" (then
    // "MIDIMAP(2).bad", ..., the few newest kept) by the next save, which says on the error
    // stream what happened; other problems are silent. A folder in the map's place is left alone.
    void loadMidiMap();

    // Writes the whole list into the map file atomically (a new file renamed over the old one,
    // never through a link): the one writer of the map. False when nothing was written.
    bool saveMidiMap();
    void assignController (int parameterIndex, int controllerNumber);
    void assignDefaultControllers (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // Message thread: replaces the whole list (a learned or forgotten controller, the default
    // map) and saves it once.
    void replaceMappings (const std::vector<MidiMapping>& entries);

    // The parameter the first entry for `controllerNumber` drives, -1 for none. Any thread.
    int parameterForController (int controllerNumber) const noexcept;

    // Audio thread: no allocation, no lock, no file access.
    void handleController (int controllerNumber, int value, ParameterSet& parameters) noexcept;

    const juce::OwnedArray<MidiMapping>& getMappings() const noexcept { return mappings; }

    // How many times the map file has been written completely since construction.
    int getSaveCount() const noexcept { return saveCount; }

    // A map file larger than this, or nested deeper, is refused unparsed. A map we write
    // holds one short line per parameter; a hand-edited one may wrap entries in an element or two.
    static constexpr size_t maxFileBytes = 64 * 1024;
    static constexpr int maxDepth = 4;

    // Entries read from a file (the rest are dropped with a message) and written to one. This
    // many entries of the longest numbers stay well within `maxFileBytes`.
    static constexpr int maxEntries = 1000;

    // Unusable map files kept aside: the newest few.
    static constexpr int keptAsideFiles = 5;

    // The file's text as saveMidiMap writes it.
    juce::String mapText() const;

private:
    // Sets the controller of every entry of the parameter, or appends one; no save.
    void assign (int parameterIndex, int controllerNumber);

    // A file that was there but could not be used: moved aside before the first save
    // replaces it, so that a person's edits are never lost.
    struct UnusableFile
    {
        juce::String reason; // empty: none
        juce::String stamp;  // size and modification time when it was read
    };
    // False when the file could not be moved and must not be overwritten.
    bool keepUnusableFileAside (const juce::File& file);

    // The parameter index of the first entry for each MIDI controller, -1 for none: a long
    // map never makes the audio thread search, and a change of the list on the message
    // thread reaches it one atomic at a time.
    void rebuildLookup() noexcept;

    juce::File base;
    juce::OwnedArray<MidiMapping> mappings;
    std::array<std::atomic<int>, 128> parameterOfController;
    int saveCount = 0;
    UnusableFile unusable;
    juce::File keptAside; // where the unusable file went, until the save says so
};
} // namespace cantoria
