#pragma once

#include "editor/panels/ComponentADSR.h"
#include "editor/controls/ComponentPlusMoins.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TesselAudioProcessor;

// The side panel: split switches, the six steppers and the melody envelope.
class ComponentTweak : public juce::Component
{
public:
    explicit ComponentTweak (TesselAudioProcessor&);
    ~ComponentTweak() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override;
    bool followParameters(); // the switches and every stepper and fader; see MainBoard
    void followPlaying();     // the split-learn switch, which un-ticks itself
    void followAll() { followParameters(); followPlaying(); }

    ComponentADSR& getEnvelope() noexcept { return envelope; }
    ComponentPlusMoins& getSplitNote() noexcept { return splitNote; }
    ComponentPlusMoins& getChordChannel() noexcept { return chordChannel; }
    ComponentPlusMoins& getMelodyChannel() noexcept { return melodyChannel; }
    ComponentPlusMoins& getTranspose() noexcept { return transpose; }
    ComponentPlusMoins& getChordOctave() noexcept { return chordOctave; }
    ComponentPlusMoins& getMelodyOctave() noexcept { return melodyOctave; }
    juce::ToggleButton& getSplitToggle() noexcept { return splitToggle; }
    juce::ToggleButton& getSplitLearnToggle() noexcept { return splitLearnToggle; }
    // Only in a plug-in: whether the letter keys play the organ or go to the host.
    juce::ToggleButton& getComputerKeysToggle() noexcept { return computerKeysToggle; }
    std::array<ComponentPlusMoins*, 6> steppers() noexcept
    {
        return { &splitNote, &chordChannel, &melodyChannel, &transpose, &chordOctave, &melodyOctave };
    }

    // The envelope's faders, the split switch and the six steppers with their parameters.
    void forEachBinding (const cantoria::BindingVisitor& visit);

private:
    TesselAudioProcessor* processor;
    juce::Label lowerLabel;
    juce::Label upperLabel;
    ComponentADSR envelope;
    ComponentPlusMoins melodyChannel;
    ComponentPlusMoins chordChannel;
    ComponentPlusMoins splitNote;
    juce::ToggleButton splitLearnToggle { "Split learn" };
    juce::ToggleButton splitToggle { "Split" };
    ComponentPlusMoins transpose;
    ComponentPlusMoins chordOctave;
    ComponentPlusMoins melodyOctave;
    juce::ToggleButton computerKeysToggle { "Play from the computer keyboard" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentTweak)
};
