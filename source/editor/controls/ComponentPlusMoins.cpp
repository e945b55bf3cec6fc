#include "editor/controls/ComponentPlusMoins.h"

#include "editor/controls/ParameterGesture.h"
#include "editor/controls/ParameterText.h"

#include <cmath>
#include <utility>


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
    nameLabel.setText (parameter != nullptr ? cantoria::controlName (*parameter) : juce::String(), juce::dontSendNotification);
    addAndMakeVisible (nameLabel);
    nameLabel.addMouseListener (this, false);

    const auto name = nameLabel.getText();
    valueLabel.setTitle (name);
    minusButton.setTitle (name + " down");
    plusButton.setTitle (name + " up");

    valueLabel.onTextChange = [this] { applyTypedValue(); };
    valueLabel.onStep = [this] (int delta) { delta > 0 ? stepUp() : stepDown(); };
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

    // A number beyond the range is limited to it; text that is no value keeps the old one.
    if (const auto typed = cantoria::parseTypedValue (*parameter, valueLabel.getText()))
        write ((int) juce::jlimit ((double) lowest(), (double) highest(), std::round (*typed)));
    else if (onRefused)
        onRefused (cantoria::typedValueHint (*parameter));

    valueLabel.setText (cantoria::valueText (*parameter, current()), juce::dontSendNotification);
}

bool ComponentPlusMoins::ValueLabel::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isCommandDown() || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return false;

    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        showEditor();
        return true;
    }

    const std::pair<int, int> steps[] { { juce::KeyPress::upKey, 1 }, { juce::KeyPress::rightKey, 1 },
                                        { juce::KeyPress::downKey, -1 }, { juce::KeyPress::leftKey, -1 } };
    for (auto [code, delta] : steps)
        if (key.isKeyCode (code))
        {
            if (onStep)
                onStep (delta);
            return true;
        }

    // A digit or a sign begins a typed value with itself; letters go on playing the organ.
    const auto c = key.getTextCharacter();
    if (juce::CharacterFunctions::isDigit (c) || c == '-' || c == '+')
    {
        showEditor();
        if (auto* editor = getCurrentTextEditor())
        {
            editor->setText (juce::String::charToString (c), false);
            editor->moveCaretToEnd();
        }
        return true;
    }
    return false;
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
