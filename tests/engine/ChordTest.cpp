// Chord keys that never stick, chord changes that keep the shared notes sounding, the panel's
// chords and the chord the editor sees, and controllers that are parts of other messages.
// The engine alone, with the test banks.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
using Organ = EngineRig;
using Notes = std::vector<int>;
} // namespace

// Key 48 is held when something ends every note; afterwards key 50 alone must give D major,
// and its release must leave nothing sounding.
TEST (Chords, EverythingThatEndsTheNotesEndsTheHeldKeys)
{
    struct Case { const char* what; std::vector<MidiEvent> end; bool panic = false; bool reset = false; };
    const Case cases[] = {
        { "All Notes Off", { message (0xb0, 123) } },
        { "All Sound Off", { message (0xb5, 120) } },
        { "program change", { message (0xc0, 7) } },
        { "panic", {}, true },
        { "reset", {}, false, true },
    };

    for (const auto& c : cases)
    {
        Organ o;
        o.play ({ on (48) });

        if (c.panic)
            o.engine->allNotesOff();
        if (c.reset)
            o.engine->reset (48000.0);

        o.play (c.end);
        o.play ({ on (50) });
        EXPECT_EQ (o.chord(), (Notes { 50, 54, 57, 62 })) << c.what;

        o.play ({ off (50), off (48) });
        EXPECT_EQ (o.chord(), Notes {}) << c.what;
        EXPECT_TRUE (o.engine->getHeldChordKeys().empty()) << c.what;
        EXPECT_EQ (o.engine->getSoundingChord().kind, ChordKind::none) << c.what;
    }
}

// A parameter that changes routing while keys are down: each note-off still ends exactly what
// its note-on started.
TEST (Chords, NoteOffEndsWhatItsNoteOnStartedWhateverTheRouting)
{
    struct Case { const char* what; void (*change) (EngineSettings&); };
    const Case cases[] = {
        { "transpose", [] (EngineSettings& s) { s.transpose = 5; } },
        { "chord octave", [] (EngineSettings& s) { s.octaveLow = -1; } },
        { "melody octave", [] (EngineSettings& s) { s.octaveHigh = 2; } },
        { "split point", [] (EngineSettings& s) { s.splitNote = 40; } },
        { "channel mode", [] (EngineSettings& s) { s.splitActive = false; s.lowChannel = 3; s.highChannel = 4; } },
    };

    for (const auto& c : cases)
    {
        Organ o;
        o.play ({ on (48), on (72) });
        c.change (o.settings);
        o.play ({ off (48), off (72) });

        EXPECT_EQ (o.chord(), Notes {}) << c.what;
        EXPECT_TRUE (heldNotes (o.engine->getMelodyVoices()).empty()) << c.what;
        EXPECT_TRUE (o.engine->getHeldChordKeys().empty()) << c.what;
    }
}

TEST (Chords, ResetAllControllersCentresTheWheelAndLiftsThePedal)
{
    Organ o;
    o.play ({ message (0xe0, 0, 0), message (0xb0, 64, 127), on (72), off (72) });
    ASSERT_TRUE (o.engine->isSustainPedalDown());

    o.play ({ message (0xb3, 121, 0) });
    EXPECT_EQ (o.engine->getPitchWheel(), 0.5f);
    EXPECT_FALSE (o.engine->isSustainPedalDown());
}

