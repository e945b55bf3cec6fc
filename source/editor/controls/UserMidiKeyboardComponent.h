#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The on-screen keyboard, played with the mouse; the computer keys play it through the
// window (cantoria::ComputerKeys), which also lets go of the keys held here when it loses the focus.
class UserMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    // The computer keyboard's row "a" to ";" plays C3 (48) to E4 (64), all on screen from
    // the lowest visible key 48; the framework's default would start beyond the right edge.
    static constexpr int computerKeyboardBaseOctave = 4;
    static constexpr int computerKeyboardKeys = 17;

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

    // The labels of the C keys, in the editor's typeface.
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;
};
