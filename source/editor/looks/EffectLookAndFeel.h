#pragma once

#include "editor/looks/PanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The effect panels: diamond title plaques, lamp switches and knobs with a turning scale.
class EffectLookAndFeel : public cantoria::PanelLookAndFeel
{
public:
    EffectLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // A knob's value bubble stands beside it, in the margin between the panels, on the side
    // with more room: above or below it would cover the knob before or the name of the next.
    int getSliderPopupPlacement (juce::Slider&) override { return juce::BubbleComponent::left | juce::BubbleComponent::right; }

private:
    juce::Typeface::Ptr titleTypeface;
    std::unique_ptr<juce::Drawable> lampOn;
    std::unique_ptr<juce::Drawable> lampOff;
    std::unique_ptr<juce::Drawable> lampOn2x;
    std::unique_ptr<juce::Drawable> lampOff2x;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectLookAndFeel)
};
