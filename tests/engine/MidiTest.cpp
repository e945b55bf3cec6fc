#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
std::vector<int> sorted (std::vector<int> v)
{
    std::sort (v.begin(), v.end());
    return v;
}
} // namespace

TEST (Midi, SplitPointDividesChordsFromMelody)
{
    ProcessorRig rig; // split at 65 by default
    auto& e = rig.engine();

    rig.render (midiOf ({ noteOn (1, 64, 100) }), 16);
    EXPECT_EQ (sorted (heldNotes (e.chordVoices)), (std::vector<int> { 64, 68, 71, 76 }));
    EXPECT_TRUE (heldNotes (e.melodyVoices).empty());

    rig.render (midiOf ({ noteOn (1, 65, 100) }), 16);
    EXPECT_EQ (heldNotes (e.melodyVoices), (std::vector<int> { 65 }));

    // Octave and transpose apply after the split decision, each half with its own octave.
    rig.setParameter (rig.params().octaveHigh, 1.0f);
    rig.setParameter (rig.params().octaveLow, -1.0f);
    rig.setParameter (rig.params().transpose, 2.0f);
    rig.render (midiOf ({ noteOn (1, 70, 100), noteOn (1, 40, 100) }), 16);
    EXPECT_EQ (sorted (heldNotes (e.melodyVoices)), (std::vector<int> { 65, 84 }));
    EXPECT_EQ (e.heldChordKeys.getFirst(), 30);
}

TEST (Midi, ChordFollowsTheHeldKeys)
{
    ProcessorRig rig;
    auto& e = rig.engine();

    struct Step { juce::MidiMessage message; std::vector<int> chord; };
    const Step steps[] = {
        { noteOn (1, 48, 100), { 48, 52, 55, 60 } },  // one key: major
        { noteOn (1, 52, 100), { 48, 51, 55, 60 } },  // two keys: minor on the lower key
        { noteOn (1, 55, 100), { 48, 52, 55, 60 } },  // three keys: the keys themselves
        { noteOn (1, 59, 100), { 48, 52, 55, 60 } },  // a fourth key is not played
        { noteOff (1, 59), { 48, 52, 55, 60 } },
        { noteOff (1, 48), { 52, 55, 59, 64 } },
        { noteOff (1, 55), { 52, 56, 59, 64 } },     // 52 alone again
        { noteOff (1, 52), {} },
    };

    for (const auto& s : steps)
    {
        rig.render (midiOf ({ s.message }), 32);
        EXPECT_EQ (sorted (heldNotes (e.chordVoices)), s.chord) << s.message.getDescription();
    }

    EXPECT_TRUE (e.heldChordKeys.isEmpty());
}

TEST (Midi, ReleasingOneOfTwoKeysMovesOnlyTheThird)
{
    ProcessorRig rig;
    auto& e = rig.engine();

    // C, then C minor (52 leaves, 51 comes in at velocity 90), then C again: 52 takes back its
    // voice, still releasing, at the level and velocity it had.
    rig.render (midiOf ({ noteOn (1, 48, 100), noteOn (1, 52, 90), noteOff (1, 52) }), 32);

    EXPECT_EQ (sorted (heldNotes (e.chordVoices)), (std::vector<int> { 48, 52, 55, 60 }));

    for (const auto& v : e.chordVoices)
    {
        if (v.active && v.stage != EnvelopeStage::Release)
        {
            EXPECT_DOUBLE_EQ (v.gain, 0.5 * 100 / 127.0) << v.note;
        }
    }

    int released51 = 0;
    for (const auto& v : e.chordVoices)
        released51 += v.active && v.note == 51 && v.stage == EnvelopeStage::Release && v.gain == 0.5 * 90 / 127.0 ? 1 : 0;
    EXPECT_EQ (released51, 1);
    EXPECT_EQ (countActive (e.chordVoices), 5) << "no voice was started twice";
}

