#include "engine/voices/VoicePools.h"

#include "engine/voices/VoiceKernels.h"

#include <algorithm>

// The block-wise voice render: each sounding voice in turn runs its envelope over the block,
// then reads each bank through the SIMD kernels wherever the read cannot reach the sample's
// last frame, and the careful per-sample read elsewhere. With AVX-512 or AVX2 the block goes
// in pieces whose sums stay in registers, the common voice read inline (renderPieceAvx512).
// Voices are added in the order of the per-sample reference of VoicePools.cpp (slot by slot,
// melody before chord), and so every sum comes out with the same bits.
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
// What every voice of one piece shares: a stretch of the block of at most 16 * 8 samples
// (AVX-512) or 8 * 8 (AVX2), whose sums stay in registers.
struct Piece
{
    float bend;
    float sustain;
    bool pedal;
    float* left;
    float* right;
    int count;
    float* levelBuffer; // one voice's levels, where they move within the piece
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

// The same for a group of eight reads and 8-frame windows (1, 2 or 4); steps up to eight frames
// that no four windows hold gather each frame and the next (kAvx2Gathers).
inline constexpr int kAvx2Gathers = 3;

inline int avx2Windows (std::uint64_t step) noexcept
{
    const std::uint64_t reach = step * 7;
    return reach < (6ull << kReadPointFraction)    ? 1
           : reach < (14ull << kReadPointFraction) ? 2
           : reach < (30ull << kReadPointFraction) ? 4
                                                    : kAvx2Gathers;
}

// How one voice of a piece is read: into the register sums with `windows` (one of the
// lane width's classes above), or through the general read (0).
struct PieceRead
{
    int windows = 0;
    std::uint64_t step = 0;
    std::uint64_t position = 0;
    float level = 0.0f;
    const float* levels = nullptr; // one level per sample, or null for `level` throughout
    int samples = 0;
};

// The envelope of one voice over a piece, and how it is to be read. The voice goes
// inline when its two channels read the same point of equally long recordings, with room for
// windows, a step below eight frames and no read near the last frame in this piece: by far
// the most common case, and at short blocks the one whose fixed cost counts.
template <int Lanes, class RunLevels>
inline PieceRead planPieceRead (Voice& voice, const Piece& piece, RunLevels& runLevels) noexcept
{
    // The step changes only with the wheel: worked out once for each bend (readStep), with what
    // else this render needs of the voice and cannot change while it sounds.
    if (voice.pieceReading.bend != piece.bend)
    {
        const double frames = piece.bend * voice.pitchRatio * voice.rateRatio;
        const bool served = frames > 0.0 && frames < 8.0 && voice.twinChannels && voice.windowed[kLeftBank];
        voice.pieceReading.step = served ? (std::uint64_t) (std::int64_t) (frames * kReadPointUnit + 0.5) : 0;
        voice.pieceReading.windows[0] = served ? (std::uint8_t) avx512Windows (voice.pieceReading.step) : 0;
        voice.pieceReading.windows[1] = served ? (std::uint8_t) avx2Windows (voice.pieceReading.step) : 0;
        voice.pieceReading.lastReadPoint = served ? (std::uint64_t) (voice.last[kLeftBank] - voice.start[kLeftBank]) << kReadPointFraction : 0;
        voice.pieceReading.bend = piece.bend;
    }

    PieceRead read;
    read.samples = piece.count;

    if (! holdSteady (voice, piece.sustain, piece.pedal, piece.count, read.level))
    {
        bool constant = false;
        read.samples = runLevels (voice, constant);
        read.level = piece.levelBuffer[0];
        read.levels = constant ? nullptr : piece.levelBuffer;
    }

    read.step = voice.pieceReading.step;
    read.position = voice.position[kLeftBank];
    const int windows = voice.pieceReading.windows[Lanes == 16 ? 0 : 1];

    // plainRun, cut to what such a step and a piece need.
    if (windows != 0 && read.samples == piece.count && read.position == voice.position[kRightBank]
        && read.position + (std::uint64_t) (piece.count - 1) * read.step < voice.pieceReading.lastReadPoint)
        read.windows = windows;

    return read;
}

template <class ReadOther>
inline void readPieceElsewhere (Voice& voice, const PieceRead& read, const Piece& piece, ReadOther& readOther) noexcept
{
    piece.levelBuffer[0] = read.level;
    readOther (voice, read.samples, read.levels == nullptr);
}

inline void advancePieceRead (Voice& voice, const PieceRead& read, int count) noexcept
{
    const std::uint64_t after = read.position + (std::uint64_t) count * read.step;
    voice.position[kLeftBank] = after;
    voice.position[kRightBank] = after;
}

//==============================================================================
// The sums of a piece, a register to each group of lanes. In memory, every voice would
// load what the voice before it had just stored, one long chain of store, load and add through
// the whole piece; in registers, only the adds remain, still in voice order.
template <int Groups>
struct PieceSums512
{
    __m512 left[Groups];
    __m512 right[Groups];
};

template <int Groups>
struct PieceSums256
{
    __m256 left[Groups];
    __m256 right[Groups];
};

template <int Windows>
__attribute__ ((target ("avx512f"), always_inline)) inline __m512i pickFrom (const __m512i* w, __m512i index) noexcept
{
    if constexpr (Windows == 1)
        return _mm512_permutexvar_epi32 (index, w[0]);
    else
        return pickFromWindows<Windows / 2> (w, index);
}

// One voice into the sums, sixteen samples to a group. The arithmetic is that of
// renderAvx512Steps, with one difference of form: the slope's scale 2^-24 goes onto the
// fraction instead (both are exact scalings by a power of two, so the product keeps its bits).
template <int Groups, int Windows>
__attribute__ ((target ("avx512f,avx512dq"), always_inline)) inline void addTwinAvx512 (PieceSums512<Groups>& sums,
                                                                                        const Voice& voice, const PieceRead& read) noexcept
{
    const __m512i steps = _mm512_set1_epi64 ((long long) read.step);
    const __m512i offsetsA = _mm512_mullo_epi64 (steps, _mm512_setr_epi64 (0, 1, 2, 3, 4, 5, 6, 7));
    const __m512i offsetsB = _mm512_mullo_epi64 (steps, _mm512_setr_epi64 (8, 9, 10, 11, 12, 13, 14, 15));
    const __m512i highHalves = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i lowHalves = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i one = _mm512_set1_epi32 (1);
    const __m512 fractionUnit = _mm512_set1_ps (0x1p-24f);
    const __m512 steadyLevel = _mm512_set1_ps (read.level);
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
        const std::uint64_t at = read.position + (std::uint64_t) (16 * g) * read.step;
        const std::uint64_t first = at >> kReadPointFraction;
        const __m512i fraction = _mm512_set1_epi64 ((long long) (at & 0xffffffffu));
        const __m512i a = _mm512_add_epi64 (fraction, offsetsA);
        const __m512i b = _mm512_add_epi64 (fraction, offsetsB);
        const __m512i index = _mm512_permutex2var_epi32 (a, highHalves, b);
        const __m512 along = _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_srli_epi32 (_mm512_permutex2var_epi32 (a, lowHalves, b), 8)),
                                            fractionUnit);
        const __m512i nextIndex = _mm512_add_epi32 (index, one);
        const __m512 gains = read.levels == nullptr ? steadyLevel : _mm512_loadu_ps (read.levels + 16 * g);
        sums.left[g] = _mm512_add_ps (sums.left[g], frameOf (left + first, index, nextIndex, along, gains));
        sums.right[g] = _mm512_add_ps (sums.right[g], frameOf (right + first, index, nextIndex, along, gains));
    }

    // The lines the next piece's first windows load that this piece's did not, asked for now
    // (see prefetchNextBlock): they start within the last group's windows (a group moves less
    // than its windows span), so only the lines up to their end are new.
    const std::uint64_t next = (read.position + (std::uint64_t) (16 * Groups) * read.step) >> kReadPointFraction;

    for (int offset = 32 * Windows - 2; offset > 0; offset -= 64)
    {
        __builtin_prefetch (reinterpret_cast<const char*> (left + next) + offset);
        __builtin_prefetch (reinterpret_cast<const char*> (right + next) + offset);
    }
}

