// The notes the engine reports for MIDI out: what starts and ends, at which sample, and that
// every start is ended once whatever ends the playing.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
// "c60@5" starts chord note 60 at sample 5 (velocity left out), "c60-@9" ends it; "m" the melody.
std::string describe (std::span<const NoteOutEvent> events)
{
    std::ostringstream text;
    for (const auto& e : events)
        text << (e.part == NotePart::chord ? "c" : "m") << (int) e.note << (e.velocity == 0 ? "-" : "") << "@" << e.sampleOffset << " ";
    return text.str();
}

// Every start is followed by its end before the note starts again, and nothing is left sounding.
::testing::AssertionResult balanced (const std::vector<NoteOutEvent>& events)
{
    std::map<std::pair<int, int>, bool> sounding;
    for (const auto& e : events)
    {
        auto& on = sounding[{ (int) e.part, (int) e.note }];
        if (on == (e.velocity > 0))
            return ::testing::AssertionFailure() << (on ? "struck twice: " : "ended twice: ") << (int) e.note << " in " << describe (events);
        on = e.velocity > 0;
    }
    for (const auto& [key, on] : sounding)
        if (on)
            return ::testing::AssertionFailure() << "left sounding: " << key.second << " in " << describe (events);
    return ::testing::AssertionSuccess();
}

struct NoteOutRig : EngineRig
{
    NoteOutRig() { engine->setNoteOutput (&list); }

    // One 64-sample block; returns what it reported and keeps everything reported so far.
    std::string block (std::vector<MidiEvent> events)
    {
        list.clear();
        play (std::move (events));
        all.insert (all.end(), list.view().begin(), list.view().end());
        return describe (list.view());
    }

    NoteOutList list;
    std::vector<NoteOutEvent> all;
};

MidiEvent at (MidiEvent e, int sample)
{
    e.sampleOffset = sample;
    return e;
}

MidiEvent controller (int number, int value, int sample = 0)
{
    return message (0xb0, number, value, sample);
}
} // namespace

// A legato progression C, F, G, C on the chord keys (below the split at 65): the notes two
// chords share go on, only the others end and start, each at the sample of its key.
TEST (NoteOut, LegatoChordChangesEndOnlyLeavingNotesAndStartOnlyNewOnes)
{
    NoteOutRig rig;
    EXPECT_EQ (rig.block ({ at (on (48), 10) }), "c48@10 c52@10 c55@10 c60@10 ");
    // F (53 57 60 65): 60 stays.
    EXPECT_EQ (rig.block ({ at (off (48), 20), at (on (53), 20) }), "c48-@20 c52-@20 c55-@20 c53@20 c57@20 c65@20 ");
    // G (55 59 62 67): nothing shared.
    EXPECT_EQ (rig.block ({ at (on (55), 3), at (off (53), 3) }), "c53-@3 c57-@3 c60-@3 c65-@3 c55@3 c59@3 c62@3 c67@3 ");
    // C again: 55 stays.
    EXPECT_EQ (rig.block ({ at (off (55), 40), at (on (48), 40) }), "c59-@40 c62-@40 c67-@40 c48@40 c52@40 c60@40 ");
    EXPECT_EQ (rig.block ({ at (off (48), 63) }), "c48-@63 c52-@63 c55-@63 c60-@63 ");
    EXPECT_TRUE (balanced (rig.all));

    // Each start carries the chord's velocity (the key's, times the chord volume), and a note
    // taken back while it still fades goes on at the level the organ's voice kept.
    NoteOutRig fresh;
    fresh.settings.chordVolume = 0.5f;
    fresh.block ({ message (0x90, 48, 78, 0) });
    ASSERT_EQ (fresh.list.size(), 4);
    for (const auto& e : fresh.list.view())
        EXPECT_EQ (e.velocity, 39);
    fresh.block ({ off (48) });
    fresh.block ({ message (0x90, 48, 120, 0) });
    ASSERT_EQ (fresh.list.size(), 4);
    for (const auto& e : fresh.list.view())
        EXPECT_EQ (e.velocity, 39);
}

// Keys above the split play melody notes; a key struck again before its release is struck anew.
TEST (NoteOut, MelodyNotesStartAndEndWithTheirKeysAndAStrikeAgainEndsFirst)
{
    NoteOutRig rig;
    EXPECT_EQ (rig.block ({ at (on (72), 5), at (on (76), 6) }), "m72@5 m76@6 ");
    EXPECT_EQ (rig.block ({ at (on (72), 8) }), "m72-@8 m72@8 ");
    EXPECT_EQ (rig.block ({ at (off (72), 1), at (off (76), 2) }), "m72-@1 m76-@2 ");
    EXPECT_TRUE (balanced (rig.all));
}

