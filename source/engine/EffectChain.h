#pragma once

#include "effects/Chorus.h"
#include "effects/Reverb.h"
#include "effects/ThreeBandEq.h"

namespace cantoria
{
// The block's parameter values for the three effects, read once per block by the caller.
struct EffectSettings
{
    bool eqOn = false;
    float eqLow = 1.0f, eqMid = 1.0f, eqHigh = 1.0f;
    bool chorusOn = false;
    float chorusMix = 0.5f;   // CHORUS_chorusmix: sweep depth, 1 = 2 ms
    float chorusSpeed = 3.0f; // CHORUS_chorusdelay: LFO rate in Hz
    bool reverbOn = false;
    float roomSize = 1.0f, reverbMix = 0.3f, tail = 0.2f, reflection = 0.3f;
};

// Equaliser, then chorus, then reverb, on each of the two working buffers with its own set
// of effects and the same settings. An effect that is switched off is not called, so its
// state freezes until it comes back on; only the equaliser starts afresh at its switch-on.
//
// Large (the reverb lines): embed it in a heap-allocated owner, never on the stack.
class EffectChain
{
public:
    // Start of every block: switching the equaliser on designs both equalisers for the
    // current rate, which clears their filters.
    void switchOnCheck (bool eqOn, double sampleRate) noexcept;

    void process (float* left, float* right, int count, const EffectSettings& settings, double sampleRate) noexcept;

    // Designs both equalisers for the stored rate and clears both choruses and reverbs,
    // whatever the switches. Leaves the equaliser's switch memory alone.
    void reset (int storedSampleRate) noexcept;

    bool getEqWasOn() const noexcept { return eqWasOn; }

    // REVERB_roomsize 1..10 to the reverb's code 10..100 (single-precision product, truncated).
    static int roomSizeCode (float roomSize) noexcept;
    // CHORUS_chorusmix to the chorus depth in seconds (1 gives 2 ms).
    static float chorusDepth (float chorusMix) noexcept;

private:
    struct Channel
    {
        ThreeBandEq eq;
        Chorus chorus;
        Reverb reverb;
    };

    void processChannel (Channel& channel, float* samples, int count, const EffectSettings& settings, double sampleRate) noexcept;

    Channel channels[2];
    bool eqWasOn = false;
};
} // namespace cantoria
