#include "plugin/ParameterSet.h"

#include <cmath>

namespace cantoria
{
namespace
{
template <typename Param, typename... Args>
Param* add (juce::AudioProcessor& processor, ParameterSet& set, int& index, Args&&... args)
{
    auto* p = new Param (std::forward<Args> (args)...);
    processor.addParameter (p); // the framework owns it from here
    set.byIndex[(size_t) index++] = p;
    return p;
}

// The equaliser gains keep the 0.01 step, but on a grid through 1 (0 dB) instead of through
// the lower bound 0.1778: on the framework's grid the default 1 is no legal value, so its
// normalised default came out wrong and a saved 0 dB came back as 0.9978.
juce::NormalisableRange<float> gainRange()
{
    juce::NormalisableRange<float> range { 0.1778f, 5.6234f,
                                           [] (float start, float end, float proportion) { return start + (end - start) * proportion; },
                                           [] (float start, float end, float value) { return (value - start) / (end - start); },
                                           [] (float start, float end, float value)
                                           {
                                               if (value <= start || value >= end)
                                                   return juce::jlimit (start, end, value);
                                               return juce::jlimit (start, end, std::round (value * 100.0f) / 100.0f);
                                           } };
    range.interval = 0.01f;
    return range;
}
} // namespace

void createParameters (juce::AudioProcessor& processor, ParameterSet& s,
                       std::function<juce::String (bool, int)> onOffText)
{
    using F = juce::AudioParameterFloat;
    using I = juce::AudioParameterInt;
    using B = juce::AudioParameterBool;
    int i = 0;

    // Host order: the index here is what hosts and the controller map store.
    s.mainOut = add<F> (processor, s, i, juce::ParameterID { "MAIN_mainout" }, "Main output Vol.", 0.0f, 1.0f, 0.7f);
    s.chordVolume = add<F> (processor, s, i, juce::ParameterID { "CHORD_volume" }, "Chord output Vol.", 0.0f, 1.0f, 1.0f);
    s.attack = add<F> (processor, s, i, juce::ParameterID { "ADSR_attack_high" }, "Attack upper", 0.0f, 1.0f, 0.0f);
    s.decay = add<F> (processor, s, i, juce::ParameterID { "ADSR_decay_high" }, "Decay upper", 0.0f, 1.0f, 0.0f);
    s.sustain = add<F> (processor, s, i, juce::ParameterID { "ADSR_sustain_high" }, "Sustain upper", 0.0f, 1.0f, 1.0f);
    s.release = add<F> (processor, s, i, juce::ParameterID { "ADSR_release_high" }, "Release upper", 0.01f, 1.0f, 0.01f);
    s.splitActive = add<B> (processor, s, i, juce::ParameterID { "split_active" }, "Split", true,
                            juce::AudioParameterBoolAttributes().withLabel ("Split is active").withStringFromValueFunction (std::move (onOffText)));
    s.splitNote = add<I> (processor, s, i, juce::ParameterID { "split_note" }, "Split note", 0, 127, 65);
    s.lowChannel = add<I> (processor, s, i, juce::ParameterID { "low_channel" }, "Midi channel chords", 1, 16, 2);
    s.highChannel = add<I> (processor, s, i, juce::ParameterID { "high_channel" }, "Midi channel melody", 1, 16, 1);
    s.transpose = add<I> (processor, s, i, juce::ParameterID { "Transpose" }, "Transpose semitone", -24, 24, 0);
    s.octaveLow = add<I> (processor, s, i, juce::ParameterID { "Octave_Low" }, "Transpose octave chords", -5, 5, 0);
    s.octaveHigh = add<I> (processor, s, i, juce::ParameterID { "Octave_High" }, "Transpose octave melody", -5, 5, 0);
    // Linear gain factors for -15 dB and +15 dB.
    s.eqLow = add<F> (processor, s, i, juce::ParameterID { "EQ_low" }, "EQ Low", gainRange(), 1.0f);
    s.eqMid = add<F> (processor, s, i, juce::ParameterID { "EQ_mid" }, "EQ Mid", gainRange(), 1.0f);
    s.eqHigh = add<F> (processor, s, i, juce::ParameterID { "EQ_high" }, "EQ High", gainRange(), 1.0f);
    s.eqOn = add<B> (processor, s, i, juce::ParameterID { "EQ_eqon" }, "EQ On/Off", false);
    s.tremSpeed = add<F> (processor, s, i, juce::ParameterID { "TREM_tremspeed" }, "Tremolo Speed", 0.0f, 10.0f, 3.0f);
    s.tremAmplitude = add<F> (processor, s, i, juce::ParameterID { "TREM_tremapm" }, "Tremolo Amplitude", 0.0f, 1.0f, 0.5f);
    s.tremOn = add<B> (processor, s, i, juce::ParameterID { "TREM_tremon" }, "Tremolo On/Off", false);
    s.tremStereo = add<B> (processor, s, i, juce::ParameterID { "TREM_stereo" }, "Tremolo Stereo", false);
    s.reverbMix = add<F> (processor, s, i, juce::ParameterID { "REVERB_reverbmix" }, "Reverb Mix", 0.0f, 1.0f, 0.3f);
    s.reverbReflection = add<F> (processor, s, i, juce::ParameterID { "REVERB_reverbrefecl" }, "Reverb Reflection Fact.", 0.0f, 1.0f, 0.3f);
    s.roomSize = add<F> (processor, s, i, juce::ParameterID { "REVERB_roomsize" }, "Reverb Room Size", 1.0f, 10.0f, 1.0f);
    s.reverbTail = add<F> (processor, s, i, juce::ParameterID { "REVERB_tail" }, "Reverb Tail", 0.0f, 1.0f, 0.2f);
    s.reverbOn = add<B> (processor, s, i, juce::ParameterID { "REVERB_reverbon" }, "Reverb  On/Off", false);
    s.chorusSpeed = add<F> (processor, s, i, juce::ParameterID { "CHORUS_chorusdelay" }, "Chorus Speed.", 0.3f, 8.0f, 3.0f);
    s.chorusMix = add<F> (processor, s, i, juce::ParameterID { "CHORUS_chorusmix" }, "Chorus Streng.", 0.1f, 1.0f, 0.5f);
    s.chorusOn = add<B> (processor, s, i, juce::ParameterID { "CHORUS_choruson" }, "Chorus  On/Off", false);

    jassert (i == (int) s.byIndex.size());
}
} // namespace cantoria
