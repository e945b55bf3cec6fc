#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace cantoria
{
// The computer keyboard as the organ's two halves, played into the keyboard state from
// whichever control of the window has the keyboard focus:
//
//   melody:  2 3   5 6 7   9 0          - =   melody an octave down / up
//           q w e r t y u i o p
//   chords:  s d   g h j   l ;          [ ]   chords an octave down / up
//           z x c v b n m , . /
//
// Each row spans 17 keys from a C, as a piano's white and black keys lie. The chord row's C
// is the highest that keeps the whole row below the split note, the melody row's the lowest
// at or above it, so that with any split each row plays its own half; with the split off
// the rows play on the chord and the melody MIDI channel. The octave keys step the halves'
// octave parameters, which the MIDI keyboard follows as well.
//
// A key counts as lifted only when no press of it follows within releaseDelayMs: the X
// server's key auto-repeat sends a held key as release/press pairs, and the framework takes a
// pair for a repeat only when the press is already queued behind the release, so a held key
// would otherwise restrike at every repeat the message thread reads late.
class ComputerKeys : private juce::Timer
{
public:
    enum Half
    {
        chords,
        melody
    };

    static constexpr int keysPerRow = 17;
    static constexpr const char* rows[2] { "zsxdcvgbhnjm,l.;/", "q2w3er5t6y7ui9o0p" };
    // Down and up, for the chord row and the melody row.
    static constexpr char octaveKeys[2][2] { { '[', ']' }, { '-', '=' } };
    static constexpr juce::uint32 releaseDelayMs = 50;

    // Where the rows lie and what they play on: the editor's settings, read at each press.
    struct Placement
    {
        int splitNote = 65;
        bool splitActive = true;
        int chordChannel = 1, melodyChannel = 1;
    };

    explicit ComputerKeys (juce::MidiKeyboardState&);
    ~ComputerKeys() override;

    // From the window's key handling. A release event only lifts keys: a press that another
    // control took (a text being typed) does not play. True when a key of the rows changed.
    bool keyStateChanged (bool isKeyDown);

    // The row key or octave key a press is, without modifiers other than Shift: the window
    // uses it up, so that it reaches neither the host nor another control. -1 for other keys.
    static int rowKeyIndex (const juce::KeyPress&);   // 0 .. 2 * keysPerRow - 1
    static int octaveKeyIndex (const juce::KeyPress&); // half * 2 + (up ? 1 : 0)
    static bool isPlayingKey (const juce::KeyPress& key) { return rowKeyIndex (key) >= 0 || octaveKeyIndex (key) >= 0; }

    // The lowest note of a row for a split note, and the note a key plays (-1: none, the key
    // falls outside its half or off the keyboard).
    static int lowestNote (Half, int splitNote) noexcept;
    static int noteOf (Half, int index, const Placement&) noexcept;
    int noteOf (Half half, int index) const noexcept { return noteOf (half, index, placement()); }

    // Lifts every key at once (the window lost the focus, or playing was switched off).
    void releaseAll();

    // Lifts the keys whose release is due (the timer's work, public for tests).
    void releaseDueKeys();

    bool isHeld (Half half, int index) const noexcept { return keys[slot (half, index)].held; }

    // The settings the rows follow; by default the split at 65 and channel 1.
    std::function<Placement()> placement = [] { return Placement {}; };

    // Whether a key is down now, and the time in milliseconds: the windowing system's and the
    // system clock by default, replaced by tests.
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };

private:
    void timerCallback() override { releaseDueKeys(); }
    static size_t slot (Half half, int index) noexcept { return (size_t) ((int) half * keysPerRow + index); }
    void lift (size_t);

    struct Key
    {
        bool held = false, lifting = false;
        juce::uint32 liftedAt = 0;
        int channel = 1, note = -1; // as struck: its release goes where its press went
    };

    juce::MidiKeyboardState& state;
    std::array<Key, 2 * keysPerRow> keys {};

    JUCE_DECLARE_NON_COPYABLE (ComputerKeys)
};
} // namespace cantoria
