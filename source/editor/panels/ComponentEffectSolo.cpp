/*
 * Builds one effect column: a title plaque, an on/off switch, an optional second switch and up to
 * four knobs. The constructor styles the controls, and configure must then bind them to
 * parameters. Any control whose parameter is null is never made visible and is skipped by
 * forEachBinding and followParameters. Moving a control writes its parameter straight away.
 * followParameters works the other way: it pulls parameter values back into the controls without
 * sending notifications, and it recolours the plaque from the switch. resized stacks everything
 * into fixed rows, and paint draws a shaded frame.
 */
#include "editor/panels/ComponentEffectSolo.h"

#include "editor/controls/ControlFollow.h"
#include "editor/controls/ParameterGesture.h"
#include "editor/controls/ParameterText.h"

#include <cmath>

namespace
{
// ARGB background colours for the title plaque, with the switch off and on. configure starts with
// the off colour, and followParameters picks between the two.
constexpr juce::uint32 plaqueOff = 0xff271813;
constexpr juce::uint32 plaqueOn = 0xffeb1e1e;

// "Room size": the group word is the panel's title already.
juce::String shortName (const juce::RangedAudioParameter& parameter)
{
    return cantoria::controlName (parameter, true);
}
} // namespace

ComponentEffectSolo::ComponentEffectSolo()
{
    // The title is shown even before configure runs, while the other controls appear only once
    // they have a parameter.
    addAndMakeVisible (title);

    for (auto& knob : knobs)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // A single look-and-feel object draws the knobs, both buttons and the title.
        knob.setLookAndFeel (&look);
    }

    switchButton.setLookAndFeel (&look);
    optionButton.setLookAndFeel (&look);
}

ComponentEffectSolo::~ComponentEffectSolo()
{
    // Detaches every control from `look` so that none of them still points at it while the members
    // are being torn down.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
    switchButton.setLookAndFeel (nullptr);
    optionButton.setLookAndFeel (nullptr);
    title.setLookAndFeel (nullptr);
}

void ComponentEffectSolo::configure (juce::AudioParameterBool* s, juce::AudioParameterBool* o,
                                     juce::AudioParameterFloat* k1, juce::AudioParameterFloat* k2,
                                     juce::AudioParameterFloat* k3, juce::AudioParameterFloat* k4,
                                     const juce::String& titleText)
{
    switchParameter = s;
    optionParameter = o;
    // Null entries mark unused knob slots, and every loop over the knobs skips them.
    knobParameters = { k1, k2, k3, k4 };

    title.setText (titleText, juce::dontSendNotification);
    title.setColour (juce::Label::backgroundColourId, juce::Colour (plaqueOff));
    title.setLookAndFeel (&look);

    // With no switch parameter, the button stays invisible, but resized still gives it bounds.
    if (switchParameter != nullptr)
    {
        addAndMakeVisible (switchButton);
        // The click writes the button's new toggle state to the parameter through writeInGesture.
        switchButton.onClick = [this] { cantoria::writeInGesture (*switchParameter, switchButton.getToggleState()); };
        switchButton.setButtonText ("On/Off");
        switchButton.setTitle (titleText + " on/off");
        switchButton.setTooltip (titleText + " on or off.");
    }

    if (optionParameter != nullptr)
    {
        addAndMakeVisible (optionButton);
        optionButton.onClick = [this] { cantoria::writeInGesture (*optionParameter, optionButton.getToggleState()); };
        optionButton.setButtonText (shortName (*optionParameter));
        optionButton.setTitle (cantoria::controlName (*optionParameter));
        optionButton.setTooltip (cantoria::controlName (*optionParameter) + ": on or off.");
    }

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto* parameter = knobParameters[i];
        if (parameter == nullptr)
            continue;

        // The knob moves in the parameter's own steps. A gain turns evenly in decibels, so
        // that 0 dB stands at the top of its travel; the value stays the gain.
        auto& knob = knobs[i];
        const auto& range = parameter->getNormalisableRange();
        // An "EQ_" parameter ID selects the logarithmic mapping. For example, a range of 0.25 to 4
        // gives a ratio of 16, and half the travel maps to 0.25 * 16^0.5 = 1. This mapping needs a
        // positive start and an end that differs from it.
        if (parameter->getParameterID().startsWith ("EQ_"))
        {
            const auto ratio = (double) range.end / (double) range.start;
            knob.setNormalisableRange ({ (double) range.start, (double) range.end,
                                         [ratio] (double start, double, double p) { return start * std::pow (ratio, p); },
                                         [ratio] (double start, double, double v) { return std::log (v / start) / std::log (ratio); },
                                         [parameter] (double, double, double v)
                                         { return (double) parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) v)); } });
        }
        else
        {
            // Other knobs map linearly and use the parameter's interval as their step.
            knob.setRange (range.start, range.end, range.interval);
        }

        // The scale it prints, in its own unit (see EffectLookAndFeel).
        const auto scale = cantoria::knobScale (*parameter);
        // Each mark is stored as a var array of [value, label, neutral] in the knob's properties,
        // where the look-and-feel reads it when drawing.
        juce::Array<juce::var> marks;
        for (const auto& m : scale.marks)
            marks.add (juce::Array<juce::var> { m.value, m.label, m.neutral });
        knob.getProperties().set (cantoria::scaleMarksProperty, marks);
        knob.getProperties().set (cantoria::scaleUnitProperty, scale.unit);
        addAndMakeVisible (knob);
        // Turning the knob writes the parameter directly. The captured knob reference stays valid
        // because the knobs live in a member array.
        knob.onValueChange = [&knob, parameter] { *parameter = (float) knob.getValue(); };
        knob.setName (shortName (*parameter));
        knob.setTitle (cantoria::controlName (*parameter));

        knob.textFromValueFunction = [parameter] (double v) { return cantoria::valueText (*parameter, v); };
        const juce::AudioProcessorParameter& asHostSeesIt = *parameter;
        // getDefaultValue is reached through the base class and returns the normalised 0..1
        // default. convertFrom0to1 turns it back into the knob's own units for the double-click
        // reset.
        knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (asHostSeesIt.getDefaultValue()));
        knob.setTooltip (cantoria::controlName (*parameter) + ". Double-click for the default.");
        // Hands the knob's drags to bracketDrags together with its parameter.
        cantoria::bracketDrags (knob, *parameter);
    }

}

