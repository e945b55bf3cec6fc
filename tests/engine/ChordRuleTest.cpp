// The chord rule alone: held keys in, chord notes out.

#include "engine/keys/ChordRule.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cantoria;

TEST (ChordRule, HeldKeysGiveTheirChord)
{
    using Keys = std::vector<std::uint8_t>;
    using Notes = std::vector<int>;
    // Each case pairs held key numbers, a seventh root (or kNoSeventh), and the notes expected;
    // what names the case in failure messages.
    struct Case { const char* what; Keys keys; int seventhRoot; Notes notes; };
    // Worked examples: key 48 alone gives 48, 52, 55, 60; keys 48 and 60 give the minor chord on
    // the lower key, 48, 51, 55, 60; key 120 gives 120, 124, 127 because 132 is past 127. With a
    // seventh root such as 50, the expected notes follow that root, not the held keys 40 and 43.
    const Case cases[] = {
        { "nothing held", {}, kNoSeventh, {} },
        { "one key: major", { 48 }, kNoSeventh, { 48, 52, 55, 60 } },
        { "two keys: minor on the lower", { 48, 60 }, kNoSeventh, { 48, 51, 55, 60 } },
        { "two keys a semitone apart", { 50, 51 }, kNoSeventh, { 50, 53, 57, 62 } },
        { "a key held twice counts twice", { 48, 48 }, kNoSeventh, { 48, 51, 55, 60 } },
        { "three keys as played", { 45, 48, 52 }, kNoSeventh, { 45, 48, 52, 57 } },
        { "four keys: the three lowest", { 48, 52, 55, 59 }, kNoSeventh, { 48, 52, 55, 60 } },
        { "three keys with the octave among them", { 48, 55, 60 }, kNoSeventh, { 48, 55, 60 } },
        { "three keys with a duplicate", { 48, 48, 52 }, kNoSeventh, { 48, 52, 60 } },
        { "lowest key 0 plays nothing", { 0 }, kNoSeventh, {} },
        { "0 below other keys plays nothing", { 0, 50, 54 }, kNoSeventh, {} },
        { "key 1 plays", { 1 }, kNoSeventh, { 1, 5, 8, 13 } },
        { "notes past the top are left out", { 120 }, kNoSeventh, { 120, 124, 127 } },
        { "only the key itself at the top", { 125, 126 }, kNoSeventh, { 125 } },
        { "the seventh", {}, 48, { 48, 52, 55, 58, 60 } },
        { "the seventh over held keys", { 40, 43 }, 50, { 50, 54, 57, 60, 62 } },
        { "the seventh on 0", {}, 0, { 0, 4, 7, 10, 12 } },
        { "the seventh at the top", {}, 118, { 118, 122, 125 } },
    };

    for (const auto& c : cases)
    {
        const auto chord = chordFor (c.keys, c.seventhRoot);
        // The chord's view is copied into a vector so gtest can compare and print it.
        EXPECT_EQ (Notes (chord.view().begin(), chord.view().end()), c.notes) << c.what;
    }
}
