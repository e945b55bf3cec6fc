#include "effects/Reverb.h"

#include "effects/Sleep.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#if defined(_WIN32)
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
 #include <sys/mman.h>
#else
 #include <cstdlib>
#endif

namespace cantoria
{
namespace
{
// The longest delay the room size can ask for: 0.3 s.
constexpr double longestDelaySeconds = 0.3;

// Lines for rates up to 192 kHz: 0.3 s, one loop block and the interpolation's extra sample.
constexpr int defaultLineLength = 65536;
constexpr int defaultEchoLength = 4096;
constexpr int longestLineLength = 65536;

// The delay glides like a one-pole filter of this time constant (2000 samples at 48 kHz), and
// never faster than this many samples per sample: the sound read from a moving delay is
// bent in pitch by at most a quarter either way, and its steps grow by at most a quarter.
constexpr double glideSeconds = 2000.0 / 48000.0;
constexpr double fastestGlide = 0.25;
// Closer than this to its target, a delay rests on it: whole samples, read without blending.
constexpr double restingDistance = 1.0e-3;

// Host rates are truncated to whole samples per second. Anything not positive counts as 0;
// absurdly high rates are capped so that no delay in samples overflows an int.
float wholeSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return 0.0f;

    return (float) (int) std::min (sampleRate, 1.0e9);
}

float roomScaleOf (int roomSizeCode) noexcept
{
    // A negative code would ask for delays into the future; the instrument passes 10..100.
    return std::clamp ((float) ((double) roomSizeCode * 0.00294), 0.0f, 0.3f);
}

float feedbackFor (float stageGain, float reflection) noexcept
{
    return (float) ((double) (stageGain * reflection) / 0.828);
}

// A stage's target delay in whole samples.
float targetDelay (int length, float roomScale, float fs) noexcept
{
    return std::floor (fs * ((float) length * roomScale / 1618.0f));
}

// The up to two runs of `count` consecutive positions of a ring of mask + 1 samples from
// `start`: run (position in the chunk, position in the ring, length). Plain runs, unlike
// masked indices, let the compiler use vectors.
template <typename Run>
void forEachRun (unsigned start, unsigned mask, int count, Run&& run) noexcept
{
    const unsigned first = start & mask;
    const int head = (int) std::min ((unsigned) count, mask + 1 - first);
    run (0, first, head);

    if (head < count)
        run (head, 0u, count - head);
}

// A glide's values for the chunk; a resting one gives its target, as next() would.
void fillFrom (Glide& glide, float* values, int count) noexcept
{
    if (glide.isGliding())
        for (int i = 0; i < count; ++i)
            values[i] = glide.next();
    else
        std::fill (values, values + count, glide.next());
}

int powerOfTwoAtLeast (double n) noexcept
{
    int p = 1;

    while ((double) p < n && p < (1 << 30))
        p <<= 1;

    return p;
}
} // namespace

