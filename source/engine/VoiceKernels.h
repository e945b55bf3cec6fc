#pragma once

// The voice read: one interpolated frame the careful way, and the kernels that render one
// channel of a voice over a stretch that cannot reach its sample's last frame. Every path gives
// the same bits as the per-sample read. Included by the engine's voice sources only.
//
// The arithmetic, per channel and sample, everywhere:
//   index    read point >> 32               fraction  (low 32 bits >> 8) as a float
//   slope    (next - here) * 2^-24          value     here + slope * fraction
// (next and here are 16-bit frames, so the slope is exact in single precision whether it is
// formed from the 16-bit frames or from their float copies)
//   added    value * level, level = (float) (gain * envelope), then added to the channel's sum
// Read points are fixed point and advance by a step fixed for the block, so the k-th next read
// point is position + k * step exactly: the kernels compute many samples of one voice at once.

#include "engine/Voice.h"

#include <climits>
#include <cstdint>

// x86-64 machines with AVX2 or AVX-512 render 8 or 16 samples at once, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define CANTORIA_WIDE_LANES 1
 #include <immintrin.h>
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

        if (__builtin_cpu_supports ("avx512f"))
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

    return (std::uint64_t) ((frames < cap ? frames : cap) * kReadPointUnit + 0.5);
}

// The multiplier of one voice's frames at one sample.
inline float levelOf (double gain, double envelope) noexcept
{
    return (float) (gain * envelope);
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

// The interpolated frame; the slope as SampleBanks stores it.
inline float interpolate (float here, float slope, std::uint64_t position) noexcept
{
    const float along = slope * fractionOf (position);
    return here + along;
}

inline float interpolate (const std::int16_t* p, const std::int16_t* q, std::uint64_t position) noexcept
{
    return interpolate ((float) *p, (float) (*q - *p) * 0x1p-24f, position);
}

inline float interpolate (const float* p, std::uint64_t position) noexcept
{
    return interpolate (p[0], (p[1] - p[0]) * 0x1p-24f, position);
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

// One channel of one voice over a stretch where no read reaches the sample's last frame.
struct PlainRead
{
    const std::int16_t* frames; // the 16-bit frames, for the plain lanes when nothing is converted
    const float* values;        // converted (SampleBanks), or null
    std::uint64_t position;     // advanced by the kernel
    std::uint64_t step;
    const float* levels;        // one per sample, or one for the stretch
    bool constant;
};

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

// Adds `count` samples to out[0 .. count - 1], one at a time.
inline void renderPlain (PlainRead& r, float* out, int count) noexcept
{
    std::uint64_t position = r.position;

    for (int k = 0; k < count; ++k)
    {
        const auto index = (std::size_t) (position >> kReadPointFraction);
        const float frame = r.values != nullptr ? interpolate (r.values + index, position)
                                                : interpolate (r.frames + index, r.frames + index + 1, position);
        const float value = frame * r.levels[r.constant ? 0 : k];
        out[k] += value;
        position += r.step;
    }

    r.position = position;
}

#if CANTORIA_SSE2_LANES || CANTORIA_WIDE_LANES
// The samples from k to count that a wide kernel leaves, by the next narrower one.
inline void renderRest (PlainRead& r, float* out, int k, int count, void (*narrower) (PlainRead&, float*, int) noexcept) noexcept
{
    if (k >= count)
        return;

    PlainRead rest = r;
    rest.levels += r.constant ? 0 : k;
    narrower (rest, out + k, count - k);
    r.position = rest.position;
}
#endif

#if CANTORIA_SSE2_LANES
// Four samples per step. Read points as 64-bit words, offsets { 0, 1 } and { 2, 3 } steps
// from the first, split into indices and fractions by picking their halves. SSE2 has no
// gather and no variable permute: each sample's frame and the next are loaded together as one
// 8-byte pair, and the slope is formed from them, exactly as stored (both are whole numbers
// below 2^16, so their difference is exact in single precision).
inline void renderPlainSse2 (PlainRead& r, float* out, int count) noexcept
{
    const auto s = (long long) r.step;
    const __m128i offsetsA = _mm_set_epi64x (s, 0);
    const __m128i offsetsB = _mm_set_epi64x (3 * s, 2 * s);
    const __m128 constantLevel = _mm_set1_ps (r.levels[0]);
    const __m128 slopeUnit = _mm_set1_ps (0x1p-24f);
    const float* const values = r.values;
    std::uint64_t position = r.position;
    int k = 0;

    for (; k + 4 <= count; k += 4)
    {
        const __m128i start = _mm_set1_epi64x ((long long) position);
        const __m128 a = _mm_castsi128_ps (_mm_add_epi64 (start, offsetsA));
        const __m128 b = _mm_castsi128_ps (_mm_add_epi64 (start, offsetsB));
        const __m128i index = _mm_castps_si128 (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m128i low = _mm_castps_si128 (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        const __m128 along = _mm_cvtepi32_ps (_mm_srli_epi32 (low, 8));

        const auto i0 = (std::uint32_t) _mm_cvtsi128_si32 (index);
        const auto i1 = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, _MM_SHUFFLE (1, 1, 1, 1)));
        const auto i2 = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, _MM_SHUFFLE (2, 2, 2, 2)));
        const auto i3 = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, _MM_SHUFFLE (3, 3, 3, 3)));
        // Pairs { frame, next frame }: samples 0 and 1 in one register, 2 and 3 in the other.
        const __m128 pairs01 = _mm_castpd_ps (_mm_loadh_pd (_mm_load_sd (reinterpret_cast<const double*> (values + i0)),
                                                            reinterpret_cast<const double*> (values + i1)));
        const __m128 pairs23 = _mm_castpd_ps (_mm_loadh_pd (_mm_load_sd (reinterpret_cast<const double*> (values + i2)),
                                                            reinterpret_cast<const double*> (values + i3)));
        const __m128 here = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 next = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 slope = _mm_mul_ps (_mm_sub_ps (next, here), slopeUnit);

        const __m128 frame = _mm_add_ps (here, _mm_mul_ps (slope, along));
        const __m128 level = r.constant ? constantLevel : _mm_loadu_ps (r.levels + k);
        _mm_storeu_ps (out + k, _mm_add_ps (_mm_loadu_ps (out + k), _mm_mul_ps (frame, level)));
        position += 4 * r.step;
    }

    r.position = position;
    renderRest (r, out, k, count, renderPlain);
}
#endif

