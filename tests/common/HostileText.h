#pragma once

// Outside input built to hurt, shared by the processor tests, the host tests and the
// benchmarks: deep nesting, long attribute lists, state blobs around any text.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cantoria::test
{
inline std::string repeat (const std::string& s, size_t times)
{
    std::string result;
    result.reserve (s.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += s;
    return result;
}

inline const std::string xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// <root attributes><a><a>...</a></a></root>: seven bytes a level.
inline std::string nestedElements (const std::string& root, size_t levels, const std::string& rootAttributes = {})
{
    return "<" + root + rootAttributes + ">" + repeat ("<a>", levels) + repeat ("</a>", levels) + "</" + root + ">";
}

// Attributes that match no parameter, junk0="0" junk1="0" ..., as many as `count` or as fit
// in `maxBytes`, whichever is fewer.
inline std::string junkAttributes (size_t count, size_t maxBytes = SIZE_MAX)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
    {
        const auto next = " junk" + std::to_string (i) + "=\"0\"";
        if (s.size() + next.size() > maxBytes)
            break;
        s += next;
    }
    return s;
}

// The framework's state container around `text`: magic, length, text, zero byte.
inline juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace cantoria::test