// Pieces of up to 16 * Groups samples with AVX-512: every voice's envelope runs here (through
// `runLevels` unless it is steady), then the voice adds into the register sums or goes through
// `readOther` (the general read, which adds into the outputs), always in the same order as
// everywhere. Samples past the piece's end are computed in the last group but never stored.
template <int Groups, class RunLevels, class ReadOther>
__attribute__ ((target ("avx512f,avx512dq"))) void renderPieceAvx512 (VoicePool& melody, VoicePool& chord, const Piece& piece,
                                                                           RunLevels&& runLevels, ReadOther&& readOther) noexcept
{
    const int tail = piece.count - 16 * (Groups - 1);
    const auto liveIn = [tail] (int g) { return g < Groups - 1 ? (__mmask16) 0xffff : (__mmask16) ((1u << tail) - 1u); };
    PieceSums512<Groups> sums;

    const auto load = [&] () __attribute__ ((target ("avx512f"), always_inline))
    {
        for (int g = 0; g < Groups; ++g)
        {
            sums.left[g] = _mm512_maskz_loadu_ps (liveIn (g), piece.left + 16 * g);
            sums.right[g] = _mm512_maskz_loadu_ps (liveIn (g), piece.right + 16 * g);
        }
    };

    const auto store = [&] () __attribute__ ((target ("avx512f"), always_inline))
    {
        for (int g = 0; g < Groups; ++g)
        {
            _mm512_mask_storeu_ps (piece.left + 16 * g, liveIn (g), sums.left[g]);
            _mm512_mask_storeu_ps (piece.right + 16 * g, liveIn (g), sums.right[g]);
        }
    };

    const auto readVoice = [&] (Voice& voice) __attribute__ ((target ("avx512f,avx512dq"), always_inline))
    {
        const PieceRead read = planPieceRead<16> (voice, piece, runLevels);

        switch (read.windows)
        {
            case 1: addTwinAvx512<Groups, 1> (sums, voice, read); break;
            case 2: addTwinAvx512<Groups, 2> (sums, voice, read); break;
            case 4: addTwinAvx512<Groups, 4> (sums, voice, read); break;
            case 8: addTwinAvx512<Groups, 8> (sums, voice, read); break;
            default:
                store();
                readPieceElsewhere (voice, read, piece, readOther);
                load();
                return;
        }

        advancePieceRead (voice, read, piece.count);
    };

    load();

    for (int j = 0; j < kVoicesPerPool; ++j)
    {
        if (melody[(size_t) j].active)
            readVoice (melody[(size_t) j]);

        if (chord[(size_t) j].active)
            readVoice (chord[(size_t) j]);
    }

    store();
}

