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

#if CANTORIA_WIDE_LANES
// What every voice of one short block shares.
struct SteadyBlock
{
    float bend;
    float sustain;
    bool pedal;
    float* left;
    float* right;
    int count;
};

// The sums of a short block, sixteen samples to a register. In memory, every voice would load
// what the voice before it had just stored, one long chain of store, load and add through the
// whole block; in registers, only the adds remain, still in voice order.
template <int Groups>
struct WideSums
{
    __m512 left[Groups];
    __m512 right[Groups];
};

// How many 16-frame windows at the first index of a group of sixteen reads hold every read's
// frame and the next (1, 2, 4 or 8), or 0 for steps of eight frames and more. One window takes
// steps below one frame (notes under a recording's root): index 14 at most, its next 15.
inline int avx512Windows (std::uint64_t step) noexcept
{
    const std::uint64_t reach = step * 15;
    return reach < (14ull << kReadPointFraction)    ? 1
           : reach < (30ull << kReadPointFraction)  ? 2
           : reach < (62ull << kReadPointFraction)  ? 4
           : reach < (126ull << kReadPointFraction) ? 8
                                                     : 0;
}

template <int Windows>
__attribute__ ((target ("avx512f"), always_inline)) inline __m512i pickFrom (const __m512i* w, __m512i index) noexcept
{
    if constexpr (Windows == 1)
        return _mm512_permutexvar_epi32 (index, w[0]);
    else
        return pickFromWindows<Windows / 2> (w, index);
}

// A voice whose two channels read the same point of equally long recordings, with room for
// windows and no read near the last frame in this block, at one level (`levels` null) or one
// per sample: the common case by far, and at short blocks the one whose fixed cost counts.
// The arithmetic is that of
// renderAvx512Steps, with one difference of form: the slope's scale 2^-24 goes onto the
// fraction instead (both are exact scalings by a power of two, so the product keeps its bits).
template <int Groups, int Windows>
__attribute__ ((target ("avx512f,avx512dq"), always_inline)) inline void addTwin (WideSums<Groups>& sums, const Voice& voice,
                                                                                  std::uint64_t position, std::uint64_t step,
                                                                                  float level, const float* levels) noexcept
{
    const __m512i steps = _mm512_set1_epi64 ((long long) step);
    const __m512i offsetsA = _mm512_mullo_epi64 (steps, _mm512_setr_epi64 (0, 1, 2, 3, 4, 5, 6, 7));
    const __m512i offsetsB = _mm512_mullo_epi64 (steps, _mm512_setr_epi64 (8, 9, 10, 11, 12, 13, 14, 15));
    const __m512i highHalves = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i lowHalves = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i one = _mm512_set1_epi32 (1);
    const __m512 fractionUnit = _mm512_set1_ps (0x1p-24f);
    const __m512 steadyLevel = _mm512_set1_ps (level);
    const std::int16_t* const left = voice.start[kLeftBank];
    const std::int16_t* const right = voice.start[kRightBank];

    const auto frameOf = [&] (const std::int16_t* frames, __m512i index, __m512i nextIndex, __m512 along, __m512 gains)
        __attribute__ ((target ("avx512f"), always_inline))
    {
        __m512i w[Windows];

        for (int i = 0; i < Windows; ++i)
            w[i] = widenFrames16 (frames + 16 * i);

        const __m512i here = pickFrom<Windows> (w, index);
        const __m512 rise = _mm512_cvtepi32_ps (_mm512_sub_epi32 (pickFrom<Windows> (w, nextIndex), here));
        return _mm512_mul_ps (_mm512_add_ps (_mm512_cvtepi32_ps (here), _mm512_mul_ps (rise, along)), gains);
    };

    for (int g = 0; g < Groups; ++g)
    {
        const std::uint64_t at = position + (std::uint64_t) (16 * g) * step;
        const std::uint64_t first = at >> kReadPointFraction;
        const __m512i fraction = _mm512_set1_epi64 ((long long) (at & 0xffffffffu));
        const __m512i a = _mm512_add_epi64 (fraction, offsetsA);
        const __m512i b = _mm512_add_epi64 (fraction, offsetsB);
        const __m512i index = _mm512_permutex2var_epi32 (a, highHalves, b);
        const __m512 along = _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_srli_epi32 (_mm512_permutex2var_epi32 (a, lowHalves, b), 8)),
                                            fractionUnit);
        const __m512i nextIndex = _mm512_add_epi32 (index, one);
        const __m512 gains = levels == nullptr ? steadyLevel : _mm512_loadu_ps (levels + 16 * g);
        sums.left[g] = _mm512_add_ps (sums.left[g], frameOf (left + first, index, nextIndex, along, gains));
        sums.right[g] = _mm512_add_ps (sums.right[g], frameOf (right + first, index, nextIndex, along, gains));
    }

    // The lines the next block's first windows load, asked for now (see prefetchNextBlock).
    const std::uint64_t next = (position + (std::uint64_t) (16 * Groups) * step) >> kReadPointFraction;

    for (int offset = 0; offset < 32 * Windows + 64; offset += 64)
    {
        __builtin_prefetch (reinterpret_cast<const char*> (left + next) + offset);
        __builtin_prefetch (reinterpret_cast<const char*> (right + next) + offset);
    }
}