Reverb::ZeroedPages::ZeroedPages (std::size_t bytes) : size (bytes)
{
    if (bytes == 0)
        return;

#if defined(_WIN32)
    memory = VirtualAlloc (nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#elif defined(__unix__) || defined(__APPLE__)
    memory = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (memory == MAP_FAILED)
        memory = nullptr;
#else
    memory = std::calloc (bytes, 1);
#endif

    if (memory == nullptr)
        throw std::bad_alloc();
}

Reverb::ZeroedPages::ZeroedPages (ZeroedPages&& other) noexcept
    : memory (std::exchange (other.memory, nullptr)), size (std::exchange (other.size, 0))
{
}

Reverb::ZeroedPages& Reverb::ZeroedPages::operator= (ZeroedPages&& other) noexcept
{
    if (this != &other)
    {
        this->~ZeroedPages();
        memory = std::exchange (other.memory, nullptr);
        size = std::exchange (other.size, 0);
    }

    return *this;
}

Reverb::ZeroedPages::~ZeroedPages()
{
    if (memory == nullptr)
        return;

#if defined(_WIN32)
    VirtualFree (memory, 0, MEM_RELEASE);
#elif defined(__unix__) || defined(__APPLE__)
    munmap (memory, size);
#else
    std::free (memory);
#endif
    memory = nullptr;
}

int Reverb::loopBlock (double sampleRate) noexcept
{
    const double samples = std::round ((double) wholeSampleRate (sampleRate) * (kReferenceLoopBlock / kReferenceRate));
    return (int) std::clamp (samples, 1.0, (double) kMaxBlock);
}

Reverb::Reverb()
{
    resize (defaultLineLength, defaultEchoLength);
}

void Reverb::prepare (double sampleRate)
{
    const int loop = loopBlock (sampleRate);
    const double wanted = longestDelaySeconds * (double) wholeSampleRate (sampleRate) + 2.0 + loop;
    resize (std::min (powerOfTwoAtLeast (wanted), longestLineLength), powerOfTwoAtLeast (2.0 * loop));
}

void Reverb::resize (int lines, int echoes)
{
    // A new block rather than a resized one: a shorter line gives its memory back. Taken before
    // the old one goes, so that a failure leaves the stages as they were.
    storage = ZeroedPages ((std::size_t) (numCombs + numAllPasses) * (std::size_t) (lines + echoes) * sizeof (float));
    float* next = storage.floats();

    for (auto* stages : { combs, allPasses })
    {
        const int n = stages == combs ? numCombs : numAllPasses;

        for (int k = 0; k < n; ++k)
        {
            stages[k].line = next;
            stages[k].echoes = next + lines;
            next += lines + echoes;
        }
    }

    lineLength = lines;
    echoLength = echoes;
    written = false;
    clear();
}

void Reverb::clear() noexcept
{
    for (auto* stages : { combs, allPasses })
    {
        const int n = stages == combs ? numCombs : numAllPasses;

        for (int k = 0; k < n; ++k)
        {
            auto& s = stages[k];

            if (written)
            {
                std::fill (s.line, s.line + lineLength, 0.0f);
                std::fill (s.echoes, s.echoes + echoLength, 0.0f);
            }

            s.delay = 0.0;
            s.fresh = true;
        }
    }

    written = false;
    silentFor = lineLength + echoLength;
    at = 0;
    mixGlide.forget();
    tailGlide.forget();
    reflectionGlide.forget();
}

void Reverb::process (float* samples, int count, int roomSizeCode, float mix, float tail, double sampleRate, float reflection) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    written = true;
    const int ramp = Glide::samplesFor (kLevelGlideSeconds, sampleRate);
    mixGlide.setTarget (mix, ramp);
    tailGlide.setTarget (tail, ramp);
    reflectionGlide.setTarget (reflection, ramp);

    const float fs = wholeSampleRate (sampleRate);
    const float roomScale = roomScaleOf (roomSizeCode);
    // A chunk never reaches past one loop block: its feedback was all given out before it.
    const int loop = std::min (loopBlock (sampleRate), echoLength / 2);

    asleep = canSleep (samples, count, roomScale, fs, loop);

    if (asleep)
    {
        at = (at + (unsigned) count) & ((unsigned) lineLength - 1);
        return;
    }

    glideCoefficient = fs > 0.0f ? 1.0 - std::exp (-1.0 / (glideSeconds * (double) fs)) : 1.0;

    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, loop);
        processChunk (samples + done, n, roomScale, fs, loop);
        done += n;
    }
}

bool Reverb::canSleep (const float* samples, int count, float roomScale, float fs, int loop) const noexcept
{
    if (neverSleep || silentFor < lineLength + echoLength || mixGlide.isGliding() || tailGlide.isGliding()
        || reflectionGlide.isGliding())
        return false;

    // Silence through finite weights adds up to +0.0 on the +0.0 input.
    for (const float setting : { mixGlide.getTarget(), tailGlide.getTarget(), reflectionGlide.getTarget() })
        if (! std::isfinite (setting))
            return false;

    // Each delay stays where it is through chunks of any length up to the loop block.
    const double longest = (double) (lineLength - loop - 1);
    const auto resting = [&] (const Stage& stage, int length)
    {
        const double target = targetDelay (length, roomScale, fs);
        return ! stage.fresh && stage.delay == target && target <= longest;
    };

    for (int k = 0; k < numCombs; ++k)
        if (! resting (combs[k], combLengths[k]))
            return false;

    for (int k = 0; k < numAllPasses; ++k)
        if (! resting (allPasses[k], allPassLengths[k]))
            return false;

    return isSilent (samples, count);
}

