#pragma once

#include "plugin/files/SafeFiles.h"
#include "plugin/parameters/ParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace cantoria
{
// One controller-to-parameter entry: a controller number (-1: none) and a host parameter index.
struct MidiMapping
{
    int cc = 0;
    int index = 0;

    bool operator== (const MidiMapping&) const = default;
};

using MidiMappings = std::vector<MidiMapping>;

// The map after the start-up pass: every entry kept as it is (those of parameters this build
// does not have included, for the builds that do), and each of the first `numParameters`
// parameters without an entry given one at the end: its default controller, or none (-1) when
// another entry already uses that controller, so that a learned controller never gains a
// second parameter behind it. Adding parameters thus keeps every learned controller.
MidiMappings withMissingDefaults (MidiMappings entries, int numParameters);

// Maps MIDI controllers to parameters and keeps the map in the file "MIDIMAP" of the user's
// data folder: a document shared by every instance in every process. Each change re-reads the
// file and writes back that one change under an advisory lock ("MIDIMAP.lock" beside it), so
// that instances learning at the same time never undo each other; each instance takes up the
// others' changes when the file's stamp moves (watch() polls it on the message thread).
// Message thread for everything but handleController and parameterForController: the audio
// thread reads only a table of atomics, so a change never races it.
class MidiControllerMap : private juce::Timer
{
public:
    // `baseFolder` is the user's application-data folder; empty means the system's.
    explicit MidiControllerMap (juce::File baseFolder = {});
    ~MidiControllerMap() override;

    // Empty when there is no usable user folder: nothing is then read or written.
    juce::File getDataFolder() const;
    juce::File getMapFile() const;
    juce::File getLockFile() const;

    // Reads the file into the list. A missing, unusable or folder file leaves the list as it
    // was; a FIFO or a device is never opened for reading.
    void loadMidiMap();

    // The start-up pass, one change: withMissingDefaults over the file as it is now (written
    // only when something was added). A file that exists but cannot be used (not XML, another
    // root, too large, a FIFO or a device) is first renamed "MIDIMAP.bad" ("MIDIMAP(2).bad",
    // ..., the few newest kept); a folder in its place is left alone. Temporary files that a
    // killed writer left are removed.
    void assignDefaultControllers (int numParameters);
    void assignDefaultControllers (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        assignDefaultControllers (parameters.size());
    }

    // One change of the shared map: under the lock, `edit` gets the entries the file holds now
    // (this instance's own list when the file is missing or unusable) and returns them changed;
    // the result is written when it differs, through a new file renamed over the old one. This
    // instance follows the result even when it cannot be written; false then, and getProblem
    // says why (the log too).
    using Edit = std::function<MidiMappings (MidiMappings)>;
    bool change (const Edit& edit);

    // Sets the controller of every entry of the parameter, or appends one, as one change.
    void assignController (int parameterIndex, int controllerNumber);

    // Takes up what other instances wrote, when the file's stamp moved since this instance
    // last read or wrote it. True when the list changed.
    bool refresh();

    // Calls refresh every `intervalMs` on the message thread from now on.
    void watch (int intervalMs = 1000);

    // The parameter the first entry for `controllerNumber` drives, -1 for none. Any thread.
    int parameterForController (int controllerNumber) const noexcept;

    // Audio thread: no allocation, no lock, no file access.
    void handleController (int controllerNumber, int value, ParameterSet& parameters) noexcept;

    const MidiMappings& getMappings() const noexcept { return mappings; }

    // How many times the map file has been written since construction.
    int getSaveCount() const noexcept { return saveCount; }

    // Counts changes of the list, this instance's and those taken up from the file.
    int getChangeCount() const noexcept { return changeCount; }

    // The last change that could not be saved, for a person ("The controller map ... could
    // not be saved: ..."), and how many have failed; empty and 0 while every save succeeds.
    const juce::String& getProblem() const noexcept { return problem; }
    int getProblemCount() const noexcept { return problemCount; }

    // A map file larger than this, or nested deeper, is refused unparsed. A map we write
    // holds one short line per parameter; a hand-edited one may wrap entries in an element or two.
    static constexpr size_t maxFileBytes = 64 * 1024;
    static constexpr int maxDepth = 4;

    // Entries read from a file (the rest are dropped with a message) and written to one. This
    // many entries of the longest numbers stay well within `maxFileBytes`.
    static constexpr int maxEntries = 1000;

    // Unusable map files kept aside: the newest few.
    static constexpr int keptAsideFiles = 5;

    // How long a change waits for another instance's: holders keep the lock for one read and
    // one write of a small file.
    static constexpr int lockTimeoutMs = 3000;

    // The file's text for `entries` (at most maxEntries of them).
    static juce::String mapText (const MidiMappings& entries);

private:
    void timerCallback() override;

    // Replaces the list and the lookup; false when nothing changed.
    bool adopt (MidiMappings entries);
    void reportProblem (const juce::String& why);

    // The parameter index of the first entry for each MIDI controller, -1 for none: a long
    // map never makes the audio thread search, and a change of the list on the message
    // thread reaches it one atomic at a time.
    void rebuildLookup() noexcept;

    juce::File base;
    MidiMappings mappings;
    std::array<std::atomic<int>, 128> parameterOfController;
    int saveCount = 0;
    int changeCount = 0;
    juce::String problem;
    int problemCount = 0;
    bool cleaned = false;
    std::optional<FileStamp> lastStamp; // the file as this instance last read or wrote it
};
} // namespace cantoria
