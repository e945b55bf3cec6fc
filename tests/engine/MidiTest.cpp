// MIDI into the engine: the split and the channels, the chord keys, wheel, pedal, program
// change, the controllers the engine answers itself, panic, and the held keys' bounds.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <utility>

#include <algorithm>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
// Takes a copy and sorts it, so pool contents compare without regard to slot order.
std::vector<int> sorted (std::vector<int> v)
{
    std::sort (v.begin(), v.end());
    return v;
}

// Splits a 14-bit wheel value into its low seven bits (data 1) and high seven bits (data 2): 8192
// becomes 0 and 64.
MidiEvent wheel (int channel, int value) { return message (0xe0 + channel - 1, value & 127, value >> 7); }
// Channels count from 1, so channel 9 gives status 0xb8.
MidiEvent controller (int channel, int number, int value) { return message (0xb0 + channel - 1, number, value); }

float loudest (const std::vector<float>& x)
{
    float m = 0.0f;
    for (const float v : x)
        m = std::max (m, std::abs (v));
    return m;
}
} // namespace

TEST (Midi, SplitPointDividesChordsFromMelody)
{
    EngineRig rig; // split at 65 by default
    auto& e = *rig.engine;

    // Key 64, one below the split, plays a major chord on itself: 64, 68, 71 and 76.
    rig.render (inSequence ({ on (64, 1, 100) }), 16);
    EXPECT_EQ (sorted (heldNotes (e.getChordVoices())), (std::vector<int> { 64, 68, 71, 76 }));
    EXPECT_TRUE (heldNotes (e.getMelodyVoices()).empty());

    // The split key itself, 65, belongs to the melody side.
    rig.render (inSequence ({ on (65, 1, 100) }), 16);
    EXPECT_EQ (heldNotes (e.getMelodyVoices()), (std::vector<int> { 65 }));

    // Octave and transpose apply after the split decision, each half with its own octave.
    rig.settings.octaveHigh = 1;
    rig.settings.octaveLow = -1;
    rig.settings.transpose = 2;
    // Traced: 70 is at or above the split, so it plays 70 + 12 + 2 = 84; 40 is below it, so it is
    // held as 40 - 12 + 2 = 30. The melody still holds 65 from before.
    rig.render (inSequence ({ on (70, 1, 100), on (40, 1, 100) }), 16);
    EXPECT_EQ (sorted (heldNotes (e.getMelodyVoices())), (std::vector<int> { 65, 84 }));
    // Held chord keys are stored after octave and transpose; with 64 still held from the first
    // block, 30 sorts first.
    EXPECT_EQ (e.getHeldChordKeys()[0], 30);
}

TEST (Midi, ChordFollowsTheHeldKeys)
{
    EngineRig rig;
    auto& e = *rig.engine;

    struct Step { MidiEvent event; std::vector<int> chord; };
    const Step steps[] = {
        { on (48, 1, 100), { 48, 52, 55, 60 } },  // one key: major
        { on (52, 1, 100), { 48, 51, 55, 60 } },  // two keys: minor on the lower key
        { on (55, 1, 100), { 48, 52, 55, 60 } },  // three keys: the keys themselves
        { on (59, 1, 100), { 48, 52, 55, 60 } },  // a fourth key is not played
        { off (59, 1), { 48, 52, 55, 60 } },
        { off (48, 1), { 52, 55, 59, 64 } },
        { off (55, 1), { 52, 56, 59, 64 } },     // 52 alone again
        { off (52, 1), {} },
    };

    for (const auto& s : steps)
    {
        // Each event gets a block of its own, so every row shows the chord after exactly one more
        // change.
        rig.render ({ s.event }, 32);
        // The pointer difference gives the row's index for the failure message.
        EXPECT_EQ (sorted (heldNotes (e.getChordVoices())), s.chord) << "step " << (&s - steps);
    }

    EXPECT_TRUE (e.getHeldChordKeys().empty());
}

