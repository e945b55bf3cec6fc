#pragma once

#include "editor/controls/ControlBinding.h"
#include "editor/looks/EffectLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// One effect panel: title plaque, "On/Off" lamp switch, an optional second switch and up to four knobs.
class ComponentEffectSolo : public juce::Component
{
public:
    ComponentEffectSolo();
    ~ComponentEffectSolo() override;

    // Binds the panel to its parameters; any of them may be null.
    void configure (juce::AudioParameterBool* switchParameter, juce::AudioParameterBool* optionParameter,
                    juce::AudioParameterFloat* knob1, juce::AudioParameterFloat* knob2,
                    juce::AudioParameterFloat* knob3, juce::AudioParameterFloat* knob4,
                    const juce::String& titleText);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool followParameters(); // false when a knob was left alone (the user is on it)

    juce::ToggleButton& getSwitchButton() noexcept { return switchButton; }
    juce::ToggleButton& getOptionButton() noexcept { return optionButton; }

    // The switches and knobs in use, with the parameters configure gave them.
    void forEachBinding (const cantoria::BindingVisitor& visit);
    juce::Slider& getKnob (int index) noexcept { return knobs[(size_t) index]; }
    juce::Label& getTitle() noexcept { return title; }

    static constexpr int knobWidth = 120;

private:
    juce::AudioParameterBool* switchParameter = nullptr;
    juce::AudioParameterBool* optionParameter = nullptr;
    std::array<juce::AudioParameterFloat*, 4> knobParameters {};
    EffectLookAndFeel look;
    juce::ToggleButton switchButton;
    juce::ToggleButton optionButton;
    std::array<juce::Slider, 4> knobs;
    juce::Label title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentEffectSolo)
};
