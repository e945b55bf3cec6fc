#pragma once

#include "effects/Chorus.h"
#include "effects/Glide.h"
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
// of effects and the same settings. A switch fades its effect in or out over 5 ms; an effect
// that is off and faded out is not called, so its state freezes until it comes back on; only
// the equaliser starts afresh at its switch-on.
//
// Large (the working blocks of the effects): embed it in a heap-allocated owner, never on
// the stack.
class EffectChain
{
public:
    // Start of every block: switching the equaliser on designs both equalisers for the
    // current rate, which clears their filters.
    void switchOnCheck (bool eqOn, double sampleRate) noexcept;

    void process (float* left, float* right, int count, const EffectSettings& settings, double sampleRate) noexcept;

    // Designs both equalisers for the stored rate and clears both choruses and reverbs,
    // whatever the switches; the next block takes the switches as they are, without a fade.
    // Leaves the equaliser's switch memory alone.
    void reset (int storedSampleRate) noexcept;

    // Host thread, never while process runs: sizes the delay lines for this rate (allocates).
    void prepare (double sampleRate);

    bool getEqWasOn() const noexcept { return eqWasOn; }

    // For comparison (tests, benchmarks): kept awake, every effect does all its work whatever
    // it hears. Asleep they give the same samples.
    void stayAwake (bool awake) noexcept;
    // Whether every effect heard in the last block, on both channels, slept through it.
    bool isAsleep() const noexcept { return channels[0].asleep && channels[1].asleep; }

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
        Glide eqFade, chorusFade, reverbFade; // 0 off .. 1 on
        bool asleep = false;
    };

    void processChannel (Channel& channel, float* samples, int count, const EffectSettings& settings, double sampleRate) noexcept;

    // How a switch fades its effect. A cross-fade between the dry and the processed block suits
    // the equaliser and the chorus. The reverb adds to the dry signal, and its echoes of the
    // moment it came on arrive long after a short fade: it hears its input faded in, and what
    // it adds is faded too.
    enum class Fade { crossFade, inputAndWet };

    // Runs one effect as its switch says; `whileOff` runs instead once it has faded out.
    template <typename Effect, typename WhileOff>
    void runSwitched (Glide& fade, bool on, Fade kind, float* samples, int count, int fadeSamples, Effect&& effect,
                      WhileOff&& whileOff) noexcept;

    Channel channels[2];
    // Written before they are read; left unset so that pages past the host's block size are
    // never touched and cost no memory.
    float dryBlock[kMaxBlock];
    float fadeBlock[kMaxBlock];
    bool eqWasOn = false;
};
} // namespace cantoria
