#pragma once

// The voice read: one interpolated frame the careful way, and the kernels that render one
// channel of a voice over a stretch that cannot reach its sample's last frame. Every path gives
// the same bits as the per-sample read. Included by the engine's voice sources only.
//
// The arithmetic, per channel and sample, everywhere:
//   index    read point >> 32               fraction  (low 32 bits >> 8) as a float
//   slope    (next - here) * 2^-24          value     here + slope * fraction
// (next and here are 16-bit frames: their difference, and so the slope, is exact in single
// precision, however the kernels convert them)
//   added    value * level, level = (float) (gain * envelope), then added to the channel's sum
// Read points are fixed point and advance by a step fixed for the block, so the k-th next read
// point is position + k * step exactly: the kernels compute many samples of one voice at once.

#include "engine/voices/Voice.h"

#include <climits>
#include <cstdint>
#include <cstring>

// x86-64 machines with AVX2 or AVX-512 render 8 or 16 samples at once, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define CANTORIA_WIDE_LANES 1
 // GCC 12 warns, falsely, that the masked AVX-512 intrinsics read an uninitialised value: their
 // unmasked forms pass an undefined vector as the ignored merge source on purpose.
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #endif
 #include <immintrin.h>
 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC diagnostic pop
 #endif
#else
 #define CANTORIA_WIDE_LANES 0
#endif

// Every x86-64 processor has SSE2, and so has every one a 32-bit host still runs on: the
// 32-bit module is built with it (scalar float arithmetic in SSE registers too, so that every
// path rounds as the reference does) and renders four samples at once.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
 #define CANTORIA_SSE2_LANES 1
 #include <emmintrin.h>
#else
 #define CANTORIA_SSE2_LANES 0
#endif

