#include "editor/controls/ParameterText.h"

#include <cmath>

namespace cantoria
{
namespace
{
juce::String decibels (double gain)
{
    if (gain <= 0.0)
        return "-inf dB";

    const auto db = 20.0 * std::log10 (gain);
    // Rounded first, so that a gain a hair below 1 does not read "-0.0".
    const auto shown = std::round (db * 10.0) / 10.0;
    return (shown > 0.0 ? "+" : "") + juce::String (shown == 0.0 ? 0.0 : shown, 1) + " dB";
}

// The room runs from size 1 to size 10, as the knob's scale counts.
juce::String roomSize (double value)
{
    return "size " + juce::String (value, 1) + " of 10";
}

juce::String percent (double value)
{
    return juce::String (juce::roundToInt (value * 100.0)) + " %";
}
} // namespace

juce::String noteName (int midiNote)
{
    return juce::MidiMessage::getMidiNoteName (midiNote, true, true, octaveForMiddleC);
}

juce::String valueText (const juce::RangedAudioParameter& parameter, double value)
{
    const auto id = parameter.getParameterID();

    // The output gain runs from -30 dB to +10 dB over the fader (the render loop's formula).
    if (id == "MAIN_mainout")
        return juce::String (value * 40.0 - 30.0, 1) + " dB";

    if (id == "CHORD_volume" || id.startsWith ("EQ_"))
        return decibels (value);

    // The envelope runs 3 seconds per unit of attack, decay and release.
    if (id == "ADSR_attack_high" || id == "ADSR_decay_high" || id == "ADSR_release_high")
        return juce::String (value * 3.0, 2) + " s";

    if (id == "TREM_tremspeed" || id == "CHORUS_chorusdelay")
        return juce::String (value, 2) + " Hz";

    // The chorus sweeps up to 2 ms.
    if (id == "CHORUS_chorusmix")
        return juce::String (value * 2.0, 2) + " ms";

    if (id == "ADSR_sustain_high" || id == "TREM_tremapm" || id.startsWith ("REVERB_"))
        return id == "REVERB_roomsize" ? roomSize (value) : percent (value);

    if (id == "split_note")
    {
        const auto note = juce::roundToInt (value);
        return juce::String (note) + " (" + noteName (note) + ")";
    }

    if (dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr)
        return juce::String (juce::roundToInt (value));

    return juce::String (value, 2);
}
} // namespace cantoria