// Notes the two chords share keep their voice and envelope; only the others move. The chord
// rules stay: one key major, two minor, three as played, the octave above the lowest.
TEST (Chords, AChordChangeMovesOnlyTheNotesThatDiffer)
{
    struct Step { MidiEvent event; Notes chord; Notes released; };
    const Step steps[] = {
        { on (48), { 48, 52, 55, 60 }, {} },
        { on (51), { 48, 51, 55, 60 }, { 52 } },    // C minor: only the third moves
        { on (55), { 48, 51, 55, 60 }, {} },        // three keys, as played: the same notes
        { off (51), { 48, 51, 55, 60 }, {} },       // 48 and 55: minor on 48 again
        { off (48), { 55, 59, 62, 67 }, { 48, 51, 60 } },
    };

    Organ o;
    std::vector<const Voice*> kept;

    for (const auto& s : steps)
    {
        // The voices of the shared notes before the step, and their envelope state.
        std::vector<std::pair<const Voice*, double>> shared;

        for (const auto& v : o.engine->getChordVoices())
            if (v.active && v.stage != EnvelopeStage::Release && std::count (s.chord.begin(), s.chord.end(), v.note) > 0)
                shared.push_back ({ &v, v.envelope });

        o.play ({ s.event }, 0);
        EXPECT_EQ (o.chord(), s.chord) << "after note " << (int) s.event.data1;

        for (const auto& [voice, envelope] : shared)
        {
            EXPECT_NE (voice->stage, EnvelopeStage::Release) << voice->note;
            EXPECT_EQ (voice->age > 0 || envelope == 0.0, true);
            EXPECT_FALSE (voice->fastRelease) << voice->note << " was not struck again";
        }

        for (const int n : s.released)
        {
            const bool releasing = std::any_of (o.engine->getChordVoices().begin(), o.engine->getChordVoices().end(),
                                                [n] (const Voice& v) { return v.active && v.note == n && v.stage == EnvelopeStage::Release; });
            EXPECT_TRUE (releasing) << n;
        }

        o.play ({}, 480); // 10 ms of playing between steps
    }
}

// The level through a chord change stays up: C major to C minor.
TEST (Chords, NoHoleAtAChordChange)
{
    Organ o;
    o.settings.release = 0.05f;
    std::vector<float> left (48000), right (48000);
    const std::vector<MidiEvent> events { { 0, 0x90, 48, 100 }, { 24000, 0x90, 51, 100 } };
    o.engine->render (events, o.settings, left.data(), right.data(), 48000);

    auto rms = [&] (int from, int n)
    {
        double sum = 0;
        for (int i = from; i < from + n; ++i)
            sum += (double) left[(size_t) i] * left[(size_t) i];
        return std::sqrt (sum / n);
    };

    const double before = rms (14400, 9600);
    double lowest = before;

    for (int from = 24000; from < 24000 + 2880; from += 240) // 5 ms windows over 60 ms
        lowest = std::min (lowest, rms (from, 240));

    const double dip = 20.0 * std::log10 (lowest / before);
    RecordProperty ("dipDecibels", std::to_string (dip));
    EXPECT_GT (dip, -3.0) << "a restarted chord dips by 5 to 11 dB";
}

TEST (Chords, PanelChordsPlayThroughTheChordKeys)
{
    struct Case { int root; ChordKind kind; Notes chord; };
    const Case cases[] = {
        { 0, ChordKind::major, { 48, 52, 55, 60 } },
        { 2, ChordKind::minor, { 50, 53, 57, 62 } },
        { 7, ChordKind::seventh, { 55, 59, 62, 65, 67 } },
        { 11, ChordKind::seventh, { 59, 63, 66, 69, 71 } },
    };

    for (const auto& c : cases)
    {
        Organ o;
        ASSERT_TRUE (o.engine->pressPanelChord (c.root, c.kind));
        o.play ({});
        EXPECT_EQ (o.chord(), c.chord) << c.root;
        EXPECT_EQ (o.engine->getSoundingChord(), (SoundingChord { c.root, c.kind }));

        ASSERT_TRUE (o.engine->releasePanelChord());
        o.play ({});
        EXPECT_EQ (o.chord(), Notes {}) << c.root;
        EXPECT_TRUE (o.engine->getHeldChordKeys().empty());
        EXPECT_EQ (o.engine->getSoundingChord().kind, ChordKind::none);
    }

    // Bad requests are refused; the queue is bounded.
    Organ o;
    EXPECT_FALSE (o.engine->pressPanelChord (12, ChordKind::major));
    EXPECT_FALSE (o.engine->pressPanelChord (-1, ChordKind::minor));
    EXPECT_FALSE (o.engine->pressPanelChord (3, ChordKind::none));
    EXPECT_FALSE (o.engine->pressPanelChord (3, ChordKind::asPlayed));

    int accepted = 0;
    while (o.engine->pressPanelChord (accepted % 12, ChordKind::seventh) && accepted < 100)
        ++accepted;
    EXPECT_EQ (accepted, kPanelRequestQueue);
    o.play ({});
    EXPECT_EQ (o.chord().size(), 5u) << "the last press holds";
}

