#pragma once

#include "editor/panels/ComponentEffects.h"
#include "editor/controls/ControllerLearnMenu.h"
#include "editor/panels/ComponentTweak.h"
#include "editor/controls/ComputerKeys.h"
#include "editor/controls/ControlFollow.h"
#include "editor/looks/FocusRing.h"
#include "editor/panels/MainBoard.h"
#include "editor/panels/MyLink.h"
#include "editor/looks/OtherLookAndFeel.h"
#include "editor/looks/PanelLookAndFeel.h"
#include "editor/panels/PresetBar.h"
#include "editor/controls/UserMidiKeyboardComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TesselAudioProcessor;

// The plug-in window. Every control sits in a fixed 1100 x 825 design area that one
// transform scales uniformly to whatever size the host gives the window.
//
// The computer keyboard plays the organ whichever control has the keyboard focus, unless a
// value is being typed: the window keeps the focus itself (taking it back from a control
// after a click), and a control keeps it only while reached with Tab. Keys it does not act on
// (Space with no button focused, the host's shortcuts) go on to the host; in a plug-in the
// letter keys can be left to the host too.
class TesselAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::FocusChangeListener,
                                   private juce::KeyListener,
                                   private juce::Timer
{
public:
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 825;
    // The window keeps the design's proportions and shrinks to 880 x 660 at the least: there
    // the smallest letters, the chord names printed on the organ, still stand about 8 pixels
    // high (capitals near 6) and the panels' captions 11. It grows to twice the design size.
    static constexpr float smallestScale = 0.8f;
    static constexpr float largestScale = 2.0f;

    // How often the controls are brought in step with their parameters (host automation,
    // controllers, restores) and the chord lamp and the keys with the organ; a tick with
    // nothing changed reads a few flags and draws nothing. It is the window's only timer
    // while the pointer is elsewhere: every timer wakes the process's timer thread and its
    // message thread, which is most of what an idle window costs. Changes made on the audio
    // thread can only be polled for (waking the message thread from there would lock).
    static constexpr int followIntervalMs = 30;
    // The preset bar and the controller menu's status follow every few ticks.
    static constexpr int slowFollowTicks = 3;

    explicit TesselAudioProcessorEditor (TesselAudioProcessor&);
    ~TesselAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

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
    // Only while the pointer is over the window: the tooltips' timers poll the pointer.
    juce::TooltipWindow* getTooltipWindow() noexcept { return tooltipWindow.get(); }
    cantoria::ComputerKeys& getComputerKeys() noexcept { return computerKeys; }
    cantoria::FocusRing& getFocusRing() noexcept { return focusRing; }
    // What the editor listens to keys with: on the window around it (keys that reach it while
    // nothing inside the editor has the focus) and on every slider (to show its value).
    juce::KeyListener& getKeyListener() noexcept { return *this; }
    // The bubble that shows a value moved with the keys, or null.
    juce::BubbleComponent* getKeyBubble() noexcept { return keyBubble.get(); }

    // The controls Tab visits, in order: the page tabs, the page shown, the panic button and
    // the link, then the side panel top to bottom; within a panel by rows, left to right.
    std::vector<juce::Component*> focusOrder();

    // Every note the window holds (computer keys, a key or chord held with the mouse) lets go:
    // the window lost the keyboard focus, and their releases may never reach it.
    void letGoOfEverything();

    // One follow tick (the timer's work; public for tests).
    void followParameters();

    // The text being typed: the focused one, or one that asked for the focus and did not get
    // it because the host keeps the window unfocused. The window hands it the keys.
    juce::TextEditor* typingField() const;

    // Where the computer keys lie (the split and channels) and whether they play.
    cantoria::ComputerKeys::Placement computerKeysPlacement() const;
    bool doComputerKeysPlay() const;

    cantoria::PresetBar& getPresetBar() noexcept { return presetBar; }
    cantoria::ControllerLearnMenu& getLearnMenu() noexcept { return *learnMenu; }

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    // Keys that reach the window around the editor while nothing inside it has the focus.
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    void listenToTopLevel();
    bool stepOctave (int octaveKey);
    void showValueBubble (juce::Slider&);
    void timerCallback() override { followParameters(); }
    void takeFocusIfWindowHasIt();
    void dropTooltips();
    void focusLeft();
    bool isTypingText() const;
    void moveFocus (bool forwards);
    void showFocus();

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
    cantoria::ComputerKeys computerKeys;
    cantoria::ParameterChanges parameterChanges;
    bool followPending = true; // a control was left alone last time (the user was on it)
    int ticks = 0;
    bool pointerMayHaveLeft = false; // asking where the pointer is costs a trip to the X server
    cantoria::FocusRing focusRing;
    bool focusShown = false; // the focus was last moved with the keyboard
    bool computerKeysPlayed = true;
    juce::Component::SafePointer<juce::Component> keyWindow; // the top level this listens to
    // The value of a control moved with the keys, shown as the pointer's bubble would show it.
    std::unique_ptr<juce::BubbleComponent> keyBubble;

    // The look of everything without a look of its own (labels, check boxes, tooltips), set
    // on this window only: the process's default look, and so the host's and the standalone
    // app's own dialogs, keep the system's typeface.
    cantoria::PanelLookAndFeel panelLookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // Presets in the tab strip, and the controls' controller menu (set up in PresetLearn.cpp).
    cantoria::PresetBar presetBar;
    std::unique_ptr<cantoria::ControllerLearnMenu> learnMenu;
    void addPresetsAndLearning();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessorEditor)
};