namespace cantoria::kernels
{
enum class Lanes : std::int32_t
{
    plain = 0,  // one sample at a time, any processor
    sse2 = 1,   // four
    avx2 = 2,   // eight
    avx512 = 3  // sixteen
};

// The widest lanes this processor has; asked once.
inline Lanes cpuLanes() noexcept
{
    static const Lanes widest = []
    {
#if CANTORIA_WIDE_LANES
        __builtin_cpu_init();

        // The voice render's AVX-512 path multiplies 64-bit lanes (DQ): every AVX-512
        // processor but the old many-core accelerators has it.
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq"))
            return Lanes::avx512;

        if (__builtin_cpu_supports ("avx2"))
            return Lanes::avx2;
#endif
        return CANTORIA_SSE2_LANES ? Lanes::sse2 : Lanes::plain;
    }();
    return widest;
}

inline void addAge (Voice& voice, int samples) noexcept
{
    voice.age = voice.age > INT_MAX - samples ? INT_MAX : voice.age + samples;
}

// The pitch wheel bends linearly in frequency: half speed at its lowest, double at its highest.
inline float wheelBend (float wheel) noexcept
{
    return wheel >= 0.5f ? 1.0f + 2.0f * (wheel - 0.5f) : 1.0f + (wheel - 0.5f);
}

// The step in frames per sample rounded once to the read-point grid (2^-32 frame: a tuning
// error below 1e-6 cent for any audible step). Capped far above any playable step so that read
// points stay far from overflowing.
inline std::uint64_t readStep (double frames) noexcept
{
    constexpr double cap = 16777216.0; // 2^24 frames

    if (! (frames > 0.0))
        return 0;

    // Below 2^57: the signed conversion gives the same whole number, without the unsigned one's branch.
    return (std::uint64_t) (std::int64_t) ((frames < cap ? frames : cap) * kReadPointUnit + 0.5);
}

// The multiplier of one voice's frames at one sample.
inline float levelOf (double gain, double envelope) noexcept
{
    return (float) (gain * envelope);
}

// The envelope's steady cases, which need no loop: a held note (sustain, whose level follows the
// parameter at once) and a released note that the pedal holds. Steps the voice over `count`
// samples and gives its one level; false, and the voice untouched, in every other case.
inline bool holdSteady (Voice& voice, float sustain, bool pedal, int count, float& level) noexcept
{
    const auto stage = voice.stage;

    if (! (stage == EnvelopeStage::Sustain || (stage == EnvelopeStage::Release && ! voice.fastRelease && pedal)))
        return false;

    if (stage == EnvelopeStage::Sustain)
        voice.envelope = (double) sustain;

    addAge (voice, count);
    level = levelOf (voice.gain, voice.envelope);
    return true;
}

// The read of one frame that may have to leave the plain path: at the sample's last frame, past
// it, or for a voice whose step is larger than its loop. Returns false when a sample without a
// loop has played to its end (the channel then stays silent and stops moving).
inline bool prepareRead (const Voice& voice, int c, std::uint64_t& position, std::int64_t& index,
                         const std::int16_t*& p, const std::int16_t*& q) noexcept
{
    const std::int16_t* const start = voice.start[c];
    const std::int64_t length = voice.last[c] - start + 1;
    const std::int64_t loop = voice.loopLength[c];

    index = (std::int64_t) (position >> kReadPointFraction);

    if (index >= length)
    {
        if (loop == 0)
            return false;

        // Whole frames move; the fraction stays, so both channels keep reading in step.
        const std::int64_t loopStart = length - loop;
        index = loopStart + (index - loopStart) % loop;
        position = ((std::uint64_t) index << kReadPointFraction) | (position & 0xffffffffu);
    }

    p = start + index;

    if (index == length - 1)
        q = loop != 0 ? p + 1 - loop : p; // the frame after the last is the loop's first
    else
        q = p + 1;

    return true;
}

inline float fractionOf (std::uint64_t position) noexcept
{
    return (float) (std::int32_t) ((std::uint32_t) position >> 8);
}

// The interpolated frame.
inline float interpolate (float here, float slope, std::uint64_t position) noexcept
{
    const float along = slope * fractionOf (position);
    return here + along;
}

inline float interpolate (const std::int16_t* p, const std::int16_t* q, std::uint64_t position) noexcept
{
    return interpolate ((float) *p, (float) (*q - *p) * 0x1p-24f, position);
}

// How many reads from `position` on stay clear of the sample's last frame (length - 1), so
// that they need neither the wrap nor the end check: read k is plain while its index is at most
// length - 2.
inline int plainRun (std::uint64_t position, std::int64_t length, std::uint64_t step, int maxCount) noexcept
{
    if (length < 2)
        return 0;

    const std::uint64_t end = (std::uint64_t) (length - 1) << kReadPointFraction;

    if (position >= end)
        return 0;

    if (step == 0)
        return maxCount;

    // Most stretches end well before the last frame: one product tells, no division needed
    // (positions stay below 2^53 and steps below 2^50 keep it from overflowing).
    if (step < (1ull << 50) && maxCount <= 8192 && position + (std::uint64_t) (maxCount - 1) * step < end)
        return maxCount;

    const std::uint64_t n = (end - 1 - position) / step + 1;
    return n >= (std::uint64_t) maxCount ? maxCount : (int) n;
}

// One read the careful way (last frame, wrap, end of a sample without loop). Returns false
// when the channel has nothing more to play.
inline bool readCarefully (const Voice& voice, int c, std::uint64_t& position, float& destination, float level,
                           std::uint64_t step) noexcept
{
    std::int64_t index = 0;
    const std::int16_t* p = nullptr;
    const std::int16_t* q = nullptr;

    if (! prepareRead (voice, c, position, index, p, q))
        return false;

    const float value = interpolate (p, q, position) * level;
    destination += value;
    position += step;
    return true;
}

// The same read of both channels of a voice whose channels have the same length, loop and read
// point: whatever the first does (wrap, end), the second does too.
inline bool readBothCarefully (const Voice& voice, std::uint64_t& position, float& left, float& right, float level,
                               std::uint64_t step) noexcept
{
    std::int64_t index = 0;
    const std::int16_t* p = nullptr;
    const std::int16_t* q = nullptr;

    if (! prepareRead (voice, kLeftBank, position, index, p, q))
        return false;

    const float leftValue = interpolate (p, q, position) * level;
    left += leftValue;
    const std::int16_t* const p1 = voice.start[kRightBank] + index;
    const float rightValue = interpolate (p1, p1 + (q - p), position) * level;
    right += rightValue;
    position += step;
    return true;
}

// One voice over a stretch where no read reaches its sample's last frame: one channel, or
// both when their samples have the same length and their read points are equal (as the two
// banks' recordings of a note have), so that each read point is worked out once for both.
struct PlainRead
{
    const std::int16_t* frames[2]; // each channel's first frame
    float* out[2];                 // each channel's sums, from the stretch's first sample on
    bool windowed;                 // SampleBanks::kFramePadding frames follow each sample: whole windows may be loaded
    std::uint64_t position;        // advanced by the kernel
    std::uint64_t step;
    const float* levels;           // one per sample, or one for the stretch
    bool constant;
};

using PlainKernel = void (*) (PlainRead&, int) noexcept;

// How many pairs of 32-frame windows at the first index cover all sixteen reads of one step of
// the AVX-512 kernel, each read's frame and the next (1, 2 or 4), or 0 when the step is too
// large and the reads gather. The windows may reach past a sample's last frame: kFramePadding
// covers the bank's end.
inline int avx512WindowPairs (std::uint64_t step) noexcept
{
    if (step * 15 < (30ull << kReadPointFraction)) // every index within 30 of the first
        return 1;

    if (step * 15 < (62ull << kReadPointFraction))
        return 2;

    if (step * 15 < (126ull << kReadPointFraction))
        return 4;

    return 0;
}

// Adds `count` samples to each channel's sums, one at a time.
template <int Channels>
inline void renderPlain (PlainRead& r, int count) noexcept
{
    std::uint64_t position = r.position;

    for (int k = 0; k < count; ++k)
    {
        const auto index = (std::size_t) (position >> kReadPointFraction);
        const float level = r.levels[r.constant ? 0 : k];

        for (int c = 0; c < Channels; ++c)
        {
            const std::int16_t* const p = r.frames[c] + index;
            const float value = interpolate (p, p + 1, position) * level;
            r.out[c][k] += value;
        }

        position += r.step;
    }

    r.position = position;
}

#if CANTORIA_SSE2_LANES || CANTORIA_WIDE_LANES
// The samples from k to count that a wide kernel leaves, by the next narrower one.
template <int Channels>
inline void renderRest (PlainRead& r, int k, int count, PlainKernel narrower) noexcept
{
    if (k >= count)
        return;

    PlainRead rest = r;
    rest.levels += r.constant ? 0 : k;

    for (int c = 0; c < Channels; ++c)
        rest.out[c] += k;

    narrower (rest, count - k);
    r.position = rest.position;
}
#endif

#if CANTORIA_SSE2_LANES
// A frame and the next as one 32-bit word: the frame in the low half (x86 is little-endian).
inline __m128i framePair (const std::int16_t* frames, std::uint32_t index) noexcept
{
    std::int32_t pair;
    std::memcpy (&pair, frames + index, sizeof pair);
    return _mm_cvtsi32_si128 (pair);
}

// Four samples of one channel: `i` their indices, `along` their fractions times 2^-24. The
// frames' difference times that gives the same bits as the slope times the fraction: both
// scalings by 2^-24 are exact.
inline __m128 interpolateSse2 (const std::int16_t* frames, const std::uint32_t* i, __m128 along) noexcept
{
    // No gather in SSE2: each frame and the next come as one 32-bit pair, four pairs joined.
    const __m128i pairs = _mm_unpacklo_epi64 (_mm_unpacklo_epi32 (framePair (frames, i[0]), framePair (frames, i[1])),
                                              _mm_unpacklo_epi32 (framePair (frames, i[2]), framePair (frames, i[3])));
    // The pairs' halves times (1, 0) and added give the frame sign-extended, times (-1, 1) the
    // difference to the next: one instruction each.
    const __m128i here = _mm_madd_epi16 (pairs, _mm_set1_epi32 (1));
    const __m128i difference = _mm_madd_epi16 (pairs, _mm_set1_epi32 (0x0001ffff));
    return _mm_add_ps (_mm_cvtepi32_ps (here), _mm_mul_ps (_mm_cvtepi32_ps (difference), along));
}

// One stretch of the SSE2 kernel, four samples at a time, with one level for the stretch
// (Constant) or one per sample. The read point lives as two 32-bit words: the index is the
// high word of an add and add-with-carry (on 32-bit x86 the scalar registers hold nothing
// wider), which the scalar units work out beside the vector ones. The fractions need only the
// low words of four consecutive read points, which advance by four times the step's low word
// modulo 2^32, exactly.
template <int Channels, bool Constant>
struct Sse2Reader
{
    const std::int16_t* frames[Channels];
    float* out[Channels];
    const float* levels;
    __m128 constantLevel;
    __m128i lows;
    __m128i lowStride;
    std::uint32_t low, high, stepLow, stepHigh;