//==============================================================================
template <int Windows>
__attribute__ ((target ("avx2"), always_inline)) inline __m256i pickFrom (const __m256i* w, __m256i index) noexcept
{
    if constexpr (Windows == 1)
        return _mm256_permutevar8x32_epi32 (w[0], index);
    else
        return pickFromWindows<Windows> (w, index);
}

// One voice into the sums, eight samples to a group: the arithmetic of renderAvx2Steps, with
// the slope's scale on the fraction as in addTwinAvx512.
template <int Groups, int Windows>
__attribute__ ((target ("avx2"), always_inline)) inline void addTwinAvx2 (PieceSums256<Groups>& sums, const Voice& voice,
                                                                          const PieceRead& read) noexcept
{
    const __m256i offsetsA = stepTimes (read.step, _mm256_setr_epi64x (0, 1, 4, 5));
    const __m256i offsetsB = stepTimes (read.step, _mm256_setr_epi64x (2, 3, 6, 7));
    const __m256i one = _mm256_set1_epi32 (1);
    const __m256 fractionUnit = _mm256_set1_ps (0x1p-24f);
    const __m256 steadyLevel = _mm256_set1_ps (read.level);
    const std::int16_t* const left = voice.start[kLeftBank];
    const std::int16_t* const right = voice.start[kRightBank];

    const auto frameOf = [&] (const std::int16_t* frames, __m256i index, __m256i nextIndex, __m256 along, __m256 gains)
        __attribute__ ((target ("avx2"), always_inline))
    {
        __m256i here, next;

        if constexpr (Windows == kAvx2Gathers)
        {
            const __m256i pairs = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (frames), index, 2);
            here = _mm256_srai_epi32 (_mm256_slli_epi32 (pairs, 16), 16);
            next = _mm256_srai_epi32 (pairs, 16);
        }
        else
        {
            __m256i w[Windows];

            for (int i = 0; i < Windows; ++i)
                w[i] = widenFrames8 (frames + 8 * i);

            here = pickFrom<Windows> (w, index);
            next = pickFrom<Windows> (w, nextIndex);
        }

        const __m256 rise = _mm256_cvtepi32_ps (_mm256_sub_epi32 (next, here));
        return _mm256_mul_ps (_mm256_add_ps (_mm256_cvtepi32_ps (here), _mm256_mul_ps (rise, along)), gains);
    };

    for (int g = 0; g < Groups; ++g)
    {
        const std::uint64_t at = read.position + (std::uint64_t) (8 * g) * read.step;
        const std::uint64_t first = at >> kReadPointFraction;
        const __m256i fraction = _mm256_set1_epi64x ((long long) (at & 0xffffffffu));
        const __m256 a = _mm256_castsi256_ps (_mm256_add_epi64 (fraction, offsetsA));
        const __m256 b = _mm256_castsi256_ps (_mm256_add_epi64 (fraction, offsetsB));
        const __m256i index = _mm256_castps_si256 (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m256i low = _mm256_castps_si256 (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m256 along = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (low, 8)), fractionUnit);
        const __m256i nextIndex = _mm256_add_epi32 (index, one);
        const __m256 gains = read.levels == nullptr ? steadyLevel : _mm256_loadu_ps (read.levels + 8 * g);
        sums.left[g] = _mm256_add_ps (sums.left[g], frameOf (left + first, index, nextIndex, along, gains));
        sums.right[g] = _mm256_add_ps (sums.right[g], frameOf (right + first, index, nextIndex, along, gains));
    }

    const std::uint64_t next = read.position + (std::uint64_t) (8 * Groups) * read.step;
    prefetchNextBlock (left, next);
    prefetchNextBlock (right, next);
}

