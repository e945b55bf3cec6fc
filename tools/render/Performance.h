#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace cantoria::render
{
// Longest performance the renderer plays: a broken tempo map or a stray event far in the
// future must not fill the disk.
inline constexpr double kMaxPerformanceSeconds = 3'600.0;

// What a MIDI file may hold, so that memory and time stay bounded whatever the file claims.
// Real performances are far smaller: an hour of dense playing is some 100,000 events.
inline constexpr std::size_t kMaxMidiFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxMidiEvents = 1'000'000;

// Every track of a MIDI file merged into one sequence, time stamps in seconds.
struct Performance
{
    juce::MidiMessageSequence events;
    double lengthSeconds = 0.0; // time of the last event, meta events included
};

// Reads a Standard MIDI File and applies its tempo map. Events at one instant keep their
// track order, note-offs first within a track. Anything malformed, cut short or beyond the
// limits above is refused with a one-line reason that names `description`.
juce::Result loadPerformance (const void* data, size_t size, const juce::String& description, Performance& result);
juce::Result loadPerformance (const juce::File& file, Performance& result);
} // namespace cantoria::render