    explicit Sse2Reader (const PlainRead& r) noexcept
        : levels (r.levels),
          constantLevel (_mm_set1_ps (r.levels[0])),
          low ((std::uint32_t) r.position),
          high ((std::uint32_t) (r.position >> kReadPointFraction)),
          stepLow ((std::uint32_t) r.step),
          stepHigh ((std::uint32_t) (r.step >> kReadPointFraction))
    {
        for (int c = 0; c < Channels; ++c)
        {
            frames[c] = r.frames[c];
            out[c] = r.out[c];
        }

        lows = _mm_setr_epi32 ((int) low, (int) (low + stepLow), (int) (low + 2 * stepLow), (int) (low + 3 * stepLow));
        lowStride = _mm_set1_epi32 ((int) (4 * stepLow));
    }

    std::uint64_t position() const noexcept { return ((std::uint64_t) high << kReadPointFraction) | low; }

    // Samples k to k + 4 * Quads. The modules build with -O2, which would leave these short
    // loops rolled and every index in memory.
    template <int Quads>
    void render (int k) noexcept
    {
#pragma GCC unroll 2
        for (int q = 0; q < Quads; ++q)
        {
            std::uint32_t index[4];

#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
            {
                index[j] = high;
                high += stepHigh + (__builtin_add_overflow (low, stepLow, &low) ? 1u : 0u);
            }

            const __m128 along = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (lows, 8)), _mm_set1_ps (0x1p-24f));
            const __m128 level = Constant ? constantLevel : _mm_loadu_ps (levels + k + 4 * q);
            lows = _mm_add_epi32 (lows, lowStride);

#pragma GCC unroll 2
            for (int c = 0; c < Channels; ++c)
            {
                const __m128 frame = interpolateSse2 (frames[c], index, along);
                float* const o = out[c] + k + 4 * q;
                _mm_storeu_ps (o, _mm_add_ps (_mm_loadu_ps (o), _mm_mul_ps (frame, level)));
            }
        }
    }
};

