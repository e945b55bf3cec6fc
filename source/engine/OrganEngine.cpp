#include "OrganEngine.h"

#include "RksDecoder.h"

#include <BinaryData.h>

#include <algorithm>
#include <climits>
#include <cmath>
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

namespace cantoria
{
namespace
{
// Full scale of a 16-bit frame at gain 0.5 to the working buffers' level.
constexpr float mixScale = 1.5130093e-5f;
// 2 pi rounded to single precision: the tremolo's phase factor.
constexpr double tremoloTwoPi = 6.2831854820251465;

void addAge (Voice& voice, int samples) noexcept
{
    voice.age = voice.age > INT_MAX - samples ? INT_MAX : voice.age + samples;
}

// The pitch wheel bends linearly in frequency: half speed at its lowest, double at its highest.
float wheelBend (float wheel) noexcept
{
    return wheel >= 0.5f ? 1.0f + 2.0f * (wheel - 0.5f) : 1.0f + (wheel - 0.5f);
}

// The read of one frame that may have to leave the plain path: at the sample's last frame, past
// it, or for a voice whose step is larger than its loop. Returns false when a sample without a
// loop has played to its end (the channel then stays silent and stops moving).
bool prepareRead (const Voice& voice, int c, double& position, std::int64_t& index, const std::int16_t*& p,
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
} // namespace

OrganEngine::OrganEngine (ParameterSet& parameters, juce::MidiKeyboardState* keyboard)
    : params (parameters), keyboardState (keyboard)
{
#if CANTORIA_WIDE_LANES
    __builtin_cpu_init();
    wideLanes = __builtin_cpu_supports ("avx2");
#endif
}

int OrganEngine::usableSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate >= (double) kMinSampleRate && sampleRate < (double) kMaxSampleRate + 1.0))
        return 0;

    return (int) sampleRate;
}

//==============================================================================
void OrganEngine::reset (double sampleRate)
{
    if (keyboardState != nullptr)
    {
        CANTORIA_REALTIME_EXEMPT; // the keyboard state's own lock (reset after a rate change)
        keyboardState->reset();
    }

    clearVoices (melodyVoices);
    clearVoices (chordVoices);
    sustainPedal = false;
    tremoloPhase = 0.0;
    storedSampleRate = usableSampleRate (sampleRate);
    effects.reset (storedSampleRate);
}

bool OrganEngine::loadSampleBanks()
{
    clearVoices (melodyVoices);
    clearVoices (chordVoices);

    // The banks are compiled in; a build without them simply plays silence.
    int size = 0;

    if (const char* data = BinaryData::getNamedResource ("_2_tsl_full_2_rks", size); data != nullptr && size > 0)
        decodeRks (data, (std::size_t) size, rightBank);

    if (const char* data = BinaryData::getNamedResource ("_1_tsl_full_1_rks", size); data != nullptr && size > 0)
        decodeRks (data, (std::size_t) size, leftBank);

    return true;
}

//==============================================================================
int OrganEngine::chooseSample (int note, int velocity) const noexcept
{
    const int count = juce::jlimit (0, kMaxSamples, (int) rightBank.count);
    int best = 16512;
    int bestIndex = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& header = rightBank.headers[i];
        const int distance = 10 * std::abs (note - (int) header.rootNote) + std::abs (velocity - (int) header.layerVelocity);

        if (distance < best) // ties keep the lower index
        {
            best = distance;
            bestIndex = i;
        }
    }

    return bestIndex;
}

int OrganEngine::findVoiceSlot (VoicePool& pool, int note) noexcept
{
    int sounding = 0;

    for (auto& voice : pool)
    {
        if (! voice.active)
            continue;

        ++sounding;

        // The same note struck again: the earlier voice fades quickly once released.
        if (voice.note == note)
        {
            voice.fastRelease = true;
            voice.age = 0;
        }
    }

    if (sounding > kStealThreshold)
    {
        Voice* oldest = nullptr;

        for (auto& voice : pool)
            if (voice.active && voice.age > 0 && (oldest == nullptr || voice.age > oldest->age))
                oldest = &voice;

        if (oldest != nullptr)
        {
            oldest->fastRelease = true;
            oldest->age = 0;
        }
    }

    for (int i = 0; i < (int) pool.size(); ++i)
        if (! pool[(size_t) i].active)
            return i;

    return -1;
}

