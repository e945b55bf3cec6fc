#pragma once

#include "editor/looks/PanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The tab bar (each page's icon and name) and the panic button.
class OtherLookAndFeel : public cantoria::PanelLookAndFeel
{
public:
    OtherLookAndFeel() = default;

    // The page not shown: its tab 3:1 from the bar (0xff2c2827), the white icon 4.8:1 on it.
    static constexpr juce::uint32 otherTab = 0xff7a706c;
    static constexpr juce::uint32 otherTabHover = 0xff8a807c;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OtherLookAndFeel)
};