TEST (Midi, LowestChordNoteZeroSuppressesTheChord)
{
    ProcessorRig rig;
    auto& e = rig.engine();
    rig.setParameter (rig.params().octaveLow, -1.0f);

    rig.render (midiOf ({ noteOn (1, 12, 100) }), 16);
    EXPECT_EQ (countActive (e.chordVoices), 0);
    EXPECT_EQ (e.heldChordKeys.size(), 1);

    rig.render (midiOf ({ noteOn (1, 11, 100) }), 16); // -1 is off the keyboard: not held
    EXPECT_EQ (countActive (e.chordVoices), 0);
    EXPECT_EQ (e.heldChordKeys.size(), 1);

    rig.render (midiOf ({ noteOff (1, 12), noteOn (1, 13, 100) }), 16); // 1 alone plays
    EXPECT_EQ (sorted (heldNotes (e.chordVoices)), (std::vector<int> { 1, 5, 8, 13 }));
}

TEST (Midi, ChordVolumeScalesChordVelocity)
{
    struct Case { float volume; int velocity; int expectedVelocity; };
    const Case cases[] = { { 1.0f, 100, 100 }, { 0.5f, 100, 50 }, { 0.5f, 1, 0 }, { 0.0f, 127, 0 } };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        auto& e = rig.engine();
        rig.setParameter (rig.params().chordVolume, c.volume);
        rig.render (midiOf ({ noteOn (1, 48, c.velocity) }), 16);

        if (c.expectedVelocity == 0)
        {
            EXPECT_EQ (countActive (e.chordVoices), 0) << c.volume;
            continue;
        }

        ASSERT_EQ (countActive (e.chordVoices), 4) << c.volume;
        EXPECT_DOUBLE_EQ (e.chordVoices[0].gain, 0.5 * c.expectedVelocity / 127.0);
    }
}

TEST (Midi, ChannelModeRoutesByChannel)
{
    ProcessorRig rig;
    auto& e = rig.engine();
    auto& p = rig.params();
    rig.setParameter (p.splitActive, 0.0f);

    // Defaults: chords on channel 2, melody on channel 1; other channels are ignored.
    rig.render (midiOf ({ noteOn (1, 40, 100), noteOn (2, 70, 100), noteOn (3, 50, 100) }), 16);
    EXPECT_EQ (heldNotes (e.melodyVoices), (std::vector<int> { 40 }));
    EXPECT_EQ (sorted (heldNotes (e.chordVoices)), (std::vector<int> { 70, 74, 77, 82 }));

    rig.render (midiOf ({ noteOff (2, 70), noteOff (1, 40) }), 16);
    EXPECT_TRUE (heldNotes (e.melodyVoices).empty());
    EXPECT_TRUE (heldNotes (e.chordVoices).empty());

    // Both channels 1: one key plays a melody voice and a chord.
    rig.setParameter (p.lowChannel, 1.0f);
    rig.render (midiOf ({ noteOn (1, 60, 100) }), 16);
    EXPECT_EQ (heldNotes (e.melodyVoices), (std::vector<int> { 60 }));
    EXPECT_EQ (sorted (heldNotes (e.chordVoices)), (std::vector<int> { 60, 64, 67, 72 }));
}

TEST (Midi, PitchWheelBendsAllVoicesAndSurvivesReset)
{
    ProcessorRig rig;
    auto& e = rig.engine();

    rig.render (midiOf ({ juce::MidiMessage::pitchWheel (1, 0), noteOn (1, 72, 100) }), 2); // the note starts at sample 1
    EXPECT_EQ (e.pitchWheel, 0.0f);
    EXPECT_NEAR (framesOf (e.melodyVoices[0].position[0]), 0.5 * 440.0 / 454.0, 0.5 / kReadPointUnit) << "half speed"; // the read-point grid

    rig.processor->reset();
    EXPECT_EQ (e.pitchWheel, 0.0f);

    rig.render (midiOf ({ juce::MidiMessage::pitchWheel (5, 8192) }), 1);
    EXPECT_EQ (e.pitchWheel, 0.5f);
}