TEST (Midi, ReleasingOneOfTwoKeysMovesOnlyTheThird)
{
    EngineRig rig;
    auto& e = *rig.engine;

    // C, then C minor (52 leaves, 51 comes in at velocity 90), then C again: 52 takes back its
    // voice, still releasing, at the level and velocity it had.
    rig.render (inSequence ({ on (48, 1, 100), on (52, 1, 90), off (52, 1) }), 32);

    // 52 came back into the chord after 51 had replaced it, so the chord is C major again.
    EXPECT_EQ (sorted (heldNotes (e.getChordVoices())), (std::vector<int> { 48, 52, 55, 60 }));

    for (const auto& v : e.getChordVoices())
    {
        // Every held chord voice, 52 included, carries the first key's velocity 100: gain 0.5 ×
        // 100 / 127, about 0.394.
        if (v.active && v.stage != EnvelopeStage::Release)
        {
            EXPECT_DOUBLE_EQ (v.gain, 0.5 * 100 / 127.0) << v.note;
        }
    }

    // The 51 that the release displaced fades out with its own velocity's gain, 0.5 × 90 / 127,
    // about 0.354.
    int released51 = 0;
    for (const auto& v : e.getChordVoices())
        released51 += v.active && v.note == 51 && v.stage == EnvelopeStage::Release && v.gain == 0.5 * 90 / 127.0 ? 1 : 0;
    EXPECT_EQ (released51, 1);
    // Four held voices plus the releasing 51; a second voice for 52 would make six.
    EXPECT_EQ (countActive (e.getChordVoices()), 5) << "no voice was started twice";
}

TEST (Midi, LowestChordNoteZeroSuppressesTheChord)
{
    EngineRig rig;
    auto& e = *rig.engine;
    rig.settings.octaveLow = -1;

    // With the low octave at -1, key 12 becomes note 0: the key is held but no chord voice starts.
    rig.render (inSequence ({ on (12, 1, 100) }), 16);
    EXPECT_EQ (countActive (e.getChordVoices()), 0);
    EXPECT_EQ ((int) e.getHeldChordKeys().size(), 1);

    rig.render (inSequence ({ on (11, 1, 100) }), 16); // -1 is off the keyboard: not held
    EXPECT_EQ (countActive (e.getChordVoices()), 0);
    EXPECT_EQ ((int) e.getHeldChordKeys().size(), 1);

    // Key 12 is released first, so 13, now note 1, is the only held key and plays a major chord on
    // 1 with its octave at 13.
    rig.render (inSequence ({ off (12, 1), on (13, 1, 100) }), 16); // 1 alone plays
    EXPECT_EQ (sorted (heldNotes (e.getChordVoices())), (std::vector<int> { 1, 5, 8, 13 }));
}

TEST (Midi, ChordVolumeScalesChordVelocity)
{
    struct Case { float volume; int velocity; int expectedVelocity; };
    // Scaled velocities: 1.0 × 100 = 100 and 0.5 × 100 = 50, while 0.5 × 1 and 0.0 × 127 are
    // expected to come to 0.
    const Case cases[] = { { 1.0f, 100, 100 }, { 0.5f, 100, 50 }, { 0.5f, 1, 0 }, { 0.0f, 127, 0 } };

    for (const auto& c : cases)
    {
        EngineRig rig;
        auto& e = *rig.engine;
        rig.settings.chordVolume = c.volume;
        rig.render (inSequence ({ on (48, 1, c.velocity) }), 16);

        // A chord velocity of 0 starts no chord voice at all.
        if (c.expectedVelocity == 0)
        {
            EXPECT_EQ (countActive (e.getChordVoices()), 0) << c.volume;
            continue;
        }

        ASSERT_EQ (countActive (e.getChordVoices()), 4) << c.volume;
        // The gain is half the velocity's share of 127, e.g. 0.5 × 50 / 127, about 0.197, for the
        // halved case.
        EXPECT_DOUBLE_EQ (e.getChordVoices()[0].gain, 0.5 * c.expectedVelocity / 127.0);
    }
}

TEST (Midi, ChannelModeRoutesByChannel)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // With the split off, routing follows the channel alone, so key 40 goes to the melody though
    // it lies below 65.
    rig.settings.splitActive = false;

    // Defaults: chords on channel 2, melody on channel 1; other channels are ignored.
    rig.render (inSequence ({ on (40, 1, 100), on (70, 2, 100), on (50, 3, 100) }), 16);
    EXPECT_EQ (heldNotes (e.getMelodyVoices()), (std::vector<int> { 40 }));
    EXPECT_EQ (sorted (heldNotes (e.getChordVoices())), (std::vector<int> { 70, 74, 77, 82 }));

    rig.render (inSequence ({ off (70, 2), off (40, 1) }), 16);
    EXPECT_TRUE (heldNotes (e.getMelodyVoices()).empty());
    EXPECT_TRUE (heldNotes (e.getChordVoices()).empty());

    // Both channels 1: one key plays a melody voice and a chord.
    rig.settings.lowChannel = 1;
    // Both halves on channel 1 send the same key to both pools: melody 60 and a major chord on 60.
    rig.render (inSequence ({ on (60, 1, 100) }), 16);
    EXPECT_EQ (heldNotes (e.getMelodyVoices()), (std::vector<int> { 60 }));
    EXPECT_EQ (sorted (heldNotes (e.getChordVoices())), (std::vector<int> { 60, 64, 67, 72 }));
}

