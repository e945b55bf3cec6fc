#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The on-screen keyboard. Like the framework's keyboard it lets go of every key it holds
// (mouse or computer keyboard) when it loses keyboard focus: a key released after a click
// elsewhere never reaches it, and its note would otherwise sound until a panic.
class UserMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    // The computer keyboard's row "a" to ";" plays C3 (48) to E4 (64), all on screen from
    // the lowest visible key 48; the framework's default would start beyond the right edge.
    static constexpr int computerKeyboardBaseOctave = 4;
    static constexpr int computerKeyboardKeys = 17;

    UserMidiKeyboardComponent (juce::MidiKeyboardState&, Orientation);

    // The labels of the C keys, in the editor's typeface.
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
};
