#pragma once

#include "engine/Config.h"
#include "engine/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace cantoria
{
// Each parameter by name, for code that reads or writes one in particular. The table below
// says which row fills which pointer; the framework owns the parameters.
struct NamedParameters
{
    juce::AudioParameterFloat* mainOut = nullptr;
    juce::AudioParameterFloat* chordVolume = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* decay = nullptr;
    juce::AudioParameterFloat* sustain = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterBool* splitActive = nullptr;
    juce::AudioParameterInt* splitNote = nullptr;
    juce::AudioParameterInt* lowChannel = nullptr;
    juce::AudioParameterInt* highChannel = nullptr;
    juce::AudioParameterInt* transpose = nullptr;
    juce::AudioParameterInt* octaveLow = nullptr;
    juce::AudioParameterInt* octaveHigh = nullptr;
    juce::AudioParameterFloat* eqLow = nullptr;
    juce::AudioParameterFloat* eqMid = nullptr;
    juce::AudioParameterFloat* eqHigh = nullptr;
    juce::AudioParameterBool* eqOn = nullptr;
    juce::AudioParameterFloat* tremSpeed = nullptr;
    juce::AudioParameterFloat* tremAmplitude = nullptr;
    juce::AudioParameterBool* tremOn = nullptr;
    juce::AudioParameterBool* tremStereo = nullptr;
    juce::AudioParameterFloat* reverbMix = nullptr;
    juce::AudioParameterFloat* reverbReflection = nullptr;
    juce::AudioParameterFloat* roomSize = nullptr;
    juce::AudioParameterFloat* reverbTail = nullptr;
    juce::AudioParameterBool* reverbOn = nullptr;
    juce::AudioParameterFloat* chorusSpeed = nullptr;
    juce::AudioParameterFloat* chorusMix = nullptr;
    juce::AudioParameterBool* chorusOn = nullptr;
};

// In the order of the alternatives of ParameterSlot.
enum class ParameterKind
{
    floating,
    integer,
    boolean
};

// The named pointer a row fills; its type is the parameter's kind.
using ParameterSlot = std::variant<juce::AudioParameterFloat* NamedParameters::*, juce::AudioParameterInt* NamedParameters::*,
                                   juce::AudioParameterBool* NamedParameters::*>;

// The step of a floating parameter.
enum class FloatGrid
{
    hundredths,       // the framework's 0.01 step, counted from the lower bound
    hundredthsFromOne // 0.01 through 1, so that a gain's default (1, 0 dB) lies on the grid
};

// The engine setting a parameter's value is written into, and the kind of value it takes.
// `apply` gets the real value: a float, an integer as a float, a switch as 1 or 0.
struct EngineFeed
{
    void (*apply) (EngineSettings&, float value) noexcept;
    ParameterKind takes;
};

namespace feed_detail
{
template <typename T>
constexpr ParameterKind kindOf() noexcept
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, bool>);
    if constexpr (std::is_same_v<T, float>)
        return ParameterKind::floating;
    else if constexpr (std::is_same_v<T, int>)
        return ParameterKind::integer;
    else
        return ParameterKind::boolean;
}

template <typename T>
constexpr void store (T& target, float value) noexcept
{
    if constexpr (std::is_same_v<T, bool>)
        target = value >= 0.5f;
    else
        target = static_cast<T> (value);
}

template <typename Object, auto member>
using MemberType = std::remove_reference_t<decltype (std::declval<Object&>().*member)>;
} // namespace feed_detail

// Feeds a member of EngineSettings.
template <auto member>
inline constexpr EngineFeed setting { [] (EngineSettings& s, float value) noexcept { feed_detail::store (s.*member, value); },
                                      feed_detail::kindOf<feed_detail::MemberType<EngineSettings, member>>() };

// Feeds a member of the effect settings.
template <auto member>
inline constexpr EngineFeed effect { [] (EngineSettings& s, float value) noexcept { feed_detail::store (s.effects.*member, value); },
                                     feed_detail::kindOf<feed_detail::MemberType<EffectSettings, member>>() };

