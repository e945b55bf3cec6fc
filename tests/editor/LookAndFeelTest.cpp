#include "editor/looks/ADSRLandF.h"
#include "EditorTestSupport.h"
#include "editor/looks/EffectLookAndFeel.h"
#include "editor/panels/MainBoard.h"
#include "editor/panels/MyLink.h"
#include "editor/looks/OtherLookAndFeel.h"
#include "editor/looks/Palette.h"
#include "editor/looks/PlusMoinsLandF.h"
#include "Snapshot.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

using namespace cantoria::test;

namespace
{
bool opaque (juce::Colour c) { return c.getAlpha() > 200; }

bool reddish (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 90 && c.getGreen() * 2 < c.getRed() && c.getBlue() * 2 < c.getRed();
}

bool whiteish (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 225 && c.getGreen() > 225 && c.getBlue() > 225;
}

// A component owning its look for the time of one probe, detached before the look goes.
template <typename Look, typename Widget>
struct Styled
{
    template <typename... Args>
    explicit Styled (Args&&... args) : widget (std::forward<Args> (args)...)
    {
        widget.setLookAndFeel (&look);
        widget.setVisible (true);
    }

    ~Styled() { widget.setLookAndFeel (nullptr); }

    Look look;
    Widget widget;
};
} // namespace

TEST (LookAndFeel, MainBoardFaderCapSpansTheFaderEnds)
{
    EditorRig rig;
    MainBoard board (*rig.processor);
    board.setBounds (0, 0, 800, 524);
    auto& fader = board.getMainVolumeSlider();

    // Between the caption and the track only the 12 x 24 cap draws.
    const juce::Rectangle<int> capBand (0, 18, 140, 6);

    struct Case
    {
        double value;
        int left, right;
    };

    for (const auto c : { Case { 0.0, 0, 12 }, Case { 1.0, 128, 140 }, Case { 0.5, 64, 76 } })
    {
        fader.setValue (c.value, juce::dontSendNotification);
        const auto image = snapshot (fader);
        const auto cap = countPixels (image, capBand, opaque);

        ASSERT_GT (cap.count, 0) << c.value;
        EXPECT_NEAR (cap.bounds.getX(), c.left, 1) << c.value;
        EXPECT_NEAR (cap.bounds.getRight(), c.right, 1) << c.value;

        // The track (y = 25 to 31) shows wherever the cap is not.
        const auto trackX = c.value < 0.5 ? 100 : 40;
        EXPECT_TRUE (near (image.getPixelAt (trackX, 28), juce::Colour (cantoria::palette::faderTrack), 3)) << c.value;
    }

    // The caption follows the fader's ID.
    fader.setValue (0.0, juce::dontSendNotification);
    EXPECT_GT (countPixels (snapshot (fader), { 0, 0, 140, 17 }, [] (juce::Colour c) { return c.getAlpha() > 100; }).count, 0);
}

TEST (LookAndFeel, EnvelopeBarFillsFromItsValueDown)
{
    Styled<ADSRLandF, juce::Slider> bar;
    auto& slider = bar.widget;
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 40, 20);
    slider.setRange (0.0, 1.0, 0.0);
    slider.setBounds (0, 0, 62, 160);

    const auto amber = [] (juce::Colour c) { return near (c, juce::Colour (cantoria::palette::amber), 2); };
    const auto darkText = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.3f; };

    slider.setValue (1.0, juce::dontSendNotification);
    auto image = snapshot (slider);
    saveSnapshot (image, "envelope-bar-full");
    EXPECT_TRUE (amber (image.getPixelAt (31, 3)));
    EXPECT_TRUE (amber (image.getPixelAt (31, 100)));
    EXPECT_GT (countPixels (image, { 1, 140, 60, 19 }, darkText).count, 0) << "value text, dark on the bar";
    EXPECT_TRUE (near (image.getPixelAt (0, 80), juce::Colour (cantoria::palette::rim), 2)) << "the slot's rim";

    slider.setValue (0.0, juce::dontSendNotification);
    image = snapshot (slider);
    saveSnapshot (image, "envelope-bar-empty");
    EXPECT_EQ (countPixels (image, { 2, 2, 58, 130 }, amber).count, 0) << "no bar above the text row";
    EXPECT_TRUE (near (image.getPixelAt (31, 60), juce::Colour (cantoria::palette::well), 2)) << "an empty slot";
    EXPECT_GT (countPixels (image, { 1, 140, 60, 19 }, whiteish).count, 0) << "value text, light on the slot";

    slider.setValue (0.5, juce::dontSendNotification);
    image = snapshot (slider);
    EXPECT_FALSE (amber (image.getPixelAt (31, 60)));
    EXPECT_TRUE (amber (image.getPixelAt (31, 100)));
}