TEST (Midi, PitchWheelBendsAllVoicesAndSurvivesReset)
{
    EngineRig rig;
    auto& e = *rig.engine;

    // Wheel value 0 is the lowest bend and reads 0.0. The note starts at sample 1, so the 2-frame
    // block renders one frame of it, and the read point must land where half speed puts it, to
    // within half a step of the read-point grid.
    rig.render (inSequence ({ wheel (1, 0), on (72, 1, 100) }), 2); // the note starts at sample 1
    EXPECT_EQ (e.getPitchWheel(), 0.0f);
    EXPECT_NEAR (framesOf (e.getMelodyVoices()[0].position[kRightBank]), 0.5 * 440.0 / 454.0, 0.5 / kReadPointUnit) << "half speed"; // the read-point grid

    // A reset keeps the wheel where it was, at 0.0, rather than returning it to the centre.
    rig.engine->reset (rig.settings.sampleRate);
    EXPECT_EQ (e.getPitchWheel(), 0.0f);

    // The wheel is taken from any channel: 8192 on channel 5 reads 0.5.
    rig.render (inSequence ({ wheel (5, 8192) }), 1);
    EXPECT_EQ (e.getPitchWheel(), 0.5f);
}

// A program change ends every note as controller 120 does: faded within 0.01 s, with no step
// between two samples larger than the note's own.
TEST (Midi, ProgramChangeFadesEveryVoiceLikeAllSoundOff)
{
    EngineRig rig;
    auto& e = *rig.engine;

    // Largest absolute jump between successive samples, counting from `before`; std::exchange
    // moves `before` along one sample at a time.
    const auto largestStep = [] (float before, const std::vector<float>& samples)
    {
        float largest = 0.0f;
        for (const float x : samples)
            largest = std::max (largest, std::abs (x - std::exchange (before, x)));
        return largest;
    };

    // 4800 frames are 0.1 s at 48 kHz; key 40 plays four chord voices and 80 one melody voice,
    // five in all.
    rig.render (inSequence ({ on (40, 1, 100), on (80, 1, 100) }), 4800);
    ASSERT_EQ (countActive (e.getMelodyVoices()) + countActive (e.getChordVoices()), 5);
    const float ownStep = largestStep (rig.left.front(), rig.left);
    // The next block is measured from this sample, so a step across the block boundary counts.
    const float last = rig.left.back();

    // Status 0xc6 is a program change on channel 7 to program 3; 960 frames are 20 ms.
    rig.render ({ message (0xc0 + 7 - 1, 3) }, 960);
    const float fadeStep = largestStep (last, rig.left);
    std::cout << "program change: largest step " << fadeStep << " (target at most the note's own, " << ownStep << ")\n";
    EXPECT_LE (fadeStep, ownStep);
    EXPECT_GT (std::abs (rig.left.front()), 0.0f) << "the sound fades rather than stops";
    EXPECT_EQ (countActive (e.getMelodyVoices()) + countActive (e.getChordVoices()), 0) << "gone within 20 ms";
    EXPECT_EQ (rig.left.back(), 0.0f);
}

TEST (Midi, AllSoundOffAndAllNotesOffRelease)
{
    struct Case { int controller; bool fast; };

    // Controller 123 (all notes off) releases normally, 120 (all sound off) releases fast.
    for (const auto c : { Case { 123, false }, Case { 120, true } })
    {
        EngineRig rig;
        auto& e = *rig.engine;
        rig.render (inSequence ({ on (40, 1, 100), on (80, 1, 100) }), 16);
        // Sent on channel 9, which plays no notes here, yet the voices from channel 1 must be
        // released.
        rig.render (inSequence ({ controller (9, c.controller, 0) }), 1);

        for (auto* pool : { &e.getMelodyVoices(), &e.getChordVoices() })
        {
            // Every slot is checked, sounding or not, and each must be in its release stage.
            for (const auto& v : *pool)
            {
                EXPECT_EQ (v.stage, EnvelopeStage::Release);
                EXPECT_EQ (v.fastRelease, c.fast) << c.controller;
            }
        }

        EXPECT_TRUE (e.getHeldChordKeys().empty()) << "the held keys end too";
    }
}

