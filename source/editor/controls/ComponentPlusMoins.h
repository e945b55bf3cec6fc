#pragma once

#include "editor/controls/ControlBinding.h"
#include "editor/looks/PlusMoinsLandF.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A stepper for one integer parameter: name, "-", an editable value and "+".
class ComponentPlusMoins : public juce::Component
{
    // The value: reached with Tab, it steps with the arrow keys, and Return, Space or a digit
    // opens it for typing.
    struct ValueLabel : juce::Label
    {
        std::function<void (int)> onStep;
        bool keyPressed (const juce::KeyPress&) override;
    };

public:
    explicit ComponentPlusMoins (juce::AudioParameterInt* parameter);
    ~ComponentPlusMoins() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    bool followParameters(); // false while the value is being typed

    // Takes what the display shows ("65 (F4)", a note name such as "C5", "F#3" or "Bb2" for
    // the split; a number with or without its unit); anything else is refused, the value
    // stays, and onRefused gets a short hint.
    void applyTypedValue();
    std::function<void (const juce::String& hint)> onRefused;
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
    ValueLabel valueLabel;
    juce::Label nameLabel;
    juce::TextButton plusButton;
    juce::TextButton minusButton;
    PlusMoinsLandF look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentPlusMoins)
};
