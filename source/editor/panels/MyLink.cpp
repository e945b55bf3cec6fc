/*
 * Draws a link button as the logo at 1x or 2x, centred above its caption, with a grey fill while
 * the mouse is over it.
 */
#include "editor/panels/MyLink.h"

#include "editor/looks/EditorFonts.h"
#include "editor/looks/EmbeddedAssets.h"

#include <BinaryData.h>

MyLink::MyLink()
    : logo (cantoria::assets::drawable (BinaryData::logo_png, BinaryData::logo_pngSize)),
      logo2x (cantoria::assets::drawable (BinaryData::logo_2x_png, BinaryData::logo_2x_pngSize))
{
}

void MyLink::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto w = getWidth();

    if (isMouseOver)
        g.fillAll (juce::Colour (0xff464646));

    // Centres a logo 92 pixels wide: a 200-pixel button starts it at (200 - 92) / 2 = 54, five
    // pixels down, at 0.9 scale.
    cantoria::assets::drawAt (g, logo.get(), logo2x.get(), (float) ((w - 92) / 2), 5.0f, 0.9f);

    g.setColour (juce::Colour (0xffc8c8c8));
    g.setFont (cantoria::fonts::medium());
    g.drawFittedText (getButtonText(), 0, 65, w, 15, juce::Justification::centredBottom, 1, 0.0f);
}
