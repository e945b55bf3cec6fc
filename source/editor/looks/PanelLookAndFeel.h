#pragma once

#include "editor/looks/EditorFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cantoria
{
// The editor's own look for everything without a look of its own (labels, the side panel's
// check boxes, the value editors, tooltips) and the base of the panels' looks, which share
// its fonts, its value bubbles and its warm colours.
class PanelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PanelLookAndFeel();

    // Tooltips live in the unscaled window; they follow the design area's scale through this.
    void setTextScale (float scale) noexcept { textScale = scale; }

    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;

    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

private:
    juce::TextLayout tooltipLayout (const juce::String& text) const;

    juce::SharedResourcePointer<cantoria::EditorTypefaces> typefaces;
    float textScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLookAndFeel)
};
} // namespace cantoria
