#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace cantoria
{
// A parameter's value as a musician reads it, in the unit the engine gives it: decibels for
// volumes and equaliser gains, seconds for envelope times, hertz for rates, a note name for
// the split point. Parameters without a unit show their number.
juce::String valueText (const juce::RangedAudioParameter& parameter, double value);

// The value a person typed, read as the display writes it: a number with or without the
// parameter's unit, and for the split note also a note name ("C5", "F#3", "Bb2") or the
// display's "65 (F4)". Nothing for text that is no such value (the caller keeps the old one).
// Integer parameters only: they are the ones a person types into.
std::optional<double> parseTypedValue (const juce::RangedAudioParameter& parameter, const juce::String& text);

// A short hint of what parseTypedValue takes for a parameter.
juce::String typedValueHint (const juce::RangedAudioParameter& parameter);

// The MIDI note of a note name with its octave ("C4" is 60, "F#3", "Bb2", "e♭5"), or nothing.
std::optional<int> parseNoteName (const juce::String& text);

// The one name the editor gives a parameter's control, in full words, wherever it names it:
// captions, tooltips, the controller menu, screen readers ("Chorus strength"). The host
// keeps the parameter's own name. `withinPanel` leaves out the word a panel's title already
// says ("Strength" on the chorus panel).
juce::String controlName (const juce::RangedAudioParameter& parameter, bool withinPanel = false);

// The marks a knob's scale prints, in the parameter's own unit: where each stands (a value of
// the parameter) and what it reads; the neutral one (0 dB) stands out. Empty for parameters
// without a knob.
struct ScaleMark
{
    double value;
    juce::String label;
    bool neutral = false;
};
struct KnobScale
{
    std::vector<ScaleMark> marks;
    juce::String unit;
};
KnobScale knobScale (const juce::RangedAudioParameter& parameter);

// A knob carries its scale to its look in these properties: an array of [value, label,
// neutral] and the unit's text.
inline const juce::Identifier scaleMarksProperty { "scaleMarks" }, scaleUnitProperty { "scaleUnit" };

// "F4" for 65: middle C (60) is C4, as on the on-screen keyboard.
juce::String noteName (int midiNote);

// Middle C's octave number, shared by the keyboard's labels and the split note.
inline constexpr int octaveForMiddleC = 4;
} // namespace cantoria