#if CANTORIA_WIDE_LANES
// The frames at eight indices below 8 * windows (2 or 4), from the 8-frame windows at `frames`:
// index bit 3 picks within a pair of windows, bit 4 the pair.
__attribute__ ((target ("avx2"))) inline __m256 pickFromWindows (const float* frames, __m256i index, int windows) noexcept
{
    const __m256 upper = _mm256_castsi256_ps (_mm256_slli_epi32 (index, 28)); // bit 3
    const __m256 near = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (frames), index),
                                          _mm256_permutevar8x32_ps (_mm256_loadu_ps (frames + 8), index), upper);

    if (windows == 2)
        return near;

    const __m256 far = _mm256_castsi256_ps (_mm256_slli_epi32 (index, 27)); // bit 4
    const __m256 beyond = _mm256_blendv_ps (_mm256_permutevar8x32_ps (_mm256_loadu_ps (frames + 16), index),
                                            _mm256_permutevar8x32_ps (_mm256_loadu_ps (frames + 24), index), upper);
    return _mm256_blendv_ps (near, beyond, far);
}

// Eight samples per step. Lanes of read points as 64-bit words, offsets { 0, 1, 4, 5 } and
// { 2, 3, 6, 7 } steps from the first, so that picking their high and low halves gives the
// indices and fractions of samples 0 to 7 in order. Each read needs its frame and the next:
// steps below two frames find both in two eight-frame windows at the first index, steps below
// four in four such windows; larger ones gather.
__attribute__ ((target ("avx2"))) inline void renderPlainAvx2 (PlainRead& r, float* out, int count) noexcept
{
    const auto s = (long long) r.step;
    const __m256i offsetsA = _mm256_setr_epi64x (0, s, 4 * s, 5 * s);
    const __m256i offsetsB = _mm256_setr_epi64x (2 * s, 3 * s, 6 * s, 7 * s);
    // Every next frame within 15 (or 31) of the first: the padding covers the windows.
    const int windows = r.step * 7 < (14ull << kReadPointFraction) ? 2 : r.step * 7 < (30ull << kReadPointFraction) ? 4 : 0;
    const __m256i one = _mm256_set1_epi32 (1);
    const __m256 slopeUnit = _mm256_set1_ps (0x1p-24f);
    const __m256 constantLevel = _mm256_set1_ps (r.levels[0]);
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
        const float* const values = r.values + first;
        __m256 here, next;

        if (windows != 0)
        {
            here = pickFromWindows (values, index, windows);
            next = pickFromWindows (values, nextIndex, windows);
        }
        else
        {
            here = _mm256_i32gather_ps (values, index, 4);
            next = _mm256_i32gather_ps (values, nextIndex, 4);
        }

        const __m256 slope = _mm256_mul_ps (_mm256_sub_ps (next, here), slopeUnit);
        const __m256 frame = _mm256_add_ps (here, _mm256_mul_ps (slope, along));
        const __m256 level = r.constant ? constantLevel : _mm256_loadu_ps (r.levels + k);
        _mm256_storeu_ps (out + k, _mm256_add_ps (_mm256_loadu_ps (out + k), _mm256_mul_ps (frame, level)));
        position += 8 * r.step;
    }

    r.position = position;
    renderRest (r, out, k, count, renderPlainSse2);
}

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // GCC 12's own AVX-512 headers
#endif
// The frames of `frames` at sixteen indices below 64 * pairs, from the window pairs at the first:
// index bits 0 to 4 pick within a pair, bit 5 (`far`) the pair, bit 6 (`beyond`) the half.
__attribute__ ((target ("avx512f"))) inline __m512 pickFromPair (const float* frames, __m512i index) noexcept
{
    return _mm512_permutex2var_ps (_mm512_loadu_ps (frames), index, _mm512_loadu_ps (frames + 16));
}

