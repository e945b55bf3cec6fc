#include "plugin/MidiControllerMap.h"

#include "plugin/UserDataFolder.h"

#include <climits>
#include <cstdlib>

namespace cantoria
{
namespace
{
// atoi's reading (leading blanks, a sign, digits up to the first other character, 0 for
// no number) but saturating where atoi would overflow: the file may come from anywhere.
int parseInteger (const juce::String& text) noexcept
{
    const long long v = std::strtoll (text.toRawUTF8(), nullptr, 10);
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

void MidiControllerMap::loadMidiMap()
{
    const auto file = getMapFile();

    if (! file.existsAsFile())
        return;

    // Parsed from memory so that the document cannot pull in other files.
    const auto xml = juce::parseXML (file.loadFileAsString());

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("MIDIMAP"))
        return;

    mappings.clear();

    for (const auto* child : xml->getChildIterator())
    {
        if (child->isTextElement())
            continue;

        mappings.add (new MidiMapping { parseInteger (child->getStringAttribute ("cc")),
                                        parseInteger (child->getStringAttribute ("index")) });
    }

    rebuildLookup();
}

void MidiControllerMap::saveMidiMap()
{
    const auto file = getMapFile();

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

void MidiControllerMap::assignController (int parameterIndex, int controllerNumber)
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
        assignController (i, controller);
        // Skips 64 to 74: the pedal switches and sound controllers.
        controller = controller == 63 ? 75 : controller + 1;
    }
}

void MidiControllerMap::rebuildLookup() noexcept
{
    firstEntryForController.fill (-1);

    for (int i = mappings.size(); --i >= 0;)
    {
        const int cc = mappings.getUnchecked (i)->cc;

        if (juce::isPositiveAndBelow (cc, (int) firstEntryForController.size()))
            firstEntryForController[(size_t) cc] = i;
    }
}

void MidiControllerMap::handleController (int controllerNumber, int value, ParameterSet& parameters) noexcept
{
    const float normalised = (float) juce::jlimit (0, 127, value) / 127.0f;

    if (juce::isPositiveAndBelow (controllerNumber, (int) firstEntryForController.size()))
    {
        const int entry = firstEntryForController[(size_t) controllerNumber];

        if (entry >= 0)
        {
            const int index = mappings.getUnchecked (entry)->index;

            if (juce::isPositiveAndBelow (index, (int) parameters.byIndex.size()))
                if (auto* parameter = parameters.byIndex[(size_t) index])
                    parameter->setValueNotifyingHost (normalised);
        }
    }

    // The modulation wheel always drives the output volume, on the parameter's own step.
    if (controllerNumber == 1 && parameters.mainOut != nullptr)
        *parameters.mainOut = normalised;
}
} // namespace cantoria