TEST (Midi, SustainPedalHoldsReleasedNotes)
{
    EngineRig rig;
    auto& e = *rig.engine;

    // The pedal is down before the note, so its note-off a block later must not start the release.
    rig.render (inSequence ({ controller (1, 64, 127), on (70, 1, 100) }), 16);
    rig.render (inSequence ({ off (70, 1) }), 4800);
    ASSERT_TRUE (e.getMelodyVoices()[0].active);
    // After 0.1 s (4800 frames) with the key up, the envelope still sits at full level.
    EXPECT_EQ (e.getMelodyVoices()[0].envelope, 1.0);

    rig.render (inSequence ({ controller (1, 64, 0) }), 4800);
    EXPECT_FALSE (e.getMelodyVoices()[0].active) << "release 0.01 falls in 0.03 s once the pedal is up";
}

TEST (Midi, PanicReleasesEverythingFastAtTheNextBlock)
{
    EngineRig rig;
    auto& e = *rig.engine;
    rig.render (inSequence ({ controller (1, 64, 127), on (40, 1, 100), on (44, 1, 100),
                          on (80, 1, 100) }),
                64);

    // allNotesOff is called between blocks; the test expects its effect at the next render, here a
    // single frame.
    rig.engine->allNotesOff();
    rig.render ({}, 1);

    for (auto* pool : { &e.getMelodyVoices(), &e.getChordVoices() })
        for (const auto& v : *pool)
            EXPECT_TRUE (v.stage == EnvelopeStage::Release && v.fastRelease);

    EXPECT_TRUE (e.getHeldChordKeys().empty());
    EXPECT_TRUE (e.getChordNotes().empty());
    EXPECT_EQ (e.getSoundingChord().kind, ChordKind::none);

    rig.render ({}, 480);
    // 480 frames are 0.01 s at 48 kHz; the pedal, still down, does not hold these voices.
    EXPECT_EQ (countActive (e.getMelodyVoices()) + countActive (e.getChordVoices()), 0) << "gone within 0.01 s despite the pedal";
}

TEST (Midi, HeldChordKeysAreBounded)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // The storage's address is kept so the test can show the keys never moved to new memory.
    const auto* storage = e.getHeldChordKeys().data();

    for (int round = 0; round < 20; ++round)
    {
        std::vector<MidiEvent> flood;

        // Different keys (a key struck again is held once), many more than the cap.
        for (int i = 0; i < 100; ++i)
        {
            // Across 20 rounds j runs from 0 to 1999; e.g. j = 17 sends status 0x91 (channel 2)
            // with key 20 + 1 = 21. Keys run from 20 to 59, all below the split.
            const int j = round * 100 + i;
            flood.push_back (message (0x90 + j % 16, 20 + (j / 16) % 40, 100, i));
        }

        rig.render (flood, 8);
    }

    EXPECT_EQ ((int) e.getHeldChordKeys().size(), kMaxHeldChordKeys);
    EXPECT_EQ (e.getHeldChordKeys().data(), storage);
    EXPECT_TRUE (std::is_sorted (e.getHeldChordKeys().begin(), e.getHeldChordKeys().end()));

    // Releasing one held key frees one place: the count drops one below the cap.
    rig.render (inSequence ({ off (20, 1) }), 8);
    EXPECT_EQ ((int) e.getHeldChordKeys().size(), kMaxHeldChordKeys - 1);
}

TEST (Midi, HeldKeysKeepOrderAndDuplicates)
{
    HeldKeys<4> keys;

    // addSorted keeps the keys in ascending order and accepts the duplicate 60.
    for (const std::uint8_t k : { 60, 48, 60, 52 })
        EXPECT_TRUE (keys.addSorted (k));

    // With four keys stored, the fifth is refused and the list stays as it was.
    EXPECT_FALSE (keys.addSorted (40)) << "full: the key is dropped";
    EXPECT_EQ (std::vector<int> (keys.begin(), keys.end()), (std::vector<int> { 48, 52, 60, 60 }));

    // Only one of the two 60s goes; 61, absent, changes nothing.
    keys.removeFirstMatchingValue (60);
    keys.removeFirstMatchingValue (61);
    EXPECT_EQ (std::vector<int> (keys.begin(), keys.end()), (std::vector<int> { 48, 52, 60 }));

    keys.clearQuick();
    EXPECT_TRUE (keys.isEmpty());
}

// Through the processor: a key struck twice ends at its one note-off, and notes octave and
// transpose push off the keyboard stay silent instead of wrapping to a shriek.
