#include "engine/OrganEngine.h"

#include "engine/VoiceKernels.h"

#include <algorithm>

// The block-wise voice render: each sounding voice in turn runs its envelope over the block,
// then reads each bank through the SIMD kernels wherever the read cannot reach the sample's
// last frame, and the careful per-sample read elsewhere. Voices are added in the order of the
// per-sample reference of Voices.cpp (slot by slot, melody before chord), and so every sum
// comes out with the same bits.
namespace cantoria
{
using namespace kernels;

namespace
{
// The frames a voice reads first in the next block lie just past those it read in this one,
// and were never loaded: with many voices and short blocks the processor's own prefetching
// cannot follow hundreds of such streams, and every voice would wait for memory at the start
// of every block. Asked for now, they arrive while the other voices render. Three lines (96
// frames) cover a short block at the usual steps; a long block's later reads are a stream the
// processor follows by itself, and counting lines per voice costs more than it saves.
inline void prefetchNextBlock (const std::int16_t* frames, std::uint64_t position) noexcept
{
    // Addresses only: the lines past a sample's end may lie outside the bank, which a prefetch
    // may name without harm.
    const auto first = (std::uintptr_t) frames + (std::uintptr_t) (position >> kReadPointFraction) * sizeof (std::int16_t);
    __builtin_prefetch (reinterpret_cast<const void*> (first));
    __builtin_prefetch (reinterpret_cast<const void*> (first + 64));
    __builtin_prefetch (reinterpret_cast<const void*> (first + 128));
}
} // namespace

void OrganEngine::renderVoices (const EngineSettings& settings, StereoOut out, int count) noexcept
{
    count = std::clamp (count, 0, kMaxBlock);
    std::fill (out.left, out.left + count, 0.0f);
    std::fill (out.right, out.right + count, 0.0f);

    if (count == 0 || storedSampleRate <= 0)
        return;

    blockSteps = envelopeSteps (settings.attack, settings.decay, settings.sustain, settings.release);
    const float bend = wheelBend (pitchWheel);
    float* outputs[2] {};
    outputs[kLeftBank] = out.left;
    outputs[kRightBank] = out.right;
    const auto kernels = plainKernels ((Lanes) std::clamp (voiceLanes, 0, (int) cpuLanes()));

    for (int j = 0; j < kVoicesPerPool; ++j)
    {
        if (auto& voice = melodyVoices[(size_t) j]; voice.active)
            readVoice (voice, bend * voice.pitchRatio * voice.rateRatio, kernels, outputs, count);

        if (auto& voice = chordVoices[(size_t) j]; voice.active)
            readVoice (voice, bend * voice.pitchRatio * voice.rateRatio, kernels, outputs, count);
    }
}

namespace
{
// The stretches of one block where a read may reach its sample's last frame: plain runs
// through the kernel, and the careful read in between. Returns the read point after them.
std::uint64_t readAlongTheEnd (const Voice& voice, int c, PlainRead read, PlainKernel kernel, bool both, int samples) noexcept
{
    const std::int64_t length = voice.last[c] - voice.start[c] + 1;
    const float* const levels = read.levels;
    float* const outputs[2] { read.out[0], read.out[1] };
    int k = 0;

    while (k < samples)
    {
        if (const int run = plainRun (read.position, length, read.step, samples - k); run > 0)
        {
            PlainRead stretch = read;
            stretch.levels += read.constant ? 0 : k;
            stretch.out[0] += k;
            stretch.out[1] += both ? k : 0;
            kernel (stretch, run);
            read.position = stretch.position;
            k += run;
            continue;
        }

        // The last frame, a wrap, or the end of a sample without loop.
        const float level = levels[read.constant ? 0 : k];

        if (both ? ! readBothCarefully (voice, read.position, outputs[0][k], outputs[1][k], level, read.step)
                 : ! readCarefully (voice, c, read.position, outputs[0][k], level, read.step))
            break;

        ++k;
    }

    return read.position;
}
} // namespace

void OrganEngine::readVoice (Voice& voice, double step, const kernels::PlainKernels& kernels, float* const* outputs,
                             int count) noexcept
{
    bool constant = false;
    int samples = count;

    // The common cases without a loop: a steady note, and a released note held by the pedal.
    if (const auto stage = voice.stage;
        stage == EnvelopeStage::Sustain || (stage == EnvelopeStage::Release && ! voice.fastRelease && sustainPedal))
    {
        if (stage == EnvelopeStage::Sustain)
            voice.envelope = (double) blockSteps.sustain;

        addAge (voice, count);
        levelBuffer[0] = levelOf (voice.gain, voice.envelope);
        constant = true;
    }
    else
    {
        samples = runEnvelope (voice, count, constant, levelBuffer);
    }

    const std::uint64_t fixedStep = readStep (step);
    // Both banks' recordings of a note have the same length and loop: their read points stay
    // equal, and one pass reads both.
    const bool both = voice.twinChannels && voice.position[kLeftBank] == voice.position[kRightBank];

    for (int c = 0; c < 2; ++c)
    {
        if (voice.start[c] == nullptr)
            continue;

        PlainRead read { { voice.start[c], both ? voice.start[kRightBank] : nullptr },
                         { outputs[c], both ? outputs[kRightBank] : nullptr },
                         voice.windowed[c], voice.position[c], fixedStep, levelBuffer, constant };
        const PlainKernel kernel = both ? kernels.two : kernels.one;
        std::uint64_t position = 0;

        // Most blocks read nowhere near the sample's last frame: one kernel call.
        if (plainRun (read.position, voice.last[c] - voice.start[c] + 1, fixedStep, samples) == samples)
        {
            kernel (read, samples);
            position = read.position;
        }
        else
        {
            position = readAlongTheEnd (voice, c, read, kernel, both, samples);
        }

        voice.position[c] = position;
        prefetchNextBlock (voice.start[c], position);

        if (both)
        {
            voice.position[kRightBank] = position;
            prefetchNextBlock (voice.start[kRightBank], position);
            break;
        }
    }
}


//==============================================================================
// The envelope of one voice over `count` samples, times its gain, into `levels`: the same steps
// as advanceEnvelope. Returns how many samples the voice is read for: all of them, or up to and
// including the one in which it falls silent. `constant` tells that every value is the same.
// The envelope's steady cases (sustain, release held by the pedal) never come here: readVoice
// takes them without a loop.
int OrganEngine::runEnvelope (Voice& voice, int count, bool& constant, float* levels) noexcept
{
    const auto& st = blockSteps;
    double envelope = voice.envelope;
    auto stage = voice.stage;
    const bool held = ! voice.fastRelease && sustainPedal;
    const bool jumpsUp = st.attack == 0.0f && ! voice.retaken;
    const float attackStep = st.attack == 0.0f ? st.fastReleaseStep : st.attackStep;
    const float releaseStep = voice.fastRelease  ? st.fastReleaseStep
                              : voice.changeover ? std::min (st.releaseStep, st.changeoverStep)
                                                 : st.releaseStep;
    constant = false;

    for (int k = 0; k < count; ++k)
    {
        switch (stage)
        {
            case EnvelopeStage::Attack:
                if (jumpsUp)
                {
                    envelope = 1.0;
                    stage = EnvelopeStage::Decay;
                }
                else
                {
                    envelope += attackStep;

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
                        levels[k] = levelOf (voice.gain, 0.0);
                        voice.envelope = 0.0;
                        voice.stage = stage;
                        voice.active = false;
                        addAge (voice, k + 1);
                        return k + 1;
                    }
                }
                break;
        }

        levels[k] = levelOf (voice.gain, envelope);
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
    steps.changeoverStep = dt / kChangeoverSeconds;
    return steps;
}
} // namespace cantoria
