#pragma once

#include "effects/EffectLimits.h"
#include "effects/Glide.h"

namespace cantoria
{
// One swept delay voice: a sine LFO moves a short delay over the recent input, read with
// linear interpolation and mixed with the dry signal. Mono, in place.
class Chorus
{
public:
    // Phase 0, history silent; the next depth and mix are taken at once.
    void clear() noexcept;

    // depthSeconds is limited to 0.1 s; the delay sweeps between about one sample and
    // depth * sampleRate + 1 samples. The history is one continuous record of the input, so
    // the output does not depend on how the signal is cut into blocks; blocks longer than
    // kMaxBlock are taken in slices. A new depth glides there over 50 ms (window and sweep
    // together, so the delay never jumps), a new mix over 20 ms.
    void process (float* samples, int count, float depthSeconds, double sampleRate, float mix, float rateHz) noexcept;

    // Keeps the history up to date with the input while the chorus is not heard, without
    // moving the LFO, so that it comes back on with the true recent past instead of stale
    // samples (which would click).
    void listen (const float* samples, int count) noexcept;

    // LFO phase in cycles.
    float getPhase() const noexcept { return phase; }

    // For comparison (tests, benchmarks): kept awake, the chorus does all its work whatever it
    // hears. Asleep it gives the same samples.
    void stayAwake (bool awake) noexcept { neverSleep = awake; }
    // Whether the last block was slept through.
    bool isAsleep() const noexcept { return asleep; }

    // The window L in samples for this depth and rate, before any limit from the history size.
    static int windowLength (float depthSeconds, double sampleRate) noexcept;

private:
    void processSlice (float* samples, int count, double sampleRate, float rateHz) noexcept;
    // Whether a silent block would come out silent and leave the history as it is (all of it
    // silent already): then only the LFO moves.
    bool canSleep (const float* samples, int count) const noexcept;
    static float phaseIncrement (float rateHz, double sampleRate) noexcept;
    // Appends a slice after at least `longestWindow` + 1 past samples; returns where it starts.
    int record (const float* samples, int count, int longestWindow) noexcept;

    // At least this many past samples stay in the history, more than the longest window the
    // instrument asks for, so a change of depth reads real past input.
    static constexpr int minimumPast = 512;

    float phase = 0.0f;
    // The recent input in order: past samples, then the current block. `newest` is the index
    // of the latest sample once a block is in.
    float history[kChorusHistory] {};
    int newest = kChorusHistory - 1;
    // How many of the latest recorded samples are +0.0, up to the whole history.
    int silentRecord = kChorusHistory;
    bool neverSleep = false;
    bool asleep = false;

    Glide depthGlide, mixGlide;
    // The window length in samples, gliding in step with the depth; whole while at rest.
    Glide windowGlide;
};
} // namespace cantoria
