#include "plugin/files/PlainXml.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace cantoria
{
const std::string* PlainXmlElement::attribute (std::string_view attributeName) const noexcept
{
    for (const auto& [name, value] : attributes)
        if (name == attributeName)
            return &value;
    return nullptr;
}

namespace
{
class PlainXmlReader
{
public:
    explicit PlainXmlReader (std::string_view text) : p (text.data()), end (text.data() + text.size())
    {
        // The framework's strings end at a zero byte, and so did every reader of these texts.
        if (const void* zero = std::memchr (text.data(), 0, text.size()))
            end = static_cast<const char*> (zero);
    }

    bool documentElement (int maxDepth, std::vector<PlainXmlElement>& elements)
    {
        if (! skipMisc())
            return false;

        int depth = 0;

        for (;;)
        {
            // An element's start tag.
            if (! skip ("<"))
                return false;
            const auto tag = name();
            if (tag.empty() || ++depth > maxDepth)
                return false;

            auto& element = elements.emplace_back();
            element.depth = depth;
            element.name = tag;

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
                const auto attributeName = name();
                if (attributeName.empty())
                    return false;
                spaces();
                if (! skip ("="))
                    return false;
                spaces();
                std::string value;
                if (! quotedValue (value))
                    return false;
                element.attributes.emplace_back (attributeName, std::move (value));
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
                    // As the framework's parser did, an end tag closes the open element
                    // whatever name it gives.
                    if (name().empty())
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

    // ASCII names only: other characters' status would depend on the reader's locale.
    std::string_view name()
    {
        const auto isNameChar = [] (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        };
        const auto* start = p;
        while (p != end && isNameChar (*p))
            ++p;
        return { start, (size_t) (p - start) };
    }

    // The five named entities and well-formed character references of a Unicode character
    // (the framework's writer escapes control characters so); appends what it stands for.
    bool entity (std::string* decoded)
    {
        static constexpr std::pair<std::string_view, char> named[] = {
            { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' }
        };
        for (const auto& [text, character] : named)
        {
            if (skip (text))
            {
                if (decoded != nullptr)
                    decoded->push_back (character);
                return true;
            }
        }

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
        if (digits == 0 || ! isCharacter || ! skip (";"))
            return false;

        if (decoded != nullptr)
        {
            char utf8[4];
            const auto length = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor ((juce::juce_wchar) value);
            juce::CharPointer_UTF8 (utf8).write ((juce::juce_wchar) value);
            decoded->append (utf8, length);
        }
        return true;
    }

    bool quotedValue (std::string& decoded)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;

        const char quote = *p++;
        while (p != end && *p != quote)
        {
            if (*p == '&')
            {
                if (! entity (&decoded))
                    return false;
            }
            else
            {
                decoded.push_back (*p++);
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
                if (! entity (nullptr))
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
} // namespace

bool isValidUtf8 (std::string_view text) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const auto* const end = p + text.size();

    while (p != end)
    {
        const unsigned c = *p++;
        if (c < 0x80)
            continue;

        // The first byte gives the length and the range the second byte must lie in, which
        // rules out overlong forms, encoded surrogates and anything above U+10FFFF.
        int continuation = 0;
        unsigned low = 0x80, high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf)      { continuation = 1; }
        else if (c == 0xe0)              { continuation = 2; low = 0xa0; }
        else if (c == 0xed)              { continuation = 2; high = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef) { continuation = 2; }
        else if (c == 0xf0)              { continuation = 3; low = 0x90; }
        else if (c >= 0xf1 && c <= 0xf3) { continuation = 3; }
        else if (c == 0xf4)              { continuation = 3; high = 0x8f; }
        else                             { return false; }

        if (end - p < continuation || *p < low || *p > high)
            return false;
        ++p;
        for (int i = 1; i < continuation; ++i, ++p)
            if (*p < 0x80 || *p > 0xbf)
                return false;
    }
    return true;
}

std::optional<std::vector<PlainXmlElement>> readPlainXml (std::string_view text, std::size_t maxBytes, int maxDepth)
{
    if (text.data() == nullptr || text.size() > maxBytes)
        return std::nullopt;

    // One rule for every text we read: a byte order mark, as editors write one, is skipped.
    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);

    if (! isValidUtf8 (text))
        return std::nullopt;

    std::vector<PlainXmlElement> elements;
    if (! PlainXmlReader (text).documentElement (maxDepth, elements))
        return std::nullopt;
    return elements;
}
} // namespace cantoria
