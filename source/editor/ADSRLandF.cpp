#include "editor/ADSRLandF.h"

void ADSRLandF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool)
{
    const auto area = button.getLocalBounds();

    g.setColour (juce::Colour (isMouseOverButton ? 0xff645a56 : 0xff271813));
    g.fillRoundedRectangle (area.toFloat(), 5.0f);

    // The button's own text is longer than the room it has; the word alone is drawn.
    g.setColour (juce::Colours::white);
    g.drawText ("Reset", area, juce::Justification::centred, true);
}

void ADSRLandF::drawLinearSlider (juce::Graphics& g, int x, int, int width, int height,
                                  float sliderPos, float, float,
                                  juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setColour (juce::Colour (0xff271813));
    g.fillRect (x, (int) sliderPos, width, height);

    g.setColour (juce::Colours::white);
    g.drawText (juce::String (slider.getValue(), 2),
                x, slider.getHeight() - 20, slider.getWidth() - 2, 20,
                juce::Justification::centred, true);
}
