#pragma once

#include "editor/controls/ChordPanelTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace cantoria
{
class ChordPanel;

// One of the organ's 36 chord buttons: round, over the cap in the organ picture. The panel
// decides what the mouse holds (a drag glides from chord to chord, as on the keyboard); a
// focused button holds its chord while Return or Space is down, and the framework's click
// (a screen reader's press) plays it briefly.
class ChordButton : public juce::Button,
                    private juce::Timer
{
public:
    ChordButton (ChordPanel&, int row, int column);

    int getRow() const noexcept { return row; }
    int getColumn() const noexcept { return column; }

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;
    void buttonStateChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Space or Return held on a focused button hold its chord until the key is lifted, through
    // the key's auto-repeat (whose release/press pairs would otherwise restrike it).
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    bool isHeldByKey() const noexcept { return keyHeld; }

private:
    void timerCallback() override;
    void keyLetGo();

    ChordPanel& panel;
    const int row, column;
    bool keyHeld = false;
    bool clickHeld = false;
    int heldKeyCode = 0;
    bool keyLifting = false;
    juce::uint32 keyLiftedAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordButton)
};

// The chord buttons of the organ picture: a major, a minor and a seventh row of twelve roots,
// in fifths from Db to F#. A held button plays its chord; the button of the chord that
// sounds (from MIDI, the on-screen keyboard or a button) is lit.
class ChordPanel : public juce::Component,
                   private juce::FocusChangeListener
{
public:
    static constexpr int rows = 3, columns = 12;

    // The panel's place on the organ page; the lit-cap picture has exactly this size.
    static juce::Rectangle<int> pageBounds() noexcept { return { 120, 170, 646, 158 }; }

    // Where the picture shows cap (row, column), in page coordinates, and how far a click
    // from there still lands on it.
    static juce::Point<float> capCentre (int row, int column) noexcept;
    static juce::Point<float> capCentreInPanel (int row, int column) noexcept;
    static constexpr float capRadius = 13.4f;
    static constexpr float hitRadius = 21.0f;
    static constexpr float glowRadius = 26.0f; // a lit cap with its glow; neighbours are 52 apart
    static juce::Rectangle<float> glowArea (int row, int column) noexcept; // in the panel

    static int rootOfColumn (int column) noexcept;
    static cantoria::ChordKind kindOfRow (int row) noexcept;
    static juce::String chordName (int row, int column); // "Eb", "Ebm", "Eb7", as printed

    explicit ChordPanel (cantoria::ChordPanelTarget&);
    ~ChordPanel() override;

    void paint (juce::Graphics&) override;

    // Lights the button of the chord that sounds now; called by the page's timer.
    void showSoundingChord();

    // Lets go of a chord held by a button (the page is hidden, the window loses focus).
    void letGo();

    ChordButton& getButton (int row, int column) noexcept { return *buttons[(size_t) (row * columns + column)]; }
    // The lit button, or null when no chord sounds or the organ plays three keys as they are.
    ChordButton* getLitButton() noexcept { return lit; }
    // The button whose chord the panel holds now, or null.
    ChordButton* getHeldButton() noexcept { return holder; }
    // The button whose cap lies under a point of the panel, or null.
    ChordButton* buttonAt (juce::Point<float>) noexcept;

    // juce::FocusChangeListener
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // Whether a key is down now, and the time: the windowing system's and the system clock by
    // default, replaced by tests.
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };
    static constexpr juce::uint32 keyReleaseDelayMs = 50;

private:
    friend class ChordButton;
    void buttonHeld (ChordButton&);
    void buttonLetGo (ChordButton&);
    void pointerDown (ChordButton&);
    void pointerDrag (const juce::MouseEvent&);
    void pointerUp (ChordButton&);
    void hold (ChordButton*);

    cantoria::ChordPanelTarget& target;
    std::unique_ptr<juce::Drawable> litCaps, litCaps2x;
    std::array<std::unique_ptr<ChordButton>, (size_t) (rows * columns)> buttons;
    ChordButton* holder = nullptr; // the button whose chord the panel plays
    ChordButton* pressedBy = nullptr; // the button the holding mouse press began on
    ChordButton* lit = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordPanel)
};
} // namespace cantoria