void OrganEngine::startNote (VoicePool& pool, int note, int velocity) noexcept
{
    if (velocity == 0)
    {
        releaseNote (pool, note);
        return;
    }

    // Without a usable host rate nothing could play in tune: the note is dropped.
    if (storedSampleRate <= 0)
        return;

    const int slot = findVoiceSlot (pool, note);

    if (slot < 0)
        return;

    startVoice (pool[(size_t) slot], note, velocity, chooseSample (note, velocity));
}

void OrganEngine::startVoice (Voice& voice, int note, int velocity, int m) noexcept
{
    const auto& right = rightBank.headers[m];

    voice.note = (std::int16_t) note;
    voice.gain = 0.5 * velocity / 127.0;
    voice.pitchRatio = std::pow (2.0, ((float) note - (float) right.rootNote) / 12.0) * 440.0 / 454.0;
    voice.rateRatio = right.samplePeriod > 0.0 ? 1.0 / (storedSampleRate * right.samplePeriod) : 0.0;

    // The left bank's header m is taken as the right's twin; both banks list the same recordings.
    const SampleBank* banks[2] = { &rightBank, &leftBank };

    for (int c = 0; c < 2; ++c)
    {
        const auto& bank = *banks[c];
        const auto& header = bank.headers[m];
        const std::int16_t* const memoryEnd = bank.memory + kBankFrames;
        const bool usable = m < bank.count && header.data != nullptr && header.length > 0
                            && header.data >= bank.memory && header.length <= memoryEnd - header.data;

        voice.start[c] = usable ? header.data : nullptr;
        voice.last[c] = usable ? header.data + header.length - 1 : nullptr;
        // A loop must lie inside its sample; anything else plays the sample once.
        voice.loopLength[c] = usable && header.looped && header.loopLength > 0 && header.loopLength <= header.length
                                  ? (std::uint32_t) header.loopLength
                                  : 0u;
        voice.position[c] = 0.0;
    }

    voice.stage = EnvelopeStage::Attack;
    voice.envelope = 0.0;
    voice.age = 0;
    voice.fastRelease = false;
    voice.active = true;
}

void OrganEngine::releaseNote (VoicePool& pool, int note) noexcept
{
    for (auto& voice : pool)
        if (voice.active && voice.note == note)
            voice.stage = EnvelopeStage::Release;
}

void OrganEngine::clearVoices (VoicePool& pool) noexcept
{
    for (auto& voice : pool)
    {
        voice.active = false;
        voice.envelope = 0.0;
    }
}

void OrganEngine::releaseAllVoicesFast() noexcept
{
    for (auto* pool : { &melodyVoices, &chordVoices })
    {
        for (auto& voice : *pool)
        {
            voice.stage = EnvelopeStage::Release;
            voice.fastRelease = true;
        }
    }

    heldChordKeys.clearQuick();
}

//==============================================================================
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
    steps.fastReleaseStep = dt / 0.01f;
    steps.releaseStep = release == 0.0f ? steps.fastReleaseStep : dt / (envelopeTimeScale * release);
    return steps;
}

void OrganEngine::advanceEnvelope (Voice& voice, float a, float d, float s, float r) noexcept
{
    const float dt = 1.0f / (float) storedSampleRate;
    addAge (voice, 1);

    switch (voice.stage)
    {
        case EnvelopeStage::Attack:
            if (a == 0.0f)
            {
                voice.envelope = 1.0;
                voice.stage = EnvelopeStage::Decay;
            }
            else
            {
                voice.envelope += dt / (envelopeTimeScale * a);

                if (voice.envelope >= 1.0)
                {
                    voice.envelope = 1.0;
                    voice.stage = EnvelopeStage::Decay;
                }
            }
            break;

        case EnvelopeStage::Decay:
            if (d == 0.0f)
            {
                voice.envelope = s;
                voice.stage = EnvelopeStage::Sustain;
            }
            else
            {
                voice.envelope -= dt / (envelopeTimeScale * d);

                if (voice.envelope <= s)
                {
                    voice.envelope = s;
                    voice.stage = EnvelopeStage::Sustain;
                }
            }
            break;

        case EnvelopeStage::Sustain:
            voice.envelope = s; // a change of the sustain level is heard at once
            break;

        case EnvelopeStage::Release:
        {
            const float fallTime = (voice.fastRelease || r == 0.0f) ? 0.01f : envelopeTimeScale * r;

            if (! voice.fastRelease && sustainPedal)
                break;

            voice.envelope -= dt / fallTime;

            if (voice.envelope <= 0.0)
            {
                voice.active = false;
                voice.envelope = 0.0;
            }
            break;
        }
    }
}

