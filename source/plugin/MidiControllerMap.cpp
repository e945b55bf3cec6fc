#include "plugin/MidiControllerMap.h"

#include "plugin/PlainXml.h"
#include "plugin/UserDataFolder.h"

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
    const auto root = base == juce::File() ? userApplicationDataFolder() : base;
    return userDataFolder (root).getChildFile (midiMapFileName);
}

namespace
{
// The map file's elements (the document element first), or the reason it cannot be used.
std::optional<std::vector<PlainXmlElement>> readMapFile (const juce::File& file, juce::String& problem)
{
    const auto size = file.getSize();
    if (size > (juce::int64) MidiControllerMap::maxFileBytes)
    {
        problem = "it is larger than " + juce::String ((int) MidiControllerMap::maxFileBytes / 1024) + " KB";
        return std::nullopt;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return std::nullopt; // unreadable: nothing of it could be kept either

    // Read from memory by our own reader, so that the document cannot pull in other files and
    // its time and stack stay bounded.
    std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (text.empty())
        return std::nullopt; // holds nothing worth keeping
    if (text.substr (0, 3) == "\xef\xbb\xbf") // a byte order mark, as editors write
        text.remove_prefix (3);

    auto elements = readPlainXml (text, MidiControllerMap::maxFileBytes, MidiControllerMap::maxDepth);

    if (! elements)
        problem = "it is not a well-formed XML map";
    else if (! juce::String (elements->front().name).equalsIgnoreCase ("MIDIMAP"))
        problem = "its root element is not MIDIMAP";
    else
        return elements;

    return std::nullopt;
}
} // namespace

void MidiControllerMap::loadMidiMap()
{
    const auto file = getMapFile();
    unusable = {};

    if (! file.existsAsFile())
        return;

    juce::String problem;
    const auto elements = readMapFile (file, problem);

    if (! elements)
    {
        if (problem.isNotEmpty())
            unusable = { problem, file.getSize(), file.getLastModificationTime() };
        return;
    }

    mappings.clear();

    // Every child of the document element is an entry, whatever its name; deeper elements are not.
    for (const auto& element : *elements)
        if (element.depth == 2)
            mappings.add (new MidiMapping { parseInteger (element.attribute ("cc")), parseInteger (element.attribute ("index")) });

    rebuildLookup();
}

bool MidiControllerMap::keepUnusableFileAside (const juce::File& file)
{
    if (unusable.reason.isEmpty())
        return true;

    // Another instance may have moved it and written a good map since this one read it.
    if (! file.existsAsFile() || file.getSize() != unusable.size || file.getLastModificationTime() != unusable.modified)
    {
        unusable = {};
        return true;
    }

    const auto aside = file.getParentDirectory().getNonexistentChildFile (file.getFileName(), ".bad", true);
    const bool kept = file.moveFileTo (aside);

    // No window is there to show it: the standalone's and the renderer's error stream is.
    juce::Logger::writeToLog ("Cantoria: the MIDI controller map " + file.getFullPathName() + " could not be used ("
                              + unusable.reason + "); "
                              + (kept ? "it was kept as " + aside.getFullPathName() + " and the default map written in its place"
                                      : "it could not be kept aside, so it was left as it is"));
    if (kept)
        unusable = {};
    return kept;
}

void MidiControllerMap::saveMidiMap()
{
    const auto file = getMapFile();

    if (! keepUnusableFileAside (file))
        return;

    if (! file.exists())
        file.create(); // also makes the folders; fails quietly when it cannot

    if (! file.existsAsFile())
        return;

    juce::XmlElement root ("MIDIMAP");

    for (const auto* m : mappings)
    {
        auto* entry = root.createNewChildElement ("midi");
        entry->setAttribute ("cc", m->cc);
        entry->setAttribute ("index", m->index);
    }

    // Written to a temporary file that then replaces the map, so a failed or interrupted
    // write never leaves a half-written map behind.
    if (root.writeTo (file))
        ++saveCount;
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

    int controller = 12;

    for (int i = 0; i < parameters.size(); ++i)
    {
        assign (i, controller);
        // Skips 64 to 74: the pedal switches and sound controllers.
        controller = controller == 63 ? 75 : controller + 1;
    }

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
