#include "editor/looks/OtherLookAndFeel.h"

#include "editor/looks/EmbeddedAssets.h"

void OtherLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto s = (int) (h * 0.7);

    g.setColour (juce::Colours::white);
    g.fillPath (cantoria::assets::fitted (cantoria::assets::hushIcon(),
                                          juce::Rectangle<int> (15, h / 2 - s / 2, s, s).toFloat()));
    g.setFont (cantoria::fonts::medium());
    g.drawText ("Midi Panic", s, 0, w - s - 15, h, juce::Justification::centredRight, true);
}

int OtherLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int)
{
    return 112;
}

void OtherLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    int s = h - 24;
    int dy = 0;

    if (button.isFrontTab())
    {
        g.setColour (juce::Colour (0xff271813));
        g.fillRect (0, 0, w, h);
    }
    else
    {
        // The other tab sits lower and smaller, 3:1 from the bar, and lightens under the mouse.
        g.setColour (juce::Colour (isMouseOver ? otherTabHover : otherTab));
        g.fillRect (0, 6, w, h - 8);
        s = (h - 24) - 3;
        dy = 3;
    }

    auto icon = button.getIndex() == 0 ? cantoria::assets::keyboardIcon() : cantoria::assets::mixerIcon();
    g.setColour (juce::Colours::white);
    g.fillPath (cantoria::assets::fitted (std::move (icon),
                                          juce::Rectangle<int> ((w - s) / 2, (h - s) / 2 + dy, s, s).toFloat()));
}

void OtherLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff2c2827));
    g.fillRect (bar.getLocalBounds());
}