void ComponentEffectSolo::forEachBinding (const cantoria::BindingVisitor& visit)
{
    // Visits the switch first, then the option button, then the knobs in slot order, leaving out
    // any control with a null parameter.
    if (switchParameter != nullptr)
        visit (switchButton, *switchParameter);

    if (optionParameter != nullptr)
        visit (optionButton, *optionParameter);

    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobParameters[i] != nullptr)
            visit (knobs[i], *knobParameters[i]);
}

bool ComponentEffectSolo::followParameters()
{
    bool complete = true;

    if (switchParameter != nullptr)
    {
        const auto on = switchParameter->get();
        // With dontSendNotification, setting the state does not fire onClick, so the value read
        // from the parameter is not written back as a new gesture.
        switchButton.setToggleState (on, juce::dontSendNotification);
        title.setColour (juce::Label::backgroundColourId, juce::Colour (on ? plaqueOn : plaqueOff));
    }

    if (optionParameter != nullptr)
        optionButton.setToggleState (optionParameter->get(), juce::dontSendNotification);

    for (size_t i = 0; i < knobs.size(); ++i)
        if (auto* parameter = knobParameters[i]; parameter != nullptr)
            complete &= cantoria::follow (knobs[i], parameter->get(), false);
    return complete;
}

void ComponentEffectSolo::resized()
{
    const auto w = getWidth();
    // Knob rows share whatever height is left below y = 200. A 600-pixel panel gives (600 - 200) /
    // 4 = 100, which places the knobs at y 200, 300, 400 and 500.
    const auto q = (getHeight() - 200) / 4;

    // Fixed rows: the title takes 0–40, the switch 40–105 and the option 105–170, leaving 170–200
    // empty above the knobs.
    title.setBounds (0, 0, w, 40);
    switchButton.setBounds (0, 40, w, 65);
    optionButton.setBounds (0, 105, w, 65);

    // A knob keeps to the middle of its row: its value bubble stands in the margin beside it
    // (see EffectLookAndFeel), covering neither the knob above nor the one below.
    for (int i = 0; i < 4; ++i)
        knobs[(size_t) i].setBounds (w / 2 - knobWidth / 2, 200 + i * q, knobWidth, q);
}

void ComponentEffectSolo::paint (juce::Graphics& g)
{
    // Three outlines centred on the edge: their inner halves make a soft frame 3 pixels deep.
    const auto bounds = getLocalBounds().toFloat();
    // Each pair is a colour and a stroke width. The narrower strokes are more opaque and are drawn
    // last, so the frame darkens toward the edge, and the outer half of each stroke falls outside
    // the component.
    const std::pair<juce::uint32, float> strokes[] { { 0x33000000, 6.0f }, { 0x66000000, 4.0f }, { 0xcc000000, 2.0f } };

    for (auto [colour, thickness] : strokes)
    {
        g.setColour (juce::Colour (colour));
        g.drawRoundedRectangle (bounds, 4.0f, thickness);
    }
}