// One parameter. Ranges and defaults are real values; a switch runs from 0 to 1.
struct ParameterRow
{
    const char* id;   // stored by hosts, states and automation: never changes
    const char* name; // shown by hosts
    ParameterSlot slot;
    float minimum, maximum, defaultValue;
    EngineFeed feed;
    FloatGrid grid = FloatGrid::hundredths;
    const char* label = ""; // a switch with a label spells its own "On" and "Off"

    constexpr ParameterKind kind() const noexcept { return static_cast<ParameterKind> (slot.index()); }
};

// Every parameter, in host order: the index is what hosts, the controller map and the
// factory presets store. Add new ones at the end; never rename, reorder or re-range a row.
inline constexpr std::array kParameterTable {
    ParameterRow { "MAIN_mainout", "Main output Vol.", &NamedParameters::mainOut, 0.0f, 1.0f, 0.7f, setting<&EngineSettings::mainOut> },
    ParameterRow { "CHORD_volume", "Chord output Vol.", &NamedParameters::chordVolume, 0.0f, 1.0f, 1.0f, setting<&EngineSettings::chordVolume> },
    ParameterRow { "ADSR_attack_high", "Attack upper", &NamedParameters::attack, 0.0f, 1.0f, 0.0f, setting<&EngineSettings::attack> },
    ParameterRow { "ADSR_decay_high", "Decay upper", &NamedParameters::decay, 0.0f, 1.0f, 0.0f, setting<&EngineSettings::decay> },
    ParameterRow { "ADSR_sustain_high", "Sustain upper", &NamedParameters::sustain, 0.0f, 1.0f, 1.0f, setting<&EngineSettings::sustain> },
    ParameterRow { "ADSR_release_high", "Release upper", &NamedParameters::release, 0.01f, 1.0f, 0.01f, setting<&EngineSettings::release> },
    ParameterRow { "split_active", "Split", &NamedParameters::splitActive, 0.0f, 1.0f, 1.0f, setting<&EngineSettings::splitActive>, {}, "Split is active" },
    ParameterRow { "split_note", "Split note", &NamedParameters::splitNote, 0.0f, 127.0f, 65.0f, setting<&EngineSettings::splitNote> },
    ParameterRow { "low_channel", "Midi channel chords", &NamedParameters::lowChannel, 1.0f, 16.0f, 2.0f, setting<&EngineSettings::lowChannel> },
    ParameterRow { "high_channel", "Midi channel melody", &NamedParameters::highChannel, 1.0f, 16.0f, 1.0f, setting<&EngineSettings::highChannel> },
    ParameterRow { "Transpose", "Transpose semitone", &NamedParameters::transpose, -24.0f, 24.0f, 0.0f, setting<&EngineSettings::transpose> },
    ParameterRow { "Octave_Low", "Transpose octave chords", &NamedParameters::octaveLow, -5.0f, 5.0f, 0.0f, setting<&EngineSettings::octaveLow> },
    ParameterRow { "Octave_High", "Transpose octave melody", &NamedParameters::octaveHigh, -5.0f, 5.0f, 0.0f, setting<&EngineSettings::octaveHigh> },
    // Linear gain factors for -15 dB and +15 dB.
    ParameterRow { "EQ_low", "EQ Low", &NamedParameters::eqLow, 0.1778f, 5.6234f, 1.0f, effect<&EffectSettings::eqLow>, FloatGrid::hundredthsFromOne },
    ParameterRow { "EQ_mid", "EQ Mid", &NamedParameters::eqMid, 0.1778f, 5.6234f, 1.0f, effect<&EffectSettings::eqMid>, FloatGrid::hundredthsFromOne },
    ParameterRow { "EQ_high", "EQ High", &NamedParameters::eqHigh, 0.1778f, 5.6234f, 1.0f, effect<&EffectSettings::eqHigh>, FloatGrid::hundredthsFromOne },
    ParameterRow { "EQ_eqon", "EQ On/Off", &NamedParameters::eqOn, 0.0f, 1.0f, 0.0f, effect<&EffectSettings::eqOn> },
    ParameterRow { "TREM_tremspeed", "Tremolo Speed", &NamedParameters::tremSpeed, 0.0f, 10.0f, 3.0f, setting<&EngineSettings::tremSpeed> },
    ParameterRow { "TREM_tremapm", "Tremolo Amplitude", &NamedParameters::tremAmplitude, 0.0f, 1.0f, 0.5f, setting<&EngineSettings::tremAmplitude> },
    ParameterRow { "TREM_tremon", "Tremolo On/Off", &NamedParameters::tremOn, 0.0f, 1.0f, 0.0f, setting<&EngineSettings::tremOn> },
    ParameterRow { "TREM_stereo", "Tremolo Stereo", &NamedParameters::tremStereo, 0.0f, 1.0f, 0.0f, setting<&EngineSettings::tremStereo> },
    ParameterRow { "REVERB_reverbmix", "Reverb Mix", &NamedParameters::reverbMix, 0.0f, 1.0f, 0.3f, effect<&EffectSettings::reverbMix> },
    ParameterRow { "REVERB_reverbrefecl", "Reverb Reflection Fact.", &NamedParameters::reverbReflection, 0.0f, 1.0f, 0.3f, effect<&EffectSettings::reflection> },
    ParameterRow { "REVERB_roomsize", "Reverb Room Size", &NamedParameters::roomSize, 1.0f, 10.0f, 1.0f, effect<&EffectSettings::roomSize> },
    ParameterRow { "REVERB_tail", "Reverb Tail", &NamedParameters::reverbTail, 0.0f, 1.0f, 0.2f, effect<&EffectSettings::tail> },
    ParameterRow { "REVERB_reverbon", "Reverb  On/Off", &NamedParameters::reverbOn, 0.0f, 1.0f, 0.0f, effect<&EffectSettings::reverbOn> },
    ParameterRow { "CHORUS_chorusdelay", "Chorus Speed.", &NamedParameters::chorusSpeed, 0.3f, 8.0f, 3.0f, effect<&EffectSettings::chorusSpeed> },
    ParameterRow { "CHORUS_chorusmix", "Chorus Streng.", &NamedParameters::chorusMix, 0.1f, 1.0f, 0.5f, effect<&EffectSettings::chorusMix> },
    ParameterRow { "CHORUS_choruson", "Chorus  On/Off", &NamedParameters::chorusOn, 0.0f, 1.0f, 0.0f, effect<&EffectSettings::chorusOn> },
};

