#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace cantoria
{
// A saved state as a file of its own: "Load a saved state..." and "Save current state..." of
// the standalone's menu. The file is read by our bounded reader (a FIFO is never opened, a
// device or a link to one never read, a file larger than any state refused) and written only as
// a regular file, never through a device; failures come back as a sentence for the window.
juce::Result loadStateFile (const juce::File& file, juce::AudioProcessor& processor);
juce::Result saveStateFile (const juce::File& file, juce::AudioProcessor& processor);

// A state file larger than this is no state of ours (one is about a kilobyte).
inline constexpr std::size_t maxStateFileBytes = 1024 * 1024;
} // namespace cantoria
