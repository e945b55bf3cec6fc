/*
 * Paints the effect panels' controls from embedded pictures, fonts and vector shapes. A knob is
 * drawn in layers from the bottom up: a shaded skirt, then a scale that turns so the current
 * value's mark sits under a fixed pointer, then a shadowed cap, a lit top and ribs that turn with
 * the value. The scale comes from the slider's scaleMarks and scaleUnit properties when it has
 * them; otherwise it is numerals over tenths of the range. Toggle buttons show a lamp picture
 * chosen for the screen's density, and labels show a diamond plaque.
 */
#include "editor/looks/EffectLookAndFeel.h"

#include "editor/looks/EmbeddedAssets.h"
#include "editor/controls/ParameterText.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// The stored circle shape is stretched to a square of side 2r centred on (cx, cy); if the resource
// is missing, the path is empty.
juce::Path circleOfRadius (double cx, double cy, double r)
{
    return cantoria::assets::fitted (cantoria::assets::circle(),
                                     { (float) (cx - r), (float) (cy - r), (float) (2.0 * r), (float) (2.0 * r) });
}

// A radial gradient: `from` sits at (x1, y1), and `to` is reached at the distance from there to
// (x2, y2).
juce::ColourGradient radial (juce::uint32 from, double x1, double y1, juce::uint32 to, double x2, double y2)
{
    return { juce::Colour (from), (float) x1, (float) y1, juce::Colour (to), (float) x2, (float) y2, true };
}

// The shadow falls down and to the right by `offset` pixels in both directions.
void shadowed (juce::Graphics& g, const juce::Path& shape, int radius, int offset)
{
    juce::DropShadow (juce::Colours::black, radius, { offset, offset }).drawForPath (g, shape);
}
} // namespace

// Any of these may be null if its embedded data is missing; the drawing code checks the lamps
// before use.
EffectLookAndFeel::EffectLookAndFeel()
    : titleTypeface (cantoria::assets::typeface (BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize)),
      lampOn (cantoria::assets::drawable (BinaryData::buttonOn_png, BinaryData::buttonOn_pngSize)),
      lampOff (cantoria::assets::drawable (BinaryData::buttonOff_png, BinaryData::buttonOff_pngSize)),
      lampOn2x (cantoria::assets::drawable (BinaryData::buttonOn_2x_png, BinaryData::buttonOn_2x_pngSize)),
      lampOff2x (cantoria::assets::drawable (BinaryData::buttonOff_2x_png, BinaryData::buttonOff_2x_pngSize))
{
}

// The caption fills the top 20 pixels; a 40 by 40 lamp square sits below it, centred across the
// button's width.
void EffectLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = button.getWidth();

    g.setColour (juce::Colours::black);
    g.setFont (cantoria::fonts::medium());
    g.drawText (button.getButtonText(), 0, 0, w, 20, juce::Justification::centred, true);

    const juce::Rectangle<int> square (w / 2 - 20, 20, 40, 40);
    juce::Path outline;
    outline.addRectangle (square);
    juce::DropShadow (juce::Colours::black, 4, { 2, 2 }).drawForPath (g, outline);

    const auto on = button.getToggleState();
    // The doubled picture is chosen on dense screens. drawWithin fits either picture to the
    // square, so the choice's scale is not needed here.
    if (auto* lamp = cantoria::assets::forDensity (g, on ? lampOn.get() : lampOff.get(), on ? lampOn2x.get() : lampOff2x.get()).drawable)
        lamp->drawWithin (g, square.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void EffectLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto w = (float) label.getWidth();
    const auto h = (float) label.getHeight();

    // Insets of 15 and 5 pixels keep the plaque and its white highlight shadow inside the label.
    auto plaque = cantoria::assets::fitted (cantoria::assets::diamond(), { 15.0f, 5.0f, w - 30.0f, h - 10.0f });
    juce::DropShadow (juce::Colours::white, 4, { 1, 1 }).drawForPath (g, plaque);
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillPath (plaque);

    // A thin inner outline, inset from the plaque's edge.
    plaque = cantoria::assets::fitted (std::move (plaque), { 24.0f, 8.0f, w - 48.0f, h - 16.0f });
    g.setColour (juce::Colour (0xfff5f5f5));
    g.strokePath (plaque, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The text keeps the outline's light colour set above; no other colour is set for it.
    g.setFont (juce::Font (titleTypeface).withHeight (14.0f));
    g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centred, true);
}

