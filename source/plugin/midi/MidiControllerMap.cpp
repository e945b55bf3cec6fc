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

MidiControllerMap::MidiControllerMap (juce::File baseFolder) : base (std::move (baseFolder))
{
    rebuildLookup();
}

juce::File MidiControllerMap::getMapFile() const
{
    const auto folder = userDataFolder (base == juce::File() ? userApplicationDataFolder() : base);
    return folder == juce::File() ? juce::File() : folder.getChildFile (midiMapFileName);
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

juce::String fileStamp (const juce::File& file)
{
    return juce::String (file.getSize()) + " " + juce::String (file.getLastModificationTime().toMilliseconds());
}
} // namespace

void MidiControllerMap::loadMidiMap()
{
    const auto file = getMapFile();
    unusable = {};

    // A FIFO or a device in the map's place is never opened for reading (it would block the
    // host or never end); a folder there is left alone.
    const auto contents = readRegularFile (file, maxFileBytes);
    using Status = FileContents::Status;
    if (contents.status == Status::missing || contents.status == Status::folder)
        return;

    juce::String problem = contents.problem (maxFileBytes);
    const auto elements = contents.wasRead() ? parseMap (contents.bytes, problem) : std::nullopt;

    if (! elements)
    {
        if (problem.isNotEmpty())
            unusable = { problem, fileStamp (file) };
        return;
    }

    mappings.clear();

    // Every child of the document element is an entry, whatever its name; deeper elements are
    // not. Past `maxEntries` the rest is dropped, so that what is written back stays a map that
    // is read again.
    int dropped = 0;
    for (const auto& element : *elements)
    {
        if (element.depth != 2)
            continue;
        if (mappings.size() >= maxEntries)
            ++dropped;
        else
            mappings.add (new MidiMapping { parseInteger (element.attribute ("cc")), parseInteger (element.attribute ("index")) });
    }

    if (dropped > 0)
        juce::Logger::writeToLog ("Cantoria: the MIDI controller map " + file.getFullPathName() + " holds more than "
                                  + juce::String (maxEntries) + " entries; the " + juce::String (dropped)
                                  + " after them are ignored");

    rebuildLookup();
}

bool MidiControllerMap::keepUnusableFileAside (const juce::File& file)
{
    if (unusable.reason.isEmpty())
        return true;

    // Another instance may have moved it and written a good map since this one read it.
    if (fileStamp (file) != unusable.stamp || ! (file.existsAsFile() || file.isSymbolicLink()))
    {
        unusable = {};
        return true;
    }

    const auto aside = keepFileAside (file, keptAsideFiles);
    if (aside == juce::File())
    {
        // No window is there to show it: the standalone's and the renderer's error stream is.
        juce::Logger::writeToLog ("Cantoria: the MIDI controller map " + file.getFullPathName() + " could not be used ("
                                  + unusable.reason + ") and could not be kept aside, so it was left as it is");
        return false;
    }

    keptAside = aside;
    return true;
}

juce::String MidiControllerMap::mapText() const
{
    juce::XmlElement root ("MIDIMAP");

    // Never more than a map is read with: what is written is read again as it is. Entries past
    // that (only defaults the start-up pass appended to a full map) come back at every start.
    for (int i = 0; i < juce::jmin (mappings.size(), maxEntries); ++i)
    {
        const auto* m = mappings.getUnchecked (i);
        auto* entry = root.createNewChildElement ("midi");
        entry->setAttribute ("cc", m->cc);
        entry->setAttribute ("index", m->index);
    }

    return root.toString();
}

bool MidiControllerMap::saveMidiMap()
{
    const auto file = getMapFile();

    // A folder in the map's place is left alone, as is a map that could not be moved aside.
    if (file == juce::File() || file.isDirectory() || ! keepUnusableFileAside (file))
        return false;

    // What is written must be read again: a map that has grown past the limit is not written.
    const auto text = mapText().toStdString();
    auto written = text.size() <= maxFileBytes
                     ? writeFileAtomically (file, text.data(), text.size())
                     : juce::Result::fail ("it would be larger than " + juce::String ((int) maxFileBytes / 1024) + " KB");

    if (written.wasOk())
        ++saveCount;

    // Said once, with what really happened.
    if (keptAside != juce::File())
    {
        juce::Logger::writeToLog ("Cantoria: the MIDI controller map " + file.getFullPathName() + " could not be used ("
                                  + unusable.reason + "); it was kept as " + keptAside.getFullPathName() + " and "
                                  + (written.wasOk() ? juce::String ("the default map written in its place")
                                                     : "no map could be written in its place (" + written.getErrorMessage() + ")"));
        keptAside = juce::File();
        unusable = {};
    }

    return written.wasOk();
}

void MidiControllerMap::assign (int parameterIndex, int controllerNumber)
{
    bool found = false;

    for (auto* m : mappings)
    {
        if (m->index == parameterIndex)
        {
            m->cc = controllerNumber;
            found = true;
        }
    }

    if (! found)
        mappings.add (new MidiMapping { controllerNumber, parameterIndex });
}

void MidiControllerMap::assignController (int parameterIndex, int controllerNumber)
{
    assign (parameterIndex, controllerNumber);
    rebuildLookup();
    saveMidiMap();
}

void MidiControllerMap::assignDefaultControllers (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    if (mappings.size() == parameters.size())
        return;

    for (int i = 0; i < parameters.size(); ++i)
        assign (i, defaultControllerFor (i));

    // One save for the whole pass: the file ends as after an assignment at a time, written once.
    rebuildLookup();
    saveMidiMap();
}

void MidiControllerMap::rebuildLookup() noexcept
{
    std::array<int, 128> lookup;
    lookup.fill (-1);

    for (int i = mappings.size(); --i >= 0;)
    {
        const auto* m = mappings.getUnchecked (i);

        // An entry whose index is -1 drives nothing, exactly like no entry.
        if (juce::isPositiveAndBelow (m->cc, (int) lookup.size()))
            lookup[(size_t) m->cc] = m->index;
    }

    for (size_t cc = 0; cc < lookup.size(); ++cc)
        parameterOfController[cc].store (lookup[cc], std::memory_order_relaxed);
}

void MidiControllerMap::replaceMappings (const std::vector<MidiMapping>& entries)
{
    mappings.clear();
    for (const auto& m : entries)
        mappings.add (new MidiMapping (m));

    rebuildLookup();
    saveMidiMap();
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
