/*
 * Sets up the shared base look: the constructor fills this look's colour table from the warm
 * palette, and the overrides draw check boxes, value bubbles, tooltips and text editors from those
 * colours and the editor's fonts. Tooltip sizing and painting both build the same text layout
 * through tooltipLayout, so the box getTooltipBounds reserves fits what drawTooltip draws. Both
 * scale with textScale, which setTextScale sets.
 */
#include "editor/looks/PanelLookAndFeel.h"

#include "editor/looks/Palette.h"

namespace cantoria
{
PanelLookAndFeel::PanelLookAndFeel()
{
    // Colour IDs paired with ARGB values; the text highlight is amber's colour at half alpha
    // (0x80), so selected text still shows through it.
    const std::pair<int, juce::uint32> colours[] {
        { juce::Label::textColourId, 0xffffffff },
        { juce::Label::textWhenEditingColourId, palette::cream },
        { juce::Label::backgroundWhenEditingColourId, palette::well },
        { juce::Label::outlineWhenEditingColourId, palette::amber },
        { juce::TextEditor::backgroundColourId, palette::well },
        { juce::TextEditor::textColourId, palette::cream },
        { juce::TextEditor::highlightColourId, 0x80ebba7f },
        { juce::TextEditor::highlightedTextColourId, 0xffffffff },
        { juce::TextEditor::outlineColourId, palette::rim },
        { juce::TextEditor::focusedOutlineColourId, palette::amber },
        { juce::CaretComponent::caretColourId, palette::amber },
        { juce::ToggleButton::textColourId, 0xffffffff },
        { juce::ToggleButton::tickColourId, palette::darkBrown },
        { juce::ToggleButton::tickDisabledColourId, palette::rim },
        { juce::TooltipWindow::backgroundColourId, palette::darkBrown },
        { juce::TooltipWindow::textColourId, palette::cream },
        { juce::TooltipWindow::outlineColourId, palette::rim },
        { juce::BubbleComponent::backgroundColourId, palette::darkBrown },
        { juce::BubbleComponent::outlineColourId, palette::amber },
        { juce::ResizableWindow::backgroundColourId, palette::panel },
    };

    // These go into this look's own colour table, so a component using this look or a subclass
    // finds them unless it sets its own colour for the same ID.
    for (auto [id, argb] : colours)
        setColour (id, juce::Colour (argb));
}

juce::Font PanelLookAndFeel::getLabelFont (juce::Label& label)
{
    return fonts::inRoboto (label.getFont());
}

juce::Font PanelLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font follows the button at 60% of its height, capped at 14: a 20-pixel button gets 12,
    // and any button 24 or taller gets 14.
    return fonts::medium (juce::jmin (14.0f, (float) buttonHeight * 0.6f));
}

void PanelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    // A check box in the panel's colours: a recessed well with a light rim, filled amber
    // with a dark tick when on.
    const auto h = (float) button.getHeight();
    // The box is 16 wide unless the button is shorter than 18, then two less than the height; a
    // 14-high button gets a 12-pixel box, centred vertically and one pixel in from the left.
    const auto side = juce::jmin (16.0f, h - 2.0f);
    const juce::Rectangle<float> box (1.0f, (h - side) * 0.5f, side, side);

    g.setColour (juce::Colour (button.getToggleState() ? palette::amber : palette::well));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (isMouseOverButton ? palette::paleAmber : palette::rim));
    // Shrunk by half a pixel so the 1-pixel rim lies inside the filled box rather than straddling
    // its edge.
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);

    if (button.getToggleState())
    {
        juce::Path tick;
        // The tick's three points are fractions of the side, so it scales with the box: from a
        // fifth in at mid-height, down near the bottom, then up to the top right.
        tick.startNewSubPath (box.getX() + side * 0.22f, box.getCentreY());
        tick.lineTo (box.getX() + side * 0.42f, box.getBottom() - side * 0.25f);
        tick.lineTo (box.getRight() - side * 0.2f, box.getY() + side * 0.25f);
        g.setColour (juce::Colour (palette::darkBrown));
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fonts::medium (juce::jmin (14.0f, h * 0.75f)));
    // The label starts 7 pixels past the box; with a 16-pixel box that is x = 23.
    g.drawText (button.getButtonText(), button.getLocalBounds().withTrimmedLeft ((int) (side + 7.0f)),
                juce::Justification::centredLeft, true);
}

juce::Font PanelLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return fonts::medium (14.0f);
}

int PanelLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // Both flags are allowed, so the bubble may sit on either side of the slider.
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

void PanelLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                                   const juce::Rectangle<float>& body)
{
    juce::Path outline;
    // The body shrinks half a pixel for the 1-pixel stroke, the bubble may grow to cover the tip,
    // and the arrow's base is at most 12 but never more than a fifth of the body's width or
    // height.
    outline.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 4.0f,
                       juce::jmin (12.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (outline);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

juce::TextLayout PanelLookAndFeel::tooltipLayout (const juce::String& text) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    // The size and colour come from textScale and this look's tooltip colour, so getTooltipBounds
    // and drawTooltip lay out identical text.
    s.append (text, fonts::medium (13.0f * textScale), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Lines wrap at 320 times the scale, and their lengths are balanced so a two-line tip does not
    // end on a short stub.
    layout.createLayoutWithBalancedLineLengths (s, 320.0f * textScale);
    return layout;
}

juce::Rectangle<int> PanelLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText);
    // The 14 and 8 of padding match the 7 and 4 that drawTooltip insets on each side.
    const auto w = (int) (layout.getWidth() + 14.0f * textScale);
    const auto h = (int) (layout.getHeight() + 8.0f * textScale);

    // The tip goes on the side of the cursor facing the parent's centre: in an 800-wide area a
    // cursor at x 600 with a 200-wide tip puts it at 600 - 212 = 388, while a cursor at 300 puts
    // it at 324; constrainedWithin then pulls it wholly inside the area.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                                 w, h)
        .constrainedWithin (parentArea);
}

void PanelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);

    // The insets use the same scale as the padding added in getTooltipBounds, so the text fills
    // the box exactly.
    tooltipLayout (text).draw (g, area.reduced (7.0f * textScale, 4.0f * textScale));
}

void PanelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // A flat fill of the whole editor, with no rounding, in the editor's own background colour.
    g.fillRect (0, 0, width, height);
}

void PanelLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child, so the outline turns amber whenever focus is
    // anywhere inside the editor.
    g.setColour (editor.findColour (editor.hasKeyboardFocus (true) ? juce::TextEditor::focusedOutlineColourId
                                                                  : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}
} // namespace cantoria
