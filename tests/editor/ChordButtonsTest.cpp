#include "EditorTestSupport.h"
#include "editor/panels/MainBoard.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <set>

using namespace cantoria::test;
using cantoria::ChordButton;
using cantoria::ChordPanel;
using cantoria::ChordKind;

// The chord buttons through the real page, processor and engine.
namespace
{
// The notes the chord voices are holding (released ones do not count).
std::set<int> heldChordNotes (EditorRig& rig)
{
    std::set<int> notes;
    for (const auto& v : rig.processor->getEngine().getChordVoices())
        if (v.active && v.stage != cantoria::EnvelopeStage::Release)
            notes.insert ((int) v.note);
    return notes;
}

juce::Point<float> capOf (ChordButton& b)
{
    return ChordPanel::capCentreInPanel (b.getRow(), b.getColumn()) - b.getPosition().toFloat();
}

struct BoardRig : EditorRig
{
    BoardRig()
    {
        prepareWithTestBanks();
        board.setBounds (0, 0, 800, 524);
        board.setVisible (true);
    }

    void press (int row, int column)
    {
        auto& b = board.getChordPanel().getButton (row, column);
        Mouse::press (b, capOf (b));
        // Held as long as a person's click at least: the release then goes at once.
        juce::Thread::sleep ((int) MainBoard::shortestChordMs);
    }

    void release (int row, int column)
    {
        auto& b = board.getChordPanel().getButton (row, column);
        Mouse::release (b, capOf (b), capOf (b));
    }

    // A block of audio, then the page's timer, as 33 ms would bring.
    void play (juce::MidiBuffer midi = {})
    {
        render (2, std::move (midi));
        board.followAll();
    }

    ChordButton* lit() { return board.getChordPanel().getLitButton(); }

    MainBoard board { *processor };
};
} // namespace

TEST (ChordButtons, AClickPlaysItsChordThroughTheEngine)
{
    struct Case
    {
        int row, column;
        std::set<int> notes; // from the lowest chord key 48 up, octave and transpose at 0
        int root;
        ChordKind kind;
    };

    const Case cases[] {
        { 0, 5, { 48, 52, 55, 60 }, 0, ChordKind::major },          // C
        { 0, 11, { 54, 58, 61, 66 }, 6, ChordKind::major },         // F#
        { 1, 8, { 57, 60, 64, 69 }, 9, ChordKind::minor },          // Am
        { 1, 0, { 49, 52, 56, 61 }, 1, ChordKind::minor },          // Dbm
        { 2, 6, { 55, 59, 62, 65, 67 }, 7, ChordKind::seventh },    // G7: root, third, fifth, minor seventh, octave
        { 2, 3, { 58, 62, 65, 68, 70 }, 10, ChordKind::seventh },   // Bb7
    };

    BoardRig rig;

    for (const auto& c : cases)
    {
        const auto name = ChordPanel::chordName (c.row, c.column);
        rig.press (c.row, c.column);
        rig.play();
        EXPECT_EQ (heldChordNotes (rig), c.notes) << name;
        EXPECT_EQ (rig.processor->getSoundingChord(), (cantoria::SoundingChord { c.root, c.kind })) << name;
        EXPECT_EQ (rig.lit(), &rig.board.getChordPanel().getButton (c.row, c.column)) << name;

        rig.release (c.row, c.column);
        rig.play();
        EXPECT_TRUE (heldChordNotes (rig).empty()) << name;
        EXPECT_EQ (rig.lit(), nullptr) << name;
    }

    // The chord octave moves the panel's chords like the lower keys'.
    EditorRig::set (*rig.params().octaveLow, 1.0f);
    rig.press (0, 5);
    rig.play();
    EXPECT_EQ (heldChordNotes (rig), (std::set<int> { 60, 64, 67, 72 }));
    rig.release (0, 5);
    rig.play();
}

