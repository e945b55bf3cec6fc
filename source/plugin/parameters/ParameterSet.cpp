#include "plugin/parameters/ParameterSet.h"

#include <cmath>

namespace cantoria
{
namespace
{
// The equaliser gains keep the 0.01 step, but on a grid through 1 (0 dB) instead of through
// the lower bound 0.1778: on the framework's grid the default 1 is no legal value, so its
// normalised default came out wrong and a saved 0 dB came back as 0.9978.
juce::NormalisableRange<float> hundredthsFromOne (float minimum, float maximum)
{
    juce::NormalisableRange<float> range { minimum, maximum,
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

juce::AudioParameterFloat* make (const ParameterRow& row, juce::AudioParameterFloat* NamedParameters::*)
{
    if (row.grid == FloatGrid::hundredthsFromOne)
        return new juce::AudioParameterFloat (juce::ParameterID { row.id }, row.name, hundredthsFromOne (row.minimum, row.maximum),
                                              row.defaultValue);
    return new juce::AudioParameterFloat (juce::ParameterID { row.id }, row.name, row.minimum, row.maximum, row.defaultValue);
}

juce::AudioParameterInt* make (const ParameterRow& row, juce::AudioParameterInt* NamedParameters::*)
{
    return new juce::AudioParameterInt (juce::ParameterID { row.id }, row.name, (int) row.minimum, (int) row.maximum,
                                        (int) row.defaultValue);
}

juce::AudioParameterBool* make (const ParameterRow& row, juce::AudioParameterBool* NamedParameters::*)
{
    const bool on = row.defaultValue >= 0.5f;
    if (*row.label == 0)
        return new juce::AudioParameterBool (juce::ParameterID { row.id }, row.name, on);

    // Its states in our own words: the framework's pass through its translation table.
    return new juce::AudioParameterBool (juce::ParameterID { row.id }, row.name, on,
                                         juce::AudioParameterBoolAttributes().withLabel (row.label).withStringFromValueFunction (
                                             [] (bool value, int) { return juce::String (value ? "On" : "Off"); }));
}
} // namespace

void createParameters (juce::AudioProcessor& processor, ParameterSet& set)
{
    for (size_t i = 0; i < kParameterTable.size(); ++i)
    {
        const auto& row = kParameterTable[i];
        set.byIndex[i] = std::visit (
            [&] (auto slot) -> juce::RangedAudioParameter*
            {
                auto* parameter = make (row, slot);
                processor.addParameter (parameter); // the framework owns it from here
                set.*slot = parameter;
                return parameter;
            },
            row.slot);
    }
}
} // namespace cantoria
