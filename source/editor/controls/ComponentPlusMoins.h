#pragma once

#include "editor/controls/ControlBinding.h"
#include "editor/looks/PlusMoinsLandF.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A stepper for one integer parameter: name, "-", an editable value and "+".
class ComponentPlusMoins : public juce::Component
{
public:
    explicit ComponentPlusMoins (juce::AudioParameterInt* parameter);
    ~ComponentPlusMoins() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    bool followParameters(); // false while the value is being typed

    void applyTypedValue();
    void stepUp();
    void stepDown();
    void resetToDefault();

    // The whole row and its parameter.
    void forEachBinding (const cantoria::BindingVisitor& visit);

    // One tip for the whole row: its name, its buttons and its value.
    void setTooltip (const juce::String&);

    // A double-click on the name returns the parameter to its default.
    void mouseDoubleClick (const juce::MouseEvent&) override;

    juce::Label& getValueLabel() noexcept { return valueLabel; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::TextButton& getPlusButton() noexcept { return plusButton; }
    juce::TextButton& getMinusButton() noexcept { return minusButton; }

private:
    int current() const;
    int lowest() const;
    int highest() const;
    void write (int value);

    juce::AudioParameterInt* parameter;
    juce::Label valueLabel;
    juce::Label nameLabel;
    juce::TextButton plusButton;
    juce::TextButton minusButton;
    PlusMoinsLandF look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentPlusMoins)
};
