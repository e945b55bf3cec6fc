#pragma once

#include "engine/Config.h"
#include "engine/EngineSettings.h"
#include "engine/output/EffectChain.h"
#include "engine/output/OutputStage.h"
#include "engine/output/Swell.h"

namespace cantoria
{
// The working buffers the voices mix into, one slice of a host block at a time, and what
// follows them: the mix scale, the effect chain, output gain and tremolo, and the copy into
// the host's buffers.
class MixBus
{
public:
    // Host thread, never while render runs: the effects' and the tremolo's state forgotten.
    void reset (int sampleRate) noexcept;

    // Host thread: sizes the effects' buffers for the host's rate. Allocates.
    void prepare (double sampleRate);

    // Audio thread, once per slice after its events: switching the equaliser on designs it
    // afresh for the rate.
    void switchOnCheck (bool eqOn, double sampleRate) noexcept { effects.switchOnCheck (eqOn, sampleRate); }

    // Audio thread: scales the mix of `count` samples, runs it through the effects, gain and
    // tremolo, and writes it to `left` and `right` (either may be null: not written).
    void finishSlice (const EngineSettings& settings, const OutputSettings& outputSettings, float* left, float* right,
                      int count) noexcept;

    // The tremolo oscillator's phase, 0 after a reset.
    double getTremoloPhase() const noexcept { return output.tremoloPhase; }

    float mixLeft[kMaxBlock] {};
    float mixRight[kMaxBlock] {};

private:
    Swell swell; // before the effects, as a swell box before the room
    EffectChain effects;
    OutputStage output;
};
} // namespace cantoria