// renderPieceAvx512 with AVX2's eight lanes, for pieces of up to 8 * Groups samples.
// Sixteen registers cannot hold the sums of eight groups beside the work: there the compiler
// keeps some in memory, whole registers that the processor forwards from store to load.
template <int Groups, class RunLevels, class ReadOther>
__attribute__ ((target ("avx2"))) void renderPieceAvx2 (VoicePool& melody, VoicePool& chord, const Piece& piece,
                                                             RunLevels&& runLevels, ReadOther&& readOther) noexcept
{
    const __m256i tailMask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (piece.count - 8 * (Groups - 1)), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    PieceSums256<Groups> sums;

    const auto load = [&] () __attribute__ ((target ("avx2"), always_inline))
    {
        for (int g = 0; g < Groups - 1; ++g)
        {
            sums.left[g] = _mm256_loadu_ps (piece.left + 8 * g);
            sums.right[g] = _mm256_loadu_ps (piece.right + 8 * g);
        }

        sums.left[Groups - 1] = _mm256_maskload_ps (piece.left + 8 * (Groups - 1), tailMask);
        sums.right[Groups - 1] = _mm256_maskload_ps (piece.right + 8 * (Groups - 1), tailMask);
    };

    const auto store = [&] () __attribute__ ((target ("avx2"), always_inline))
    {
        for (int g = 0; g < Groups - 1; ++g)
        {
            _mm256_storeu_ps (piece.left + 8 * g, sums.left[g]);
            _mm256_storeu_ps (piece.right + 8 * g, sums.right[g]);
        }

        _mm256_maskstore_ps (piece.left + 8 * (Groups - 1), tailMask, sums.left[Groups - 1]);
        _mm256_maskstore_ps (piece.right + 8 * (Groups - 1), tailMask, sums.right[Groups - 1]);
    };

    const auto readVoice = [&] (Voice& voice) __attribute__ ((target ("avx2"), always_inline))
    {
        const PieceRead read = planPieceRead<8> (voice, piece, runLevels);

        switch (read.windows)
        {
            case 1: addTwinAvx2<Groups, 1> (sums, voice, read); break;
            case 2: addTwinAvx2<Groups, 2> (sums, voice, read); break;
            case 4: addTwinAvx2<Groups, 4> (sums, voice, read); break;
            case kAvx2Gathers: addTwinAvx2<Groups, kAvx2Gathers> (sums, voice, read); break;
            default:
                store();
                readPieceElsewhere (voice, read, piece, readOther);
                load();
                return;
        }

        advancePieceRead (voice, read, piece.count);
    };

    load();

    for (int j = 0; j < kVoicesPerPool; ++j)
    {
        if (melody[(size_t) j].active)
            readVoice (melody[(size_t) j]);

        if (chord[(size_t) j].active)
            readVoice (chord[(size_t) j]);
    }

    store();
}
#endif
} // namespace