// The pedal keeps the organ's voices sounding after their keys: their ends go out when it
// lifts (or a reset of the controllers lifts it), a key played again under it goes on
// without a new start, and a note struck again under it ends before its new start.
TEST (NoteOut, ThePedalDefersEndsToItsRelease)
{
    NoteOutRig rig;
    rig.block ({ on (48), on (72) });
    EXPECT_EQ (rig.block ({ controller (64, 127, 2), at (off (48), 4), at (off (72), 5) }), "");
    EXPECT_EQ (rig.block ({ at (on (72), 7) }), "");
    EXPECT_EQ (rig.block ({ at (on (72), 9) }), "m72-@9 m72@9 ");
    EXPECT_EQ (rig.block ({ at (off (72), 1), controller (64, 0, 30) }),
               "c48-@30 c52-@30 c55-@30 c60-@30 m72-@30 ");
    EXPECT_TRUE (balanced (rig.all));

    rig.block ({ on (50), controller (64, 100) });
    EXPECT_EQ (rig.block ({ at (off (50), 1) }), "");
    EXPECT_EQ (rig.block ({ controller (121, 0, 9) }), "c50-@9 c54-@9 c57-@9 c62-@9 ");
    EXPECT_TRUE (balanced (rig.all));
}

// Everything that ends every note ends every note that went out, pedal or not, at its sample.
TEST (NoteOut, EveryWayOfEndingAllNotesEndsEveryNoteThatWentOut)
{
    struct Case
    {
        const char* what;
        std::vector<MidiEvent> events;
        bool panic;
    };
    const Case cases[] = {
        { "all notes off", { controller (123, 0, 12) }, false },
        { "all sound off", { controller (120, 0, 12) }, false },
        { "program change", { message (0xc0, 3, 0, 12) }, false },
        { "panic", {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NoteOutRig rig;
        rig.block ({ on (48), on (72), on (79), controller (64, 127) });
        rig.block ({ off (79) }); // held by the pedal
        if (c.panic)
            rig.engine->allNotesOff();
        rig.block (c.events);
        EXPECT_TRUE (balanced (rig.all));
        for (const auto& e : rig.list.view())
            EXPECT_EQ (e.sampleOffset, c.panic ? 0 : 12);
        EXPECT_EQ (rig.block ({ controller (64, 0) }), "") << "nothing is ended twice";
    }
}

// The chord buttons play through the chord keys' path: the same starts and ends.
TEST (NoteOut, ChordButtonsReportTheirNotesAtTheBlockStart)
{
    NoteOutRig rig;
    ASSERT_TRUE (rig.engine->pressPanelChord (0, ChordKind::major));
    EXPECT_EQ (rig.block ({}), "c48@0 c52@0 c55@0 c60@0 ");
    // C seventh (48 52 55 58 60): only the seventh is new.
    ASSERT_TRUE (rig.engine->pressPanelChord (0, ChordKind::seventh));
    EXPECT_EQ (rig.block ({}), "c58@0 ");
    ASSERT_TRUE (rig.engine->releasePanelChord());
    EXPECT_EQ (rig.block ({}), "c48-@0 c52-@0 c55-@0 c58-@0 c60-@0 ");
    EXPECT_TRUE (balanced (rig.all));
}

// After a reset (whose ends the shell sends for what went out) nothing is ended twice.
TEST (NoteOut, AResetForgetsAndTheFollowingReleasesReportNothing)
{
    NoteOutRig rig;
    rig.block ({ on (48), on (72) });
    rig.engine->reset (48000.0);
    EXPECT_EQ (rig.block ({ off (48), off (72) }), "");
    EXPECT_EQ (rig.block ({ on (72) }), "m72@0 ");
}

// A list that fills drops starts, never an end: whatever started can always be ended.
TEST (NoteOut, AFullListKeepsRoomForEveryEnd)
{
    NoteOutList list;
    int starts = 0;
    while (list.add (0, NotePart::melody, starts % 128, 100))
        ++starts;
    EXPECT_EQ (starts, NoteOutList::capacity - NoteOutList::endReserve);
    for (int i = 0; i < NoteOutList::endReserve; ++i)
        EXPECT_TRUE (list.add (1, NotePart::chord, i % 128, 0));
    EXPECT_FALSE (list.add (1, NotePart::chord, 0, 0));
}
