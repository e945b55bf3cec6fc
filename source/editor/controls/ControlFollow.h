#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace cantoria
{
// The panels' timers leave a control alone while the user is on it: the pointer rests on it,
// or a mouse button pressed on it is still down (a drag may wander off the control).
// Parameter writes elsewhere use the parameters' assignment operators, which notify the
// host only when the value differs.
inline bool isUserOnControl (const juce::Component& control, bool countChildren)
{
    return control.isMouseOver (countChildren) || control.isMouseButtonDown (countChildren);
}

// Moves a slider to its parameter's value unless the user is on it; false when left alone.
inline bool follow (juce::Slider& slider, double value, bool countChildren)
{
    if (isUserOnControl (slider, countChildren))
        return false;

    slider.setValue (value, juce::dontSendNotification);
    return true;
}

// Notes that some parameter changed, from whichever thread changed it (the host's automation
// arrives on the audio thread): the editor's follow tick then brings its controls in step,
// and does nothing at all while nothing changes.
class ParameterChanges : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterChanges (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterChanges() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // True once after any change (and at the start).
    bool take() noexcept { return changed.exchange (false, std::memory_order_acq_rel); }
    void markChanged() noexcept { changed.store (true, std::memory_order_release); }

private:
    void parameterValueChanged (int, float) override { markChanged(); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::atomic<bool> changed { true };
};
} // namespace cantoria
