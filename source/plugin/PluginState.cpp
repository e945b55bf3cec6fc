#include "plugin/PluginState.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace cantoria
{
namespace
{
constexpr const char* rootName = "Cantoria";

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

// A recogniser for the XML we write, strict wherever the framework's parser is lenient, so
// that whatever it accepts the parser reads the same way, never deeper.
class PlainXmlScanner
{
public:
    PlainXmlScanner (const char* text, size_t size) : p (text), end (text + size)
    {
        // The framework's strings end at a zero byte; so does what its parser reads.
        if (const void* zero = std::memchr (text, 0, size))
            end = static_cast<const char*> (zero);
    }

    bool documentElementWithin (int maxDepth)
    {
        if (! skipMisc())
            return false;

        int depth = 0;

        for (;;)
        {
            // An element's start tag.
            if (! skip ("<") || ! name())
                return false;
            if (++depth > maxDepth)
                return false;

            for (;;)
            {
                spaces();
                if (skip ("/>"))
                {
                    --depth;
                    break;
                }
                if (skip (">"))
                    break;
                if (! name())
                    return false;
                spaces();
                if (! skip ("="))
                    return false;
                spaces();
                if (! quotedValue())
                    return false;
            }

            // Content: text, comments and end tags up to the next element, or the end of the root.
            for (;;)
            {
                if (depth == 0)
                    return true;
                if (! characterData())
                    return false;
                if (const auto skipped = commentOrInstruction(); skipped != Markup::none)
                {
                    if (skipped == Markup::unterminated)
                        return false;
                }
                else if (skip ("</"))
                {
                    if (! name())
                        return false;
                    spaces();
                    if (! skip (">"))
                        return false;
                    --depth;
                }
                else if (startsWith ("<!"))
                {
                    return false; // CDATA or a declaration: never in our files
                }
                else
                {
                    break; // a child element
                }
            }
        }
    }

private:
    bool startsWith (std::string_view s) const
    {
        return (size_t) (end - p) >= s.size() && std::memcmp (p, s.data(), s.size()) == 0;
    }

    bool skip (std::string_view s)
    {
        if (! startsWith (s))
            return false;
        p += s.size();
        return true;
    }

    bool skipPast (std::string_view terminator)
    {
        const std::string_view rest (p, (size_t) (end - p));
        const auto at = rest.find (terminator);
        if (at == std::string_view::npos)
            return false;
        p += at + terminator.size();
        return true;
    }

    void spaces()
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    enum class Markup { none, skipped, unterminated };

    // A comment or a processing instruction (such as the declaration), skipped whole.
    Markup commentOrInstruction()
    {
        if (skip ("<!--"))
            return skipPast ("-->") ? Markup::skipped : Markup::unterminated;
        if (skip ("<?"))
            return skipPast ("?>") ? Markup::skipped : Markup::unterminated;
        return Markup::none;
    }

    // Whitespace, comments and processing instructions before the root.
    bool skipMisc()
    {
        for (;;)
        {
            spaces();
            const auto skipped = commentOrInstruction();
            if (skipped != Markup::skipped)
                return skipped == Markup::none;
        }
    }

    // ASCII names only: the parser's own rule for other characters depends on the locale.
    bool name()
    {
        const auto isNameChar = [] (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        };
        const auto* start = p;
        while (p != end && isNameChar (*p))
            ++p;
        return p != start;
    }

    // The five named entities and well-formed character references of a Unicode character
    // (the framework's writer escapes control characters so). Anything else makes the parser
    // look past the reference, or yields text that is no UTF-8.
    bool entity()
    {
        for (std::string_view e : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (skip (e))
                return true;

        if (! skip ("&#"))
            return false;

        const bool hex = skip ("x") || skip ("X");
        long value = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p, ++digits)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);
            if (digit < 0 || (! hex && digit > 9) || digits >= 8)
                return false;
            value = value * (hex ? 16 : 10) + digit;
        }

        const bool isCharacter = value > 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
        return digits > 0 && isCharacter && skip (";");
    }

    bool quotedValue()
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;

        const char quote = *p++;
        while (p != end && *p != quote)
        {
            if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        return skip (std::string_view (&quote, 1));
    }

    bool characterData()
    {
        while (p != end && *p != '<')
        {
            if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        return p != end;
    }

    const char* p;
    const char* end;
};

// The normalised value a state gives one parameter. A value that is not a number keeps the
// current one, and anything outside 0..1 is limited to it before rounding to single
// precision: a bool would otherwise store it unchanged, and NaN would pass a float
// parameter's range limit untouched.
float restoredValue (const juce::var* attribute, const juce::RangedAudioParameter& parameter)
{
    const float current = parameter.getValue();
    if (attribute == nullptr)
        return current;

    // Our own number reading: the framework's overflows a signed int on exponents such as
    // "1e999", and the C library's follows the host's locale. Text that is not a number reads
    // as 0, as before; a number beyond a double's range pins to an end or reads as 0.
    const auto text = attribute->toString().trimStart().toStdString();
    const char* first = text.data();
    if (first != text.data() + text.size() && *first == '+')
        ++first;
    double value = 0.0;
    if (std::from_chars (first, text.data() + text.size(), value).ec == std::errc::result_out_of_range)
    {
        // Beyond a double's range: huge values pin to the ends, tiny ones are 0.
        const auto e = text.find_first_of ("eE");
        const bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
        const bool negative = *first == '-';
        value = tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (std::isnan (value))
        return current;
    return (float) juce::jlimit (0.0, 1.0, value);
}
} // namespace

bool isPlainXml (const char* text, std::size_t numBytes, std::size_t maxBytes, int maxDepth)
{
    // The framework's parser walks malformed UTF-8 past the end of its text.
    return text != nullptr && numBytes <= maxBytes
        && juce::CharPointer_UTF8::isValidString (text, (int) numBytes)
        && PlainXmlScanner (text, numBytes).documentElementWithin (maxDepth);
}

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
    // A state has one element and no children; refusing anything else before parsing keeps
    // the parser's time and stack bounded whatever a project file holds.
    const auto text = stateText (data, sizeInBytes);
    if (text.empty() || ! isPlainXml (text.data(), text.size(), maxStateTextBytes, 1))
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return false;

    if (xml->getTagName().equalsIgnoreCase (rootName))
    {
        // One pass over the attributes: looking each ID up by index would walk the list
        // again for every attribute. The first attribute with a parameter's exact ID wins.
        juce::NamedValueSet attributes;
        attributes.setFromXmlAttributes (*xml);

        constexpr auto count = std::tuple_size_v<decltype (parameters.byIndex)>;
        std::array<juce::Identifier, count> ids;
        for (size_t i = 0; i < count; ++i)
            ids[i] = parameters.byIndex[i]->getParameterID();

        std::array<const juce::var*, count> found {};
        for (const auto& attribute : attributes)
        {
            // The set decodes names starting "base64:" into binary values: no ID of ours.
            if (attribute.value.isBinaryData())
                continue;

            for (size_t i = 0; i < count; ++i)
                if (found[i] == nullptr && attribute.name == ids[i])
                    found[i] = &attribute.value;
        }

        for (size_t i = 0; i < count; ++i)
            parameters.byIndex[i]->setValueNotifyingHost (restoredValue (found[i], *parameters.byIndex[i]));
    }

    return true;
}
} // namespace cantoria