TEST (Midi, ProgramChangeStopsEveryVoiceAtOnce)
{
    ProcessorRig rig;
    auto& e = rig.engine();

    rig.render (midiOf ({ noteOn (1, 40, 100), noteOn (1, 80, 100) }), 64);
    ASSERT_EQ (countActive (e.melodyVoices) + countActive (e.chordVoices), 5);

    auto& out = rig.render (midiOf ({ juce::MidiMessage::programChange (7, 3) }), 64);
    EXPECT_EQ (countActive (e.melodyVoices) + countActive (e.chordVoices), 0);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f) << "no release ramp";
}

TEST (Midi, AllSoundOffAndAllNotesOffRelease)
{
    struct Case { int controller; bool fast; };

    for (const auto c : { Case { 123, false }, Case { 120, true } })
    {
        ProcessorRig rig;
        auto& e = rig.engine();
        rig.render (midiOf ({ noteOn (1, 40, 100), noteOn (1, 80, 100) }), 16);
        rig.render (midiOf ({ juce::MidiMessage::controllerEvent (9, c.controller, 0) }), 1);

        for (auto* pool : { &e.melodyVoices, &e.chordVoices })
        {
            for (const auto& v : *pool)
            {
                EXPECT_EQ (v.stage, EnvelopeStage::Release);
                EXPECT_EQ (v.fastRelease, c.fast) << c.controller;
            }
        }

        EXPECT_TRUE (e.heldChordKeys.isEmpty()) << "the held keys end too";
    }
}

TEST (Midi, SustainPedalHoldsReleasedNotes)
{
    ProcessorRig rig;
    auto& e = rig.engine();

    rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 64, 127), noteOn (1, 70, 100) }), 16);
    rig.render (midiOf ({ noteOff (1, 70) }), 4800);
    ASSERT_TRUE (e.melodyVoices[0].active);
    EXPECT_EQ (e.melodyVoices[0].envelope, 1.0);

    rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 64, 0) }), 4800);
    EXPECT_FALSE (e.melodyVoices[0].active) << "release 0.01 falls in 0.03 s once the pedal is up";
}

TEST (Midi, ModulationWheelDrivesTheOutputVolume)
{
    ProcessorRig rig;
    auto& p = rig.params();

    struct Case { int value; float expected; };

    for (const auto c : { Case { 127, 1.0f }, Case { 0, 0.0f }, Case { 64, 0.5f } })
    {
        rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 1, c.value) }), 1);
        EXPECT_FLOAT_EQ (p.mainOut->get(), c.expected) << c.value;
    }

    // Every parameter answers to its default controller: 12 + host index.
    rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 12 + 16, 127) }), 1);
    EXPECT_TRUE (ParameterSet::isOn (p.eqOn));
    rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 20, 127) }), 1);
    EXPECT_EQ (p.lowChannel->get(), 16);
}

TEST (Midi, SplitLearnTakesTheNextNoteOn)
{
    ProcessorRig rig;
    auto& e = rig.engine();
    auto& p = rig.params();

    rig.processor->requestSplitLearn (true);
    EXPECT_TRUE (rig.processor->isSplitLearnPending());

    rig.render (midiOf ({ noteOff (1, 30), noteOn (1, 72, 100), noteOn (1, 50, 100) }), 16);
    EXPECT_EQ (p.splitNote->get(), 72);
    EXPECT_FALSE (rig.processor->isSplitLearnPending());
    EXPECT_EQ (heldNotes (e.melodyVoices), (std::vector<int> { 72 })) << "routed with the new split";
    EXPECT_EQ (e.heldChordKeys.size(), 1);

    // A cancelled request learns nothing.
    rig.processor->requestSplitLearn (true);
    rig.processor->requestSplitLearn (false);
    rig.render (midiOf ({ noteOn (1, 40, 100) }), 16);
    EXPECT_EQ (p.splitNote->get(), 72);
}

