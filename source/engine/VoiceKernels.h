#pragma once

// The voice read kernels: one interpolated frame, and the SIMD loops that render both channels
// of a voice over a stretch that cannot reach its sample's last frame. Every path gives the
// same bits as the per-sample read. Included by the engine's voice sources only.

#include "engine/Voice.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

// x86-64 machines with AVX2 render four lanes at once, chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define CANTORIA_WIDE_LANES 1
 #include <immintrin.h>
#else
 #define CANTORIA_WIDE_LANES 0
#endif

namespace cantoria::kernels
{
// Whether this processor has the wide lanes.
inline bool cpuHasWideLanes() noexcept
{
#if CANTORIA_WIDE_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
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

// The read of one frame that may have to leave the plain path: at the sample's last frame, past
// it, or for a voice whose step is larger than its loop. Returns false when a sample without a
// loop has played to its end (the channel then stays silent and stops moving).
inline bool prepareRead (const Voice& voice, int c, double& position, std::int64_t& index, const std::int16_t*& p,
                  const std::int16_t*& q) noexcept
{
    const std::int16_t* const start = voice.start[c];
    const std::int64_t length = voice.last[c] - start + 1;
    const std::int64_t loop = voice.loopLength[c];

    index = (std::int64_t) position;

    if (index >= length)
    {
        if (loop == 0)
            return false;

        position -= (double) loop;
        index = (std::int64_t) position;

        // A step longer than the loop: keep wrapping until the read is back inside. One
        // subtraction leaves every ordinary voice exactly where a single wrap puts it.
        if (index >= length)
        {
            const double loopStart = (double) (length - loop);
            position = loopStart + std::fmod (position - loopStart, (double) loop);
            index = (std::int64_t) position;

            if (index >= length) // rounding at the very end of the loop
            {
                position = loopStart;
                index = length - loop;
            }
        }
    }

    p = start + index;

    if (index == length - 1)
        q = loop != 0 ? p + 1 - loop : p; // the frame after the last is the loop's first
    else
        q = p + 1;

    return true;
}

inline double interpolate (const std::int16_t* p, const std::int16_t* q, double position, std::int64_t index,
                           double gain, double envelope) noexcept
{
    return ((double) (*q - *p) * (position - (double) index) + *p) * gain * envelope;
}

// How many reads from `position` on stay clear of the sample's last frame, so that they need
// neither the wrap nor the end check. Kept two steps and a thousandth of a frame short of the
// limit: that covers the rounding of the repeated additions over a whole block.
inline int plainRun (double position, double limit, double step, int maxCount) noexcept
{
    const double room = limit - position - 1.0e-3;

    if (! (room > 0.0))
        return 0;

    const double n = room / step - 2.0;

    if (! (n >= 1.0))
        return 0;

    return n >= (double) maxCount ? maxCount : (int) n;
}

// One read the careful way (last frame, wrap, end of a sample without loop). Returns false
// when the channel has nothing more to play.
inline bool readCarefully (const Voice& voice, int c, double& position, float& destination, double gain, double envelope,
                    double step) noexcept
{
    std::int64_t index = 0;
    const std::int16_t* p = nullptr;
    const std::int16_t* q = nullptr;

    if (! prepareRead (voice, c, position, index, p, q))
        return false;

    destination += (float) interpolate (p, q, position, index, gain, envelope);
    position += step;
    return true;
}

// Both channels of a voice over a stretch where neither can reach its last frame, adding to
// interleaved right/left pairs. The same double arithmetic as interpolate(), two lanes at once.
enum class EnvelopeShape
{
    varying,  // one value per sample
    constant, // one value for the whole stretch
    unity     // constant 1: the multiplication is skipped, which changes no bit
};

// Lanes, one sample k per step (SSE2, two doubles):
//
//   pos       [ right read point | left read point ]
//   frames    p and p + 1 of each channel, loaded as one 32-bit word per channel
//   here/next [ right *p | left *p ]  /  [ right *p+1 | left *p+1 ]
//   value     (next - here) * fraction + here, * gain, * envelope[k]
//   store     two floats added to pairs[2k], pairs[2k + 1] (right, left)
template <EnvelopeShape shape>
void renderPlainPair (const std::int16_t* right, const std::int16_t* left, double* position, double step, double gain,
                      const double* envelope, float* pairs, int count) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128d pos = _mm_set_pd (position[1], position[0]);
    const __m128d stepV = _mm_set1_pd (step);
    const __m128d gainV = _mm_set1_pd (gain);
    const __m128d constantV = _mm_set1_pd (envelope[0]);

    for (int k = 0; k < count; ++k)
    {
        const __m128i index = _mm_cvttpd_epi32 (pos);
        const __m128d fraction = _mm_sub_pd (pos, _mm_cvtepi32_pd (index));
        std::int32_t r, l;
        std::memcpy (&r, right + _mm_cvtsi128_si32 (index), sizeof (r));
        std::memcpy (&l, left + _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)), sizeof (l));