// Geometry follows from the height alone: hh = (height - 25) / 2, and the centre is 17 + hh below
// y. A knob 81 pixels high gets hh = 28, a skirt of radius 26.6 centred 45 below y, and gh = 8.4.
void EffectLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider& slider)
{
    const auto range = (double) rotaryEndAngle - rotaryStartAngle;
    // angle runs from the start angle at proportion 0 to the end angle at 1.
    const auto angle = rotaryStartAngle + sliderPosProportional * range;
    const auto hh = (height - 25) * 0.5;
    const auto cx = x + width * 0.5;
    const auto cy = y + 5 + hh + 12;

    // Fixed pointer mark at twelve o'clock, above the knob.
    g.setColour (juce::Colour (0xff271813));
    // A mark 2 pixels wide, from y + 14 to y + 19, centred across the width.
    g.fillRect ((float) (x + (width - 2) * 0.5), (float) (y + 14), 2.0f, 5.0f);

    g.setColour (juce::Colours::black);
    g.setFont (cantoria::fonts::medium());
    g.drawFittedText (slider.getName(), 0, 0, width, 16, juce::Justification::centredTop, 1, 0.0f);

    // Skirt.
    const auto r1 = 0.95 * hh;
    const auto r2 = 0.9 * hh;
    const auto skirt = circleOfRadius (cx, cy, r1);
    // The shadow offset grows with the knob: with r1 = 26.6 it is (int) 3.19 = 3 pixels.
    shadowed (g, skirt, 10, (int) (0.12 * r1));
    g.setGradientFill (radial (0xff8c8c8c, cx - 0.7 * r1, cy - 0.7 * r1, 0xff323232, cx, cy));
    g.fillPath (skirt);
    g.setGradientFill (radial (0xffc8c8c8, cx - 0.7 * r2, cy - 0.7 * r2, 0xff323232, cx, cy));
    g.fillPath (circleOfRadius (cx, cy, r2));

    // The scale turns with the knob: the mark of the current value stands under the pointer.
    // Marks 0.3 of the half-height (8.4 pixels on a panel's knob) stay readable at the
    // smallest window size; the cap is kept small enough to leave them their ring.
    const auto gh = 0.3 * hh;
    // A mark at proportion p is turned by (current - p) times the sweep: it is 0 for the current
    // value, so that mark stays at the top. A mark below the current value turns clockwise, to the
    // pointer's right.
    const auto turnOf = [&] (double proportion) { return (float) ((sliderPosProportional - proportion) * range); };

    // The owner stores each mark as an array of [value, label, neutral].
    if (const auto* marks = slider.getProperties().getVarPointer (cantoria::scaleMarksProperty); marks != nullptr && marks->isArray())
    {
        // In the control's own unit: decibels, hertz, milliseconds, percent, sizes.
        const auto font = cantoria::fonts::medium ((float) gh * 1.2f).withHorizontalScale (0.8f);
        g.setFont (font);
        for (const auto& m : *marks->getArray())
        {
            // The slider's own mapping (including any skew) places each mark where the knob points
            // for that value.
            const auto at = slider.valueToProportionOfLength ((double) m[0]);
            // Each label box is 5gh wide and gh + 1 high, its top just inside the inner ring's
            // top; with gh = 8.4 that is 42 by 9.4 pixels.
            const juce::Rectangle<float> box ((float) (cx - 2.5 * gh), (float) (cy - r2 + 1.0), (float) (5.0 * gh), (float) gh + 1.0f);
            // Restoring the state after each mark keeps each rotation to that mark alone.
            juce::Graphics::ScopedSaveState keep (g);
            g.addTransform (juce::AffineTransform::rotation (turnOf (at), (float) cx, (float) cy));
            // The neutral mark is red and every other mark is white.
            g.setColour (juce::Colour ((bool) m[2] ? 0xffff0000 : 0xffffffff));
            g.drawText (m[1].toString(), box, juce::Justification::centred, false);
        }

        g.setColour (juce::Colours::black);
        g.setFont (cantoria::fonts::medium (12.0f));
        // The unit stands right of the skirt, 4 pixels clear, in a 40 by 16 box centred on the
        // knob's height.
        g.drawText (slider.getProperties()[cantoria::scaleUnitProperty].toString(),
                    juce::Rectangle<float> ((float) (cx + r1 + 4.0), (float) (cy - 8.0), 40.0f, 16.0f),
                    juce::Justification::centredLeft, false);
    }
    else
    {
        // No unit: tenths of the range, a knob over whole sizes 1 to 10 counts them.
        const auto low = slider.getMinimum(), high = slider.getMaximum();
        // For a knob from 1 to 10, numerals 1 to 10 are drawn at (i - 1) / 9, so 5 stands at 4/9
        // of the sweep. For other knobs, 0 to 10 are drawn at i / 10.
        const bool countsSizes = low >= 1.0 && high <= 10.0 && high - low >= 5.0;

        // ceil starts a size scale at the first whole number at or above the minimum.
        for (int i = countsSizes ? (int) std::ceil (low) : 0; i <= 10; ++i)
        {
            const auto at = countsSizes ? ((double) i - low) / (high - low) : i / 10.0;
            // Single digits take 0.7 of the full width; 10 has two digits and takes all of gh.
            const auto f = i == 10 ? 1.0 : 0.7;
            auto numeral = cantoria::assets::fitted (cantoria::assets::numeral (i),
                                                     { (float) (cx - f * gh / 2), (float) (cy - r2 + 1.5), (float) (f * gh), (float) gh });
            // The path itself is rotated, so the graphics state needs no saving here.
            numeral.applyTransform (juce::AffineTransform::rotation (turnOf (at), (float) cx, (float) cy));
            g.setColour (juce::Colour (i == 5 ? 0xffff0000 : 0xffffffff));
            g.fillPath (numeral);
        }
    }

    // Cap.
    const auto r3 = 0.55 * r2;
    // The cap is 0.55 of the inner ring: with hh = 28, r2 = 25.2 and r3 ≈ 13.9. Its shadow offset
    // is (int) (0.27 × 13.9) = 3.
    const auto cap = circleOfRadius (cx, cy, r3);
    shadowed (g, cap, 10, (int) (0.27 * r3));
    g.setGradientFill (radial (0xffc8c8c8, cx - 0.7 * r3, cy - 0.7 * r3, 0xff1e1e1e, cx, cy));
    g.fillPath (cap);

    // Top, lit from the upper left.
    const auto r4 = 0.8 * r3;
    // The highlight centre is offset up and left by half the top's radius. Grey is reached at the
    // distance to a point 10 pixels below and right of the centre.
    g.setGradientFill (radial (0xffffffff, cx - 0.5 * r4, cy - 0.5 * r4, 0xff969696, cx + 10, cy + 10));
    g.fillPath (circleOfRadius (cx, cy, r4));

    // Ribs: eleven bars turned in steps of pi/10 (the last lands on the first), turning with the knob.
    juce::Path ribs;
    // Each pass adds a vertical bar through the centre, then turns everything so far by pi/10.
    // Bars through the centre repeat every pi, so the eleven make ten diameters, twenty spokes 18
    // degrees apart.
    for (int i = 0; i < 11; ++i)
    {
        ribs.addRectangle ((float) (cx - 1), (float) (cy - r4), 2.0f, (float) (2 * r4));
        ribs.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 10.0f, (float) cx, (float) cy));
    }
    // At the slider's minimum the ribs stand at rest; they turn through the same sweep as the
    // scale.
    ribs.applyTransform (juce::AffineTransform::rotation ((float) (angle - rotaryStartAngle), (float) cx, (float) cy));
    // Radial from grey at the centre to white at the top's rim, so the ribs lighten outward.
    g.setGradientFill (radial (0xff969696, cx, cy, 0xffffffff, cx, cy + r4));
    g.fillPath (ribs);
}
