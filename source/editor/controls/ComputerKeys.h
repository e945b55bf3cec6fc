#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace cantoria
{
// The computer keyboard's row "a" to ";" as seventeen keys of the organ, played into the
// keyboard state from whichever control of the window has the keyboard focus.
//
// A key counts as lifted only when no press of it follows within releaseDelayMs: the X
// server's key auto-repeat sends a held key as release/press pairs, and the framework takes a
// pair for a repeat only when the press is already queued behind the release, so a held key
// would otherwise restrike at every repeat the message thread reads late.
class ComputerKeys : private juce::Timer
{
public:
    static constexpr const char* keys = "awsedftgyhujkolp;";
    static constexpr int keyCount = 17;
    static constexpr juce::uint32 releaseDelayMs = 50;

    ComputerKeys (juce::MidiKeyboardState&, int channel, int lowestNote);
    ~ComputerKeys() override;

    // From the window's key handling. A release event only lifts keys: a press that another
    // control took (a text being typed) does not play. True when a key of the row changed.
    bool keyStateChanged (bool isKeyDown);

    // A press of one of the row's keys, without modifiers: the window uses it up, so that it
    // reaches neither the host nor another control.
    static bool isPlayingKey (const juce::KeyPress&);

    // Lifts every key at once (the window lost the focus).
    void releaseAll();

    // Lifts the keys whose release is due (the timer's work, public for tests).
    void releaseDueKeys();

    bool isHeld (int index) const noexcept { return held[(size_t) index]; }
    int noteOf (int index) const noexcept { return lowestNote + index; }

    // Whether a key is down now, and the time in milliseconds: the windowing system's and the
    // system clock by default, replaced by tests.
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };

private:
    void timerCallback() override { releaseDueKeys(); }

    juce::MidiKeyboardState& state;
    const int channel, lowestNote;
    std::array<bool, keyCount> held {};
    std::array<bool, keyCount> lifting {};
    std::array<juce::uint32, keyCount> liftedAt {};

    JUCE_DECLARE_NON_COPYABLE (ComputerKeys)
};
} // namespace cantoria