void OrganEngine::renderVoiceChannel (Voice& voice, float& destination, int c) noexcept
{
    if (voice.start[c] == nullptr)
        return;

    double& position = voice.position[c];
    std::int64_t index = 0;
    const std::int16_t* p = nullptr;
    const std::int16_t* q = nullptr;

    if (! prepareRead (voice, c, position, index, p, q))
        return;

    destination += (float) interpolate (p, q, position, index, voice.gain, voice.envelope);
    position += wheelBend (pitchWheel) * voice.pitchRatio * voice.rateRatio;
}

//==============================================================================
// The envelope of one voice over `count` samples into envelopeBuffer, the same steps as
// advanceEnvelope. Returns how many samples the voice is read for: all of them, or up to and
// including the one in which it falls silent. `constant` tells that every value is the same.
int OrganEngine::runEnvelope (Voice& voice, int count, bool& constant) noexcept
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

namespace
{
// How many reads from `position` on stay clear of the sample's last frame, so that they need
// neither the wrap nor the end check. Kept two steps and a thousandth of a frame short of the
// limit: that covers the rounding of the repeated additions over a whole block.
int plainRun (double position, double limit, double step, int maxCount) noexcept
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
bool readCarefully (const Voice& voice, int c, double& position, float& destination, double gain, double envelope,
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

#if CANTORIA_WIDE_LANES
// The same as renderPlainPair, two samples of both channels per step in four lanes. The read
// points still advance by one addition per sample, so every value comes out the same.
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
#endif
} // namespace

void OrganEngine::renderVoiceBlock (Voice& voice, float* pairs, int count, double step) noexcept
{
    bool constant = false;
    const int samples = runEnvelope (voice, count, constant);
    const double gain = voice.gain;
    const double* const envelope = envelopeBuffer;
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

void OrganEngine::renderVoices (float* right, float* left, int count) noexcept
{
    count = juce::jlimit (0, kMaxBlock, count);
    std::fill (mixPairs, mixPairs + 2 * count, 0.0f);

    if (count > 0 && storedSampleRate > 0)
    {
        blockSteps = envelopeSteps (params.attack->get(), params.decay->get(), params.sustain->get(), params.release->get());
        const float bend = wheelBend (pitchWheel);

        // Slot by slot, melody before chord, as the per-sample loop adds them: every sum comes
        // out in the same order.
        for (int j = 0; j < kVoicesPerPool; ++j)
        {
            if (auto& voice = melodyVoices[(size_t) j]; voice.active)
                renderVoiceBlock (voice, mixPairs, count, bend * voice.pitchRatio * voice.rateRatio);

            if (auto& voice = chordVoices[(size_t) j]; voice.active)
                renderVoiceBlock (voice, mixPairs, count, bend * voice.pitchRatio * voice.rateRatio);
        }
    }

    for (int k = 0; k < count; ++k)
    {
        right[k] = mixPairs[2 * k];
        left[k] = mixPairs[2 * k + 1];
    }
}

//==============================================================================
void OrganEngine::handleController (int controller, int value) noexcept
{
    if (controllerHandler.handle == nullptr)
        return;

    CANTORIA_REALTIME_EXEMPT; // the framework's host-notifying parameter setters of the controller map
    controllerHandler.handle (controllerHandler.context, controller, value, params);
}

void OrganEngine::noteOn (int channel, int key, int velocity) noexcept
{
    if (learnArmed)
    {
        learnArmed = false;

        // Cleared only if still requested: a cancel from the editor in between wins.
        if (splitLearnPending.exchange (false, std::memory_order_acq_rel))
        {
            CANTORIA_REALTIME_EXEMPT; // the framework's host-notifying setter of split_note
            *params.splitNote = key;
        }
    }

    routeNote (channel, key, velocity, false);
}

void OrganEngine::noteOff (int channel, int key, int velocity) noexcept
{
    routeNote (channel, key, velocity, true);
}

// Note-on and note-off take the same route: by split key, or by channel with both halves
// answering when the two channel parameters are equal.
void OrganEngine::routeNote (int channel, int key, int velocity, bool isNoteOff) noexcept
{
    const int transpose = params.transpose->get();
    const int melodyNote = key + 12 * params.octaveHigh->get() + transpose;
    const auto chordNote = (std::uint8_t) (key + 12 * params.octaveLow->get() + transpose);
    const int chordVelocityNow = (int) ((float) velocity * params.chordVolume->get());

    const auto playMelody = [&]
    {
        if (isNoteOff)
            releaseNote (melodyVoices, melodyNote);
        else
            startNote (melodyVoices, melodyNote, velocity);
    };

    if (ParameterSet::isOn (params.splitActive))
    {
        if (key < params.splitNote->get())
            updateChord (chordNote, chordVelocityNow, isNoteOff);
        else
            playMelody();
        return;
    }

    if (channel == params.highChannel->get())
        playMelody();

    if (channel == params.lowChannel->get())
        updateChord (chordNote, chordVelocityNow, isNoteOff);
}

void OrganEngine::handleMidi (juce::MidiBuffer& midiMessages) noexcept
{
    for (const auto event : midiMessages)
    {
        if (event.numBytes < 1 || event.data == nullptr)
            continue;

        const int status = event.data[0];
        const int d1 = event.numBytes > 1 ? event.data[1] & 0x7f : 0;
        const int d2 = event.numBytes > 2 ? event.data[2] & 0x7f : 0;
        const int kind = status & 0xf0;
        const int channel = status < 0xf0 ? (status & 0x0f) + 1 : 0;

        switch (kind)
        {
            case 0x90:
                if (d2 > 0)
                    noteOn (channel, d1, d2);
                else
                    noteOff (channel, d1, d2);
                break;

            case 0x80:
                noteOff (channel, d1, d2);
                break;

            case 0xe0:
                pitchWheel = (float) (d1 | (d2 << 7)) * (1.0f / 16384.0f);
                break;

            case 0xc0:
                clearVoices (melodyVoices);
                clearVoices (chordVoices);
                break;

            case 0xb0:
                if (d1 == 123 || d1 == 120)
                {
                    for (auto* pool : { &melodyVoices, &chordVoices })
                    {
                        for (auto& voice : *pool)
                        {
                            voice.stage = EnvelopeStage::Release;

                            if (d1 == 120)
                                voice.fastRelease = true;
                        }
                    }
                }

                if (d1 == 64)
                    sustainPedal = d2 >= 64;
                else
                    handleController (d1, d2);
                break;

            default:
                break; // aftertouch, system messages
        }
    }

    midiMessages.clear(); // the plug-in emits no MIDI; clearing keeps the buffer's storage
}

void OrganEngine::updateChord (std::uint8_t note, int velocity, bool isNoteOff) noexcept
{
    if (! isNoteOff && heldChordKeys.isFull())
        return; // a flood of note-ons without note-offs: the extra keys are dropped

    for (const auto n : chordNotes)
        releaseNote (chordVoices, n);

    if (isNoteOff)
    {
        velocity = chordVelocity;
        heldChordKeys.removeFirstMatchingValue (note);
    }
    else
    {
        chordVelocity = (std::uint8_t) velocity;
        heldChordKeys.addSorted (note);
    }

    if (heldChordKeys.isEmpty() || heldChordKeys.getFirst() == 0)
        return;

    const auto h0 = heldChordKeys.getUnchecked (0);

    switch (heldChordKeys.size())
    {
        case 1:
            chordNotes[0] = h0;
            chordNotes[1] = (std::uint8_t) (h0 + 4);
            chordNotes[2] = (std::uint8_t) (h0 + 7);
            break;

        case 2: // the second key only turns the chord minor
            chordNotes[0] = h0;
            chordNotes[1] = (std::uint8_t) (h0 + 3);
            chordNotes[2] = (std::uint8_t) (h0 + 7);
            break;

        default:
            chordNotes[0] = h0;
            chordNotes[1] = heldChordKeys.getUnchecked (1);
            chordNotes[2] = heldChordKeys.getUnchecked (2);
            break;
    }

    chordNotes[3] = (std::uint8_t) (h0 + 12);

    for (const auto n : chordNotes)
        startNote (chordVoices, n, velocity);
}

//==============================================================================
void OrganEngine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double sampleRate,
                                int numOutputChannels) noexcept CANTORIA_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    // The instrument has no audio input: whatever the host passes in is replaced.
    buffer.clear();

