#include "EditorTestSupport.h"
#include "editor/panels/MainBoard.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

using namespace cantoria::test;
using cantoria::ChordPanel;
using cantoria::ComputerKeys;

// Playing the organ from the editor: the computer keys, the notes' way to the engine, the
// window's size limits and its idle follow tick.
namespace
{
// Counts what reaches the keyboard state from the editor side (message thread).
struct StateLog : juce::MidiKeyboardState::Listener
{
    explicit StateLog (juce::MidiKeyboardState& s) : state (s) { state.addListener (this); }
    ~StateLog() override { state.removeListener (this); }

    void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override { events.add ("on " + juce::String (note)); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { events.add ("off " + juce::String (note)); }
    juce::String text() const { return events.joinIntoString (", "); }

    juce::MidiKeyboardState& state;
    juce::StringArray events;
};

// A computer keyboard whose keys and clock the test sets.
struct FakeKeys
{
    explicit FakeKeys (ComputerKeys& k) : keys (k)
    {
        keys.isKeyDown = [this] (int code) { return down.count (code) > 0; };
        keys.now = [this] { return clock; };
    }

    void press (char c) { down.insert (c); keys.keyStateChanged (true); }
    void lift (char c) { down.erase (c); keys.keyStateChanged (false); }
    void wait (juce::uint32 ms) { clock += ms; keys.releaseDueKeys(); }

    ComputerKeys& keys;
    std::set<int> down;
    juce::uint32 clock = 1000;
};
} // namespace

TEST (ComputerKeys, AHeldKeySoundsOnceThroughAutoRepeatAndStopsWhenLifted)
{
    juce::MidiKeyboardState state;
    StateLog log (state);
    ComputerKeys keys (state);
    FakeKeys fake (keys);

    // "," is the chord row's thirteenth key: C4. The X server repeats a held key as
    // release/press pairs, the press a moment after the release; none of them restrikes the note.
    fake.press (',');
    for (int repeat = 0; repeat < 60; ++repeat)
    {
        fake.wait (repeat == 0 ? 500 : 33);
        fake.lift (',');
        fake.wait (repeat % 3 == 0 ? 5 : 30); // read late, as on a loaded machine
        fake.press (',');
    }
    EXPECT_EQ (log.text(), "on 60");
    EXPECT_TRUE (state.isNoteOn (1, 60));

    // Really lifted: it stops once no press follows.
    fake.lift (',');
    fake.wait (ComputerKeys::releaseDelayMs - 1);
    EXPECT_TRUE (state.isNoteOn (1, 60));
    fake.wait (1);
    EXPECT_EQ (log.text(), "on 60, off 60");

    // Two keys, lifted together; the window's focus loss lifts everything at once.
    fake.press ('z');
    fake.press ('p');
    fake.lift ('z');
    fake.lift ('p');
    fake.wait (ComputerKeys::releaseDelayMs);
    fake.press ('x');
    keys.releaseAll();
    EXPECT_EQ (log.text(), "on 60, off 60, on 48, on 88, off 48, off 88, on 50, off 50");
}

TEST (ComputerKeys, ReleasesOnlyLiftWhileATextIsTyped)
{
    juce::MidiKeyboardState state;
    StateLog log (state);
    ComputerKeys keys (state);
    FakeKeys fake (keys);

    fake.press ('z');
    // Typing into a value: the text editor keeps its presses, only releases come here.
    fake.down.insert ('x');
    keys.keyStateChanged (false);
    fake.lift ('z');
    fake.wait (ComputerKeys::releaseDelayMs);
    EXPECT_EQ (log.text(), "on 48, off 48");

    EXPECT_TRUE (ComputerKeys::isPlayingKey (juce::KeyPress ('m', {}, 'm')));
    EXPECT_TRUE (ComputerKeys::isPlayingKey (juce::KeyPress ('M', juce::ModifierKeys::shiftModifier, 'M')));
    EXPECT_FALSE (ComputerKeys::isPlayingKey (juce::KeyPress ('m', juce::ModifierKeys::commandModifier, 'm')));
    EXPECT_FALSE (ComputerKeys::isPlayingKey (juce::KeyPress ('k', {}, 'k')));
}

TEST (ComputerKeys, TheWindowPlaysThemWhicheverControlWasUsed)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    TesselAudioProcessorEditor editor (*rig.processor);
    FakeKeys fake (editor.getComputerKeys());

    // The window's key handling, as the framework calls it at the end of the focus chain.
    fake.down.insert ('q');
    EXPECT_TRUE (editor.keyStateChanged (true));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('q', {}, 'q'))) << "used up: the host does not see it";
    EXPECT_GT (rig.render (4), 1.0e-3f);
    EXPECT_TRUE (rig.processor->keyboardState.isNoteOn (1, 72));

    fake.down.erase ('q');
    editor.keyStateChanged (false);
    fake.wait (ComputerKeys::releaseDelayMs);
    rig.render (40);
    EXPECT_EQ (rig.activeVoices(), 0);
}

