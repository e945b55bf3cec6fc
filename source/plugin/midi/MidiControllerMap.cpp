#include "plugin/midi/MidiControllerMap.h"

#include "plugin/files/PlainXml.h"
#include "plugin/files/SafeFiles.h"
#include "plugin/files/UserDataFolder.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cantoria
{
namespace
{
// atoi's reading (leading blanks, a sign, digits up to the first other character, 0 for
// no number) but saturating where atoi would overflow: the file may come from anywhere.
int parseInteger (const std::string* text) noexcept
{
    if (text == nullptr)
        return 0;
    const long long v = std::strtoll (text->c_str(), nullptr, 10);
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, v);
}
} // namespace

MidiMappings withMissingDefaults (MidiMappings entries, int numParameters)
{
    std::vector<bool> present ((size_t) juce::jmax (0, numParameters), false);
    std::array<bool, 128> used {};
    for (const auto& m : entries)
    {
        if (juce::isPositiveAndBelow (m.index, numParameters))
            present[(size_t) m.index] = true;
        if (juce::isPositiveAndBelow (m.cc, (int) used.size()))
            used[(size_t) m.cc] = true;
    }

    for (int i = 0; i < numParameters; ++i)
    {
        if (present[(size_t) i])
            continue;
        const int cc = defaultControllerFor (i);
        const bool free = juce::isPositiveAndBelow (cc, (int) used.size()) && ! used[(size_t) cc];
        entries.push_back ({ free ? cc : -1, i });
        if (free)
            used[(size_t) cc] = true;
    }
    return entries;
}

MidiControllerMap::MidiControllerMap (juce::File baseFolder) : base (std::move (baseFolder))
{
    rebuildLookup();
}

MidiControllerMap::~MidiControllerMap()
{
    stopTimer();
}

juce::File MidiControllerMap::getDataFolder() const
{
    return userDataFolder (base == juce::File() ? userApplicationDataFolder() : base);
}

juce::File MidiControllerMap::getMapFile() const
{
    const auto folder = getDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (midiMapFileName);
}

juce::File MidiControllerMap::getLockFile() const
{
    const auto file = getMapFile();
    return file == juce::File() ? juce::File() : file.getSiblingFile (file.getFileName() + ".lock");
}

namespace
{
// The map file's elements (the document element first), or the reason it cannot be used.
std::optional<std::vector<PlainXmlElement>> parseMap (std::string_view text, juce::String& problem)
{
    if (text.empty())
        return std::nullopt; // holds nothing worth keeping

    // Read from memory by our own reader, so that the document cannot pull in other files and
    // its time and stack stay bounded.
    auto elements = readPlainXml (text, MidiControllerMap::maxFileBytes, MidiControllerMap::maxDepth);

    if (! elements)
        problem = "it is not a well-formed XML map";
    else if (! juce::String (elements->front().name).equalsIgnoreCase ("MIDIMAP"))
        problem = "its root element is not MIDIMAP";
    else
        return elements;

    return std::nullopt;
}

// What the map file holds now.
struct MapRead
{
    enum class Kind
    {
        missing,  // nothing there, or an empty file: nothing to keep
        folder,   // left alone
        unusable, // there, but no map: kept aside before anything replaces it
        usable
    };

