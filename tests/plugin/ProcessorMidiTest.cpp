// The processor's side of MIDI: events at their sample through the adapter, nothing lost while
// a restore or reset holds the engine, bypass that keeps the notes up to date, and the
// editor's chord buttons.

#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
int firstSound (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f)
            return i;

    return -1;
}

bool anythingHeld (OrganEngine& e)
{
    return ! heldNotes (e.getMelodyVoices()).empty() || ! heldNotes (e.getChordVoices()).empty() || ! e.getHeldChordKeys().empty();
}
} // namespace

TEST (ProcessorMidi, EventsTakeEffectAtTheirSample)
{
    // The second case brings more events than one engine call takes: the adapter renders up to
    // the first event that did not fit, and the note still starts on its sample.
    for (const int flood : { 0, EngineAdapter::maxEventsPerCall + 300 })
    {
        ProcessorRig rig;
        juce::MidiBuffer midi;

        for (int i = 0; i < flood; ++i)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), i % 700);

        midi.addEvent (noteOn (1, 72, 100), 900);
        EXPECT_EQ (firstSound (rig.render (midi, 2048)), 900) << flood << " events before it";
    }
}

TEST (ProcessorMidi, BypassIsSilentButKeepsTheNotesUpToDate)
{
    ProcessorRig rig;
    juce::AudioBuffer<float> buffer (2, 512);

    juce::MidiBuffer midi = midiOf ({ noteOn (1, 48, 100), noteOn (1, 72, 100) });
    rig.processor->processBlock (buffer, midi);
    ASSERT_GT (buffer.getMagnitude (0, 512), 0.0f);

    // Released while bypassed, and a new note played there.
    midi = midiOf ({ noteOff (1, 48), noteOff (1, 72), noteOn (1, 76, 100) });
    rig.processor->processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 512), 0.0f);
    EXPECT_TRUE (midi.isEmpty()) << "no MIDI out";

    EXPECT_TRUE (heldNotes (rig.engine().getChordVoices()).empty());
    EXPECT_EQ (heldNotes (rig.engine().getMelodyVoices()), (std::vector<int> { 76 }));

    midi = midiOf ({ noteOff (1, 76) });
    rig.processor->processBlockBypassed (buffer, midi);
    rig.render (4800);
    EXPECT_FALSE (anythingHeld (rig.engine()));
    EXPECT_EQ (rig.render (64).getMagnitude (0, 64), 0.0f) << "nothing hangs after the bypass";
}

