#pragma once

#include "editor/ToogleLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TesselAudioProcessor;

// Page "Organ": the organ picture with the main and chord volume faders.
class MainBoard : public juce::Component,
                  private juce::Timer
{
public:
    explicit MainBoard (TesselAudioProcessor&);
    ~MainBoard() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::Slider& getMainVolumeSlider() noexcept { return mainVolumeSlider; }
    juce::Slider& getChordVolumeSlider() noexcept { return chordVolumeSlider; }

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<juce::Drawable> background2x;
    TesselAudioProcessor* processor;
    ToogleLookAndFeel sliderLook;
    juce::Slider mainVolumeSlider;
    juce::Slider chordVolumeSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainBoard)
};