inline constexpr int kParameterCount = static_cast<int> (kParameterTable.size());

// The host-order index of the row that fills `slot`, or -1.
constexpr int parameterIndex (ParameterSlot slot) noexcept
{
    for (int i = 0; i < kParameterCount; ++i)
        if (kParameterTable[(size_t) i].slot == slot)
            return i;
    return -1;
}

// The controller the default map gives parameter `index`: 12 upwards in host order, skipping
// 64 to 74 (the pedal switches and sound controllers).
constexpr int defaultControllerFor (int index) noexcept
{
    int controller = 12;
    for (int i = 0; i < index; ++i)
        controller = controller == 63 ? 75 : controller + 1;
    return controller;
}

namespace table_checks
{
// What a mistake in a new row would otherwise leave to a host to find.
constexpr bool rowsAreSound() noexcept
{
    for (size_t i = 0; i < kParameterTable.size(); ++i)
    {
        const auto& row = kParameterTable[i];
        if (row.feed.takes != row.kind() || row.feed.apply == nullptr)
            return false;
        if (! (row.minimum < row.maximum && row.minimum <= row.defaultValue && row.defaultValue <= row.maximum))
            return false;
        if (row.kind() == ParameterKind::boolean && (row.minimum != 0.0f || row.maximum != 1.0f))
            return false;
        if (row.kind() != ParameterKind::floating && row.grid != FloatGrid::hundredths)
            return false;

        for (size_t j = 0; j < i; ++j)
            if (std::string_view (kParameterTable[j].id) == row.id || kParameterTable[j].slot == row.slot)
                return false;
    }
    return true;
}
} // namespace table_checks

static_assert (table_checks::rowsAreSound(), "a parameter row feeds a setting of another kind, has a default outside its "
                                             "range, or repeats an ID or a named pointer");
static_assert (defaultControllerFor (kParameterCount - 1) < kFirstParameterNumber,
               "the default controllers have run into those the engine keeps for itself");
} // namespace cantoria