    Kind kind = Kind::missing;
    MidiMappings entries;
    juce::String problem; // unusable: why
    FileStamp stamp;
    int dropped = 0; // entries past maxEntries
};

// `say`: entries past maxEntries are said in the log (once, when an instance starts).
MapRead readMap (const juce::File& file, bool say = false)
{
    MapRead result;
    result.stamp = stampOf (file);

    // A FIFO or a device in the map's place is never opened for reading (it would block the
    // host or never end).
    const auto contents = readRegularFile (file, MidiControllerMap::maxFileBytes);
    using Status = FileContents::Status;
    if (contents.status == Status::missing)
        return result;
    if (contents.status == Status::folder)
    {
        result.kind = MapRead::Kind::folder;
        return result;
    }

    juce::String problem = contents.problem (MidiControllerMap::maxFileBytes);
    const auto elements = contents.wasRead() ? parseMap (contents.bytes, problem) : std::nullopt;
    if (! elements)
    {
        result.kind = problem.isEmpty() ? MapRead::Kind::missing : MapRead::Kind::unusable;
        result.problem = problem;
        return result;
    }

    // Every child of the document element is an entry, whatever its name; deeper elements are
    // not. Past `maxEntries` the rest is dropped, so that what is written back stays a map that
    // is read again.
    result.kind = MapRead::Kind::usable;
    for (const auto& element : *elements)
    {
        if (element.depth != 2)
            continue;
        if ((int) result.entries.size() >= MidiControllerMap::maxEntries)
            ++result.dropped;
        else
            result.entries.push_back ({ parseInteger (element.attribute ("cc")), parseInteger (element.attribute ("index")) });
    }

    if (say && result.dropped > 0)
        juce::Logger::writeToLog ("Cantoria: the MIDI controller map " + file.getFullPathName() + " holds more than "
                                  + juce::String (MidiControllerMap::maxEntries) + " entries; the " + juce::String (result.dropped)
                                  + " after them are ignored");
    return result;
}
} // namespace

void MidiControllerMap::loadMidiMap()
{
    const auto read = readMap (getMapFile(), true);
    lastStamp = read.stamp;
    if (read.kind == MapRead::Kind::usable)
        adopt (read.entries);
}

bool MidiControllerMap::refresh()
{
    const auto file = getMapFile();
    if (file == juce::File() || (lastStamp && stampOf (file) == *lastStamp))
        return false;

    // Without the lock: every writer renames a whole file into place, so what is read is one
    // writer's map or another's, never half of one.
    const auto read = readMap (file);
    lastStamp = read.stamp;
    return read.kind == MapRead::Kind::usable && adopt (read.entries);
}

void MidiControllerMap::watch (int intervalMs)
{
    startTimer (intervalMs);
}

void MidiControllerMap::timerCallback()
{
    refresh();
}

juce::String MidiControllerMap::mapText (const MidiMappings& entries)
{
    juce::XmlElement root ("MIDIMAP");

    // Never more than a map is read with: what is written is read again as it is.
    for (size_t i = 0; i < entries.size() && i < (size_t) maxEntries; ++i)
    {
        auto* entry = root.createNewChildElement ("midi");
        entry->setAttribute ("cc", entries[i].cc);
        entry->setAttribute ("index", entries[i].index);
    }

    return root.toString();
}

bool MidiControllerMap::change (const Edit& edit)
{
    const auto file = getMapFile();
    if (file == juce::File())
    {
        adopt (edit (mappings));
        reportProblem ("there is no user folder to keep it in (no usable home folder)");
        return false;
    }

    FileLock lock (getLockFile(), lockTimeoutMs);
    if (! lock.isHeld())
    {
        adopt (edit (mappings));
        reportProblem (lock.problem());
        return false;
    }

    // Under the lock no writer is at work: a temporary file there is one a killed writer left.
    if (! std::exchange (cleaned, true))
        if (const int removed = removeStaleTemporaryFiles (file); removed > 0)
            juce::Logger::writeToLog ("Cantoria: removed " + juce::String (removed) + " unfinished temporary file(s) of the MIDI controller map "
                                      + file.getFullPathName());

    const auto read = readMap (file);
    lastStamp = read.stamp;

    // A missing or unusable file: this instance's list is the best there is.
    // Entries past maxEntries stay in memory but are not written (only defaults the start-up
    // pass appended to a full map: they come back at every start).
    auto updated = edit (read.kind == MapRead::Kind::usable ? read.entries : mappings);

    juce::String failure;
    if (read.kind == MapRead::Kind::folder)
    {
        failure = "a folder stands in its place";
    }
    else if (read.kind != MapRead::Kind::usable || updated != read.entries)
    {
        // A person's edits are never lost: an unusable file is kept aside before it is replaced.
        juce::File aside;
        if (read.kind == MapRead::Kind::unusable)
        {
            aside = keepFileAside (file, keptAsideFiles);
            if (aside == juce::File())
                failure = "it could not be used (" + read.problem + ") and could not be kept aside, so it was left as it is";
        }

        if (failure.isEmpty())
        {
            const auto text = mapText (updated).toStdString();
            const auto written = text.size() <= maxFileBytes
                                     ? writeFileAtomically (file, text.data(), text.size())
                                     : juce::Result::fail ("it would be larger than " + juce::String ((int) maxFileBytes / 1024) + " KB");
            if (written.wasOk())
            {
                ++saveCount;
                lastStamp = stampOf (file);
            }
            else
            {
                failure = written.getErrorMessage();
            }

            if (aside != juce::File())
                juce::Logger::writeToLog ("Cantoria: the MIDI controller map " + file.getFullPathName() + " could not be used ("
                                          + read.problem + "); it was kept as " + aside.getFullPathName() + " and "
                                          + (written.wasOk() ? juce::String ("a working map written in its place")
                                                             : "no map could be written in its place (" + written.getErrorMessage() + ")"));
        }
    }

    adopt (std::move (updated));
    if (failure.isNotEmpty())
    {
        reportProblem (failure);
        return false;
    }
    return true;
}