TEST (LookAndFeel, KnobScaleTurnsSoThatTheValueStandsUnderThePointer)
{
    Styled<EffectLookAndFeel, juce::Slider> knob;
    auto& slider = knob.widget;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0, 0.01);
    slider.setName ("Mix");
    slider.setBounds (0, 0, 200, 81);

    // For 200 x 81: centre (100, 45), skirt radius 25.2, numerals 8.4 high from y = 21.3.
    constexpr float scale = 4.0f, cx = 100.0f, cy = 45.0f, r2 = 25.2f, gh = 8.4f;
    const auto range = 1.6f * juce::MathConstants<float>::pi;
    const juce::Point<float> fiveAtTop (cx, cy - r2 + 1.5f + gh / 2.0f);
    // Narrow enough that the neighbouring numerals, a tenth of the scale away, stay out.
    const juce::Rectangle<int> underPointer ((int) ((cx - 0.6f * gh) * scale), (int) ((cy - r2 + 1.0f) * scale),
                                             (int) (1.2f * gh * scale), (int) ((gh + 2.0f) * scale));

    int numeralWidth[2] {};

    for (const auto value : { 0.0, 0.5, 1.0 })
    {
        slider.setValue (value, juce::dontSendNotification);
        const auto image = snapshot (slider, scale);
        saveSnapshot (image, "knob-" + juce::String (value, 1));

        // The red 5 sits where the scale's rotation puts it.
        const auto expected = fiveAtTop.transformedBy (juce::AffineTransform::rotation ((float) (value - 0.5) * range, cx, cy)) * scale;
        const auto red = countPixels (image, image.getBounds(), reddish);
        ASSERT_GT (red.count, 10) << value;
        EXPECT_LT (red.centre.getDistanceFrom (expected), 2.0f * scale) << value;

        const auto redUnderPointer = countPixels (image, underPointer, reddish).count;
        const auto white = countPixels (image, underPointer, whiteish);

        if (value == 0.5)
        {
            EXPECT_GT (redUnderPointer, 10);
        }
        else
        {
            // 0 at the start, 10 at the end: white, centred under the mark.
            EXPECT_EQ (redUnderPointer, 0) << value;
            ASSERT_GT (white.count, 10) << value;
            EXPECT_NEAR (white.centre.x, cx * scale, 1.0f * scale) << value;
            numeralWidth[value == 0.0 ? 0 : 1] = white.bounds.getWidth();
        }
    }

    // "10" is drawn wider than a single digit (1 against 0.7 of the numeral height).
    EXPECT_NEAR ((double) numeralWidth[1] / numeralWidth[0], 1.0 / 0.7, 0.25);

    // The pointer mark: 2 x 5 at the top centre, dark brown.
    const auto image = snapshot (slider, scale);
    EXPECT_TRUE (near (image.getPixelAt ((int) (cx * scale), (int) (16 * scale)), juce::Colour (0xff271813), 3));
}