        // 16-bit frames p and p + 1 of each channel, widened with their sign.
        __m128i frames = _mm_unpacklo_epi32 (_mm_cvtsi32_si128 (r), _mm_cvtsi32_si128 (l));
        frames = _mm_srai_epi32 (_mm_unpacklo_epi16 (frames, frames), 16);
        const __m128d here = _mm_cvtepi32_pd (_mm_shuffle_epi32 (frames, _MM_SHUFFLE (3, 1, 2, 0)));
        const __m128d next = _mm_cvtepi32_pd (_mm_shuffle_epi32 (frames, _MM_SHUFFLE (2, 0, 3, 1)));

        __m128d value = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (next, here), fraction), here);
        value = _mm_mul_pd (value, gainV);

        if constexpr (shape == EnvelopeShape::constant)
            value = _mm_mul_pd (value, constantV);
        else if constexpr (shape == EnvelopeShape::varying)
            value = _mm_mul_pd (value, _mm_set1_pd (envelope[k]));

        auto* pair = reinterpret_cast<__m64*> (pairs + 2 * k);
        _mm_storel_pi (pair, _mm_add_ps (_mm_loadl_pi (_mm_setzero_ps(), pair), _mm_cvtpd_ps (value)));
        pos = _mm_add_pd (pos, stepV);
    }

    _mm_storel_pd (position, pos);
    _mm_storeh_pd (position + 1, pos);
#else
    const std::int16_t* starts[2] = { right, left };

    for (int k = 0; k < count; ++k)
    {
        const double env = envelope[shape == EnvelopeShape::varying ? k : 0];

        for (int c = 0; c < 2; ++c)
        {
            const int index = (int) position[c];
            const std::int16_t* p = starts[c] + index;
            pairs[2 * k + c] += (float) interpolate (p, p + 1, position[c], index, gain, env);
            position[c] += step;
        }
    }
#endif
}

// One voice's plain stretch for the kernels that render two voices side by side.
struct PlainVoice
{
    const std::int16_t* frames[2]; // right, left
    const double* wideFrames[2];   // the same widened, for the wide lanes (null when missing)
    double* position;              // both read points, advanced in place
    double step;
    double gain;
    const double* envelope;        // one value per sample, or one for the stretch
};

// Two voices over a stretch where no read of either can reach its last frame: per sample, the
// first voice's pair is added before the second's, the order of the per-sample loop. Two read
// points advancing side by side keep the processor busy while each waits for its addition.
template <EnvelopeShape shape>
void renderPlainTwo (const PlainVoice& a, const PlainVoice& b, float* pairs, int count) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    auto read = [] (const PlainVoice& v, __m128d pos)
    {
        const __m128i index = _mm_cvttpd_epi32 (pos);
        const __m128d fraction = _mm_sub_pd (pos, _mm_cvtepi32_pd (index));
        std::int32_t r, l;
        std::memcpy (&r, v.frames[0] + _mm_cvtsi128_si32 (index), sizeof (r));
        std::memcpy (&l, v.frames[1] + _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)), sizeof (l));
        __m128i frames = _mm_unpacklo_epi32 (_mm_cvtsi32_si128 (r), _mm_cvtsi32_si128 (l));
        frames = _mm_srai_epi32 (_mm_unpacklo_epi16 (frames, frames), 16);
        const __m128d here = _mm_cvtepi32_pd (_mm_shuffle_epi32 (frames, _MM_SHUFFLE (3, 1, 2, 0)));
        const __m128d next = _mm_cvtepi32_pd (_mm_shuffle_epi32 (frames, _MM_SHUFFLE (2, 0, 3, 1)));
        return _mm_add_pd (_mm_mul_pd (_mm_sub_pd (next, here), fraction), here);
    };

    __m128d posA = _mm_loadu_pd (a.position), posB = _mm_loadu_pd (b.position);
    const __m128d stepA = _mm_set1_pd (a.step), stepB = _mm_set1_pd (b.step);
    const __m128d gainA = _mm_set1_pd (a.gain), gainB = _mm_set1_pd (b.gain);
    const __m128d constantA = _mm_set1_pd (a.envelope[0]), constantB = _mm_set1_pd (b.envelope[0]);

    for (int k = 0; k < count; ++k)
    {
        __m128d valueA = _mm_mul_pd (read (a, posA), gainA);
        __m128d valueB = _mm_mul_pd (read (b, posB), gainB);

        if constexpr (shape == EnvelopeShape::constant)
        {
            valueA = _mm_mul_pd (valueA, constantA);
            valueB = _mm_mul_pd (valueB, constantB);
        }
        else if constexpr (shape == EnvelopeShape::varying)
        {
            valueA = _mm_mul_pd (valueA, _mm_set1_pd (a.envelope[k]));
            valueB = _mm_mul_pd (valueB, _mm_set1_pd (b.envelope[k]));
        }

        auto* pair = reinterpret_cast<__m64*> (pairs + 2 * k);
        const __m128 sum = _mm_add_ps (_mm_loadl_pi (_mm_setzero_ps(), pair), _mm_cvtpd_ps (valueA));
        _mm_storel_pi (pair, _mm_add_ps (sum, _mm_cvtpd_ps (valueB)));
        posA = _mm_add_pd (posA, stepA);
        posB = _mm_add_pd (posB, stepB);
    }

    _mm_storeu_pd (a.position, posA);
    _mm_storeu_pd (b.position, posB);
