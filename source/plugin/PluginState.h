#pragma once

#include "plugin/ParameterSet.h"

#include <cstddef>

namespace cantoria
{
// The saved project state: the 29 normalised parameter values as attributes of one
// "Cantoria" element, in the framework's binary XML container (magic "VC2!", length,
// single-line UTF-8 text, zero byte).
void writeState (const ParameterSet& parameters, juce::MemoryBlock& destination);

// Applies a saved state to the parameters, every one of them notifying once. Returns true
// when the blob held an XML element at all (whatever its name): the engine must then be
// reset and its banks expanded again. Damaged values never leave a parameter out of range.
// A state larger than `maxStateTextBytes` or with any child element is refused unparsed.
bool restoreParameters (ParameterSet& parameters, const void* data, int sizeInBytes);

// A state we write is about 800 bytes; anything far beyond is no state of ours.
inline constexpr std::size_t maxStateTextBytes = 32 * 1024;

// XML from outside (saved states, the controller map file) is checked with this before the
// framework's parser sees it: that parser recurses once per nesting level, so deep text
// would overflow a host thread's stack. True when the text is valid UTF-8 of at most
// `maxBytes`, and its document element is well formed in a plain subset of XML (no DOCTYPE,
// no CDATA, only the five named entities) nested no deeper than `maxDepth` elements.
// Reads each byte once; text after the document element is not looked at, nor parsed.
bool isPlainXml (const char* text, std::size_t numBytes, std::size_t maxBytes, int maxDepth);
} // namespace cantoria
