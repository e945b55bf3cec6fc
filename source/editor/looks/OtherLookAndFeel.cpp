/*
 * Draws the panic button and the page tabs. The button shows a white hush icon at its left and its
 * words on the right. Each tab is 130 pixels wide and centres its icon and name together; the
 * front tab fills its whole button dark, while the other sits lower and smaller.
 */
#include "editor/looks/OtherLookAndFeel.h"

#include "editor/looks/EmbeddedAssets.h"

void OtherLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // The icon is square, 70% of the button's height, and starts 15 pixels from the left.
    const auto s = (int) (h * 0.7);

    g.setColour (juce::Colours::white);
    g.fillPath (cantoria::assets::fitted (cantoria::assets::hushIcon(),
                                          juce::Rectangle<int> (15, h / 2 - s / 2, s, s).toFloat()));
    g.setFont (cantoria::fonts::medium());
    // The words are right-aligned in the space from the icon's width to 15 pixels short of the
    // right edge.
    g.drawText ("Midi Panic", s, 0, w - s - 15, h, juce::Justification::centredRight, true);
}

int OtherLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int)
{
    return 130;
}

void OtherLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // A 40-pixel-high tab gets a 16-pixel icon; the back tab gets 13 pixels and is moved down 3 to
    // sit in its lower fill.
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

    // The page's icon, then its name.
    auto icon = button.getIndex() == 0 ? cantoria::assets::keyboardIcon() : cantoria::assets::mixerIcon();
    g.setColour (juce::Colours::white);
    const auto font = cantoria::fonts::medium (16.0f);
    const auto text = button.getButtonText();
    // The icon, an 8-pixel gap and the text are centred as one. For example, w 130, icon 16 and
    // text 60 give 84, so left is 23.
    const auto contentWidth = s + 8 + font.getStringWidth (text);
    const auto left = (w - contentWidth) / 2;
    // The icon is centred vertically, then shifted by dy like the text.
    g.fillPath (cantoria::assets::fitted (std::move (icon), juce::Rectangle<int> (left, (h - s) / 2 + dy, s, s).toFloat()));
    g.setFont (font);
    g.drawText (text, left + s + 8, dy, w - left - s - 8, h, juce::Justification::centredLeft, false);
}

void OtherLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff2c2827));
    g.fillRect (bar.getLocalBounds());
}
