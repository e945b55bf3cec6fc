#pragma once

#include "editor/controls/ComputerKeys.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

// The on-screen keyboard, played with the mouse; the computer keys play it through the
// window (cantoria::ComputerKeys), which also lets go of the keys held here when it loses the focus.
class UserMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    // Both rows of the computer keyboard lie on screen together: with the split at 65 they
    // play C3 to E4 and C5 to E6, 24 white keys between the scroll buttons at this width.
    static constexpr float keyWidth = 44.0f;

    UserMidiKeyboardComponent (juce::MidiKeyboardState&, Orientation);

    // Lights and darkens the keys the keyboard state says changed (MIDI, the computer keys).
    // The framework's keyboard polls for that with a timer of its own, 20 times a second for
    // as long as it exists; the editor's tick calls this instead, so that an idle window
    // wakes one timer, not two.
    void followState();

    // A key held down (mouse, computer key or MIDI) in a deep amber that no hover can be
    // taken for: over 3:1 from a white key and from a black one, and a hovered key keeps its
    // pale tint only while it is up.
    static constexpr juce::uint32 pressedKey = 0xffc0661a;

    // Marks the keys the computer keyboard plays with their letters (the chord row's in amber,
    // the melody row's in blue), and brings the chord row's first key to the left edge when
    // the rows move; no marks while the letter keys do not play.
    void showComputerKeys (const cantoria::ComputerKeys::Placement&, bool playing);
    // The letter on a key, 0 for none; which row it belongs to.
    char letterOn (int note) const noexcept { return juce::isPositiveAndBelow (note, 128) ? letters[(size_t) note] : 0; }
    bool isChordKey (int note) const noexcept { return juce::isPositiveAndBelow (note, 128) && chordKey[(size_t) note]; }

    static constexpr juce::uint32 chordLetterColour = 0xff2e7d32, melodyLetterColour = 0xff2f6fb0;

    // The labels of the C keys, in the editor's typeface.
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;

private:
    void drawLetter (juce::Graphics&, int note, juce::Rectangle<float> area, bool isBlack);

    std::array<char, 128> letters {};
    std::array<bool, 128> chordKey {};
    int shownFirstChordNote = -1;
};
