#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cantoria
{
// Where the keyboard focus is, once it was moved with the keyboard: an amber ring in a dark
// rim round the focused control, readable on the light organ as on the dark panels. It
// lies over everything and takes no clicks.
class FocusRing : public juce::Component
{
public:
    FocusRing();

    // Rings `target` (null: none), in the coordinates of this ring's parent.
    void ring (juce::Component* target);
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    void paint (juce::Graphics&) override;

    static constexpr float margin = 4.0f;

private:
    juce::Component::SafePointer<juce::Component> target;
    bool round = false;
};
} // namespace cantoria
