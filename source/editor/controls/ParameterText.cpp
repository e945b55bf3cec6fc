/*
 * Turns parameters into the text the editor shows and reads back: control names, knob scale marks,
 * value text in each parameter's unit, and parsing of typed values and note names. Every function
 * chooses its case by the parameter ID string. An ID matching no case falls back to the host name
 * for controlName, to an empty scale for knobScale, and to a plain number for valueText. Scale
 * marks sit at the parameter's raw values but are labelled in the unit valueText shows, so the
 * factors in both must agree.
 */
#include "editor/controls/ParameterText.h"

#include <cmath>

namespace cantoria
{
namespace
{
// Zero or negative gain has no logarithm. For example, 0.5 gives -6.02, shown as "-6.0 dB", and 2
// gives "+6.0 dB".
juce::String decibels (double gain)
{
    if (gain <= 0.0)
        return "-inf dB";

    const auto db = 20.0 * std::log10 (gain);
    // Rounded first, so that a gain a hair below 1 does not read "-0.0".
    const auto shown = std::round (db * 10.0) / 10.0;
    // A gain of 0.999 gives -0.087 tenths, which rounds to -0.0; that compares equal to 0.0, so it
    // prints "0.0 dB".
    return (shown > 0.0 ? "+" : "") + juce::String (shown == 0.0 ? 0.0 : shown, 1) + " dB";
}

// The room has no unit: sizes 1 to 10, as the knob's scale counts them.
juce::String roomSize (double value)
{
    return juce::String (value, 1);
}

juce::String percent (double value)
{
    // For example, 0.456 reads "46 %".
    return juce::String (juce::roundToInt (value * 100.0)) + " %";
}
} // namespace

// Captions of panel controls are bare within their panel ("Speed") and prefixed with the panel
// title elsewhere, lowercased ("Tremolo speed").
juce::String controlName (const juce::RangedAudioParameter& parameter, bool withinPanel)
{
    struct Name
    {
        const char* id;
        const char* panel; // the title of the panel it sits on, or null
        const char* caption;
    };
    static constexpr Name names[] {
        { "MAIN_mainout", nullptr, "Main volume" },
        { "CHORD_volume", nullptr, "Chords volume" },
        { "ADSR_attack_high", nullptr, "Melody attack" },
        { "ADSR_decay_high", nullptr, "Melody decay" },
        { "ADSR_sustain_high", nullptr, "Melody sustain" },
        { "ADSR_release_high", nullptr, "Melody release" },
        { "split_active", nullptr, "Split" },
        { "split_note", nullptr, "Split note" },
        { "low_channel", nullptr, "MIDI channel chords" },
        { "high_channel", nullptr, "MIDI channel melody" },
        { "Transpose", nullptr, "Transpose semitones" },
        { "Octave_Low", nullptr, "Octave chords" },
        { "Octave_High", nullptr, "Octave melody" },
        { "EQ_low", "Equaliser", "Low" },
        { "EQ_mid", "Equaliser", "Middle" },
        { "EQ_high", "Equaliser", "High" },
        { "EQ_eqon", "Equaliser", "On/Off" },
        { "TREM_tremspeed", "Tremolo", "Speed" },
        { "TREM_tremapm", "Tremolo", "Depth" },
        { "TREM_tremon", "Tremolo", "On/Off" },
        { "TREM_stereo", "Tremolo", "Stereo" },
        { "REVERB_reverbmix", "Reverb", "Mix" },
        { "REVERB_reverbrefecl", "Reverb", "Reflections" },
        { "REVERB_roomsize", "Reverb", "Room size" },
        { "REVERB_tail", "Reverb", "Tail" },
        { "REVERB_reverbon", "Reverb", "On/Off" },
        { "CHORUS_chorusdelay", "Chorus", "Speed" },
        { "CHORUS_chorusmix", "Chorus", "Strength" },
        { "CHORUS_choruson", "Chorus", "On/Off" },
    };

    const auto id = parameter.getParameterID();
    for (const auto& n : names)
        if (id == n.id)
            return withinPanel || n.panel == nullptr ? juce::String (n.caption)
                                                     : juce::String (n.panel) + " " + juce::String (n.caption).toLowerCase();
    // An ID not in the table falls back to the host name, cut to 64 characters, with trailing dots
    // removed.
    return parameter.getName (64).trimCharactersAtEnd (".").trim();
}

KnobScale knobScale (const juce::RangedAudioParameter& parameter)
{
    const auto id = parameter.getParameterID();
    KnobScale scale;
    const auto mark = [&] (double value, const juce::String& label, bool neutral = false)
    {
        scale.marks.push_back ({ value, label, neutral });
    };

    if (id.startsWith ("EQ_") && id != "EQ_eqon")
    {
        scale.unit = "dB";
        // Seven marks from -15 to +15 dB, each placed at the gain 10^(dB/20), so +5 dB sits near
        // 1.778; only 0 dB is neutral.
        for (int db = -15; db <= 15; db += 5)
            mark (std::pow (10.0, db / 20.0), (db > 0 ? "+" : "") + juce::String (db), db == 0);
        // The range's ends are the gains of -15 and +15 dB rounded to four places.
        const auto& range = parameter.getNormalisableRange();
        scale.marks.front().value = range.start;
        scale.marks.back().value = range.end;
    }
    else if (id == "TREM_tremspeed")
    {
        scale.unit = "Hz";
        for (int hz = 0; hz <= 10; hz += 2)
            mark (hz, juce::String (hz));
    }
    else if (id == "CHORUS_chorusdelay")
    {
        scale.unit = "Hz";
        for (int hz : { 1, 2, 4, 6, 8 })
            mark (hz, juce::String (hz));
    }
    else if (id == "CHORUS_chorusmix")
    {
        // The sweep's depth, up to 2 ms (see valueText).
        scale.unit = "ms";
        // Places marks at 0.25 to 1.0, labelled in ms by the factor of 2: "0.5", "1", "1.5", "2".
        // For example, "1.0" loses its trailing 0 and then its dot.
        for (int half = 1; half <= 4; ++half)
            mark (half * 0.25, juce::String (half * 0.5, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."));
    }
    else if (id == "REVERB_roomsize")
    {
        scale.unit = "size";
        for (int size = 1; size <= 10; ++size)
            mark (size, juce::String (size));
    }
    else if (id == "TREM_tremapm")
    {
        scale.unit = "%";
        for (int percent = 0; percent <= 100; percent += 25)
            mark (percent / 100.0, juce::String (percent));
    }
    else if (id.startsWith ("REVERB_") && id != "REVERB_reverbon")
    {
        // REVERB_roomsize was taken above, so only the reverb's fractional parameters reach this
        // branch, marked every 20 %.
        scale.unit = "%";
        for (int percent = 0; percent <= 100; percent += 20)
            mark (percent / 100.0, juce::String (percent));
    }
    return scale;
}

std::optional<int> parseNoteName (const juce::String& typed)
{
    // Spaces are dropped, so "F# 3" reads like "F#3".
    const auto text = typed.trim().removeCharacters (" ");
    if (text.isEmpty())
        return std::nullopt;

    constexpr int semitones[] { 9, 11, 0, 2, 4, 5, 7 }; // A to G
    // The letter is upper-cased, but a later lowercase b is a flat, so "bb3" is B flat.
    const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);
    if (letter < 'A' || letter > 'G')
        return std::nullopt;

    int pitch = semitones[letter - 'A'];
    int at = 1;
    // Accidentals stack and may cross the octave: "Cb" gives pitch -1 and "B#" gives 12.
    for (; at < text.length(); ++at)
    {
        const auto c = text[at];
        if (c == '#' || c == (juce::juce_wchar) 0x266f)
            ++pitch;
        else if (c == 'b' || c == (juce::juce_wchar) 0x266d)
            --pitch;
        else
            break;
    }

    // The octave: an optional minus and one or two digits, nothing after them.
    const auto octaveText = text.substring (at);
    const auto digits = octaveText.startsWithChar ('-') ? octaveText.substring (1) : octaveText;
    // "C" alone, "C100" and "C4x" are refused; "C-1" is accepted.
    if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    // getIntValue reads the minus sign as well.
    const auto octave = octaveText.getIntValue();
    // At octave octaveForMiddleC the note is 5 × 12 + pitch, so middle C is 60.
    const auto note = (octave + 5 - octaveForMiddleC) * 12 + pitch;
    // Outside the MIDI note range 0 to 127.
    if (note < 0 || note > 127)
        return std::nullopt;
    return note;
}

std::optional<double> parseTypedValue (const juce::RangedAudioParameter& parameter, const juce::String& typed)
{
    const auto id = parameter.getParameterID();
    auto text = typed.trim();

    if (id == "split_note")
    {
        if (const auto note = parseNoteName (text))
            return *note;
        // "65 (F4)", as the value reads: the number counts.
        text = text.upToFirstOccurrenceOf ("(", false, false).trim();
    }

    // A number: an optional sign, digits, perhaps a decimal point.
    const auto numberEnd = [&]
    {
        int i = 0;
        if (text.startsWithChar ('+') || text.startsWithChar ('-'))
            ++i;
        const auto digitsStart = i;
        while (i < text.length() && (juce::CharacterFunctions::isDigit (text[i]) || text[i] == '.'))
            ++i;
        // The result is -1 when no digit or dot follows the optional sign; ".5" counts and reads
        // as 0.5.
        return i > digitsStart ? i : -1;
    }();
    if (numberEnd < 0)
        return std::nullopt;

    const auto numberText = text.substring (0, numberEnd);
    // Refuses "1.2.3" and "5.".
    if (numberText.indexOfChar ('.') != numberText.lastIndexOfChar ('.') || numberText.endsWithChar ('.'))
        return std::nullopt;

    // What may follow the number: the unit the parameter counts in, in a few spellings.
    const auto unit = text.substring (numberEnd).trim().toLowerCase();
    // A bare number is always accepted. For example, "-3 st" gives -3 for Transpose, and "2 ch"
    // fits both channel IDs through endsWith.
    juce::StringArray units { "" };
    if (id == "Transpose")
        units.addArray ({ "st", "semitone", "semitones" });
    else if (id.startsWith ("Octave"))
        units.addArray ({ "oct", "octave", "octaves" });
    else if (id.endsWith ("channel"))
        units.addArray ({ "ch" });
    if (! units.contains (unit))
        return std::nullopt;

    // The number is returned as typed; this function does not limit it to the parameter's range.
    return numberText.getDoubleValue();
}

juce::String typedValueHint (const juce::RangedAudioParameter& parameter)
{
    const auto range = parameter.getNormalisableRange();
    // The range ends are truncated to whole numbers.
    const auto span = "from " + juce::String ((int) range.start) + " to " + juce::String ((int) range.end);
    if (parameter.getParameterID() == "split_note")
        return "Type a note such as C5, F#3 or Bb2, or a key number " + span + ".";
    return "Type a whole number " + span + ".";
}

juce::String noteName (int midiNote)
{
    // Sharps are used, with the octave number counted from octaveForMiddleC.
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
        // For example, 60 reads "60" followed by C and the octave number octaveForMiddleC.
        return juce::String (note) + " (" + noteName (note) + ")";
    }

    // Any other integer parameter is rounded; anything left shows two decimals.
    if (dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr)
        return juce::String (juce::roundToInt (value));

    return juce::String (value, 2);
}
} // namespace cantoria