void VoicePools::renderVoices (const EngineSettings& settings, StereoOut out, int count) noexcept
{
    count = std::clamp (count, 0, kMaxBlock);
    std::fill (out.left, out.left + count, 0.0f);
    std::fill (out.right, out.right + count, 0.0f);

    if (count == 0 || sampleRate <= 0)
        return;

    blockSteps = envelopeSteps (settings.attack, settings.decay, settings.sustain, settings.release);
    // The A4 reference scales every voice's step as the wheel does; at 440 Hz the factor is
    // exactly 1. Out of range (never from the parameter) it plays at 440.
    const float a4 = settings.a4Reference;
    tuningRatio = a4 >= 400.0f && a4 <= 480.0f ? (float) ((double) a4 / 440.0) : 1.0f;
    const float bend = wheelBend (pitchWheel) * tuningRatio;
    float* outputs[2] {};
    outputs[kLeftBank] = out.left;
    outputs[kRightBank] = out.right;
    const auto lanes = (Lanes) std::clamp (voiceLanes, 0, (int) cpuLanes());
    const auto kernels = plainKernels (lanes);

#if CANTORIA_WIDE_LANES
    // With AVX-512 or AVX2 every block goes in pieces that keep their sums in registers (see
    // renderPieceAvx512): 128 samples with AVX-512's 32 registers, 64 with AVX2's 16.
    // A voice's envelope, age and read point step sample by sample, so pieces give the same
    // bits as one pass.
    if (lanes == Lanes::avx512 || lanes == Lanes::avx2)
    {
        const int longest = lanes == Lanes::avx512 ? 128 : 64;

        for (int done = 0; done < count; done += longest)
        {
            const int n = std::min (longest, count - done);
            float* const pieceOut[2] { outputs[kLeftBank] + done, outputs[kRightBank] + done };
            const Piece piece { bend, blockSteps.sustain, sustainPedal, pieceOut[kLeftBank], pieceOut[kRightBank], n, levelBuffer };
            const auto runLevels = [this, n] (Voice& voice, bool& constant) { return runEnvelope (voice, n, constant, levelBuffer); };
            const auto readOther = [&] (Voice& voice, int samples, bool constant)
            { readChannels (voice, bend * voice.pitchRatio * voice.rateRatio, kernels, pieceOut, samples, constant); };
            auto& m = melodyVoices;
            auto& c = chordVoices;

            if (lanes == Lanes::avx512)
            {
                switch ((n + 15) / 16)
                {
                    case 1: renderPieceAvx512<1> (m, c, piece, runLevels, readOther); break;
                    case 2: renderPieceAvx512<2> (m, c, piece, runLevels, readOther); break;
                    case 3: renderPieceAvx512<3> (m, c, piece, runLevels, readOther); break;
                    case 4: renderPieceAvx512<4> (m, c, piece, runLevels, readOther); break;
                    case 5: renderPieceAvx512<5> (m, c, piece, runLevels, readOther); break;
                    case 6: renderPieceAvx512<6> (m, c, piece, runLevels, readOther); break;
                    case 7: renderPieceAvx512<7> (m, c, piece, runLevels, readOther); break;
                    default: renderPieceAvx512<8> (m, c, piece, runLevels, readOther); break;
                }

                continue;
            }

            switch ((n + 7) / 8)
            {
                case 1: renderPieceAvx2<1> (m, c, piece, runLevels, readOther); break;
                case 2: renderPieceAvx2<2> (m, c, piece, runLevels, readOther); break;
                case 3: renderPieceAvx2<3> (m, c, piece, runLevels, readOther); break;
                case 4: renderPieceAvx2<4> (m, c, piece, runLevels, readOther); break;
                case 5: renderPieceAvx2<5> (m, c, piece, runLevels, readOther); break;
                case 6: renderPieceAvx2<6> (m, c, piece, runLevels, readOther); break;
                case 7: renderPieceAvx2<7> (m, c, piece, runLevels, readOther); break;
                default: renderPieceAvx2<8> (m, c, piece, runLevels, readOther); break;
            }
        }

        return;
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

void VoicePools::readVoice (Voice& voice, double step, const kernels::PlainKernels& kernels, float* const* outputs,
                             int count) noexcept
{
    bool constant = true;
    int samples = count;

    if (! holdSteady (voice, blockSteps.sustain, sustainPedal, count, levelBuffer[0]))
        samples = runEnvelope (voice, count, constant, levelBuffer);

    readChannels (voice, step, kernels, outputs, samples, constant);
}

void VoicePools::readChannels (Voice& voice, double step, const kernels::PlainKernels& kernels, float* const* outputs,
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
// The envelope's steady cases (sustain, release held by the pedal) never come here: holdSteady
// takes them without a loop.
int VoicePools::runEnvelope (Voice& voice, int count, bool& constant, float* levels) noexcept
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

VoicePools::EnvelopeSteps VoicePools::envelopeSteps (float attack, float decay, float sustain, float release) const noexcept
{
    EnvelopeSteps steps;
    const float dt = 1.0f / (float) sampleRate;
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
