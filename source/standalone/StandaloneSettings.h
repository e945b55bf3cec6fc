#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace cantoria
{
// The standalone app's settings file (audio device, window, the last state) is read by the
// framework's XML parser, which recurses once per nesting level and loops for ever on some
// texts: a damaged file crashed the app at every start. Before the framework sees it, the file
// is read here by our bounded reader; one that cannot be used is renamed aside (the few newest
// kept), said on the error stream, and the app starts with its defaults. A usable one is
// rewritten in the framework's own form when it differs from it, so that the framework only
// ever parses what its writer wrote.
//
// Returns false when the file could not be used and could not be moved either: the app must
// then run without a settings file.
[[nodiscard]] bool prepareStandaloneSettings (const juce::File& settingsFile);

inline constexpr std::size_t maxStandaloneSettingsBytes = 1024 * 1024;
inline constexpr int maxStandaloneSettingsDepth = 8;

// True when `text` is "<size>.<base64>" and the size is one the text can hold: the framework's
// MemoryBlock::fromBase64Encoding allocates the size it is told before looking at the text.
bool isPlausibleBase64Block (juce::StringRef text);
} // namespace cantoria