void MidiControllerMap::reportProblem (const juce::String& why)
{
    const auto file = getMapFile();
    problem = "The controller map " + (file == juce::File() ? juce::String() : file.getFullPathName() + " ") + "could not be saved: " + why + ".";
    ++problemCount;
    juce::Logger::writeToLog ("Cantoria: " + problem);
}

bool MidiControllerMap::adopt (MidiMappings entries)
{
    if (entries == mappings)
        return false;

    mappings = std::move (entries);
    rebuildLookup();
    ++changeCount;
    return true;
}

void MidiControllerMap::assignController (int parameterIndex, int controllerNumber)
{
    change ([=] (MidiMappings entries)
            {
                bool found = false;
                for (auto& m : entries)
                {
                    if (m.index == parameterIndex)
                    {
                        m.cc = controllerNumber;
                        found = true;
                    }
                }
                if (! found)
                    entries.push_back ({ controllerNumber, parameterIndex });
                return entries;
            });
}

void MidiControllerMap::assignDefaultControllers (int numParameters)
{
    change ([numParameters] (MidiMappings entries) { return withMissingDefaults (std::move (entries), numParameters); });
}

void MidiControllerMap::rebuildLookup() noexcept
{
    std::array<int, 128> lookup;
    lookup.fill (-1);

    for (auto it = mappings.rbegin(); it != mappings.rend(); ++it)
    {
        // An entry whose index is -1 drives nothing, exactly like no entry.
        if (juce::isPositiveAndBelow (it->cc, (int) lookup.size()))
            lookup[(size_t) it->cc] = it->index;
    }

    for (size_t cc = 0; cc < lookup.size(); ++cc)
        parameterOfController[cc].store (lookup[cc], std::memory_order_relaxed);
}

int MidiControllerMap::parameterForController (int controllerNumber) const noexcept
{
    if (! juce::isPositiveAndBelow (controllerNumber, (int) parameterOfController.size()))
        return -1;
    return parameterOfController[(size_t) controllerNumber].load (std::memory_order_relaxed);
}

void MidiControllerMap::handleController (int controllerNumber, int value, ParameterSet& parameters) noexcept
{
    const float normalised = (float) juce::jlimit (0, 127, value) / 127.0f;

    if (juce::isPositiveAndBelow (controllerNumber, (int) parameterOfController.size()))
    {
        const int index = parameterOfController[(size_t) controllerNumber].load (std::memory_order_relaxed);

        if (juce::isPositiveAndBelow (index, (int) parameters.byIndex.size()))
            if (auto* parameter = parameters.byIndex[(size_t) index])
                parameter->setValueNotifyingHost (normalised);
    }

    // The modulation wheel always drives the output volume, on the parameter's own step.
    if (controllerNumber == 1 && parameters.mainOut != nullptr)
        *parameters.mainOut = normalised;
}
} // namespace cantoria
