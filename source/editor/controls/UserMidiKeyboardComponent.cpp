#include "editor/controls/UserMidiKeyboardComponent.h"

#include "editor/looks/EditorFonts.h"
#include "editor/controls/ParameterText.h"

UserMidiKeyboardComponent::UserMidiKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent (state, orientation)
{
    setKeyPressBaseOctave (computerKeyboardBaseOctave);
    // Note names agree with the split note's readout: 60 is C4.
    setOctaveForMiddleC (cantoria::octaveForMiddleC);

    // The framework's keyboard keeps its timer a private base; a C-style cast reaches an
    // inaccessible base class, as the language allows.
    ((juce::Timer*) this)->stopTimer();
}

void UserMidiKeyboardComponent::followState()
{
    // Returns at once unless the state changed since the last call.
    ((juce::Timer*) this)->timerCallback();
}

void UserMidiKeyboardComponent::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                               bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // The framework draws the key and its edge; the label is drawn here in Roboto.
    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver && ! isDown, lineColour,
                                                juce::Colours::transparentBlack);

    if (const auto text = getWhiteNoteText (midiNoteNumber); text.isNotEmpty())
    {
        g.setColour (isDown ? juce::Colours::white : textColour);
        g.setFont (cantoria::fonts::medium (juce::jmin (12.0f, getKeyWidth() * 0.9f)).withHorizontalScale (0.8f));
        g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom, false);
    }
}

void UserMidiKeyboardComponent::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                               bool isDown, bool isOver, juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver && ! isDown, noteFillColour);
}