//==============================================================================
TEST (EditorNotes, NoneHangsWhateverTheAudioThreadDoes)
{
    struct Case
    {
        const char* what;
        std::function<void (EditorRig&, juce::MidiKeyboardState&)> play;
    };

    const auto hostNote = [] (EditorRig& rig, bool on)
    {
        juce::MidiBuffer midi;
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 60), 0);
        rig.render (1, midi);
    };

    const Case cases[] {
        // The framework's state drops an event waiting half a second at the next one: a
        // release waiting through a stalled audio thread was lost.
        { "audio stalls between a release and the next press", [] (EditorRig& rig, juce::MidiKeyboardState& state)
          {
              state.noteOn (1, 60, 0.8f);
              rig.render (2);
              state.noteOff (1, 60, 0.0f);
              juce::Thread::sleep (600);
              state.noteOn (1, 64, 0.8f);
              state.noteOff (1, 64, 0.0f);
          } },
        // A host note-off on a key the editor holds unlights it: the editor's release was never sent.
        { "the host lets go of a key the editor holds", [hostNote] (EditorRig& rig, juce::MidiKeyboardState& state)
          {
              hostNote (rig, true);
              state.noteOn (1, 60, 0.8f);
              rig.render (1);
              hostNote (rig, false);
              state.noteOff (1, 60, 0.0f);
          } },
        { "the host lets go while the editor's press still waits", [hostNote] (EditorRig& rig, juce::MidiKeyboardState& state)
          {
              hostNote (rig, true);
              state.noteOn (1, 60, 0.8f);
              hostNote (rig, false);
              state.noteOff (1, 60, 0.0f);
          } },
        { "mouse and computer key hold the same key", [] (EditorRig& rig, juce::MidiKeyboardState& state)
          {
              state.noteOn (1, 60, 0.8f);
              rig.render (1);
              state.noteOn (1, 60, 0.8f);
              state.noteOff (1, 60, 0.0f);
              rig.render (1);
              state.noteOff (1, 60, 0.0f);
          } },
        { "a thousand notes with no audio at all", [] (EditorRig&, juce::MidiKeyboardState& state)
          {
              for (int i = 0; i < 1500; ++i)
              {
                  state.noteOn (1, 48 + i % 24, 0.8f);
                  state.noteOff (1, 48 + i % 24, 0.0f);
              }
              state.noteOn (1, 50, 0.8f);
              state.noteOff (1, 50, 0.0f);
          } },
    };

    for (const auto& k : cases)
    {
        EditorRig rig;
        rig.prepareWithTestBanks();
        k.play (rig, rig.processor->keyboardState);
        rig.render (60);
        EXPECT_EQ (rig.activeVoices(), 0) << k.what;
        EXPECT_EQ (rig.processor->keyboardHandOver.waiting(), 0) << k.what;
    }
}

TEST (EditorNotes, APressAlwaysSoundsHoweverShort)
{
    EditorRig rig;
    rig.prepareWithTestBanks();

    // Pressed and released between two blocks: the release waits for the next block.
    rig.processor->keyboardState.noteOn (1, 72, 0.8f);
    rig.processor->keyboardState.noteOff (1, 72, 0.0f);
    EXPECT_GT (rig.render (1), 1.0e-3f);
    rig.render (40);
    EXPECT_EQ (rig.activeVoices(), 0);

    // A chord button clicked between two blocks.
    MainBoard board (*rig.processor);
    board.setBounds (0, 0, 800, 524);
    auto& c = board.getChordPanel().getButton (0, 5);
    const auto cap = ChordPanel::capCentreInPanel (0, 5) - c.getPosition().toFloat();
    Mouse::press (c, cap);
    Mouse::release (c, cap, cap);
    board.followPlaying();
    EXPECT_GT (rig.render (2), 1.0e-3f);
    EXPECT_GT (rig.activeVoices(), 0);

    juce::Thread::sleep (70);
    board.followPlaying(); // the release comes at the next tick
    rig.render (40);
    EXPECT_EQ (rig.activeVoices(), 0);
}

