#pragma once

#include "engine/keys/ChordRule.h"

#include <cstdint>
#include <span>
#include <utility>

namespace cantoria
{
// How the chord keys make a chord (CHORD_fingering).
enum class Fingering
{
    // Today's rule (chordFor): one key major, two keys minor on the lower, three or more the
    // three lowest as played.
    asTheOrgan = 0,
    // The arranger's one-finger chords: the highest key is the root and plays its major
    // chord; any black key below it makes it minor, any white key below it a seventh, both a
    // minor seventh.
    singleFinger = 1,
    // The chord is recognised from its pitch classes in any inversion (major, minor, seventh,
    // minor seventh, diminished, augmented, suspended fourth) and voiced from its root; keys
    // that spell none of them play as the organ plays them.
    fingered = 2
};

inline Fingering fingeringOf (int setting) noexcept
{
    return setting == 1 ? Fingering::singleFinger : setting == 2 ? Fingering::fingered : Fingering::asTheOrgan;
}

// What the chord half plays and what the chord panel lights for it.
struct ChordChoice
{
    ChordNotes notes;
    SoundingChord name;
};

namespace fingering_detail
{
constexpr bool isBlack (int key) noexcept
{
    const int c = key % 12;
    return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

// Root and intervals above it (the octave is added after), lowest note first; notes off the
// keyboard are left out, as chordFor leaves them out.
inline ChordNotes voiced (int root, std::span<const int> intervals) noexcept
{
    ChordNotes chord;

    const auto add = [&chord] (int note)
    {
        if (note >= 0 && note <= 127 && ! chord.contains (note) && chord.count < kMaxChordNotes)
            chord.notes[(std::size_t) chord.count++] = (std::uint8_t) note;
    };

    for (const int interval : intervals)
        add (root + interval);

    add (root + 12);
    return chord;
}

struct Shape
{
    ChordKind kind;
    int size;
    int intervals[4];
};

// Four-note shapes first, so that a seventh is not taken for the triad it contains.
inline constexpr Shape shapes[] {
    { ChordKind::seventh, 4, { 0, 4, 7, 10 } },      { ChordKind::minorSeventh, 4, { 0, 3, 7, 10 } },
    { ChordKind::major, 3, { 0, 4, 7, 0 } },         { ChordKind::minor, 3, { 0, 3, 7, 0 } },
    { ChordKind::diminished, 3, { 0, 3, 6, 0 } },    { ChordKind::augmented, 3, { 0, 4, 8, 0 } },
    { ChordKind::suspendedFourth, 3, { 0, 5, 7, 0 } },
};
} // namespace fingering_detail

// The chord for the held chord keys (ascending, duplicates allowed) in a fingering mode.
inline ChordChoice chordOfKeys (std::span<const std::uint8_t> heldKeys, Fingering mode) noexcept
{
    using namespace fingering_detail;

    if (heldKeys.empty())
        return {};

    if (mode == Fingering::singleFinger)
    {
        const int root = heldKeys.back();
        bool black = false, white = false;

        for (const auto key : heldKeys.first (heldKeys.size() - 1))
        {
            if (key == root)
                continue; // the root held twice is still one key
            (isBlack (key) ? black : white) = true;
        }

        static constexpr int major[] { 0, 4, 7 }, minor[] { 0, 3, 7 }, seventh[] { 0, 4, 7, 10 }, minorSeventh[] { 0, 3, 7, 10 };
        const auto kind = black && white ? ChordKind::minorSeventh : black ? ChordKind::minor : white ? ChordKind::seventh : ChordKind::major;
        const std::span<const int> intervals = kind == ChordKind::major ? std::span<const int> (major)
                                             : kind == ChordKind::minor ? std::span<const int> (minor)
                                             : kind == ChordKind::seventh ? std::span<const int> (seventh)
                                                                          : std::span<const int> (minorSeventh);
        return { voiced (root, intervals), { root % 12, kind } };
    }

    if (mode == Fingering::fingered)
    {
        bool present[12] {};
        int distinct = 0;

        for (const auto key : heldKeys)
            if (! std::exchange (present[key % 12], true))
                ++distinct;

        const int lowest = heldKeys.front();

        // Roots tried from the lowest key's pitch class upwards: an augmented triad, alike
        // from each of its notes, is named from its lowest key.
        for (const auto& shape : shapes)
        {
            if (shape.size != distinct)
                continue;

            for (int step = 0; step < 12; ++step)
            {
                const int rootClass = (lowest + step) % 12;
                bool fits = true;

                for (int i = 0; i < shape.size && fits; ++i)
                    fits = present[(rootClass + shape.intervals[i]) % 12];

                if (! fits)
                    continue;

                // The root at or below the lowest key.
                const int root = lowest - ((lowest - rootClass + 12) % 12);
                return { voiced (root, { shape.intervals, (std::size_t) shape.size }), { rootClass, shape.kind } };
            }
        }
    }

    // As the organ: the rule it was built with, named as the panel names it.
    const auto notes = chordFor (heldKeys);
    return { notes, notes.count > 0 ? nameOfChord (heldKeys) : SoundingChord {} };
}
} // namespace cantoria