void Reverb::readDelayed (Stage& stage, float target, int count, float* out) noexcept
{
    const unsigned mask = (unsigned) lineLength - 1;
    // The oldest sample still in the line once the chunk is in: delays beyond it read it.
    const double longest = (double) (lineLength - count - 1);
    const double goal = std::min ((double) target, longest);

    if (stage.fresh)
    {
        stage.delay = goal;
        stage.fresh = false;
    }

    const float* line = stage.line;
    double delay = stage.delay;

    // At rest on a whole number of samples: a plain copy of the line.
    if (delay == goal && goal == std::floor (goal))
    {
        forEachRun (at - (unsigned) (int) goal, mask, count,
                    [&] (int i, unsigned from, int length) { std::copy (line + from, line + from + length, out + i); });
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        if (delay != goal)
        {
            const double move = std::clamp ((goal - delay) * glideCoefficient, -fastestGlide, fastestGlide);
            delay = std::abs (goal - (delay + move)) < restingDistance ? goal : delay + move;
        }

        delay = std::min (delay, longest);
        const int whole = (int) delay;
        const float fraction = (float) (delay - whole);
        const float a = line[(at + (unsigned) i - (unsigned) whole) & mask];

        if (fraction == 0.0f)
        {
            out[i] = a;
        }
        else
        {
            const float b = line[(at + (unsigned) i - (unsigned) whole - 1u) & mask];
            out[i] = a + (b - a) * fraction;
        }
    }

    stage.delay = delay;
}

void Reverb::processChunk (float* x, int n, float roomScale, float fs, int loop) noexcept
{
    const unsigned lineMask = (unsigned) lineLength - 1;
    const unsigned echoMask = (unsigned) echoLength - 1;
    const unsigned echoAt = at & echoMask;
    const unsigned back = (unsigned) loop;

    // While the reflection rests, every sample's feedback gain is the same: worked out once.
    const bool reflectionSteady = ! reflectionGlide.isGliding();

    fillFrom (mixGlide, mixes, n);
    fillFrom (tailGlide, tails, n);
    fillFrom (reflectionGlide, reflections, n);

    for (int i = 0; i < n; ++i)
        combWeights[i] = 1.0f - tails[i];

    bool heard = false;

    // This chunk's input of a stage: what it gave out one loop ago, fed back, plus `in`; into
    // its line.
    auto feed = [&] (Stage& s, float stageGain, const float* in)
    {
        const float* echoes = s.echoes;
        const float steadyGain = feedbackFor (stageGain, reflections[0]);

        forEachRun (echoAt - back, echoMask, n, [&] (int start, unsigned from, int length)
        {
            const float* echo = echoes + from;
            float* into = input + start;
            const float* added = in + start;

            if (reflectionSteady)
                for (int i = 0; i < length; ++i)
                    into[i] = echo[i] * steadyGain + added[i];
            else
                for (int i = 0; i < length; ++i)
                    into[i] = echo[i] * feedbackFor (stageGain, reflections[start + i]) + added[i];
        });

        int any = 0;

        for (int i = 0; i < n; ++i)
        {
            input[i] = std::fabs (input[i]) < kSilenceFloor ? 0.0f : input[i];
            any |= input[i] != 0.0f ? 1 : 0;
        }

        heard |= any != 0;
        forEachRun (at, lineMask, n, [&] (int i, unsigned to, int length) { std::copy (input + i, input + i + length, s.line + to); });
    };
    const auto keepEchoes = [&] (float* echoes)
    { forEachRun (echoAt, echoMask, n, [&] (int i, unsigned to, int length) { std::copy (delayed + i, delayed + i + length, echoes + to); }); };

    // Every comb reads the chunk as it came in; their outputs add up in `sum`, in order.
    std::copy (x, x + n, sum);

    for (int k = 0; k < numCombs; ++k)
    {
        auto& comb = combs[k];
        float* echoes = comb.echoes;
        feed (comb, combGains[k], x);
        readDelayed (comb, targetDelay (combLengths[k], roomScale, fs), n, delayed);

        keepEchoes (echoes);

        for (int i = 0; i < n; ++i)
            sum[i] = ((delayed[i] * 0.25f) * mixes[i]) * combWeights[i] + sum[i];
    }

    std::copy (sum, sum + n, x);

    for (int k = 0; k < numAllPasses; ++k)
    {
        auto& allPass = allPasses[k];
        float* echoes = allPass.echoes;
        feed (allPass, allPassGain, x);
        readDelayed (allPass, targetDelay (allPassLengths[k], roomScale, fs), n, delayed);
        const float steadyGain = feedbackFor (allPassGain, reflections[0]);

        keepEchoes (echoes);

        if (reflectionSteady)
            for (int i = 0; i < n; ++i)
                x[i] = (((input[i] * steadyGain + delayed[i]) * 0.25f) * mixes[i]) * tails[i] + x[i];
        else
            for (int i = 0; i < n; ++i)
                x[i] = (((input[i] * feedbackFor (allPassGain, reflections[i]) + delayed[i]) * 0.25f) * mixes[i]) * tails[i] + x[i];
    }

    at = (at + (unsigned) n) & lineMask;
    silentFor = heard ? 0 : std::min (silentFor + n, lineLength + echoLength);
}

