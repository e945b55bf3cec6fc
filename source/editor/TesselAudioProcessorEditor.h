#pragma once

#include "editor/ComponentEffects.h"
#include "editor/ControllerLearnMenu.h"
#include "editor/ComponentTweak.h"
#include "editor/MainBoard.h"
#include "editor/MyLink.h"
#include "editor/OtherLookAndFeel.h"
#include "editor/PanelLookAndFeel.h"
#include "editor/PresetBar.h"
#include "editor/UserMidiKeyboardComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TesselAudioProcessor;

// The plug-in window. Every control sits in a fixed 1100 x 825 design area that one
// transform scales uniformly to whatever size the host gives the window.
class TesselAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 825;
    static constexpr float smallestScale = 0.4f;

    explicit TesselAudioProcessorEditor (TesselAudioProcessor&);
    ~TesselAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The design-area transform for a window of the given size.
    static juce::AffineTransform designTransform (int width, int height);

    juce::Component& getContentArea() noexcept { return contentArea; }
    juce::TabbedComponent& getTabs() noexcept { return *tabs; }
    MainBoard& getMainBoard() noexcept { return mainBoard; }
    ComponentEffects& getEffects() noexcept { return effects; }
    ComponentTweak& getTweak() noexcept { return tweak; }
    UserMidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }
    juce::TextButton& getPanicButton() noexcept { return panicButton; }
    MyLink& getSiteLink() noexcept { return siteLink; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    cantoria::PresetBar& getPresetBar() noexcept { return presetBar; }
    cantoria::ControllerLearnMenu& getLearnMenu() noexcept { return *learnMenu; }

private:
    MyLink siteLink;
    UserMidiKeyboardComponent keyboard;
    TesselAudioProcessor* processor;
    std::unique_ptr<juce::TabbedComponent> tabs;
    MainBoard mainBoard;
    ComponentEffects effects;
    ComponentTweak tweak;
    OtherLookAndFeel otherLookAndFeel;
    juce::TextButton panicButton { "Midi Panic" };
    juce::Component contentArea;

    // The look of everything without a look of its own (labels, check boxes, tooltips), set
    // on this window only: the process's default look, and so the host's and the standalone
    // app's own dialogs, keep the system's typeface.
    PanelLookAndFeel panelLookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 700 };

    // Presets in the tab strip, and the controls' controller menu (set up in PresetLearn.cpp).
    cantoria::PresetBar presetBar;
    std::unique_ptr<cantoria::ControllerLearnMenu> learnMenu;
    void addPresetsAndLearning();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessorEditor)
};