// Eight samples per step, then four, then one at a time.
template <int Channels, bool Constant>
inline void renderSse2 (PlainRead& r, int count) noexcept
{
    Sse2Reader<Channels, Constant> reader (r);
    int k = 0;

    for (; k + 8 <= count; k += 8)
        reader.template render<2> (k);

    if (k + 4 <= count)
    {
        reader.template render<1> (k);
        k += 4;
    }

    r.position = reader.position();
    renderRest<Channels> (r, k, count, renderPlain<Channels>);
}

template <int Channels>
inline void renderPlainSse2 (PlainRead& r, int count) noexcept
{
    if (r.constant)
        renderSse2<Channels, true> (r, count);
    else
        renderSse2<Channels, false> (r, count);
}
#endif

#if CANTORIA_WIDE_LANES
// Eight frames from `frames` on as 32-bit words.
__attribute__ ((target ("avx2"))) inline __m256i widenFrames8 (const std::int16_t* frames) noexcept
{
    return _mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (frames)));
}

// The words at eight indices below 16 from the 8-frame windows `w`: index bit 3 picks the window.
__attribute__ ((target ("avx2"))) inline __m256 pickFromTwo (const __m256i* w, __m256i index, __m256 upper) noexcept
{
    return _mm256_blendv_ps (_mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (w[0], index)),
                             _mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (w[1], index)), upper);
}

