#pragma once

#include <cstdint>

namespace cantoria
{
// Until the processor reports chords, the panel's own words for them; they follow the
// engine's recognition: a major or minor triad, a dominant seventh, or three keys "as played".
enum class ChordKind : std::uint8_t
{
    none = 0,
    major = 1,
    minor = 2,
    seventh = 3,
    asPlayed = 4
};

struct SoundingChord
{
    int root = 0; // pitch class, 0 = C
    ChordKind kind = ChordKind::none;

    bool operator== (const SoundingChord&) const = default;
};

// What the chord buttons need from the organ. Message thread.
class ChordPanelTarget
{
public:
    virtual ~ChordPanelTarget() = default;

    // Plays the chord on `root` (pitch class 0 to 11) as the lower keys would, until released;
    // a press replaces the chord the panel held before.
    virtual void pressChord (int root, ChordKind kind) = 0;
    virtual void releaseChord() = 0;

    // The chord the organ sounds now, from whatever played it.
    virtual SoundingChord soundingChord() const = 0;
};
} // namespace cantoria
