/*
 * Declares the look of the two volume faders: a slider drawn as a track with a caption and a
 * bitmap cap, a layout that keeps room for the cap at each end, and buttons drawn as nothing.
 */
#pragma once

#include "editor/looks/PanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main board's two volume faders: a track, a caption and the cream fader cap.
class ToogleLookAndFeel : public cantoria::PanelLookAndFeel
{
public:
    ToogleLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

private:
    // The cap image at normal and double resolution, both loaded in the constructor.
    std::unique_ptr<juce::Drawable> thumb;
    std::unique_ptr<juce::Drawable> thumb2x;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToogleLookAndFeel)
};
