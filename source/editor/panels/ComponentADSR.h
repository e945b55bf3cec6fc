/*
 * Declares the envelope panel, which pairs four sliders with four float parameters for attack,
 * decay, sustain and release, and adds a reset button and a title. The parameters are passed in
 * through the constructor and kept as pointers beside their sliders. faderBindings and
 * forEachBinding give the rest of the editor the same slider-to-parameter pairs. followParameters
 * moves the sliders to their parameters' values and reports whether any fader was skipped.
 */
#pragma once

#include "editor/controls/ControlBinding.h"
#include "editor/looks/ADSRLandF.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

// The envelope panel: four bar faders (attack, decay, sustain, release) and a reset button.
class ComponentADSR : public juce::Component
{
public:
    ComponentADSR (juce::AudioParameterFloat* attack, juce::AudioParameterFloat* decay,
                   juce::AudioParameterFloat* sustain, juce::AudioParameterFloat* release,
                   const juce::String& title);
    ~ComponentADSR() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool followParameters(); // false when a fader was left alone (the user is on it)

    void resetToDefaults();

    juce::Slider& getAttackSlider() noexcept { return attackSlider; }
    juce::Slider& getDecaySlider() noexcept { return decaySlider; }
    juce::Slider& getSustainSlider() noexcept { return sustainSlider; }
    juce::Slider& getReleaseSlider() noexcept { return releaseSlider; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }

    // The four faders and their parameters.
    void forEachBinding (const cantoria::BindingVisitor& visit);

private:
    // Splits the width into four equal columns after setting 30 pixels aside. A 430-pixel panel
    // gives (430 - 30) / 4 = 100 pixels per column, and integer division drops any remainder.
    int columnWidth() const noexcept { return (getWidth() - 30) / 4; }
    // Returns the four slider/parameter pairs in one fixed-size array, so that all four faders can
    // be handled in a single loop.
    std::array<std::pair<juce::Slider*, juce::AudioParameterFloat*>, 4> faderBindings();

    // The parameters given to the constructor, each matched with the slider declared four lines
    // below it.
    juce::AudioParameterFloat* attack;
    juce::AudioParameterFloat* decay;
    juce::AudioParameterFloat* sustain;
    juce::AudioParameterFloat* release;
    juce::Slider attackSlider;
    juce::Slider decaySlider;
    juce::Slider sustainSlider;
    juce::Slider releaseSlider;
    juce::TextButton resetButton;
    juce::String title;
    ADSRLandF look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentADSR)
};
