#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The effect panels: diamond title plaques, lamp switches and knobs with a turning scale.
class EffectLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EffectLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Typeface::Ptr titleTypeface;
    std::unique_ptr<juce::Drawable> lampOn;
    std::unique_ptr<juce::Drawable> lampOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectLookAndFeel)
};
