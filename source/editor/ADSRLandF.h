#pragma once

#include "editor/PanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The envelope panel's bar faders and its reset button.
class ADSRLandF : public PanelLookAndFeel
{
public:
    ADSRLandF();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRLandF)
};