TEST (Chords, PanelChordsFollowTheChordHalfAndEndExactly)
{
    Organ o;
    o.settings.transpose = 2;
    o.settings.octaveLow = -1;

    // The panel follows transpose and octave as the lower keys do, and a press replaces
    // the one before; a key of the player's own stays through all of it.
    o.engine->pressPanelChord (0, ChordKind::major);
    o.play ({});
    EXPECT_EQ (o.chord(), (Notes { 38, 42, 45, 50 }));

    o.engine->pressPanelChord (0, ChordKind::seventh);
    o.play ({ on (40) });
    EXPECT_EQ (o.chord(), (Notes { 38, 42, 45, 48, 50 })) << "the seventh plays over the held key";

    o.settings.transpose = 0; // the release ends what the press started
    o.engine->releasePanelChord();
    o.play ({});
    EXPECT_EQ (o.chord(), (Notes { 30, 34, 37, 42 })) << "the held key 40 - 12 + 2 alone again";
    EXPECT_EQ (o.engine->getSoundingChord(), (SoundingChord { 6, ChordKind::major }));

    // Many presses and releases between two renders leave nothing behind.
    for (int i = 0; i < 7; ++i)
        o.engine->pressPanelChord (i, i % 2 ? ChordKind::minor : ChordKind::major);
    o.engine->releasePanelChord();
    o.play ({ off (40) });
    EXPECT_EQ (o.chord(), Notes {});
    EXPECT_TRUE (o.engine->getHeldChordKeys().empty());
}

TEST (Chords, TheSoundingChordIsPublished)
{
    struct Case { std::vector<int> keys; SoundingChord chord; };
    const Case cases[] = {
        { {}, { 0, ChordKind::none } },
        { { 50 }, { 2, ChordKind::major } },
        { { 45, 47 }, { 9, ChordKind::minor } },
        { { 48, 52, 55 }, { 0, ChordKind::major } },
        { { 52, 55, 60 }, { 0, ChordKind::major } },   // an inversion names its triad
        { { 45, 48, 52, 59 }, { 9, ChordKind::minor } },
        { { 48, 50, 55 }, { 0, ChordKind::asPlayed } },
        { { 48, 60, 64 }, { 0, ChordKind::asPlayed } }, // two keys of one pitch class
    };

    for (const auto& c : cases)
    {
        Organ o;
        std::vector<MidiEvent> events;
        for (const int k : c.keys)
            events.push_back (on (k));
        o.play (events);
        EXPECT_EQ (o.engine->getSoundingChord(), c.chord) << (c.keys.empty() ? 0 : c.keys[0]) << " and " << c.keys.size() - 1 << " more";
    }
}

// Bank selects and RPN/NRPN data entry are parts of other messages: they move no parameter.
TEST (Chords, ControllersInsideOtherMessagesMoveNoParameter)
{
    using Moves = std::vector<std::pair<int, int>>;
    struct Case { const char* what; std::vector<MidiEvent> events; Moves reaching; };
    const Case cases[] = {
        { "bank select", { message (0xb0, 0, 1), message (0xb0, 32, 5) }, { { 0, 1 } } },
        { "32 alone", { message (0xb0, 32, 5) }, { { 32, 5 } } },
        { "32 after 0 on another channel", { message (0xb0, 0, 1), message (0xb1, 32, 5) }, { { 0, 1 }, { 32, 5 } } },
        { "RPN data entry", { message (0xb0, 101, 0), message (0xb0, 100, 0), message (0xb0, 6, 2), message (0xb0, 38, 0) },
          { { 101, 0 }, { 100, 0 } } },
        { "NRPN data entry", { message (0xb2, 99, 1), message (0xb2, 98, 9), message (0xb2, 38, 64) }, { { 99, 1 }, { 98, 9 } } },
        { "after the null RPN", { message (0xb0, 101, 127), message (0xb0, 100, 127), message (0xb0, 38, 7) },
          { { 101, 127 }, { 100, 127 }, { 38, 7 } } },
        { "38 alone", { message (0xb0, 38, 7) }, { { 38, 7 } } },
    };

    for (const auto& c : cases)
    {
        Organ o;
        o.play (c.events);
        EXPECT_EQ (o.writer.controllers, c.reaching) << c.what;
    }
}