TEST (EditorNotes, ThousandsOfPressesUnderLoadEndSilent)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    auto& state = rig.processor->keyboardState;

    // An audio thread that stalls now and then, beside the editor pressing and lifting keys
    // (mouse, computer keys: the same state) and a host playing the same keys.
    std::atomic<bool> running { true };
    std::array<int, 12> hostHeld {};
    std::thread audio ([&]
    {
        std::mt19937 random (7);
        juce::AudioBuffer<float> buffer (2, EditorRig::block);
        juce::MidiBuffer midi;
        int block = 0;

        while (running.load())
        {
            midi.clear();
            if (random() % 7 == 0)
            {
                const auto k = random() % hostHeld.size();
                const bool on = random() % 2 == 0;
                hostHeld[k] += on ? 1 : (hostHeld[k] > 0 ? -1 : 0);
                midi.addEvent (on ? juce::MidiMessage::noteOn (1, 48 + (int) k, (juce::uint8) 90)
                                  : juce::MidiMessage::noteOff (1, 48 + (int) k), 0);
            }
            rig.processor->processBlock (buffer, midi);
            if (++block % 500 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (random() % 2 ? 30 : 550));
            else if (random() % 3 == 0)
                std::this_thread::yield();
        }
    });

    std::mt19937 random (11);
    std::array<bool, 24> held {};
    const auto until = juce::Time::getMillisecondCounter() + 3000;

    for (int i = 0; i < 20000 || juce::Time::getMillisecondCounter() < until; ++i)
    {
        const auto k = random() % held.size();
        if (held[k])
            state.noteOff (1, 48 + (int) k, 0.0f);
        else
            state.noteOn (1, 48 + (int) k, 0.8f);
        held[k] = ! held[k];

        if (i % 64 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 400));
    }

    for (size_t k = 0; k < held.size(); ++k)
        if (held[k])
            state.noteOff (1, 48 + (int) k, 0.0f);

    running = false;
    audio.join();

    // The host lets go of its keys too; then everything has ended.
    juce::MidiBuffer offs;
    for (size_t k = 0; k < hostHeld.size(); ++k)
        for (int times = 0; times < hostHeld[k]; ++times)
            offs.addEvent (juce::MidiMessage::noteOff (1, 48 + (int) k), 0);
    rig.render (1, offs);
    rig.render (100);
    EXPECT_EQ (rig.activeVoices(), 0);
    EXPECT_EQ ((int) rig.processor->getEngine().getHeldChordKeys().size(), 0);
}

//==============================================================================
TEST (EditorWindow, KeepsItsProportionsAndAReadableSmallestSize)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    EXPECT_EQ (constrainer->getMinimumWidth(), 880);
    EXPECT_EQ (constrainer->getMinimumHeight(), 660);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1100.0 / 825.0);

    // What a window manager's resize asks for, and what the window becomes: never smaller
    // than 880 x 660 nor larger than twice the design, always in the design's proportions.
    const juce::Rectangle<int> asked[] { { 0, 0, 108, 59 }, { 0, 0, 708, 559 }, { 0, 0, 1300, 825 },
                                         { 0, 0, 900, 1200 }, { 0, 0, 5000, 4000 } };

    for (const auto& a : asked)
    {
        auto bounds = a;
        constrainer->checkBounds (bounds, { 0, 0, 1100, 825 }, { 0, 0, 8000, 8000 }, false, false, true, true);
        EXPECT_GE (bounds.getWidth(), 880) << a.toString();
        EXPECT_GE (bounds.getHeight(), 660) << a.toString();
        EXPECT_LE (bounds.getWidth(), 2200) << a.toString();
        EXPECT_NEAR (bounds.getWidth() * 825.0 / 1100.0, bounds.getHeight(), 1.0) << a.toString() << " -> " << bounds.toString();
    }
}

TEST (EditorWindow, AnIdleTickChangesNothingAndAChangeIsFollowedAtTheNext)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    editor.setSize (1100, 825);
    auto& knob = editor.getEffects().getPanel (2).getKnob (3); // reverb mix
    auto& main = editor.getMainBoard().getMainVolumeSlider();

    // Nothing changed: the tick touches no control (a control it set would repaint).
    int changes = 0;
    main.onValueChange = [&] { ++changes; };
    const auto before = main.getValue();
    for (int i = 0; i < 10; ++i)
        editor.followParameters();
    EXPECT_EQ (main.getValue(), before);

    // A change from another thread (automation on the audio thread) shows at the next tick,
    // at most followIntervalMs later.
    static_assert (TesselAudioProcessorEditor::followIntervalMs <= 50);
    std::thread ([&] { EditorRig::set (*rig.params().reverbMix, 0.8f); EditorRig::set (*rig.params().mainOut, 0.3f); }).join();
    editor.followParameters();
    EXPECT_FLOAT_EQ ((float) knob.getValue(), 0.8f);
    EXPECT_FLOAT_EQ ((float) main.getValue(), 0.3f);
    EXPECT_EQ (changes, 0) << "following notifies no one";
}