    if (keyboardState != nullptr)
    {
        CANTORIA_REALTIME_EXEMPT; // the keyboard state's own lock, shared with the on-screen keyboard
        keyboardState->processNextMidiBuffer (midi, 0, numSamples, true);
    }

    if (panicRequested.exchange (false, std::memory_order_acq_rel))
        releaseAllVoicesFast();

    learnArmed = splitLearnPending.load (std::memory_order_acquire);
    handleMidi (midi);
    learnArmed = false;

    const int rate = usableSampleRate (sampleRate);

    if (rate > 0)
        effects.switchOnCheck (ParameterSet::isOn (params.eqOn), sampleRate);

    if (rate != storedSampleRate)
        reset (sampleRate);

    if (storedSampleRate <= 0)
        return; // an unusable rate plays silence

    EffectSettings settings;
    settings.eqOn = ParameterSet::isOn (params.eqOn);
    settings.eqLow = params.eqLow->get();
    settings.eqMid = params.eqMid->get();
    settings.eqHigh = params.eqHigh->get();
    settings.chorusOn = ParameterSet::isOn (params.chorusOn);
    settings.chorusMix = params.chorusMix->get();
    settings.chorusSpeed = params.chorusSpeed->get();
    settings.reverbOn = ParameterSet::isOn (params.reverbOn);
    settings.roomSize = params.roomSize->get();
    settings.reverbMix = params.reverbMix->get();
    settings.tail = params.reverbTail->get();
    settings.reflection = params.reverbReflection->get();

