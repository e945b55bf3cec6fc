#include "plugin/PluginState.h"

#include <cmath>

namespace cantoria
{
namespace
{
constexpr const char* rootName = "Cantoria";

// The normalised value a state gives one parameter. A value that is not a number keeps the
// current one, and anything outside 0..1 is limited to it before rounding to single
// precision: a bool would otherwise store it unchanged, and NaN would pass a float
// parameter's range limit untouched.
float restoredValue (const juce::XmlElement& root, const juce::RangedAudioParameter& parameter)
{
    const float current = parameter.getValue();
    const auto& id = parameter.getParameterID();

    // Attribute names are matched exactly; the first one with the ID wins.
    for (int i = 0; i < root.getNumAttributes(); ++i)
    {
        if (root.getAttributeName (i) == id)
        {
            const double value = root.getAttributeValue (i).getDoubleValue();
            if (std::isnan (value))
                return current;
            return (float) juce::jlimit (0.0, 1.0, value);
        }
    }

    return current;
}

// The framework's XML parser walks malformed UTF-8 past the end of its text, so a blob
// whose text is not valid UTF-8 is refused here, as broken XML would be.
bool textIsValidUtf8 (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // the framework refuses it on its own

    const auto* bytes = static_cast<const char*> (data);
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const int textLength = juce::jmin (storedLength, sizeInBytes - 8);
    return textLength <= 0 || juce::CharPointer_UTF8::isValidString (bytes + 8, textLength);
}
} // namespace

void writeState (const ParameterSet& parameters, juce::MemoryBlock& destination)
{
    juce::XmlElement root (rootName);
    for (auto* p : parameters.byIndex)
        root.setAttribute (p->getParameterID(), (double) p->getValue());

    // The framework's container: magic, length placeholder, the text written on one line
    // after the XML declaration, a zero byte, then the real length (size minus 9).
    juce::AudioProcessor::copyXmlToBinary (root, destination);
}

bool restoreParameters (ParameterSet& parameters, const void* data, int sizeInBytes)
{
    if (data == nullptr || ! textIsValidUtf8 (data, sizeInBytes))
        return false;

    // Checks the size, the magic and the stored length (signed; 0 or less is refused), and
    // reads no further than the data when the stored length claims more.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return false;

    if (xml->getTagName().equalsIgnoreCase (rootName))
        for (auto* p : parameters.byIndex)
            p->setValueNotifyingHost (restoredValue (*xml, *p));

    return true;
}
} // namespace cantoria
