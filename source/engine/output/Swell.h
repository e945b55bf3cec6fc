#pragma once

#include "effects/Glide.h"

#include <algorithm>
#include <cmath>

namespace cantoria
{
// The swell pedal (MAIN_swell, controller 11 by default), between the voices and the effects
// as a swell box stands between the reeds and the room: it sets the level and, as it closes,
// darkens the tone with a treble shelf from the equaliser's treble edge (2 kHz). Open (1) it
// leaves the signal untouched, bit for bit.
//
// The darkening is a first-order shelf rather than the equaliser's own bands: those are split
// by steep filters whose sum shifts the phase (by up to 150 degrees around 200 Hz and 1.5 kHz),
// so switching them in for a pedal that leaves its top would comb the sound as it fades; the
// shelf starts from exactly the dry signal and glides from there.
//
// Audio thread only.
class Swell
{
public:
    // Closed, the treble is this much lower: enough to hear the box close, gentle beside the
    // equaliser's own 15 dB.
    static constexpr float kClosedTrebleDb = 6.0f;
    static constexpr double kTrebleEdgeHz = 2000.0;

    // The level of a pedal position: MIDI's expression curve (40 log10 of the position, as
    // synthesisers answer controller 11), so that written expression sounds as written; closed
    // is silent.
    static float gainOf (float swell) noexcept
    {
        const float s = std::isnan (swell) ? 1.0f : std::clamp (swell, 0.0f, 1.0f);
        return s * s;
    }

    // The treble's gain: in dB a straight line from 0 (open) to -kClosedTrebleDb (closed).
    static float trebleOf (float swell) noexcept
    {
        const float s = std::isnan (swell) ? 1.0f : std::clamp (swell, 0.0f, 1.0f);
        return s >= 1.0f ? 1.0f : (float) std::pow (10.0, -(double) kClosedTrebleDb * (1.0 - (double) s) / 20.0);
    }

    // The next settings are taken at once.
    void reset() noexcept
    {
        level.forget();
        cut.forget();
        warm = false;
    }

    // Level and tone of both buffers for the pedal's position, gliding to a new position over
    // kLevelGlideSeconds, so that a pedal's controller steps never step the sound.
    void process (float* left, float* right, int count, float swell, double sampleRate) noexcept
    {
        const int ramp = Glide::samplesFor (kLevelGlideSeconds, sampleRate);
        level.setTarget (gainOf (swell), ramp);
        cut.setTarget (1.0f - trebleOf (swell), ramp); // how much of the treble goes: 0 open

        if (count <= 0 || (! level.isGliding() && ! cut.isGliding() && level.getTarget() == 1.0f && cut.getTarget() == 0.0f))
        {
            warm = false;
            return;
        }

        // The shelf's low-pass starts where the signal is, so nothing jumps as it comes in.
        if (! warm)
        {
            low[0] = left[0];
            low[1] = right[0];
            warm = true;
        }

        const float a = (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * kTrebleEdgeHz / std::max (sampleRate, 1.0)));

        for (int i = 0; i < count; ++i)
        {
            const float g = level.next();
            const float k = cut.next();
            low[0] += a * (left[i] - low[0]);
            low[1] += a * (right[i] - low[1]);
            left[i] = g * (left[i] - k * (left[i] - low[0]));
            right[i] = g * (right[i] - k * (right[i] - low[1]));
        }
    }

    float getLevel() const noexcept { return level.getCurrent(); }

private:
    Glide level, cut;
    float low[2] {}; // the shelf's one-pole low-pass, left and right
    bool warm = false;
};
} // namespace cantoria
