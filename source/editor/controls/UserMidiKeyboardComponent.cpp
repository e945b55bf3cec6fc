#include "editor/controls/UserMidiKeyboardComponent.h"

#include "editor/looks/EditorFonts.h"
#include "editor/controls/ParameterText.h"

UserMidiKeyboardComponent::UserMidiKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent (state, orientation)
{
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

    drawLetter (g, midiNoteNumber, area, false);
}

void UserMidiKeyboardComponent::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                               bool isDown, bool isOver, juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver && ! isDown, noteFillColour);
    drawLetter (g, midiNoteNumber, area, true);
}

void UserMidiKeyboardComponent::showComputerKeys (const cantoria::ComputerKeys::Placement& placement, bool playing)
{
    using cantoria::ComputerKeys;
    std::array<char, 128> nowLetters {};
    std::array<bool, 128> nowChord {};

    for (int half = 0; half < 2 && playing; ++half)
        for (int i = 0; i < ComputerKeys::keysPerRow; ++i)
            if (const auto note = ComputerKeys::noteOf ((ComputerKeys::Half) half, i, placement); note >= 0)
            {
                nowLetters[(size_t) note] = ComputerKeys::rows[half][i];
                nowChord[(size_t) note] = half == ComputerKeys::chords;
            }

    if (nowLetters != letters || nowChord != chordKey)
    {
        letters = nowLetters;
        chordKey = nowChord;
        repaint();
    }

    // The rows moved (a new split): both are brought into view, once; the player may scroll.
    const auto first = ComputerKeys::lowestNote (ComputerKeys::chords, placement.splitNote);
    if (first != shownFirstChordNote)
    {
        shownFirstChordNote = first;
        setLowestVisibleKey (first);
    }
}

void UserMidiKeyboardComponent::drawLetter (juce::Graphics& g, int note, juce::Rectangle<float> area, bool isBlack)
{
    const auto letter = letterOn (note);
    if (letter == 0)
        return;

    // A round badge in the row's colour, white letter: readable on white and on black keys.
    const auto size = juce::jmin (area.getWidth() - 4.0f, 20.0f);
    const auto centreY = isBlack ? area.getBottom() - size * 0.5f - 6.0f : area.getBottom() - 24.0f - size * 0.5f;
    const auto badge = juce::Rectangle<float> (size, size).withCentre ({ area.getCentreX(), centreY });
    g.setColour (juce::Colour (isChordKey (note) ? chordLetterColour : melodyLetterColour));
    g.fillEllipse (badge);
    g.setColour (juce::Colours::white);
    g.setFont (cantoria::fonts::medium (size * 0.7f));
    g.drawText (juce::String::charToString ((juce::juce_wchar) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letter)),
                badge, juce::Justification::centred, false);
}