// The words at eight indices below 8 * Windows (2 or 4), from the 8-frame windows `w`: index
// bit 3 picks within a pair of windows, bit 4 the pair.
template <int Windows>
__attribute__ ((target ("avx2"))) inline __m256i pickFromWindows (const __m256i* w, __m256i index) noexcept
{
    const __m256 upper = _mm256_castsi256_ps (_mm256_slli_epi32 (index, 28)); // bit 3
    const __m256 near = pickFromTwo (w, index, upper);

    if constexpr (Windows == 2)
    {
        return _mm256_castps_si256 (near);
    }
    else
    {
        const __m256 far = _mm256_castsi256_ps (_mm256_slli_epi32 (index, 27)); // bit 4
        return _mm256_castps_si256 (_mm256_blendv_ps (near, pickFromTwo (w + 2, index, upper), far));
    }
}

// `step` times each 64-bit word of `multipliers` (whole numbers below 2^32): steps stay below
// 2^57, so each 32-bit half times a multiplier below 16 fits.
__attribute__ ((target ("avx2"))) inline __m256i stepTimes (std::uint64_t step, __m256i multipliers) noexcept
{
    const __m256i steps = _mm256_set1_epi64x ((long long) step);
    const __m256i low = _mm256_mul_epu32 (steps, multipliers);
    const __m256i high = _mm256_mul_epu32 (_mm256_srli_epi64 (steps, 32), multipliers);
    return _mm256_add_epi64 (low, _mm256_slli_epi64 (high, 32));
}

// Eight samples per step. Lanes of read points as 64-bit words, offsets { 0, 1, 4, 5 } and
// { 2, 3, 6, 7 } steps from the first, so that picking their high and low halves gives the
// indices and fractions of samples 0 to 7 in order. Each read needs its frame and the next:
// steps below two frames find both in two eight-frame windows at the first index, steps below
// four in four such windows; larger ones (and samples too near the bank's end for windows)
// gather each frame and the next as one 32-bit word.
template <int Channels, int Windows>
__attribute__ ((target ("avx2"))) inline int renderAvx2Steps (PlainRead& r, int count) noexcept
{
    const __m256i offsetsA = stepTimes (r.step, _mm256_setr_epi64x (0, 1, 4, 5));
    const __m256i offsetsB = stepTimes (r.step, _mm256_setr_epi64x (2, 3, 6, 7));
    const __m256i one = _mm256_set1_epi32 (1);
    const __m256 slopeUnit = _mm256_set1_ps (0x1p-24f);
    const __m256 constantLevel = _mm256_set1_ps (r.levels[0]);
    const bool constant = r.constant;
    const float* const levels = r.levels;
    const std::uint64_t stride = 8 * r.step;
    const std::int16_t* frames[Channels];
    float* out[Channels];

    for (int c = 0; c < Channels; ++c)
    {
        frames[c] = r.frames[c];
        out[c] = r.out[c];
    }

    std::uint64_t position = r.position;
    int k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const std::uint64_t first = position >> kReadPointFraction;
        const __m256i fraction = _mm256_set1_epi64x ((long long) (position & 0xffffffffu));
        const __m256 a = _mm256_castsi256_ps (_mm256_add_epi64 (fraction, offsetsA));
        const __m256 b = _mm256_castsi256_ps (_mm256_add_epi64 (fraction, offsetsB));
        const __m256i index = _mm256_castps_si256 (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m256i low = _mm256_castps_si256 (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m256 along = _mm256_cvtepi32_ps (_mm256_srli_epi32 (low, 8));
        const __m256i nextIndex = _mm256_add_epi32 (index, one);
        const __m256 level = constant ? constantLevel : _mm256_loadu_ps (levels + k);

        for (int c = 0; c < Channels; ++c)
        {
            const std::int16_t* const at = frames[c] + first;
            __m256i here, next;

            if constexpr (Windows > 0)
            {
                __m256i w[Windows];

                for (int i = 0; i < Windows; ++i)
                    w[i] = widenFrames8 (at + 8 * i);

                here = pickFromWindows<Windows> (w, index);
                next = pickFromWindows<Windows> (w, nextIndex);
            }
            else
            {
                const __m256i pairs = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (at), index, 2);
                here = _mm256_srai_epi32 (_mm256_slli_epi32 (pairs, 16), 16);
                next = _mm256_srai_epi32 (pairs, 16);
            }

            const __m256 slope = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_sub_epi32 (next, here)), slopeUnit);
            const __m256 frame = _mm256_add_ps (_mm256_cvtepi32_ps (here), _mm256_mul_ps (slope, along));
            _mm256_storeu_ps (out[c] + k, _mm256_add_ps (_mm256_loadu_ps (out[c] + k), _mm256_mul_ps (frame, level)));
        }

        position += stride;
    }

    r.position = position;
    return k;
}

