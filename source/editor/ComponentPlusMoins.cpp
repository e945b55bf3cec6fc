#include "editor/ComponentPlusMoins.h"

#include <cstdlib>

ComponentPlusMoins::ComponentPlusMoins (juce::AudioParameterInt* p)
    : parameter (p)
{
    for (auto* button : { &plusButton, &minusButton })
    {
        button->setLookAndFeel (&look);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    valueLabel.setMouseCursor (juce::MouseCursor::IBeamCursor);
    addAndMakeVisible (valueLabel);
    nameLabel.setText (parameter != nullptr ? parameter->getName (50) : juce::String(), juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    valueLabel.onTextChange = [this] { applyTypedValue(); };
    valueLabel.setEditable (true, false, false);

    addAndMakeVisible (plusButton);
    plusButton.setButtonText ("+");
    valueLabel.setJustificationType (juce::Justification::centred);
    plusButton.onClick = [this] { stepUp(); };

    addAndMakeVisible (minusButton);
    minusButton.setButtonText ("-");
    minusButton.onClick = [this] { stepDown(); };

    startTimer (33);
}

ComponentPlusMoins::~ComponentPlusMoins()
{
    plusButton.setLookAndFeel (nullptr);
    minusButton.setLookAndFeel (nullptr);
}

int ComponentPlusMoins::current() const
{
    return parameter->get();
}

int ComponentPlusMoins::lowest() const
{
    return (int) parameter->getRange().getStart();
}

int ComponentPlusMoins::highest() const
{
    return juce::jmax (lowest(), (int) parameter->getRange().getEnd());
}

void ComponentPlusMoins::write (int value)
{
    if (value != current())
        *parameter = value;
}

void ComponentPlusMoins::stepUp()
{
    if (parameter != nullptr)
        write (juce::jmin (current() + 1, highest()));
}

void ComponentPlusMoins::stepDown()
{
    if (parameter != nullptr)
        write (juce::jmax (current() - 1, lowest()));
}

void ComponentPlusMoins::applyTypedValue()
{
    if (parameter == nullptr)
        return;

    // The leading integer, 0 when the text does not start with one. Read wide and saturated,
    // so that a long run of digits cannot overflow before it is limited to the range.
    const auto text = valueLabel.getText().toStdString();
    const auto typed = std::strtoll (text.c_str(), nullptr, 10);
    write ((int) juce::jlimit ((long long) lowest(), (long long) highest(), typed));
}

void ComponentPlusMoins::timerCallback()
{
    if (parameter != nullptr && ! valueLabel.isBeingEdited())
        valueLabel.setText (juce::String (current()), juce::dontSendNotification);
}

void ComponentPlusMoins::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto nameWidth = (int) ((float) w * 0.6f);

    nameLabel.setBounds (0, 0, nameWidth, h);
    minusButton.setBounds (nameWidth, 0, h, h);
    plusButton.setBounds (w - h, 0, h, h);
    valueLabel.setBounds (nameWidth + h, 0, (int) ((float) w * 0.39999998f) - 2 * h, h);
}