__attribute__ ((target ("avx512f"))) inline __m512 pickFromWindows (const float* frames, __m512i index, int pairs,
                                                                   __mmask16 far, __mmask16 beyond) noexcept
{
    if (pairs == 1)
        return pickFromPair (frames, index);

    const __m512 near = _mm512_mask_blend_ps (far, pickFromPair (frames, index), pickFromPair (frames + 32, index));

    if (pairs == 2)
        return near;

    const __m512 further = _mm512_mask_blend_ps (far, pickFromPair (frames + 64, index), pickFromPair (frames + 96, index));
    return _mm512_mask_blend_ps (beyond, near, further);
}

// Sixteen samples per step: two lanes of eight 64-bit read points split into indices and
// fractions. Every index lies within 15 steps of the first; the frames they need (each read's
// frame and the next) come from 32-frame windows at the first index, each pair of windows
// selected in one instruction: one pair for steps up to two frames, two for steps up to four
// (two octaves above a recording's root, common in chords), four up to eight (notes near the
// top of the keyboard). Larger steps gather, which costs several times more.
__attribute__ ((target ("avx512f"))) inline void renderPlainAvx512 (PlainRead& r, float* out, int count) noexcept
{
    const auto s = (long long) r.step;
    const __m512i offsetsA = _mm512_setr_epi64 (0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s);
    const __m512i offsetsB = _mm512_add_epi64 (offsetsA, _mm512_set1_epi64 (8 * s));
    const __m512i highHalves = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i lowHalves = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const int windowPairs = avx512WindowPairs (r.step);
    const __m512i secondPair = _mm512_set1_epi32 (32);
    const __m512i secondHalf = _mm512_set1_epi32 (64);
    const __m512i one = _mm512_set1_epi32 (1);
    const __m512 slopeUnit = _mm512_set1_ps (0x1p-24f);
    const __m512 constantLevel = _mm512_set1_ps (r.levels[0]);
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
        const float* const values = r.values + first;
        __m512 here, next;

        if (windowPairs > 0)
        {
            here = pickFromWindows (values, index, windowPairs, _mm512_test_epi32_mask (index, secondPair),
                                    _mm512_test_epi32_mask (index, secondHalf));
            next = pickFromWindows (values, nextIndex, windowPairs, _mm512_test_epi32_mask (nextIndex, secondPair),
                                    _mm512_test_epi32_mask (nextIndex, secondHalf));
        }
        else
        {
            here = _mm512_i32gather_ps (index, values, 4);
            next = _mm512_i32gather_ps (nextIndex, values, 4);
        }

        const __m512 slope = _mm512_mul_ps (_mm512_sub_ps (next, here), slopeUnit);
        const __m512 frame = _mm512_add_ps (here, _mm512_mul_ps (slope, along));
        const __m512 level = r.constant ? constantLevel : _mm512_loadu_ps (r.levels + k);
        _mm512_storeu_ps (out + k, _mm512_add_ps (_mm512_loadu_ps (out + k), _mm512_mul_ps (frame, level)));
        position += 16 * r.step;
    }

    r.position = position;
    renderRest (r, out, k, count, renderPlainAvx2);
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
#endif

inline void renderPlain (Lanes lanes, PlainRead& r, float* out, int count) noexcept
{
#if CANTORIA_WIDE_LANES
    if (r.values != nullptr && lanes == Lanes::avx512)
        return renderPlainAvx512 (r, out, count);

    if (r.values != nullptr && lanes == Lanes::avx2)
        return renderPlainAvx2 (r, out, count);
#endif
#if CANTORIA_SSE2_LANES
    if (r.values != nullptr && lanes == Lanes::sse2)
        return renderPlainSse2 (r, out, count);
#endif
    (void) lanes;
    renderPlain (r, out, count);
}
} // namespace cantoria::kernels
