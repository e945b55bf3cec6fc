#include "plugin/state/PluginState.h"

#include "plugin/files/PlainXml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace cantoria
{
namespace
{
constexpr const char* rootName = "Cantoria";
// Written only when it differs from the default, so that a state of an instance that
// never switched it reads as before. Not a parameter ID: those are plain words or
// capitalised groups, and this one is neither.
constexpr const char* computerKeyboardAttribute = "editor.computerKeyboard";

// The text of a blob as the framework's reader takes it (from offset 8, the stored length
// read as signed, never past the data); empty when that reader would refuse the blob.
std::string_view stateText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return {};

    return { bytes + 8, (size_t) juce::jmin (storedLength, sizeInBytes - 8) };
}

// The normalised value a state gives one parameter. A value that is not a number keeps the
// current one, and anything outside 0..1 is limited to it before rounding to single
// precision: a bool would otherwise store it unchanged, and NaN would pass a float
// parameter's range limit untouched.
float restoredValue (const std::string* attribute, const juce::RangedAudioParameter& parameter)
{
    const float current = parameter.getValue();
    if (attribute == nullptr)
        return current;

    // Our own number reading: the framework's overflows a signed int on exponents such as
    // "1e999", and the C library's follows the host's locale. Text that is not a number reads
    // as 0, as before; a number beyond a double's range pins to an end or reads as 0.
    std::string_view text (*attribute);
    while (! text.empty() && (text.front() == ' ' || (text.front() >= 9 && text.front() <= 13)))
        text.remove_prefix (1);
    const char* first = text.data();
    const char* const last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    if (std::from_chars (first, last, value).ec == std::errc::result_out_of_range)
    {
        // Beyond a double's range: huge values pin to the ends, tiny ones are 0.
        const auto e = text.find_first_of ("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        const bool negative = *first == '-';
        value = tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (std::isnan (value))
        return current;
    return (float) juce::jlimit (0.0, 1.0, value);
}

bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return lower (x) == lower (y); });
}
} // namespace

void writeState (const ParameterSet& parameters, juce::MemoryBlock& destination, const InstanceSettings& settings)
{
    juce::XmlElement root (rootName);
    for (auto* p : parameters.byIndex)
        root.setAttribute (p->getParameterID(), (double) p->getValue());
    if (! settings.computerKeyboardPlays)
        root.setAttribute (computerKeyboardAttribute, 0);

    // The framework's container: magic, length placeholder, the text written on one line
    // after the XML declaration, a zero byte, then the real length (size minus 9).
    juce::AudioProcessor::copyXmlToBinary (root, destination);
}

std::optional<std::array<float, kParameterCount>> readStateValues (const ParameterSet& parameters, const void* data, int sizeInBytes)
{
    // A state has one element and no children; anything else is refused by a reader whose time
    // and stack stay bounded whatever a project file holds.
    const auto text = stateText (data, sizeInBytes);
    const auto elements = readPlainXml (text, maxStateTextBytes, 1);
    if (! elements)
        return std::nullopt;

    const auto& root = elements->front();
    if (! equalsIgnoringAsciiCase (root.name, rootName))
        return std::nullopt;

    // One pass over the attributes: looking each ID up in turn would walk the list again
    // for every parameter. The first attribute with a parameter's exact ID wins.
    constexpr auto count = (size_t) kParameterCount;
    std::array<std::string, count> ids;
    for (size_t i = 0; i < count; ++i)
        ids[i] = parameters.byIndex[i]->getParameterID().toStdString();

    std::array<const std::string*, count> found {};
    for (const auto& [name, value] : root.attributes)
        for (size_t i = 0; i < count; ++i)
            if (found[i] == nullptr && name == ids[i])
                found[i] = &value;

    std::array<float, count> values {};
    for (size_t i = 0; i < count; ++i)
        values[i] = restoredValue (found[i], *parameters.byIndex[i]);
    return values;
}

InstanceSettings readInstanceSettings (const void* data, int sizeInBytes)
{
    InstanceSettings settings;
    const auto elements = readPlainXml (stateText (data, sizeInBytes), maxStateTextBytes, 1);
    if (! elements || ! equalsIgnoringAsciiCase (elements->front().name, rootName))
        return settings;

    if (const auto* plays = elements->front().attribute (computerKeyboardAttribute))
        settings.computerKeyboardPlays = *plays != "0";
    return settings;
}

bool restoreParameters (ParameterSet& parameters, const void* data, int sizeInBytes)
{
    if (const auto values = readStateValues (parameters, data, sizeInBytes))
    {
        for (size_t i = 0; i < values->size(); ++i)
            parameters.byIndex[i]->setValueNotifyingHost ((*values)[i]);
        return true;
    }

    // Another root name changes no parameter, but the blob still held an element.
    return readPlainXml (stateText (data, sizeInBytes), maxStateTextBytes, 1).has_value();
}
} // namespace cantoria
