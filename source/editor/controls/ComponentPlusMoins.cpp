#include "editor/controls/ComponentPlusMoins.h"

#include "editor/controls/ParameterGesture.h"
#include "editor/controls/ParameterText.h"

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
    nameLabel.addMouseListener (this, false);

    const auto name = nameLabel.getText();
    valueLabel.setTitle (name);
    minusButton.setTitle (name + " down");
    plusButton.setTitle (name + " up");

    valueLabel.onTextChange = [this] { applyTypedValue(); };
    valueLabel.setEditable (true, false, false);

    addAndMakeVisible (plusButton);
    plusButton.setButtonText ("+");
    valueLabel.setJustificationType (juce::Justification::centred);
    plusButton.onClick = [this] { stepUp(); };

    addAndMakeVisible (minusButton);
    minusButton.setButtonText ("-");
    minusButton.onClick = [this] { stepDown(); };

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
    cantoria::writeInGesture (*parameter, value);
}

void ComponentPlusMoins::resetToDefault()
{
    if (parameter != nullptr)
    {
        const juce::AudioProcessorParameter& asHostSeesIt = *parameter;
        write (juce::roundToInt (parameter->convertFrom0to1 (asHostSeesIt.getDefaultValue())));
    }
}

void ComponentPlusMoins::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent == &nameLabel)
        resetToDefault();
}

void ComponentPlusMoins::forEachBinding (const cantoria::BindingVisitor& visit)
{
    if (parameter != nullptr)
        visit (*this, *parameter);
}

void ComponentPlusMoins::setTooltip (const juce::String& text)
{
    nameLabel.setTooltip (text + " Double-click the name for the default.");
    valueLabel.setTooltip (text + " Click to type a value.");
    plusButton.setTooltip (text);
    minusButton.setTooltip (text);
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

    // The leading integer, 0 when the text does not start with one (a note name shown after
    // the number, as in "65 (F4)", is ignored). Read wide and saturated,
    // so that a long run of digits cannot overflow before it is limited to the range.
    const auto text = valueLabel.getText().toStdString();
    const auto typed = std::strtoll (text.c_str(), nullptr, 10);
    write ((int) juce::jlimit ((long long) lowest(), (long long) highest(), typed));
}

bool ComponentPlusMoins::followParameters()
{
    if (valueLabel.isBeingEdited())
        return false;

    if (parameter != nullptr)
        valueLabel.setText (cantoria::valueText (*parameter, current()), juce::dontSendNotification);
    return true;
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
