#pragma once

#include "editor/panels/ComponentEffectSolo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TesselAudioProcessor;

// Page "Effect": brushed metal with the EQ, tremolo, reverb and chorus panels side by side.
class ComponentEffects : public juce::Component
{
public:
    explicit ComponentEffects (TesselAudioProcessor&);

    void paint (juce::Graphics&) override;
    void resized() override;

    ComponentEffectSolo& getPanel (int index) noexcept { return panels[(size_t) index]; }
    bool followParameters();

    // Every panel's controls and parameters, panel by panel in their order on the page.
    void forEachBinding (const cantoria::BindingVisitor& visit);

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<juce::Drawable> background2x;
    std::array<ComponentEffectSolo, 4> panels;
    TesselAudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentEffects)
};