template <int Channels>
__attribute__ ((target ("avx2"))) inline void renderPlainAvx2 (PlainRead& r, int count) noexcept
{
    // Every next frame within 15 (or 31) of the first: the padding covers the windows.
    const bool two = r.step * 7 < (14ull << kReadPointFraction);
    const bool four = r.step * 7 < (30ull << kReadPointFraction);
    const int k = ! r.windowed ? renderAvx2Steps<Channels, 0> (r, count)
                  : two        ? renderAvx2Steps<Channels, 2> (r, count)
                  : four       ? renderAvx2Steps<Channels, 4> (r, count)
                               : renderAvx2Steps<Channels, 0> (r, count);
    renderRest<Channels> (r, k, count, renderPlainSse2<Channels>);
}

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's own AVX-512 headers
 #pragma GCC diagnostic ignored "-Wuninitialized"
#endif
// Sixteen frames from `frames` on as 32-bit words.
__attribute__ ((target ("avx512f"))) inline __m512i widenFrames16 (const std::int16_t* frames) noexcept
{
    return _mm512_cvtepi16_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (frames)));
}

// The words at sixteen indices below 32 * Pairs, from the 16-frame windows `w` (two to a pair):
// index bits 0 to 4 pick within a pair, bit 5 (`far`) the pair, bit 6 (`beyond`) the half.
template <int Pairs>
__attribute__ ((target ("avx512f"))) inline __m512i pickFromWindows (const __m512i* w, __m512i index) noexcept
{
    if constexpr (Pairs == 1)
    {
        return _mm512_permutex2var_epi32 (w[0], index, w[1]);
    }
    else
    {
        const __mmask16 far = _mm512_test_epi32_mask (index, _mm512_set1_epi32 (32));
        const __m512i near = _mm512_mask_blend_epi32 (far, _mm512_permutex2var_epi32 (w[0], index, w[1]),
                                                      _mm512_permutex2var_epi32 (w[2], index, w[3]));

        if constexpr (Pairs == 2)
        {
            return near;
        }
        else
        {
            const __mmask16 beyond = _mm512_test_epi32_mask (index, _mm512_set1_epi32 (64));
            const __m512i further = _mm512_mask_blend_epi32 (far, _mm512_permutex2var_epi32 (w[4], index, w[5]),
                                                             _mm512_permutex2var_epi32 (w[6], index, w[7]));
            return _mm512_mask_blend_epi32 (beyond, near, further);
        }
    }
}

// `step` times each 64-bit word of `multipliers` (whole numbers below 2^32), as stepTimes above.
__attribute__ ((target ("avx512f"))) inline __m512i stepTimes (std::uint64_t step, __m512i multipliers) noexcept
{
    const __m512i steps = _mm512_set1_epi64 ((long long) step);
    const __m512i low = _mm512_mul_epu32 (steps, multipliers);
    const __m512i high = _mm512_mul_epu32 (_mm512_srli_epi64 (steps, 32), multipliers);
    return _mm512_add_epi64 (low, _mm512_slli_epi64 (high, 32));
}