#else
    for (int k = 0; k < count; ++k)
    {
        for (const PlainVoice* v : { &a, &b })
        {
            const double env = v->envelope[shape == EnvelopeShape::varying ? k : 0];

            for (int c = 0; c < 2; ++c)
            {
                const int index = (int) v->position[c];
                const std::int16_t* p = v->frames[c] + index;
                pairs[2 * k + c] += (float) interpolate (p, p + 1, v->position[c], index, v->gain, env);
                v->position[c] += v->step;
            }
        }
    }
#endif
}

#if CANTORIA_WIDE_LANES
// The same as renderPlainPair, two samples of both channels per step in four lanes. The read
// points still advance by one addition per sample, so every value comes out the same.
//
// Lanes, samples k and k + 1 per step (AVX2, four doubles):
//
//   p         [ right @k | left @k | right @k+1 | left @k+1 ]   (pos, pos + step)
//   frames    one 32-bit word per lane: frame p low, frame p + 1 high
//   value     (next - here) * fraction + here, * gain, * { env[k], env[k], env[k+1], env[k+1] }
//   store     four floats added to pairs[2k .. 2k + 3]: right, left of k, then of k + 1
template <EnvelopeShape shape>
__attribute__ ((target ("avx2"))) void renderPlainPairWide (const std::int16_t* right, const std::int16_t* left,
                                                             double* position, double step, double gain,
                                                             const double* envelope, float* pairs, int count) noexcept
{
    const __m128d stepV = _mm_set1_pd (step);
    const __m256d gainV = _mm256_set1_pd (gain);
    const __m256d constantV = _mm256_set1_pd (envelope[0]);
    __m128d pos = _mm_loadu_pd (position);
    int k = 0;

    for (; k + 1 < count; k += 2)
    {
        const __m128d following = _mm_add_pd (pos, stepV);
        const __m256d p = _mm256_insertf128_pd (_mm256_castpd128_pd256 (pos), following, 1);
        pos = _mm_add_pd (following, stepV);

        const __m128i index = _mm256_cvttpd_epi32 (p);
        const __m256d fraction = _mm256_sub_pd (p, _mm256_cvtepi32_pd (index));

        // Frame p in the low half of each 32-bit lane, frame p + 1 in the high half. (Plain
        // loads beat a gather here.)
        const auto low = (std::uint64_t) _mm_cvtsi128_si64 (index);
        const auto high = (std::uint64_t) _mm_extract_epi64 (index, 1);
        std::int32_t f0, f1, f2, f3;
        std::memcpy (&f0, right + (std::uint32_t) low, sizeof (f0));
        std::memcpy (&f1, left + (std::uint32_t) (low >> 32), sizeof (f1));
        std::memcpy (&f2, right + (std::uint32_t) high, sizeof (f2));
        std::memcpy (&f3, left + (std::uint32_t) (high >> 32), sizeof (f3));
        const __m128i frames = _mm_setr_epi32 (f0, f1, f2, f3);
        const __m256d here = _mm256_cvtepi32_pd (_mm_srai_epi32 (_mm_slli_epi32 (frames, 16), 16));
        const __m256d next = _mm256_cvtepi32_pd (_mm_srai_epi32 (frames, 16));

        __m256d value = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (next, here), fraction), here);
        value = _mm256_mul_pd (value, gainV);

        if constexpr (shape == EnvelopeShape::constant)
            value = _mm256_mul_pd (value, constantV);
        else if constexpr (shape == EnvelopeShape::varying)
            value = _mm256_mul_pd (value, _mm256_permute4x64_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (envelope + k)), 0x50));

        float* const out = pairs + 2 * k;
        _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), _mm256_cvtpd_ps (value)));
    }

    _mm_storeu_pd (position, pos);

    if (k < count)
        renderPlainPair<shape> (right, left, position, step, gain, shape == EnvelopeShape::varying ? envelope + k : envelope,
                                pairs + 2 * k, count - k);
}