TEST (ChordButtons, NothingStaysHeldWhenThePageOrTheEditorGoes)
{
    {
        BoardRig rig;
        rig.press (1, 5);
        rig.play();
        ASSERT_FALSE (heldChordNotes (rig).empty());

        rig.board.setVisible (false); // the other tab is chosen while the button is held
        rig.play();
        EXPECT_TRUE (heldChordNotes (rig).empty());
        rig.release (1, 5);
        rig.play();
        EXPECT_TRUE (heldChordNotes (rig).empty()) << "the late mouse-up plays nothing";
    }

    {
        EditorRig rig;
        rig.prepareWithTestBanks();
        auto editor = std::make_unique<TesselAudioProcessorEditor> (*rig.processor);
        auto& button = editor->getMainBoard().getChordPanel().getButton (2, 5);
        Mouse::press (button, capOf (button));
        rig.render (2);
        ASSERT_FALSE (heldChordNotes (rig).empty());

        editor.reset();
        rig.render (2);
        EXPECT_TRUE (heldChordNotes (rig).empty());
        EXPECT_EQ (rig.processor->getSoundingChord().kind, ChordKind::none);
    }
}

TEST (ChordButtons, TheLitButtonFollowsChordsFromMidiAndTheKeyboard)
{
    BoardRig rig;
    auto& panel = rig.board.getChordPanel();

    // Split at 65 (the default): keys below it play chords.
    struct Step
    {
        const char* what;
        std::vector<std::pair<int, bool>> keys; // key, on
        int row, column;                        // -1: none lit
    };

    const Step steps[] {
        { "one key: D major", { { 50, true } }, 0, 7 },
        { "a second key: D minor", { { 53, true } }, 1, 7 },
        { "the second key let go: D major again", { { 53, false } }, 0, 7 },
        { "all let go", { { 50, false } }, -1, -1 },
        { "an inversion, E G C: C major", { { 52, true }, { 55, true }, { 60, true } }, 0, 5 },
        { "three keys that are no triad", { { 52, false }, { 55, false }, { 60, false }, { 48, true }, { 50, true }, { 52, true } }, -1, -1 },
        { "all let go", { { 48, false }, { 50, false }, { 52, false } }, -1, -1 },
        { "melody keys light nothing", { { 72, true } }, -1, -1 },
    };

    for (const auto& s : steps)
    {
        juce::MidiBuffer midi;
        for (auto [key, on] : s.keys)
            midi.addEvent (on ? juce::MidiMessage::noteOn (1, key, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, key), 0);
        rig.play (midi);

        auto* expected = s.row >= 0 ? &panel.getButton (s.row, s.column) : nullptr;
        EXPECT_EQ (rig.lit(), expected) << s.what;
    }

    // The on-screen keyboard plays through the same keys.
    rig.processor->keyboardState.noteOn (1, 57, 0.8f);
    rig.play();
    EXPECT_EQ (rig.lit(), &panel.getButton (0, 8)) << "A major";
    rig.processor->keyboardState.noteOff (1, 57, 0.0f);
    rig.play();
    EXPECT_EQ (rig.lit(), nullptr);
}

TEST (ChordButtons, AReleaseTheProcessorCannotTakeYetIsOwedUntilItCan)
{
    // No audio runs (a standalone app without a device): the processor's requests wait, and
    // its queue fills. The release that does not fit must not leave the last press sounding.
    BoardRig rig;
    auto& c = rig.board.getChordPanel().getButton (0, 5);
    auto& am = rig.board.getChordPanel().getButton (1, 8);

    for (int i = 0; i < 7; ++i)
    {
        Mouse::press (c, capOf (c));
        Mouse::release (c, capOf (c), capOf (c));
    }
    Mouse::press (c, capOf (c));
    Mouse::press (am, capOf (am));                 // a second pointer: the last request that fits
    Mouse::release (c, capOf (c), capOf (c));
    Mouse::release (am, capOf (am), capOf (am));   // does not fit

    juce::Thread::sleep ((int) MainBoard::shortestChordMs); // and is owed anyway until the press has sounded
    rig.play();
    rig.play();
    EXPECT_TRUE (heldChordNotes (rig).empty());
    EXPECT_EQ (rig.lit(), nullptr);
}
