#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cantoria
{
// A parameter's value as a musician reads it, in the unit the engine gives it: decibels for
// volumes and equaliser gains, seconds for envelope times, hertz for rates, a note name for
// the split point. Parameters without a unit show their number.
juce::String valueText (const juce::RangedAudioParameter& parameter, double value);

// "F4" for 65: middle C (60) is C4, as on the on-screen keyboard.
juce::String noteName (int midiNote);

// Middle C's octave number, shared by the keyboard's labels and the split note.
inline constexpr int octaveForMiddleC = 4;
} // namespace cantoria
