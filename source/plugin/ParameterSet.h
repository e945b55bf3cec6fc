#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cantoria
{
// Non-owning pointers to the 29 parameters, made once at construction so that
// the audio thread never looks a parameter up by its ID. The framework owns them.
struct ParameterSet
{
    juce::AudioParameterFloat* mainOut = nullptr;        // MAIN_mainout
    juce::AudioParameterFloat* chordVolume = nullptr;    // CHORD_volume
    juce::AudioParameterFloat* attack = nullptr;         // ADSR_attack_high
    juce::AudioParameterFloat* decay = nullptr;          // ADSR_decay_high
    juce::AudioParameterFloat* sustain = nullptr;        // ADSR_sustain_high
    juce::AudioParameterFloat* release = nullptr;        // ADSR_release_high
    juce::AudioParameterBool* splitActive = nullptr;     // split_active
    juce::AudioParameterInt* splitNote = nullptr;        // split_note
    juce::AudioParameterInt* lowChannel = nullptr;       // low_channel
    juce::AudioParameterInt* highChannel = nullptr;      // high_channel
    juce::AudioParameterInt* transpose = nullptr;        // Transpose
    juce::AudioParameterInt* octaveLow = nullptr;        // Octave_Low
    juce::AudioParameterInt* octaveHigh = nullptr;       // Octave_High
    juce::AudioParameterFloat* eqLow = nullptr;          // EQ_low
    juce::AudioParameterFloat* eqMid = nullptr;          // EQ_mid
    juce::AudioParameterFloat* eqHigh = nullptr;         // EQ_high
    juce::AudioParameterBool* eqOn = nullptr;            // EQ_eqon
    juce::AudioParameterFloat* tremSpeed = nullptr;      // TREM_tremspeed
    juce::AudioParameterFloat* tremAmplitude = nullptr;  // TREM_tremapm
    juce::AudioParameterBool* tremOn = nullptr;          // TREM_tremon
    juce::AudioParameterBool* tremStereo = nullptr;      // TREM_stereo
    juce::AudioParameterFloat* reverbMix = nullptr;      // REVERB_reverbmix
    juce::AudioParameterFloat* reverbReflection = nullptr; // REVERB_reverbrefecl
    juce::AudioParameterFloat* roomSize = nullptr;       // REVERB_roomsize
    juce::AudioParameterFloat* reverbTail = nullptr;     // REVERB_tail
    juce::AudioParameterBool* reverbOn = nullptr;        // REVERB_reverbon
    juce::AudioParameterFloat* chorusSpeed = nullptr;    // CHORUS_chorusdelay
    juce::AudioParameterFloat* chorusMix = nullptr;      // CHORUS_chorusmix
    juce::AudioParameterBool* chorusOn = nullptr;        // CHORUS_choruson

    // The same parameters in host order (the index the controller map stores).
    std::array<juce::RangedAudioParameter*, 29> byIndex {};

    // A switch counts as on from 0.5: a controller may store a value in between.
    static bool isOn (const juce::AudioParameterBool* p) noexcept
    {
        return static_cast<const juce::AudioProcessorParameter*> (p)->getValue() >= 0.5f;
    }
};

// Creates the 29 parameters in host order, hands them to the processor and fills `set`.
void createParameters (juce::AudioProcessor& processor, ParameterSet& set,
                       std::function<juce::String (bool, int)> onOffText);
} // namespace cantoria