// Sixteen samples per step: two lanes of eight 64-bit read points split into indices and
// fractions. Every index lies within 15 steps of the first; the frames they need (each read's
// frame and the next) come from 32-frame windows at the first index, loaded as 16-bit frames
// and widened, each pair of windows selected in one instruction: one pair for steps up to two
// frames, two for steps up to four (two octaves above a recording's root, common in chords),
// four up to eight (notes near the top of the keyboard). Larger steps (and samples too near
// the bank's end for windows) gather each frame and the next as one 32-bit word, which costs
// several times more.
template <int Channels, int Pairs>
__attribute__ ((target ("avx512f"))) inline int renderAvx512Steps (PlainRead& r, int count) noexcept
{
    const __m512i offsetsA = stepTimes (r.step, _mm512_setr_epi64 (0, 1, 2, 3, 4, 5, 6, 7));
    const __m512i offsetsB = stepTimes (r.step, _mm512_setr_epi64 (8, 9, 10, 11, 12, 13, 14, 15));
    const __m512i highHalves = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i lowHalves = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i one = _mm512_set1_epi32 (1);
    const __m512 slopeUnit = _mm512_set1_ps (0x1p-24f);
    const __m512 constantLevel = _mm512_set1_ps (r.levels[0]);
    const bool constant = r.constant;
    const float* const levels = r.levels;
    const std::uint64_t stride = 16 * r.step;
    const std::int16_t* frames[Channels];
    float* out[Channels];

    for (int c = 0; c < Channels; ++c)
    {
        frames[c] = r.frames[c];
        out[c] = r.out[c];
    }

    std::uint64_t position = r.position;
    int k = 0;

    for (; k + 16 <= count; k += 16)
    {
        const std::uint64_t first = position >> kReadPointFraction;
        const __m512i fraction = _mm512_set1_epi64 ((long long) (position & 0xffffffffu));
        const __m512i a = _mm512_add_epi64 (fraction, offsetsA);
        const __m512i b = _mm512_add_epi64 (fraction, offsetsB);
        const __m512i index = _mm512_permutex2var_epi32 (a, highHalves, b);
        const __m512 along = _mm512_cvtepi32_ps (_mm512_srli_epi32 (_mm512_permutex2var_epi32 (a, lowHalves, b), 8));
        const __m512i nextIndex = _mm512_add_epi32 (index, one);
        const __m512 level = constant ? constantLevel : _mm512_loadu_ps (levels + k);

        for (int c = 0; c < Channels; ++c)
        {
            const std::int16_t* const at = frames[c] + first;
            __m512i here, next;

            if constexpr (Pairs > 0)
            {
                __m512i w[2 * Pairs];

                for (int i = 0; i < 2 * Pairs; ++i)
                    w[i] = widenFrames16 (at + 16 * i);

                here = pickFromWindows<Pairs> (w, index);
                next = pickFromWindows<Pairs> (w, nextIndex);
            }
            else
            {
                const __m512i pairs = _mm512_i32gather_epi32 (index, at, 2);
                here = _mm512_srai_epi32 (_mm512_slli_epi32 (pairs, 16), 16);
                next = _mm512_srai_epi32 (pairs, 16);
            }

            const __m512 slope = _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_sub_epi32 (next, here)), slopeUnit);
            const __m512 frame = _mm512_add_ps (_mm512_cvtepi32_ps (here), _mm512_mul_ps (slope, along));
            _mm512_storeu_ps (out[c] + k, _mm512_add_ps (_mm512_loadu_ps (out[c] + k), _mm512_mul_ps (frame, level)));
        }

        position += stride;
    }

    r.position = position;
    return k;
}

template <int Channels>
__attribute__ ((target ("avx512f"))) inline void renderPlainAvx512 (PlainRead& r, int count) noexcept
{
    int k = 0;

    switch (r.windowed ? avx512WindowPairs (r.step) : 0)
    {
        case 1: k = renderAvx512Steps<Channels, 1> (r, count); break;
        case 2: k = renderAvx512Steps<Channels, 2> (r, count); break;
        case 4: k = renderAvx512Steps<Channels, 4> (r, count); break;
        default: k = renderAvx512Steps<Channels, 0> (r, count); break;
    }

    renderRest<Channels> (r, k, count, renderPlainAvx2<Channels>);
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
#endif

// The kernels of the widest lanes up to `lanes` that this build has, for one channel and for
// two: chosen once per block.
struct PlainKernels
{
    PlainKernel one;
    PlainKernel two;
};

inline PlainKernels plainKernels (Lanes lanes) noexcept
{
#if CANTORIA_WIDE_LANES
    if (lanes == Lanes::avx512)
        return { renderPlainAvx512<1>, renderPlainAvx512<2> };

    if (lanes == Lanes::avx2)
        return { renderPlainAvx2<1>, renderPlainAvx2<2> };
#endif
#if CANTORIA_SSE2_LANES
    if (lanes == Lanes::sse2)
        return { renderPlainSse2<1>, renderPlainSse2<2> };
#endif
    (void) lanes;
    return { renderPlain<1>, renderPlain<2> };
}
} // namespace cantoria::kernels
