#pragma once

#include "editor/looks/PanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The steppers' "+" and "-" buttons: an arrow with a dark cross or bar showing through its hole.
class PlusMoinsLandF : public cantoria::PanelLookAndFeel
{
public:
    PlusMoinsLandF() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlusMoinsLandF)
};