namespace
{
// The mono sum's level in 5 ms windows (stepped by 1 ms) around each change of a C, A minor,
// F, G progression (three keys each, a chord a beat at 120 bpm) played legato through the
// processor with the shipped banks and default settings: how far it dips below the quieter
// chord's steady level, and for how long it stays more than 6 dB below.
//
// A steady chord's own 5 ms level wavers by up to 6 dB around its long-term level (its notes
// beat, and a low note's period is 10 ms), so the steady level that counts is the one the
// chord holds: the lowest 5 ms level over its steady part. The dips below its long-term level
// are recorded too.
struct LegatoFigures
{
    double dipDb = 0.0, belowMs = 0.0;                 // under the level the chords hold
    double longTermDipDb = 0.0, longTermBelowMs = 0.0; // under their long-term level
};

LegatoFigures legatoProgression (int gapSamples, int blockSize)
{
    constexpr int rate = 48000, chordLength = rate / 2, window = rate / 200, step = rate / 1000;
    const int chords[4][3] = { { 48, 52, 55 }, { 45, 48, 52 }, { 41, 45, 48 }, { 43, 47, 50 } };
    const int total = 4 * chordLength + rate / 4;

    EngineRig rig ({}, rate, EngineRig::shippedBanks);
    EXPECT_TRUE (rig.shippedBanksLoaded);
    std::vector<std::pair<long, MidiEvent>> events;

    for (int c = 0; c < 4; ++c)
    {
        const int start = 2400 + c * chordLength;

        for (const int key : chords[c])
        {
            events.push_back ({ start, on (key) });
            events.push_back ({ start + chordLength - gapSamples, off (key) });
        }
    }

    // The note-offs of a change come before its note-ons.
    const auto isOff = [] (const MidiEvent& e) { return (e.status & 0xf0) == 0x80; };
    std::stable_sort (events.begin(), events.end(), [&] (const auto& a, const auto& b)
                      { return a.first < b.first || (a.first == b.first && isOff (a.second) && ! isOff (b.second)); });
    rig.perform (events, total, [&] { return blockSize; });
    std::vector<float> mono;

    for (size_t i = 0; i < rig.left.size(); ++i)
        mono.push_back (rig.left[i] + rig.right[i]);

    auto levelDb = [&] (int from, int length)
    {
        double sum = 0.0;
        for (int i = from; i < from + length; ++i)
            sum += (double) mono[(size_t) i] * mono[(size_t) i];
        return 10.0 * std::log10 (sum / length + 1e-30);
    };
    auto floorDb = [&] (int from, int to)
    {
        double lowest = 1e9;
        for (int f = from; f + window <= to; f += step)
            lowest = std::min (lowest, levelDb (f, window));
        return lowest;
    };

    LegatoFigures figures;

    for (int c = 1; c < 4; ++c)
    {
        const int change = 2400 + c * chordLength;
        const double held = std::min (floorDb (change - chordLength + rate / 10, change - gapSamples - rate / 20),
                                      floorDb (change + rate / 10, change + chordLength - rate / 20));
        const double longTerm = std::min (levelDb (change - chordLength + rate / 10, chordLength - rate / 5),
                                          levelDb (change + rate / 10, chordLength - rate / 5));
        double below = 0.0, longTermBelow = 0.0;

        for (int from = change - gapSamples - rate / 100; from < change + rate / 10; from += step)
        {
            const double level = levelDb (from, window);
            figures.dipDb = std::min (figures.dipDb, level - held);
            figures.longTermDipDb = std::min (figures.longTermDipDb, level - longTerm);
            below += level - held < -6.0 ? 1.0 : 0.0;
            longTermBelow += level - longTerm < -6.0 ? 1.0 : 0.0;
        }

        figures.belowMs = std::max (figures.belowMs, below);
        figures.longTermBelowMs = std::max (figures.longTermBelowMs, longTermBelow);
    }

    return figures;
}
} // namespace