TEST (LookAndFeel, TitlePlaqueIsADiamondBetweenItsTipsInTheSwitchColour)
{
    Styled<EffectLookAndFeel, juce::Label> title;
    auto& label = title.widget;
    label.setText ("Reverb", juce::dontSendNotification);
    label.setBounds (0, 0, 200, 40);

    struct Case
    {
        juce::uint32 colour;
        const char* name;
    };

    // At four times the size, so that the thin tips cover whole pixels.
    constexpr int k = 4;

    for (const auto c : { Case { 0xffeb1e1e, "title-on" }, Case { 0xff271813, "title-off" } })
    {
        label.setColour (juce::Label::backgroundColourId, juce::Colour (c.colour));
        const auto image = snapshot (label, (float) k);
        saveSnapshot (image, c.name);

        const auto fill = [&] (juce::Colour px) { return near (px, juce::Colour (c.colour), 12); };
        const auto mid = countPixels (image, { 0, 20 * k, 200 * k, 1 }, fill);
        ASSERT_GT (mid.count, 0) << c.name;
        EXPECT_NEAR (mid.bounds.getX(), 15 * k, 1.5 * k) << c.name;
        EXPECT_NEAR (mid.bounds.getRight(), 185 * k, 1.5 * k) << c.name;

        // Nothing of the plaque beyond its tips, and a flat diamond: thin near the tips,
        // 30 pixels high in the middle (y = 5 to 35).
        EXPECT_EQ (countPixels (image, { 0, 0, 15 * k, 40 * k }, fill).count, 0) << c.name;
        EXPECT_EQ (countPixels (image, { 185 * k, 0, 15 * k, 40 * k }, fill).count, 0) << c.name;
        EXPECT_LT (countPixels (image, { 20 * k, 0, 1, 40 * k }, fill).bounds.getHeight(), 3 * k) << c.name;
        const auto centre = countPixels (image, { 100 * k, 0, 1, 40 * k }, [&] (juce::Colour px) { return px.getAlpha() == 255; });
        EXPECT_NEAR (centre.bounds.getY(), 5 * k, k) << c.name;
        EXPECT_NEAR (centre.bounds.getBottom(), 35 * k, k) << c.name;
        EXPECT_TRUE (fill (image.getPixelAt (19 * k, 20 * k))) << c.name << " between the tip and the inner outline";
    }
}

TEST (LookAndFeel, StepperArrowsLightenUnderTheMouse)
{
    struct Case
    {
        const char* text;
        juce::Point<int> onArrow;    // inside the triangle, away from the hole
        juce::Point<int> inHole;     // at scale 4: the cross or bar shows dark
    };

    for (const auto c : { Case { "+", { 15, 10 }, { 25, 40 } }, Case { "-", { 5, 10 }, { 52, 40 } } })
    {
        Styled<PlusMoinsLandF, juce::TextButton> button (c.text);
        button.widget.setBounds (0, 0, 20, 20);

        auto image = snapshot (button.widget);
        EXPECT_TRUE (near (image.getPixelAt (c.onArrow.x, c.onArrow.y), juce::Colour (cantoria::palette::sand), 3)) << c.text;
        EXPECT_TRUE (near (snapshot (button.widget, 4.0f).getPixelAt (c.inHole.x, c.inHole.y), juce::Colour (cantoria::palette::darkBrown), 3)) << c.text;

        button.widget.setState (juce::Button::buttonOver);
        image = snapshot (button.widget);
        EXPECT_TRUE (near (image.getPixelAt (c.onArrow.x, c.onArrow.y), juce::Colour (cantoria::palette::paleAmber), 3)) << c.text;
        saveSnapshot (snapshot (button.widget, 4.0f), juce::String ("stepper-") + (c.text[0] == '+' ? "plus" : "minus") + "-hover");
    }
}

