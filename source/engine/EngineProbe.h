#pragma once

// The engine's own operations, for the tests that check them one by one (slot search, sample
// choice, envelope steps), the block render against the per-sample reference, and the
// benchmarks' voice set-up (any notes in either pool, which no key sequence gives the chord
// pool). Not for the instrument itself, which goes through OrganEngine's API.

#include "engine/OrganEngine.h"

namespace cantoria
{
struct EngineProbe
{
    explicit EngineProbe (OrganEngine& e)
        : engine (e), voices (e.voices), melodyVoices (e.voices.melodyVoices), chordVoices (e.voices.chordVoices),
          mixLeft (e.mix.mixLeft), mixRight (e.mix.mixRight), pitchWheel (e.voices.pitchWheel),
          sustainPedal (e.voices.sustainPedal)
    {
    }

    void startNote (VoicePool& pool, int note, int velocity) { voices.startNote (pool, note, velocity); }
    int findVoiceSlot (VoicePool& pool, int note) { return voices.findVoiceSlot (pool, note); }
    int chooseSample (int note, int velocity) const { return voices.chooseSample (note, velocity); }
    void releaseNote (VoicePool& pool, int note) { voices.releaseNote (pool, note); }
    void clearVoices (VoicePool& pool) { voices.clearVoices (pool); }
    void releaseAllVoicesFast() { engine.releaseAllVoicesFast(); }
    void advanceEnvelope (Voice& v, float a, float d, float s, float r) { voices.advanceEnvelope (v, a, d, s, r); }
    void renderVoiceChannel (Voice& v, float& destination, int bank) { voices.renderVoiceChannel (v, destination, bank); }
    void renderVoices (const EngineSettings& settings, StereoOut out, int count) { voices.renderVoices (settings, out, count); }

    // The straightforward render: per output sample, every slot in turn, melody before chord,
    // through the per-sample operations. The optimised renderVoices must give the same sums.
    void referenceRender (const EngineSettings& settings, StereoOut out, int count)
    {
        const float a = settings.attack, d = settings.decay, s = settings.sustain, r = settings.release;

        for (int i = 0; i < count; ++i)
        {
            out.left[i] = 0.0f;
            out.right[i] = 0.0f;

            for (int j = 0; j < kVoicesPerPool; ++j)
            {
                for (auto* pool : { &melodyVoices, &chordVoices })
                {
                    auto& v = (*pool)[(size_t) j];

                    if (! v.active)
                        continue;

                    advanceEnvelope (v, a, d, s, r);
                    renderVoiceChannel (v, out.left[i], kLeftBank);
                    renderVoiceChannel (v, out.right[i], kRightBank);
                }
            }
        }
    }

    OrganEngine& engine;
    VoicePools& voices;
    VoicePool& melodyVoices;
    VoicePool& chordVoices;
    float (&mixLeft)[kMaxBlock];
    float (&mixRight)[kMaxBlock];
    float& pitchWheel;
    bool& sustainPedal;
};
} // namespace cantoria
