#pragma once

#include <cstdint>

namespace cantoria
{
// What the chord half recognised, for the editor's chord buttons. `asPlayed`: three or more
// keys whose three lowest form neither a major nor a minor triad (the root is then the
// lowest key's pitch class). The kinds after it come from the fingering modes
// (ChordFingering.h).
enum class ChordKind : std::uint8_t
{
    none = 0,
    major = 1,
    minor = 2,
    seventh = 3, // major with its minor seventh
    asPlayed = 4,
    minorSeventh = 5,
    diminished = 6,
    augmented = 7,
    suspendedFourth = 8
};

struct SoundingChord
{
    int root = 0; // pitch class, 0 = C
    ChordKind kind = ChordKind::none;

    bool operator== (const SoundingChord&) const = default;
};
} // namespace cantoria