TEST (LookAndFeel, TabsShowTheCurrentPageDarkWithALargerIcon)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& bar = editor.getTabs().getTabbedButtonBar();
    auto* current = bar.getTabButton (0);
    auto* other = bar.getTabButton (1);
    ASSERT_TRUE (current->isFrontTab());
    ASSERT_EQ (current->getHeight(), 50);

    const auto at = [] (const juce::Image& image, juce::Component& button, int x, int y)
    { return image.getPixelAt (button.getX() + x, button.getY() + y); };
    const auto whiteIn = [] (const juce::Image& image, juce::Component& button, juce::Rectangle<int> r)
    { return countPixels (image, r + button.getPosition(), whiteish); };

    auto image = snapshot (bar);
    saveSnapshot (image, "tab-bar");
    EXPECT_TRUE (near (at (image, *current, 3, 2), juce::Colour (0xff271813), 2));
    EXPECT_TRUE (near (at (image, *current, 3, 47), juce::Colour (0xff271813), 2));
    EXPECT_TRUE (near (at (image, *other, other->getWidth() - 3, 2), juce::Colour (0xff2c2827), 2)) << "bar shows above the other tab";
    EXPECT_TRUE (near (at (image, *other, other->getWidth() - 3, 25), juce::Colour (OtherLookAndFeel::otherTab), 2));

    // Each tab: its icon (26 x 26 from y 12 on the current tab, 23 x 23 from y 16 on the
    // other), then the page's name; the two together centred on the tab.
    struct Expected
    {
        juce::Component* tab;
        int iconTop, iconSize;
    };
    for (const auto& e : { Expected { current, 12, 26 }, Expected { other, 16, 23 } })
    {
        const auto w = e.tab->getWidth();
        const auto all = whiteIn (image, *e.tab, { 0, 0, w, 50 });
        ASSERT_GT (all.count, 40);
        const auto left = all.bounds.getX() - e.tab->getX();
        const auto right = e.tab->getRight() - all.bounds.getRight();
        EXPECT_NEAR (left, right, 6) << "centred";

        const auto icon = whiteIn (image, *e.tab, { left, 0, e.iconSize, 50 });
        EXPECT_NEAR (icon.bounds.getY() - e.tab->getY(), e.iconTop, 1);
        EXPECT_NEAR (icon.bounds.getWidth(), e.iconSize, 1);
        EXPECT_NEAR (icon.bounds.getHeight(), e.iconSize, 1);

        const auto word = whiteIn (image, *e.tab, { left + e.iconSize + 4, 0, w - left - e.iconSize - 4, 50 });
        EXPECT_GT (word.count, 30) << "the name beside the icon";
    }

    other->setState (juce::Button::buttonOver);
    image = snapshot (bar);
    EXPECT_TRUE (near (at (image, *other, other->getWidth() - 3, 25), juce::Colour (OtherLookAndFeel::otherTabHover), 2));
}

TEST (LookAndFeel, PanicButtonAndLinkDrawTheirIconsAndHover)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);

    // Hush icon 35 x 35 at (15, 8), then the words to the right.
    auto& panic = editor.getPanicButton();
    auto image = snapshot (panic);
    saveSnapshot (image, "panic-button");
    const auto icon = countPixels (image, { 0, 0, 52, 50 }, whiteish);
    ASSERT_GT (icon.count, 20);
    EXPECT_GE (icon.bounds.getX(), 15);
    EXPECT_LE (icon.bounds.getRight(), 51);
    EXPECT_GT (countPixels (image, { 60, 10, 60, 30 }, whiteish).count, 20) << "Midi Panic";

    auto& link = editor.getSiteLink();
    image = snapshot (link);
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_GT (countPixels (image, { 0, 65, 135, 15 }, [] (juce::Colour c) { return near (c, juce::Colour (0xffc8c8c8), 40); }).count, 10)
        << "caption";
    link.setState (juce::Button::buttonOver);
    image = snapshot (link);
    saveSnapshot (image, "link-hover");
    EXPECT_TRUE (near (image.getPixelAt (2, 2), juce::Colour (0xff464646), 1));
}

TEST (LookAndFeel, LampSwitchShowsItsState)
{
    Styled<EffectLookAndFeel, juce::ToggleButton> lamp ("On/Off");
    lamp.widget.setBounds (0, 0, 200, 65);

    const auto off = snapshot (lamp.widget);
    lamp.widget.setToggleState (true, juce::dontSendNotification);
    const auto on = snapshot (lamp.widget);
    saveSnapshot (on, "lamp-on");

    // The lamp fills the 40 x 40 square at (80, 20); the pictures differ, the caption does not.
    int differing = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = 80; x < 120; ++x)
            differing += on.getPixelAt (x, y) != off.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 10);
    EXPECT_GT (countPixels (on, { 0, 0, 200, 20 }, [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.2f; }).count, 5);
    EXPECT_EQ (countPixels (on, { 80, 20, 40, 40 }, [] (juce::Colour c) { return c.getAlpha() < 250; }).count, 0) << "square covered";
}

TEST (LookAndFeel, VersionLabelFollowsTheWindowEdge)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    editor.setSize (2200, 825);

    const auto image = snapshot (editor);
    const auto grey = [] (juce::Colour c) { return near (c, juce::Colour (0xffa0a0a0), 40) && ! near (c, juce::Colour (0xff3e3937), 10); };
    const auto label = countPixels (image, { 2070, 10, 100, 20 }, grey);
    EXPECT_GT (label.count, 10);
    EXPECT_GT (label.bounds.getRight(), 2150) << "right-justified";
    EXPECT_TRUE (near (image.getPixelAt (5, 400), juce::Colour (0xff3e3937), 1)) << "background in the margin";
}
