#pragma once

#include "editor/controls/ControlBinding.h"
#include "editor/controls/ChordPanel.h"
#include "editor/looks/ToogleLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TesselAudioProcessor;

// Page "Organ": the organ picture with the main and chord volume faders and the chord buttons.
class MainBoard : public juce::Component
{
public:
    explicit MainBoard (TesselAudioProcessor&);
    ~MainBoard() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Puts the faders where their parameters are (the editor's follow tick, after a change);
    // false when one was left alone because the user is on it.
    bool followParameters();
    // Lights the sounding chord's button; every tick.
    void followPlaying();
    void followAll() { followParameters(); followPlaying(); }
    void visibilityChanged() override;

    juce::Slider& getMainVolumeSlider() noexcept { return mainVolumeSlider; }
    juce::Slider& getChordVolumeSlider() noexcept { return chordVolumeSlider; }
    cantoria::ChordPanel& getChordPanel() noexcept { return chordPanel; }

    // The two volume faders and their parameters.
    void forEachBinding (const cantoria::BindingVisitor& visit);

    // A click always sounds: the organ takes a press and a release that reach it in the same
    // block as a chord that starts and stops at once, so a release waits until the press has
    // held this long (longer than a host's block), at the next follow tick.
    static constexpr juce::uint32 shortestChordMs = 60;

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
        // The editor closes (the panel let go before): nothing is left to retry an owed release.
        ~ProcessorChords() override;
        void pressChord (int root, cantoria::ChordKind) override;
        void releaseChord() override;
        cantoria::SoundingChord soundingChord() const override;
        void retryOwedRelease();

        TesselAudioProcessor& processor;
        bool releaseOwed = false;
        juce::uint32 pressedAt = 0;
    };

    ProcessorChords chordTarget;
    cantoria::ChordPanel chordPanel { chordTarget };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainBoard)
};