// Blocks of up to 16 * Groups samples with AVX-512. Every voice's envelope runs here (through
// `runLevels` unless it is steady); a voice whose two channels read the same point of equally
// long recordings, with room for windows and no read near the last frame in this block (by
// far the most common case), then adds into the register sums; any other goes through
// `readOther` (the general read, which adds into the outputs). Always in the same order as
// everywhere. Samples past the block's end are computed in the last group but never stored.
template <int Groups, class RunLevels, class ReadOther>
__attribute__ ((target ("avx512f,avx512dq"))) void renderShortBlockAvx512 (VoicePool& melody, VoicePool& chord, const SteadyBlock& block,
                                                                           float* levelBuffer, RunLevels&& runLevels,
                                                                           ReadOther&& readOther) noexcept
{
    const int tail = block.count - 16 * (Groups - 1);
    const auto liveIn = [tail] (int g) { return g < Groups - 1 ? (__mmask16) 0xffff : (__mmask16) ((1u << tail) - 1u); };
    WideSums<Groups> sums;

    const auto load = [&] () __attribute__ ((target ("avx512f"), always_inline))
    {
        for (int g = 0; g < Groups; ++g)
        {
            sums.left[g] = _mm512_maskz_loadu_ps (liveIn (g), block.left + 16 * g);
            sums.right[g] = _mm512_maskz_loadu_ps (liveIn (g), block.right + 16 * g);
        }
    };

    const auto store = [&] () __attribute__ ((target ("avx512f"), always_inline))
    {
        for (int g = 0; g < Groups; ++g)
        {
            _mm512_mask_storeu_ps (block.left + 16 * g, liveIn (g), sums.left[g]);
            _mm512_mask_storeu_ps (block.right + 16 * g, liveIn (g), sums.right[g]);
        }
    };

    const auto read = [&] (Voice& voice) noexcept __attribute__ ((target ("avx512f,avx512dq"), always_inline))
    {
        // The step changes only with the wheel: worked out once for each bend (readStep, for
        // the steps below eight frames that windows serve), with what else about the voice
        // this render needs and cannot change while it sounds.
        if (voice.stepBend != block.bend)
        {
            const double frames = block.bend * voice.pitchRatio * voice.rateRatio;
            const bool served = frames > 0.0 && frames < 8.0 && voice.twinChannels && voice.windowed[kLeftBank];
            voice.blockStep = served ? (std::uint64_t) (std::int64_t) (frames * kReadPointUnit + 0.5) : 0;
            voice.stepWindows = served ? (std::uint8_t) avx512Windows (voice.blockStep) : 0;
            voice.lastReadPoint = served ? (std::uint64_t) (voice.last[kLeftBank] - voice.start[kLeftBank]) << kReadPointFraction : 0;
            voice.stepBend = block.bend;
        }

        // The envelope: steady (a held note, or a released one held by the pedal) without a loop.
        const auto stage = voice.stage;
        bool constant = true;
        int samples = block.count;
        float level = 0.0f;

        if (stage == EnvelopeStage::Sustain || (stage == EnvelopeStage::Release && ! voice.fastRelease && block.pedal))
        {
            if (stage == EnvelopeStage::Sustain)
                voice.envelope = (double) block.sustain;

            addAge (voice, block.count);
            level = levelOf (voice.gain, voice.envelope);
        }
        else
        {
            samples = runLevels (voice, constant);
            level = levelBuffer[0];
        }

        const int windows = voice.stepWindows;
        const std::uint64_t step = voice.blockStep;
        const std::uint64_t position = voice.position[kLeftBank];

        // The same point on both channels, and (plainRun, cut to what such a step and a short
        // block need) nowhere near the last frame.
        if (windows == 0 || samples != block.count || position != voice.position[kRightBank]
            || position + (std::uint64_t) (block.count - 1) * step >= voice.lastReadPoint)
        {
            levelBuffer[0] = level;
            store();
            readOther (voice, samples, constant);
            load();
            return;
        }

        const float* const levels = constant ? nullptr : levelBuffer;

        switch (windows)
        {
            case 1: addTwin<Groups, 1> (sums, voice, position, step, level, levels); break;
            case 2: addTwin<Groups, 2> (sums, voice, position, step, level, levels); break;
            case 4: addTwin<Groups, 4> (sums, voice, position, step, level, levels); break;
            default: addTwin<Groups, 8> (sums, voice, position, step, level, levels); break;
        }

        const std::uint64_t after = position + (std::uint64_t) block.count * step;
        voice.position[kLeftBank] = after;
        voice.position[kRightBank] = after;
    };

    load();

    for (int j = 0; j < kVoicesPerPool; ++j)
    {
        if (melody[(size_t) j].active)
            read (melody[(size_t) j]);

        if (chord[(size_t) j].active)
            read (chord[(size_t) j]);
    }

    store();
}
#endif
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
    const auto lanes = (Lanes) std::clamp (voiceLanes, 0, (int) cpuLanes());
    const auto kernels = plainKernels (lanes);

