#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The on-screen keyboard. Keys held with the mouse or the computer keyboard stay down
// when the keyboard loses focus: a note sounds until its own release.
class UserMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;

    void focusLost (FocusChangeType) override {}
};
