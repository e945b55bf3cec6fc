#pragma once

#include "engine/Config.h"
#include "engine/keys/SoundingChord.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace cantoria
{
// The notes a chord sounds: distinct, all on the keyboard (0 to 127), in the order the rule
// names them (lowest first, the octave last).
struct ChordNotes
{
    std::array<std::uint8_t, kMaxChordNotes> notes {};
    int count = 0;

    std::span<const std::uint8_t> view() const noexcept { return { notes.data(), (std::size_t) count }; }
    bool contains (int note) const noexcept { return std::find (notes.begin(), notes.begin() + count, note) != notes.begin() + count; }
};

inline constexpr int kNoSeventh = -1;

// The chord of the held chord keys (ascending, duplicates allowed): one key plays its major
// triad, two keys the minor triad on the lower one, three or more the three lowest as they
// are; each is completed by the octave of its lowest note. A lowest key of 0 plays nothing.
// The panel's seventh on `seventhRoot`, when given, plays root, +4, +7, +10, +12 whatever keys
// are held. Notes past the keyboard's top are left out.
inline ChordNotes chordFor (std::span<const std::uint8_t> heldKeys, int seventhRoot = kNoSeventh) noexcept
{
    int wanted[kMaxChordNotes] {};
    int count = 0;

    if (seventhRoot != kNoSeventh)
    {
        for (const int interval : { 0, 4, 7, 10, 12 })
            wanted[count++] = seventhRoot + interval;
    }
    else if (! heldKeys.empty() && heldKeys[0] != 0)
    {
        const int lowest = heldKeys[0];
        const auto held = heldKeys.size();

        wanted[0] = lowest;
        wanted[1] = held == 1 ? lowest + 4 : held == 2 ? lowest + 3 : heldKeys[1];
        wanted[2] = held <= 2 ? lowest + 7 : heldKeys[2];
        wanted[3] = lowest + 12;
        count = 4;
    }

    ChordNotes chord;

    for (int i = 0; i < count; ++i)
        if (wanted[i] >= 0 && wanted[i] <= 127 && ! chord.contains (wanted[i]))
            chord.notes[(std::size_t) chord.count++] = (std::uint8_t) wanted[i];

    return chord;
}

// The name the editor shows for the held chord keys: one key is major and two are minor by
// the rule above; three are named by their pitch classes, so an inversion lights its triad
// too, and anything else is shown as played.
inline SoundingChord nameOfChord (std::span<const std::uint8_t> heldKeys) noexcept
{
    if (heldKeys.empty())
        return {};

    if (heldKeys.size() == 1)
        return { heldKeys[0] % 12, ChordKind::major };

    if (heldKeys.size() == 2)
        return { heldKeys[0] % 12, ChordKind::minor };

    const int classes[3] = { heldKeys[0] % 12, heldKeys[1] % 12, heldKeys[2] % 12 };

    for (const int root : classes)
    {
        bool has[12] {};

        for (const int c : classes)
            has[(c - root + 12) % 12] = true;

        if (has[0] && has[7] && (has[4] != has[3]) && (has[4] || has[3])
            && classes[0] != classes[1] && classes[1] != classes[2] && classes[0] != classes[2])
            return { root, has[4] ? ChordKind::major : ChordKind::minor };
    }

    return { classes[0], ChordKind::asPlayed };
}
} // namespace cantoria