// Note-offs and note-ons on one tick, as sequencers write a legato change, and a player's
// legato with 10 ms between them: the level holds through every change.
TEST (Chords, LegatoChangesKeepTheLevel)
{
    struct Case { const char* name; int gap; int block; };
    const Case cases[] = {
        { "same tick", 0, 512 },
        { "same tick, 64-sample blocks", 0, 64 },
        { "10 ms gap", 480, 512 },
    };

    for (const auto& c : cases)
    {
        const auto f = legatoProgression (c.gap, c.block);
        RecordProperty (c.name, std::to_string (f.dipDb) + " dB, " + std::to_string (f.belowMs) + " ms below -6 dB; long-term "
                                    + std::to_string (f.longTermDipDb) + " dB, " + std::to_string (f.longTermBelowMs) + " ms");
        EXPECT_GE (f.dipDb, -6.0) << c.name;
        EXPECT_LE (f.belowMs, 10.0) << c.name;
    }
}

namespace
{
// The voice sounding `note` in the pool (not released), or null.
const Voice* voiceOf (const VoicePool& pool, int note)
{
    for (const auto& v : pool)
        if (v.active && v.note == note && v.stage != EnvelopeStage::Release)
            return &v;
    return nullptr;
}

MidiEvent at (int offset, MidiEvent e)
{
    e.sampleOffset = offset;
    return e;
}
} // namespace

// Events on one sample are one change: C to A minor, with the note-offs first or the note-ons
// first, keeps the voices of 48 and 52 (same slot, envelope and read point going on), releases
// 55 and 60 and starts only 45 and 57. With 10 ms between the note-offs and the note-ons the
// shared notes take their releasing voices back.
TEST (Chords, AChangeOnOneSampleIsOneChange)
{
    struct Case { const char* name; std::vector<MidiEvent> change; int gap; };
    const Case cases[] = {
        { "offs first", { off (48), off (52), off (55), on (45), on (48), on (52) }, 0 },
        { "ons first", { on (45), on (48), on (52), off (48), off (52), off (55) }, 0 },
        { "10 ms gap", { off (48), off (52), off (55) }, 480 },
    };

    for (const auto& c : cases)
    {
        Organ o;
        o.settings.release = 0.05f;
        o.play ({ on (48), on (52), on (55) }, 4800);
        const Voice* kept48 = voiceOf (o.engine->getChordVoices(), 48);
        const Voice* kept52 = voiceOf (o.engine->getChordVoices(), 52);
        ASSERT_TRUE (kept48 != nullptr && kept52 != nullptr);
        const auto position = kept48->position[0];

        if (c.gap > 0)
        {
            // The ons of the second chord, on one sample after the gap.
            std::vector<MidiEvent> events = c.change;
            for (const auto& e : { on (45), on (48), on (52) })
                events.push_back (at (c.gap, e));
            o.play (events, c.gap);
            EXPECT_LT (kept48->envelope, 1.0) << c.name << ": released during the gap";
        }
        else
        {
            o.play (c.change, 0);
        }

        EXPECT_EQ (o.chord(), (Notes { 45, 48, 52, 57 })) << c.name;
        EXPECT_EQ (voiceOf (o.engine->getChordVoices(), 48), kept48) << c.name;
        EXPECT_EQ (voiceOf (o.engine->getChordVoices(), 52), kept52) << c.name;
        EXPECT_FALSE (kept48->fastRelease) << c.name;
        EXPECT_EQ (kept48->stage, c.gap == 0 ? EnvelopeStage::Sustain : EnvelopeStage::Attack) << c.name;
        EXPECT_NE (kept48->position[0], 0u) << c.name << ": no new onset";
        EXPECT_GE (kept48->position[0], position) << c.name;

        int releasing = 0;
        for (const auto& v : o.engine->getChordVoices())
            releasing += v.active && v.stage == EnvelopeStage::Release && (v.note == 55 || v.note == 60) ? 1 : 0;
        EXPECT_EQ (releasing, 2) << c.name;
    }
}

