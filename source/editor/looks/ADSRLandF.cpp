#include "editor/looks/ADSRLandF.h"

#include "editor/looks/Palette.h"

using namespace cantoria;

ADSRLandF::ADSRLandF()
{
    // The slider draws this 1-pixel frame around a bar fader itself.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (palette::rim));
}

void ADSRLandF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool)
{
    const auto area = button.getLocalBounds().toFloat();

    g.setColour (juce::Colour (isMouseOverButton ? palette::hoverBrown : palette::darkBrown));
    g.fillRoundedRectangle (area, 5.0f);
    // The dark plaque alone is close to the panel's colour; its rim shows where it ends.
    g.setColour (juce::Colour (palette::rim));
    g.drawRoundedRectangle (area.reduced (0.5f), 5.0f, 1.0f);

    // The button's own text is longer than the room it has; the word alone is drawn.
    g.setColour (juce::Colours::white);
    g.setFont (fonts::medium());
    g.drawText ("Reset", area, juce::Justification::centred, true);
}

void ADSRLandF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                  float sliderPos, float, float,
                                  juce::Slider::SliderStyle, juce::Slider& slider)
{
    // A recessed slot, and an amber bar from the value down: full and empty read apart.
    g.setColour (juce::Colour (palette::well));
    g.fillRect (x, y, width, height);

    const juce::Rectangle<int> bar (x, (int) sliderPos, width, y + height - (int) sliderPos);
    g.setColour (juce::Colour (palette::amber));
    g.fillRect (bar);

    // The value in its unit, light over the slot and dark over the bar.
    const juce::Rectangle<int> text (x, slider.getHeight() - 20, slider.getWidth() - 2, 20);
    const auto value = slider.getTextFromValue (slider.getValue());
    g.setFont (fonts::medium (13.0f));

    for (const auto onBar : { false, true })
    {
        const juce::Graphics::ScopedSaveState state (g);
        if (onBar)
            g.reduceClipRegion (bar);
        else
            g.excludeClipRegion (bar);

        g.setColour (juce::Colour (onBar ? palette::darkBrown : 0xffffffff));
        g.drawText (value, text, juce::Justification::centred, true);
    }
}
