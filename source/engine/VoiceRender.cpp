#include "engine/OrganEngine.h"

#include "engine/VoiceKernels.h"

#include <algorithm>

// The block-wise voice render: each sounding voice in turn runs its envelope over the block,
// then reads both banks through the SIMD kernels wherever the read cannot reach the sample's
// last frame, and the careful per-sample read elsewhere. Sums come out in the same order, and
// so with the same bits, as the per-sample reference of Voices.cpp.
namespace cantoria
{
using namespace kernels;

void OrganEngine::renderVoices (const EngineSettings& settings, float* right, float* left, int count) noexcept
{
    count = std::clamp (count, 0, kMaxBlock);
    std::fill (mixPairs, mixPairs + 2 * count, 0.0f);

    if (count > 0 && storedSampleRate > 0)
    {
        blockSteps = envelopeSteps (settings.attack, settings.decay, settings.sustain, settings.release);
        const float bend = wheelBend (pitchWheel);

        // Looping voices that play the whole block go two at a time, the rest alone.
        auto pairable = [count] (const VoiceBlock& b)
        {
            const Voice& v = *b.voice;
            return b.samples == count && v.start[0] != nullptr && v.start[1] != nullptr && v.loopLength[0] != 0
                   && v.loopLength[1] != 0;
        };

        VoiceBlock waiting;

        auto visit = [&] (Voice& voice)
        {
            VoiceBlock block { &voice, bend * voice.pitchRatio * voice.rateRatio,
                               envelopeBuffers[waiting.envelope == envelopeBuffers[0] ? 1 : 0] };
            block.samples = runEnvelope (voice, count, block.constant, block.envelope);

            if (waiting.voice != nullptr)
            {
                if (pairable (waiting) && pairable (block))
                {
                    readVoicePair (waiting, block, mixPairs, count);
                    waiting = {};
                    return;
                }

                readVoice (waiting, mixPairs);
            }

            waiting = block;
        };

        // Slot by slot, melody before chord, as the per-sample loop adds them: every sum comes
        // out in the same order. Only neighbours in that order are read together.
        for (int j = 0; j < kVoicesPerPool; ++j)
        {
            if (auto& voice = melodyVoices[(size_t) j]; voice.active)
                visit (voice);

            if (auto& voice = chordVoices[(size_t) j]; voice.active)
                visit (voice);
        }

        if (waiting.voice != nullptr)
            readVoice (waiting, mixPairs);
    }

    for (int k = 0; k < count; ++k)
    {
        right[k] = mixPairs[2 * k];
        left[k] = mixPairs[2 * k + 1];
    }
}

void OrganEngine::readVoice (const VoiceBlock& block, float* pairs) noexcept
{
    Voice& voice = *block.voice;
    const int samples = block.samples;
    const double step = block.step;
    const bool constant = block.constant;
    const double gain = voice.gain;
    const double* const envelope = block.envelope;
    auto envelopeAt = [&] (int k) { return envelope[constant ? 0 : k]; };
    const bool unity = constant && envelope[0] == 1.0;

    double position[2] = { voice.position[0], voice.position[1] };
    bool live[2] = { voice.start[0] != nullptr, voice.start[1] != nullptr };
    // Below these the read and its neighbour are ordinary frames: no wrap, no end.
    const double limit[2] = { live[0] ? (double) (voice.last[0] - voice.start[0]) : 0.0,
                              live[1] ? (double) (voice.last[1] - voice.start[1]) : 0.0 };
    int k = 0;

    while (k < samples && live[0] && live[1])
    {
        const int run = std::min (plainRun (position[0], limit[0], step, samples - k),
                                  plainRun (position[1], limit[1], step, samples - k));

        if (run > 0)
        {
            const auto* r = voice.start[0];
            const auto* l = voice.start[1];
            auto* out = pairs + 2 * k;
#if CANTORIA_WIDE_LANES
            if (wideLanes)
            {
                if (unity)
                    renderPlainPairWide<EnvelopeShape::unity> (r, l, position, step, gain, envelope, out, run);
                else if (constant)
                    renderPlainPairWide<EnvelopeShape::constant> (r, l, position, step, gain, envelope, out, run);
                else
                    renderPlainPairWide<EnvelopeShape::varying> (r, l, position, step, gain, envelope + k, out, run);

                k += run;
                continue;
            }
#endif
            if (unity)
                renderPlainPair<EnvelopeShape::unity> (r, l, position, step, gain, envelope, out, run);
            else if (constant)
                renderPlainPair<EnvelopeShape::constant> (r, l, position, step, gain, envelope, out, run);
            else
                renderPlainPair<EnvelopeShape::varying> (r, l, position, step, gain, envelope + k, out, run);

            k += run;
            continue;
        }

        for (int c = 0; c < 2; ++c)
            live[c] = readCarefully (voice, c, position[c], pairs[2 * k + c], gain, envelopeAt (k), step);

        ++k;
    }

    // What is left channel by channel: a missing bank, or a sample without loop that has ended.
    for (int c = 0; c < 2; ++c)
        for (int j = k; live[c] && j < samples; ++j)
            live[c] = readCarefully (voice, c, position[c], pairs[2 * j + c], gain, envelopeAt (j), step);

    voice.position[0] = position[0];
    voice.position[1] = position[1];
}

// Two looping voices that both play the whole block: neither channel ever ends.
void OrganEngine::readVoicePair (const VoiceBlock& first, const VoiceBlock& second, float* pairs, int count) noexcept
{
    const VoiceBlock* const blocks[2] = { &first, &second };
    double position[2][2];
    double limit[2][2];
    PlainVoice plain[2];

    for (int i = 0; i < 2; ++i)
    {
        const Voice& v = *blocks[i]->voice;

        for (int c = 0; c < 2; ++c)
        {
            position[i][c] = v.position[c];
            limit[i][c] = (double) (v.last[c] - v.start[c]);
        }

        plain[i] = { { v.start[0], v.start[1] }, { v.wideStart[0], v.wideStart[1] }, position[i], blocks[i]->step, v.gain,
                     blocks[i]->envelope };
    }

#if CANTORIA_WIDE_LANES
    const bool wide = wideLanes && plain[0].wideFrames[0] != nullptr && plain[0].wideFrames[1] != nullptr
           && plain[1].wideFrames[0] != nullptr && plain[1].wideFrames[1] != nullptr;
#endif

    // A voice with one level beside one that varies: both varying.
    const bool constant = first.constant && second.constant;
    const bool unity = constant && first.envelope[0] == 1.0 && second.envelope[0] == 1.0;

    if (! constant)
        for (const auto* b : blocks)
            if (b->constant)
                std::fill (b->envelope + 1, b->envelope + count, b->envelope[0]);

    int k = 0;

    while (k < count)
    {
        int run = count - k;

        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 2; ++c)
                run = std::min (run, plainRun (position[i][c], limit[i][c], plain[i].step, count - k));

        if (run > 0)
        {
            auto* out = pairs + 2 * k;
            PlainVoice a = plain[0], b = plain[1];

            if (! constant)
            {
                a.envelope += k;
                b.envelope += k;
            }
#if CANTORIA_WIDE_LANES
            if (wide)
            {
                if (unity)
                    renderPlainTwoWide<EnvelopeShape::unity> (a, b, out, run);
                else if (constant)
                    renderPlainTwoWide<EnvelopeShape::constant> (a, b, out, run);
                else
                    renderPlainTwoWide<EnvelopeShape::varying> (a, b, out, run);

                k += run;
                continue;
            }
#endif
            if (unity)
                renderPlainTwo<EnvelopeShape::unity> (a, b, out, run);
            else if (constant)
                renderPlainTwo<EnvelopeShape::constant> (a, b, out, run);
            else
                renderPlainTwo<EnvelopeShape::varying> (a, b, out, run);

            k += run;
            continue;
        }

        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 2; ++c)
                readCarefully (*blocks[i]->voice, c, position[i][c], pairs[2 * k + c], plain[i].gain,
                               blocks[i]->envelope[constant ? 0 : k], plain[i].step);