double Reverb::tailSeconds (int roomSizeCode, float mix, float tail, float reflection, double sampleRate) noexcept
{
    const float fs = wholeSampleRate (sampleRate);

    if (! (mix != 0.0f) || ! std::isfinite (mix) || ! (fs > 0.0f))
        return 0.0;

    const float roomScale = roomScaleOf (roomSizeCode);
    const double loop = (double) loopBlock (sampleRate) / fs;

    // A stage's sound falls by its feedback gain once per loop: its delay plus the loop block.
    // One loop more covers what is still in the line when the input stops.
    struct StageTail
    {
        double delaySeconds, fallSeconds;
    };
    auto stage = [&] (int length, float gain)
    {
        const double delay = (double) targetDelay (length, roomScale, fs) / fs;
        const double g = std::abs ((double) feedbackFor (gain, reflection));
        const double period = delay + loop;

        if (! (g > 0.0)) // a plain delay: silent once its line has played out
            return StageTail { delay, delay };
        if (! (g < 1.0))
            return StageTail { delay, kMaxTailSeconds };

        return StageTail { delay, period * (3.0 / -std::log10 (g) + 1.0) };
    };

    // The all-passes run in series after the combs: each passes its input on at once and its
    // delayed copy later, so the chain adds its delays to whatever rings before it, and the
    // slowest one rings on by itself.
    double chainDelays = 0.0, chainRinging = 0.0;
    for (int k = 0; k < numAllPasses; ++k)
    {
        const auto s = stage (allPassLengths[k], allPassGain);
        chainDelays += s.delaySeconds;
        chainRinging = std::max (chainRinging, s.fallSeconds - s.delaySeconds);
    }

    const bool combsHeard = tail != 1.0f, allPassesHeard = tail != 0.0f;
    double seconds = 0.0;

    if (combsHeard)
        for (int k = 0; k < numCombs; ++k)
            seconds = std::max (seconds, stage (combLengths[k], combGains[k]).fallSeconds + (allPassesHeard ? chainDelays : 0.0));

    if (allPassesHeard)
        seconds = std::max (seconds, chainDelays + chainRinging);

    return std::min (seconds, kMaxTailSeconds);
}
} // namespace cantoria