    const float exponent = (params.mainOut->get() * 40.0f - 30.0f) * 0.05f;
    const auto outputGain = (float) std::pow (10.0, (double) exponent);
    const bool copyToOutput = numOutputChannels == 2 && buffer.getNumChannels() >= 2;

    // Longer host blocks than the working buffers go in slices; MIDI was taken up once above.
    for (int offset = 0; offset < numSamples; offset += kMaxBlock)
        renderSlice (buffer, offset, std::min (kMaxBlock, numSamples - offset), sampleRate, settings, outputGain,
                     copyToOutput);
}

void OrganEngine::renderSlice (juce::AudioBuffer<float>& buffer, int offset, int count, double sampleRate,
                               const EffectSettings& settings, float outputGain, bool copyToOutput) noexcept
{
    renderVoices (mixRight, mixLeft, count);

    for (int i = 0; i < count; ++i)
    {
        mixLeft[i] *= mixScale;
        mixRight[i] *= mixScale;
    }

    effects.process (mixLeft, mixRight, count, settings, sampleRate);

    for (int i = 0; i < count; ++i)
        mixLeft[i] *= outputGain;

    for (int i = 0; i < count; ++i)
        mixRight[i] *= outputGain;

    // The tremolo parameters are read afresh for every sample.
    for (int i = 0; i < count; ++i)
    {
        double gainLeft = 1.0;
        double gainRight = 1.0;

        if (ParameterSet::isOn (params.tremOn))
        {
            tremoloPhase += (float) (params.tremSpeed->get() / sampleRate);

            if (tremoloPhase > 1.0)
                tremoloPhase -= std::floor (tremoloPhase); // one cycle for every ordinary speed

            const double a = (std::sin (tremoloPhase * tremoloTwoPi) + 1.0) * 0.5;
            const float depth = params.tremAmplitude->get();
            gainLeft = 1.0 - depth * a;
            gainRight = ParameterSet::isOn (params.tremStereo) ? 1.0 - (1.0 - a) * depth : gainLeft;
        }

        mixLeft[i] = (float) (mixLeft[i] * gainLeft);
        mixRight[i] = (float) (mixRight[i] * gainRight);
    }

    if (copyToOutput)
    {
        buffer.copyFrom (0, offset, mixLeft, count);
        buffer.copyFrom (1, offset, mixRight, count);
    }
}
} // namespace cantoria
