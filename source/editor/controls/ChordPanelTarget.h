#pragma once

#include "engine/keys/SoundingChord.h"

namespace cantoria
{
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
