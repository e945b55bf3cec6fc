/*
 * Builds an envelope editor of four vertical bars, each bound to an optional float parameter, plus
 * a reset button. faderBindings pairs each bar with its parameter in attack, decay, sustain,
 * release order, and the constructor, forEachBinding and followParameters all walk it, skipping
 * bars with no parameter. A bound bar writes its parameter when a drag ends, or on each change
 * made outside a drag. The look is set on each control here and taken off again in the destructor.
 */
#include "editor/panels/ComponentADSR.h"

#include "editor/controls/ControlFollow.h"
#include "editor/looks/EditorFonts.h"
#include "editor/controls/ParameterGesture.h"
#include "editor/controls/ParameterText.h"

ComponentADSR::ComponentADSR (juce::AudioParameterFloat* a, juce::AudioParameterFloat* d,
                              juce::AudioParameterFloat* s, juce::AudioParameterFloat* r,
                              const juce::String& titleText)
    : attack (a), decay (d), sustain (s), release (r), title (titleText)
{
    // `look` is a member, so the destructor clears it from each control before the look goes away.
    for (auto* fader : { &attackSlider, &decaySlider, &sustainSlider, &releaseSlider })
        fader->setLookAndFeel (&look);
    resetButton.setLookAndFeel (&look);

    addAndMakeVisible (resetButton);
    resetButton.setButtonText ("Reset to default");
    resetButton.setTitle ("Reset envelope");
    resetButton.onClick = [this] { resetToDefaults(); };
    resetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    resetButton.setTooltip ("Attack 0, decay 0, sustain full, shortest release.");

    const char* tips[] { "Melody attack: the time to full level, up to 3 s.",
                         "Melody decay: the time down to the sustain level, up to 3 s.",
                         "Melody sustain: the level held while the key is down.",
                         "Melody release: the time to silence once the key is let go, up to 3 s." };
    // `tips` and `names` are walked in step with faderBindings, which follows the same stage
    // order.
    auto* tip = std::begin (tips);

    const char* names[] { "Attack", "Decay", "Sustain", "Release" };
    auto* name = std::begin (names);

    for (auto [fader, parameter] : faderBindings())
    {
        // A bar without a parameter still takes its stage's name as its title; `name` moves on for
        // every bar, bound or not, so it stays aligned.
        fader->setTitle (parameter != nullptr ? cantoria::controlName (*parameter) : juce::String (*name));
        ++name;
        fader->setTooltip (juce::String (*tip++) + " Double-click for the default.");
        fader->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        fader->setSliderStyle (juce::Slider::LinearBarVertical);
        fader->setRange (0.0, 1.0, 0.0);
        fader->setTextBoxStyle (juce::Slider::NoTextBox, false, 40, 20);
        addAndMakeVisible (*fader);

        // Written once the gesture ends: the envelope is not re-set at every drag step.
        // A double-click is a drag too, so the default it returns to is written the same way.
        // The arrow keys move a focused bar outside any drag: each step is written at once.
        if (parameter != nullptr)
        {
            // Shared by this bar's three callbacks only, so each bar tracks its own drag.
            auto dragging = std::make_shared<bool> (false);
            fader->onDragStart = [dragging] { *dragging = true; };
            fader->onDragEnd = [fader, parameter, dragging]
            {
                *dragging = false;
                *parameter = (float) fader->getValue();
            };
            fader->onValueChange = [fader, parameter, dragging]
            {
                if (! *dragging)
                    cantoria::writeInGesture (*parameter, (float) fader->getValue());
            };
            cantoria::bracketDrags (*fader, *parameter);
            fader->textFromValueFunction = [parameter] (double v) { return cantoria::valueText (*parameter, v); };
            // getDefaultValue is reached through the base class; it gives a 0 to 1 default, which
            // convertFrom0to1 turns into a real value.
            const juce::AudioProcessorParameter& asHostSeesIt = *parameter;
            fader->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (asHostSeesIt.getDefaultValue()));
        }
    }

}

ComponentADSR::~ComponentADSR()
{
    for (auto* fader : { &attackSlider, &decaySlider, &sustainSlider, &releaseSlider })
        fader->setLookAndFeel (nullptr);
    resetButton.setLookAndFeel (nullptr);
}

std::array<std::pair<juce::Slider*, juce::AudioParameterFloat*>, 4> ComponentADSR::faderBindings()
{
    // Stages built with no parameter carry null here.
    return { { { &attackSlider, attack }, { &decaySlider, decay }, { &sustainSlider, sustain }, { &releaseSlider, release } } };
}

void ComponentADSR::forEachBinding (const cantoria::BindingVisitor& visit)
{
    for (auto [fader, parameter] : faderBindings())
        if (parameter != nullptr)
            visit (*fader, *parameter);
}

void ComponentADSR::resetToDefaults()
{
    for (auto* parameter : { attack, decay, sustain, release })
    {
        // The default as a real value: the release range starts at 0.01, not at 0.
        if (parameter != nullptr)
        {
            const juce::AudioProcessorParameter& asHostSeesIt = *parameter;
            cantoria::writeInGesture (*parameter, parameter->convertFrom0to1 (asHostSeesIt.getDefaultValue()));
        }
    }
}

bool ComponentADSR::followParameters()
{
    // Starts true, so with no bound bars the result is true; `&=` does not short-circuit, so every
    // bar is still followed after one returns false.
    bool complete = true;
    for (auto [fader, parameter] : faderBindings())
        if (parameter != nullptr)
            complete &= cantoria::follow (*fader, parameter->get(), true);
    return complete;
}

void ComponentADSR::resized()
{
    const auto q = columnWidth();
    const auto h = getHeight();

    // Four columns of width q with 10-pixel gaps, between a 30-pixel title band and 30 pixels left
    // for the names; with q = 50 the bars start at x 0, 60, 120 and 180.
    resetButton.setBounds (0, 0, 50, 20);
    attackSlider.setBounds (0, 30, q, h - 60);
    decaySlider.setBounds (q + 10, 30, q, h - 60);
    sustainSlider.setBounds (2 * q + 20, 30, q, h - 60);
    releaseSlider.setBounds (3 * q + 30, 30, q, h - 60);
}

void ComponentADSR::paint (juce::Graphics& g)
{
    const auto q = columnWidth();
    const auto h = getHeight();

    g.setColour (juce::Colours::white);
    g.setFont (cantoria::fonts::medium (16.0f));
    g.drawText (title, 0, 0, getWidth(), 30, juce::Justification::centred, true);

    // The stages' names in full, under their bars.
    const char* words[] { "Attack", "Decay", "Sustain", "Release" };
    g.setFont (cantoria::fonts::medium (14.0f));
    // Each name sits under its bar at the same x as resized uses and may shrink to 80% of its
    // width to fit on one line.
    for (int i = 0; i < 4; ++i)
        g.drawFittedText (words[i], i * (q + 10), h - 30, q, 30, juce::Justification::centred, 1, 0.8f);
}
