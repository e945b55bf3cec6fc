#include "editor/looks/PlusMoinsLandF.h"

#include "editor/looks/EmbeddedAssets.h"
#include "editor/looks/Palette.h"

void PlusMoinsLandF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto isPlus = button.getButtonText() == "+";

    auto shape = isPlus ? cantoria::assets::plusArrow() : cantoria::assets::minusArrow();
    const auto x0 = isPlus ? w / 20 : w / 2 - w / 20;

    // Light arrows on the dark panel; dark behind the arrow's hole, so the cross or bar shows dark.
    g.setColour (juce::Colour (cantoria::palette::darkBrown));
    g.fillRect (x0, w / 15 + w / 4, w / 2, w / 2 - (2 * w) / 15);

    g.setColour (juce::Colour (isMouseOverButton ? cantoria::palette::paleAmber : cantoria::palette::sand));
    g.fillPath (cantoria::assets::fitted (std::move (shape), { 0.0f, 0.0f, (float) w, (float) h }));
}
