#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cantoria
{
// Hosts record touch and latch automation from the begin/end pair around a change.
// A click, a typed value or a reset is one short gesture; a drag is one long one,
// opened on the mouse press and closed on its release.
template <typename Parameter, typename Value>
void writeInGesture (Parameter& parameter, Value value)
{
    // The parameters' assignment notifies only on a change; an empty gesture is not sent.
    if (parameter.get() == (decltype (parameter.get())) value)
        return;

    parameter.beginChangeGesture();
    parameter = value;
    parameter.endChangeGesture();
}

// Brackets a slider's drags (and its double-click reset, which the slider reports as a drag).
inline void bracketDrags (juce::Slider& slider, juce::RangedAudioParameter& parameter)
{
    const auto previousStart = slider.onDragStart;
    const auto previousEnd = slider.onDragEnd;

    slider.onDragStart = [&parameter, previousStart]
    {
        parameter.beginChangeGesture();
        if (previousStart)
            previousStart();
    };

    slider.onDragEnd = [&parameter, previousEnd]
    {
        if (previousEnd)
            previousEnd();
        parameter.endChangeGesture();
    };
}
} // namespace cantoria
