#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cantoria
{
// XML from outside (saved states, the controller map file) is read by this reader, never by
// the framework's parser: that one recurses once per nesting level (deep text overflows a host
// thread's stack), and some documents of a few kilobytes keep it busy for minutes. This one
// reads each byte once, keeps no recursion and accepts only a plain subset of XML: valid
// UTF-8 (a byte order mark in front is skipped), no DOCTYPE, no CDATA, the five named entities and character references of Unicode
// characters, ASCII names. Comments, processing instructions and text are skipped; a zero byte
// ends the text, and nothing after the document element is looked at.
struct PlainXmlElement
{
    int depth = 1; // 1 for the document element, 2 for its children, ...
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // document order, values decoded

    // The value of the first attribute with exactly this name, or nullptr.
    const std::string* attribute (std::string_view attributeName) const noexcept;
};

// The elements of the document in document order (the document element first), or nothing
// when the text is longer than `maxBytes`, nests deeper than `maxDepth` elements, or is not
// well formed in the subset above.
// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool isValidUtf8 (std::string_view text) noexcept;

std::optional<std::vector<PlainXmlElement>> readPlainXml (std::string_view text, std::size_t maxBytes, int maxDepth);
} // namespace cantoria