// renderPlainTwo in four lanes, both channels of both voices at one sample, from the widened
// frames: each lane loads frames p and p + 1 as two doubles, and no frame needs converting.
//
//   pos       [ right A | left A | right B | left B ]
//   loads     [ p | p + 1 ] of each lane, paired across the halves, then split into here / next
//   value     (next - here) * fraction + here, * { gain A, gain A, gain B, gain B }, * envelopes
//   store     the pair of A, then the pair of B, added to pairs[2k], pairs[2k + 1]
template <EnvelopeShape shape>
__attribute__ ((target ("avx2"))) void renderPlainTwoWide (const PlainVoice& a, const PlainVoice& b, float* pairs,
                                                            int count) noexcept
{
    __m256d pos = _mm256_setr_pd (a.position[0], a.position[1], b.position[0], b.position[1]);
    const __m256d stepV = _mm256_setr_pd (a.step, a.step, b.step, b.step);
    const __m256d gainV = _mm256_setr_pd (a.gain, a.gain, b.gain, b.gain);
    const __m256d constantV = _mm256_setr_pd (a.envelope[0], a.envelope[0], b.envelope[0], b.envelope[0]);
    const double* const rightA = a.wideFrames[0];
    const double* const leftA = a.wideFrames[1];
    const double* const rightB = b.wideFrames[0];
    const double* const leftB = b.wideFrames[1];

    for (int k = 0; k < count; ++k)
    {
        // Read points are positive and below 2^31: truncation is what the int conversion gives.
        const __m128i index = _mm256_cvttpd_epi32 (pos);
        const __m256d fraction = _mm256_sub_pd (pos, _mm256_round_pd (pos, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));

        const auto low = (std::uint64_t) _mm_cvtsi128_si64 (index);
        const auto high = (std::uint64_t) _mm_extract_epi64 (index, 1);
        const __m256d rights = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (rightA + (std::uint32_t) low)),
                                                     _mm_loadu_pd (rightB + (std::uint32_t) high), 1);
        const __m256d lefts = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (leftA + (std::uint32_t) (low >> 32))),
                                                    _mm_loadu_pd (leftB + (std::uint32_t) (high >> 32)), 1);
        const __m256d here = _mm256_unpacklo_pd (rights, lefts);
        const __m256d next = _mm256_unpackhi_pd (rights, lefts);

        __m256d value = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (next, here), fraction), here);
        value = _mm256_mul_pd (value, gainV);

        if constexpr (shape == EnvelopeShape::constant)
            value = _mm256_mul_pd (value, constantV);
        else if constexpr (shape == EnvelopeShape::varying)
            value = _mm256_mul_pd (value, _mm256_set_m128d (_mm_set1_pd (b.envelope[k]), _mm_set1_pd (a.envelope[k])));

        const __m128 both = _mm256_cvtpd_ps (value);
        auto* pair = reinterpret_cast<__m64*> (pairs + 2 * k);
        const __m128 sum = _mm_add_ps (_mm_loadl_pi (_mm_setzero_ps(), pair), both);
        _mm_storel_pi (pair, _mm_add_ps (sum, _mm_movehl_ps (both, both)));
        pos = _mm256_add_pd (pos, stepV);
    }

    _mm_storeu_pd (a.position, _mm256_castpd256_pd128 (pos));
    _mm_storeu_pd (b.position, _mm256_extractf128_pd (pos, 1));
}
#endif
} // namespace cantoria::kernels