TEST (Midi, PanicReleasesEverythingFastAtTheNextBlock)
{
    ProcessorRig rig;
    auto& e = rig.engine();
    rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 64, 127), noteOn (1, 40, 100), noteOn (1, 44, 100),
                          noteOn (1, 80, 100) }),
                64);

    rig.processor->allNotesOff();
    rig.render (1);

    for (auto* pool : { &e.melodyVoices, &e.chordVoices })
        for (const auto& v : *pool)
            EXPECT_TRUE (v.stage == EnvelopeStage::Release && v.fastRelease);

    EXPECT_TRUE (e.heldChordKeys.isEmpty());
    EXPECT_EQ (e.chordNoteCount, 0);
    EXPECT_EQ (e.getSoundingChord().kind, ChordKind::none);

    rig.render (480);
    EXPECT_EQ (countActive (e.melodyVoices) + countActive (e.chordVoices), 0) << "gone within 0.01 s despite the pedal";
}

TEST (Midi, HeldChordKeysAreBounded)
{
    ProcessorRig rig;
    auto& e = rig.engine();
    const auto* storage = e.heldChordKeys.begin();

    for (int round = 0; round < 20; ++round)
    {
        juce::MidiBuffer flood;

        // Different keys (a key struck again is held once), many more than the cap.
        for (int i = 0; i < 100; ++i)
        {
            const int j = round * 100 + i;
            flood.addEvent (noteOn (1 + j % 16, 20 + (j / 16) % 40, 100), i);
        }

        rig.render (flood, 8);
    }

    EXPECT_EQ (e.heldChordKeys.size(), kMaxHeldChordKeys);
    EXPECT_EQ (e.heldChordKeys.begin(), storage);
    EXPECT_TRUE (std::is_sorted (e.heldChordKeys.begin(), e.heldChordKeys.end()));

    rig.render (midiOf ({ noteOff (1, 20) }), 8);
    EXPECT_EQ (e.heldChordKeys.size(), kMaxHeldChordKeys - 1);
}

TEST (Midi, HeldKeysKeepOrderAndDuplicates)
{
    HeldKeys<4> keys;

    for (const std::uint8_t k : { 60, 48, 60, 52 })
        EXPECT_TRUE (keys.addSorted (k));

    EXPECT_FALSE (keys.addSorted (40)) << "full: the key is dropped";
    EXPECT_EQ (std::vector<int> (keys.begin(), keys.end()), (std::vector<int> { 48, 52, 60, 60 }));

    keys.removeFirstMatchingValue (60);
    keys.removeFirstMatchingValue (61);
    EXPECT_EQ (std::vector<int> (keys.begin(), keys.end()), (std::vector<int> { 48, 52, 60 }));

    keys.clearQuick();
    EXPECT_TRUE (keys.isEmpty());
}

// Through the processor: a key struck twice ends at its one note-off, and notes octave and
// transpose push off the keyboard stay silent instead of wrapping to a shriek.
TEST (Midi, StreamsThatOnceMisplayedEndAndStaySilent)
{
    struct Case { const char* name; int key; float octaveLow, octaveHigh, transpose; bool twice; };
    const Case cases[] = {
        { "chord key struck twice", 48, 0.0f, 0.0f, 0.0f, true },
        { "melody key struck twice", 72, 0.0f, 0.0f, 0.0f, true },
        { "chord key 40 at octave -5, transpose -24", 40, -5.0f, 0.0f, -24.0f, false },
        { "melody key 120 at octave +5, transpose +24", 120, 0.0f, 5.0f, 24.0f, false },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        rig.setParameter (rig.params().octaveLow, c.octaveLow);
        rig.setParameter (rig.params().octaveHigh, c.octaveHigh);
        rig.setParameter (rig.params().transpose, c.transpose);

        juce::MidiBuffer midi;
        midi.addEvent (noteOn (1, c.key, 100), 0);
        if (c.twice)
            midi.addEvent (noteOn (1, c.key, 100), 100);
        auto& played = rig.render (midi, 512);
        const float loudest = played.getMagnitude (0, 512);
        EXPECT_EQ (loudest > 0.0f, c.twice) << c.name;

        rig.render (midiOf ({ noteOff (1, c.key) }), 512);
        rig.render (48000); // past every release
        EXPECT_EQ (rig.render (512).getMagnitude (0, 512), 0.0f) << c.name;
        EXPECT_EQ (countActive (rig.engine().chordVoices) + countActive (rig.engine().melodyVoices), 0) << c.name;
    }
}