// A note that comes back while its voice still falls takes that voice back, in both halves:
// same slot, no new onset, and it rises from where it was.
TEST (Chords, ANoteThatComesBackTakesItsReleasingVoiceBack)
{
    struct Case { const char* name; int key; bool chord; };
    const Case cases[] = { { "melody", 72, false }, { "chord", 48, true } };

    for (const auto& c : cases)
    {
        Organ o;
        o.settings.release = 0.1f;  // 0.3 s
        o.settings.attack = 0.01f;  // 30 ms back up to full
        o.play ({ on (c.key) }, 4800);
        auto& pool = c.chord ? o.engine->getChordVoices() : o.engine->getMelodyVoices();
        const Voice* voice = voiceOf (pool, c.key);
        ASSERT_NE (voice, nullptr) << c.name;

        o.play ({ off (c.key) }, 4800); // 0.1 s into the release
        const double fallen = voice->envelope;
        EXPECT_LT (fallen, 0.8) << c.name;
        const auto position = voice->position[0];

        o.play ({ on (c.key) }, 1);
        EXPECT_EQ (voiceOf (pool, c.key), voice) << c.name;
        EXPECT_EQ (voice->stage, EnvelopeStage::Attack) << c.name;
        EXPECT_GT (voice->envelope, fallen) << c.name << ": rises from where it was";
        EXPECT_LT (voice->envelope, fallen + 0.01) << c.name;
        EXPECT_GT (voice->position[0], position) << c.name << ": reads on";
        EXPECT_EQ (countActive (pool), c.chord ? 4 : 1) << c.name << ": no second voice";
    }
}

// A key struck again before its note-off (two keyboards merged, raw streams) is struck anew,
// not held twice: the chord stays what one key gives and the first note-off ends it.
TEST (Chords, AKeyStruckAgainIsHeldOnceAndEndsAtItsFirstNoteOff)
{
    struct Case { const char* name; int key; bool chord; Notes sounding; };
    const Case cases[] = { { "chord", 48, true, { 48, 52, 55, 60 } }, { "melody", 72, false, { 72 } } };

    for (const auto& c : cases)
    {
        Organ o;
        o.play ({ on (c.key) }, 480);
        auto& pool = c.chord ? o.engine->getChordVoices() : o.engine->getMelodyVoices();
        const Voice* first = voiceOf (pool, c.key);

        o.play ({ on (c.key) }, 1);
        auto notes = heldNotes (pool);
        std::sort (notes.begin(), notes.end());
        EXPECT_EQ (notes, c.sounding) << c.name << ": major, not minor";
        const Voice* again = voiceOf (pool, c.key);
        ASSERT_NE (again, nullptr);
        EXPECT_NE (again, first) << c.name << ": struck anew";
        EXPECT_TRUE (first->stage == EnvelopeStage::Release && first->fastRelease) << c.name;

        o.play ({ off (c.key) }, 480);
        EXPECT_TRUE (heldNotes (pool).empty()) << c.name;
        EXPECT_TRUE (o.engine->getHeldChordKeys().empty()) << c.name;
        o.play ({}, 48000);
        EXPECT_EQ (countActive (pool), 0) << c.name;
    }
}

// Octave and transpose never wrap a note: what leaves 0 to 127 is not played, and a chord
// keeps the notes that stay on the keyboard.
TEST (Chords, NotesPushedOffTheKeyboardAreNotPlayed)
{
    struct Case { int key; int octaveLow, octaveHigh, transpose; Notes chord; Notes melody; };
    const Case cases[] = {
        { 40, -5, 0, -24, {}, {} },                      // chord key 40 - 60 - 24
        { 120, 0, 5, 24, {}, {} },                       // melody key 120 + 60 + 24
        { 60, 5, 0, 0, { 120, 124, 127 }, {} },          // 132 is off the top
        { 20, -1, 0, -8, {}, {} },                       // note 0: a lowest key 0 holds no chord, as ever
        { 64, 5, 0, 0, { 124 }, {} },                    // 128, 131, 136 are off
        { 100, 0, 2, 3, {}, { 127 } },                   // the top note itself plays
    };

    for (const auto& c : cases)
    {
        Organ o;
        o.settings.octaveLow = c.octaveLow;
        o.settings.octaveHigh = c.octaveHigh;
        o.settings.transpose = c.transpose;
        o.play ({ on (c.key) }, 480);
        EXPECT_EQ (o.chord(), c.chord) << "key " << c.key;
        EXPECT_EQ (heldNotes (o.engine->getMelodyVoices()), c.melody) << "key " << c.key;

        for (const auto* pool : { &o.engine->getChordVoices(), &o.engine->getMelodyVoices() })
            for (const auto& v : *pool)
                EXPECT_TRUE (! v.active || (v.note >= 0 && v.note <= 127)) << v.note;

        o.play ({ off (c.key) }, 480);
        EXPECT_TRUE (o.engine->getHeldChordKeys().empty()) << "key " << c.key;
    }
}
