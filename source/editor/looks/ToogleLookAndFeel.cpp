#include "editor/looks/ToogleLookAndFeel.h"

#include "editor/looks/EmbeddedAssets.h"
#include "editor/looks/Palette.h"

#include <BinaryData.h>

ToogleLookAndFeel::ToogleLookAndFeel()
    : thumb (cantoria::assets::drawable (BinaryData::slidderbutton_png, BinaryData::slidderbutton_pngSize)),
      thumb2x (cantoria::assets::drawable (BinaryData::slidderbutton_2x_png, BinaryData::slidderbutton_2x_pngSize))
{
}

void ToogleLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height,
                                          float sliderPos, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    // A warm mid-tone track: it stands out from the dark grille, and the cream cap from it.
    g.setColour (juce::Colour (cantoria::palette::faderTrack));
    g.fillRoundedRectangle (6.0f, (float) (height - 15), (float) width, 6.0f, 6.0f);

    g.setColour (juce::Colour (0xfff0f0f0));
    g.setFont (cantoria::fonts::medium());
    const auto caption = slider.getComponentID() == "mainVolume" ? "Main volume" : "Chords volume";
    g.drawText (caption, 0, 0, slider.getWidth(), height / 2 - 3, juce::Justification::centred, true);

    // The 12 x 24 cap is centred on the value and stands on the bottom edge.
    cantoria::assets::drawAt (g, thumb.get(), thumb2x.get(), sliderPos - 6.0f, (float) (height - 24), 1.0f);
}

juce::Slider::SliderLayout ToogleLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // Six pixels kept free at each end so that the cap, drawn from the value minus 6,
    // reaches exactly to the fader's edges at 0 and 1.
    const auto bounds = slider.getBoundsInParent();
    const auto left = juce::jmin (6, bounds.getWidth() - 6);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { left, bounds.getY(), (bounds.getWidth() - 6) - left, bounds.getHeight() };
    return layout;
}