// Note pairs race state restores and resets from another thread: a block that meets the
// engine taken keeps its MIDI, so every key that went down comes up again.
TEST (ProcessorMidi, NoKeyHangsAfterRestoresAndResetsDuringPlaying)
{
    ProcessorRig rig (48000.0, 64);
    juce::MemoryBlock state;
    rig.processor->getStateInformation (state);

    std::atomic<bool> playing { true };
    std::thread host ([&]
    {
        for (int i = 0; playing; ++i)
        {
            if (i % 2 == 0)
                rig.processor->setStateInformation (state.getData(), (int) state.getSize());
            else
                rig.processor->reset();

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int pair = 0; pair < 2000; ++pair)
    {
        const int key = 40 + pair % 20; // chord keys
        midi = midiOf ({ noteOn (1, key, 100), noteOn (1, key + 30, 100) });
        rig.processor->processBlock (buffer, midi);
        midi = midiOf ({ noteOff (1, key), noteOff (1, key + 30) });
        rig.processor->processBlock (buffer, midi);
    }

    playing = false;
    host.join();

    rig.render (64); // hands over what the last blocks kept
    EXPECT_TRUE (rig.engine().getHeldChordKeys().empty()) << rig.engine().getHeldChordKeys().size() << " chord keys hang";
    EXPECT_TRUE (heldNotes (rig.engine().getChordVoices()).empty());
    EXPECT_TRUE (heldNotes (rig.engine().getMelodyVoices()).empty());
}

TEST (ProcessorMidi, MoreKeptMessagesThanTheQueueHoldsLeaveNothingHanging)
{
    // A long restore on a host that keeps calling: the queue fills with the note-ons and the
    // note-offs that follow are lost. The kept note-ons still play in order, and then every
    // note ends; the block's own messages come after that and play normally.
    ProcessorRig rig;
    auto adapter = std::make_unique<EngineAdapter>();
    juce::MidiBuffer midi;

    for (int i = 0; i < EngineAdapter::maxKeptEvents; ++i)
        midi.addEvent (noteOn (1, 40 + i % 20, 100), 0);

    adapter->keep (midi);
    adapter->keep (midiOf ({ noteOff (1, 40), noteOff (1, 41) })); // lost: the queue is full
    EXPECT_EQ (adapter->getNumKeptEvents(), EngineAdapter::maxKeptEvents);

    juce::AudioBuffer<float> buffer (2, 512);
    adapter->render (rig.engine(), rig.params(), 48000.0, true, true, buffer, midiOf ({ noteOn (1, 72, 100) }));

    EXPECT_TRUE (rig.engine().getHeldChordKeys().empty()) << rig.engine().getHeldChordKeys().size() << " chord keys hang";
    EXPECT_TRUE (heldNotes (rig.engine().getChordVoices()).empty());
    EXPECT_EQ (heldNotes (rig.engine().getMelodyVoices()), std::vector<int> { 72 }) << "the block's own note plays";
    EXPECT_EQ (adapter->getNumKeptEvents(), 0);
}

TEST (ProcessorMidi, ChordButtonsPlayAndTheSoundingChordIsShown)
{
    ProcessorRig rig;

    EXPECT_TRUE (rig.processor->pressPanelChord (9, ChordKind::minor));
    rig.render (64);
    EXPECT_EQ (rig.processor->getSoundingChord(), (SoundingChord { 9, ChordKind::minor }));
    EXPECT_GT (rig.render (64).getMagnitude (0, 64), 0.0f);

    EXPECT_TRUE (rig.processor->releasePanelChord());
    rig.render (64);
    EXPECT_EQ (rig.processor->getSoundingChord().kind, ChordKind::none);

    // MIDI and the on-screen keyboard light their chord the same way.
    rig.render (midiOf ({ noteOn (1, 43, 100) }), 64);
    EXPECT_EQ (rig.processor->getSoundingChord(), (SoundingChord { 7, ChordKind::major }));
    rig.processor->keyboardState.noteOn (1, 46, 0.8f);
    rig.render (64);
    EXPECT_EQ (rig.processor->getSoundingChord(), (SoundingChord { 7, ChordKind::minor }));
}

// Any number of note-ons of one key at one sample plays: the adapter hands them to the engine
// a run at a time, each run restrikes the key, and the strikes never fill the voice pool.
TEST (ProcessorMidi, AnyNumberOfRepeatedNoteOnsAtOneSamplePlays)
{
    for (const int key : { 48, 72 }) // a chord key and a melody key
    {
        // What one strike gives.
        float once = 0.0f;
        {
            ProcessorRig rig;
            once = rig.render (midiOf ({ noteOn (1, key, 100) }), 512).getMagnitude (0, 512);
            for (int block = 0; block < 20; ++block)
                once = std::max (once, rig.render (512).getMagnitude (0, 512));
            ASSERT_GT (once, 0.0f);
        }

        for (const int count : { 10'000, 65'536, 200'000 })
        {
            SCOPED_TRACE (testing::Message() << count << " note-ons of key " << key);
            ProcessorRig rig;

            // Appended in place: the framework's own insertion at one sample takes quadratic time.
            juce::MidiBuffer midi, single;
            single.addEvent (noteOn (1, key, 100), 0);
            for (int i = 0; i < count; ++i)
                midi.data.addArray (single.data);

            float peak = rig.render (midi, 512).getMagnitude (0, 512);
            const auto& pool = key < 65 ? rig.engine().getChordVoices() : rig.engine().getMelodyVoices();
            EXPECT_LE (countActive (pool), 8) << "the strikes did not pile up";
            for (int block = 0; block < 20; ++block)
                peak = std::max (peak, rig.render (512).getMagnitude (0, 512));
            EXPECT_GT (peak, 0.5f * once);
        }
    }
}
