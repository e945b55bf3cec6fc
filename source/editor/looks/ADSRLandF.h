#pragma once

#include "editor/looks/PanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The envelope panel's bar faders and its reset button.
class ADSRLandF : public cantoria::PanelLookAndFeel
{
public:
    ADSRLandF();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    // A bar's value bubble stands beside it: above, it would hide the reset button and the
    // panel's title, below the bar's own letter.
    int getSliderPopupPlacement (juce::Slider&) override
    {
        return juce::BubbleComponent::left | juce::BubbleComponent::right;
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRLandF)
};