#if CANTORIA_WIDE_LANES
    if (lanes == Lanes::avx512 && count <= 64)
    {
        const SteadyBlock block { bend, blockSteps.sustain, sustainPedal, outputs[kLeftBank], outputs[kRightBank], count };
        const auto runLevels = [this, count] (Voice& voice, bool& constant) { return runEnvelope (voice, count, constant, levelBuffer); };
        const auto readOther = [&] (Voice& voice, int samples, bool constant)
        { readChannels (voice, bend * voice.pitchRatio * voice.rateRatio, kernels, outputs, samples, constant); };

        switch ((count + 15) / 16)
        {
            case 1: renderShortBlockAvx512<1> (melodyVoices, chordVoices, block, levelBuffer, runLevels, readOther); return;
            case 2: renderShortBlockAvx512<2> (melodyVoices, chordVoices, block, levelBuffer, runLevels, readOther); return;
            case 3: renderShortBlockAvx512<3> (melodyVoices, chordVoices, block, levelBuffer, runLevels, readOther); return;
            case 4: renderShortBlockAvx512<4> (melodyVoices, chordVoices, block, levelBuffer, runLevels, readOther); return;
            default: break;
        }
    }
#endif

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

    readChannels (voice, step, kernels, outputs, samples, constant);
}

void OrganEngine::readChannels (Voice& voice, double step, const kernels::PlainKernels& kernels, float* const* outputs,
                                int samples, bool constant) noexcept
{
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