        ++k;
    }

    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 2; ++c)
            blocks[i]->voice->position[c] = position[i][c];
}

//==============================================================================
// The envelope of one voice over `count` samples into `envelope`, the same steps as
// advanceEnvelope. Returns how many samples the voice is read for: all of them, or up to and
// including the one in which it falls silent. `constant` tells that every value is the same.
int OrganEngine::runEnvelope (Voice& voice, int count, bool& constant, double* envelopeBuffer) noexcept
{
    const auto& st = blockSteps;
    double envelope = voice.envelope;
    auto stage = voice.stage;
    const bool held = ! voice.fastRelease && sustainPedal;
    const float releaseStep = voice.fastRelease ? st.fastReleaseStep : st.releaseStep;
    constant = false;

    // The common cases first: a steady note, and a released note held by the pedal.
    if (stage == EnvelopeStage::Sustain || (stage == EnvelopeStage::Release && held))
    {
        voice.envelope = stage == EnvelopeStage::Sustain ? (double) st.sustain : envelope;
        addAge (voice, count);
        envelopeBuffer[0] = voice.envelope;
        constant = true;
        return count;
    }

    for (int k = 0; k < count; ++k)
    {
        switch (stage)
        {
            case EnvelopeStage::Attack:
                if (st.attack == 0.0f)
                {
                    envelope = 1.0;
                    stage = EnvelopeStage::Decay;
                }
                else
                {
                    envelope += st.attackStep;

                    if (envelope >= 1.0)
                    {
                        envelope = 1.0;
                        stage = EnvelopeStage::Decay;
                    }
                }
                break;

            case EnvelopeStage::Decay:
                if (st.decay == 0.0f)
                {
                    envelope = st.sustain;
                    stage = EnvelopeStage::Sustain;
                }
                else
                {
                    envelope -= st.decayStep;

                    if (envelope <= st.sustain)
                    {
                        envelope = st.sustain;
                        stage = EnvelopeStage::Sustain;
                    }
                }
                break;

            case EnvelopeStage::Sustain:
                envelope = st.sustain;
                break;

            case EnvelopeStage::Release:
                if (! held)
                {
                    envelope -= releaseStep;

                    if (envelope <= 0.0)
                    {
                        envelopeBuffer[k] = 0.0;
                        voice.envelope = 0.0;
                        voice.stage = stage;
                        voice.active = false;
                        addAge (voice, k + 1);
                        return k + 1;
                    }
                }
                break;
        }

        envelopeBuffer[k] = envelope;
    }

    voice.envelope = envelope;
    voice.stage = stage;
    addAge (voice, count);
    return count;
}

OrganEngine::EnvelopeSteps OrganEngine::envelopeSteps (float attack, float decay, float sustain, float release) const noexcept
{
    EnvelopeSteps steps;
    const float dt = 1.0f / (float) storedSampleRate;
    steps.attack = attack;
    steps.decay = decay;
    steps.sustain = sustain;
    steps.release = release;
    steps.attackStep = dt / (envelopeTimeScale * attack);
    steps.decayStep = dt / (envelopeTimeScale * decay);
    steps.fastReleaseStep = dt / kFastReleaseSeconds;
    steps.releaseStep = release == 0.0f ? steps.fastReleaseStep : dt / (envelopeTimeScale * release);
    return steps;
}
} // namespace cantoria
