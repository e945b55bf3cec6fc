// Chord keys that never stick, chord changes that keep the shared notes sounding, the panel's
// chords and the chord the editor sees, and controllers that are parts of other messages.
// The engine alone, with the test banks.

#include "engine/OrganEngine.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
MidiEvent message (int status, int d1, int d2 = 0) { return { 0, (std::uint8_t) status, (std::uint8_t) d1, (std::uint8_t) d2 }; }
MidiEvent on (int key, int channel = 1) { return message (0x90 + channel - 1, key, 100); }
MidiEvent off (int key, int channel = 1) { return message (0x80 + channel - 1, key, 0); }

// Counts the controllers that reach the shell.
struct CountingWriter final : ParameterWriter
{
    void controllerMoved (int controller, int value, EngineSettings&) noexcept override { moved.push_back ({ controller, value }); }
    void splitNoteLearned (int, EngineSettings&) noexcept override {}
    std::vector<std::pair<int, int>> moved;
};

struct Organ
{
    Organ()
    {
        settings.sampleRate = 48000.0;
        engine->useSampleBanks (makeTestBanks());
        engine->reset (settings.sampleRate);
        engine->setParameterWriter (&writer);
    }

    void play (std::vector<MidiEvent> events, int count = 64)
    {
        engine->render (events, settings, nullptr, nullptr, count);
    }

    std::vector<int> chord() const
    {
        auto notes = heldNotes (engine->chordVoices);
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    std::unique_ptr<OrganEngine> engine = std::make_unique<OrganEngine>();
    EngineSettings settings;
    CountingWriter writer;
};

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
        EXPECT_TRUE (o.engine->heldChordKeys.isEmpty()) << c.what;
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
        EXPECT_TRUE (heldNotes (o.engine->melodyVoices).empty()) << c.what;
        EXPECT_TRUE (o.engine->heldChordKeys.isEmpty()) << c.what;
    }
}

TEST (Chords, ResetAllControllersCentresTheWheelAndLiftsThePedal)
{
    Organ o;
    o.play ({ message (0xe0, 0, 0), message (0xb0, 64, 127), on (72), off (72) });
    ASSERT_TRUE (o.engine->sustainPedal);

    o.play ({ message (0xb3, 121, 0) });
    EXPECT_EQ (o.engine->pitchWheel, 0.5f);
    EXPECT_FALSE (o.engine->sustainPedal);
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

        for (const auto& v : o.engine->chordVoices)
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
            const bool releasing = std::any_of (o.engine->chordVoices.begin(), o.engine->chordVoices.end(),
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
        EXPECT_TRUE (o.engine->heldChordKeys.isEmpty());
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
    EXPECT_TRUE (o.engine->heldChordKeys.isEmpty());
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
        EXPECT_EQ (o.writer.moved, c.reaching) << c.what;
    }
}
