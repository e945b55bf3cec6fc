#pragma once

#include "editor/ChordPanel.h"
#include "editor/ToogleLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TesselAudioProcessor;

// Page "Organ": the organ picture with the main and chord volume faders and the chord buttons.
class MainBoard : public juce::Component,
                  private juce::Timer
{
public:
    explicit MainBoard (TesselAudioProcessor&);
    ~MainBoard() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void visibilityChanged() override;

    juce::Slider& getMainVolumeSlider() noexcept { return mainVolumeSlider; }
    juce::Slider& getChordVolumeSlider() noexcept { return chordVolumeSlider; }
    ChordPanel& getChordPanel() noexcept { return chordPanel; }

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<juce::Drawable> background2x;
    TesselAudioProcessor* processor;
    ToogleLookAndFeel sliderLook;
    juce::Slider mainVolumeSlider;
    juce::Slider chordVolumeSlider;

    // The chord buttons play through the processor, as the lower keys do.
    struct ProcessorChords : cantoria::ChordPanelTarget
    {
        explicit ProcessorChords (TesselAudioProcessor& p) : processor (p) {}
        void pressChord (int root, cantoria::ChordKind) override;
        void releaseChord() override;
        cantoria::SoundingChord soundingChord() const override;
        void retryOwedRelease();

        TesselAudioProcessor& processor;
        bool releaseOwed = false;
    };

    ProcessorChords chordTarget;
    ChordPanel chordPanel { chordTarget };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainBoard)
};
