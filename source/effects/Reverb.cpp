#include "effects/Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace cantoria
{
namespace
{
// The longest delay the room size can ask for: 0.3 s.
constexpr double longestDelaySeconds = 0.3;

// Host rates are truncated to whole samples per second. Anything not positive counts as 0;
// absurdly high rates are capped so that no delay in samples overflows an int.
float wholeSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return 0.0f;

    return (float) (int) std::min (sampleRate, 1.0e9);
}

float smoothDelay (float smoothed, float target) noexcept
{
    return (float) ((double) smoothed * 0.9995 + (double) target * 0.0005);
}

// Writes a block after the newest stored samples, wrapping at the end of the line.
void appendToLine (float* line, int lineLength, int writePosition, const float* block, int count) noexcept
{
    const int first = std::min (count, lineLength - writePosition);
    std::memcpy (line + writePosition, block, (size_t) first * sizeof (float));
    std::memcpy (line, block + first, (size_t) (count - first) * sizeof (float));
}

// Position in the line of the sample `delay` samples before the block's sample i, once the
// block has been written. In line order (0 oldest, lineLength - 1 newest) that sample sits at
// lineLength - count + i - delay; a delay reaching beyond the oldest stored sample (very high
// rates with long blocks) reads the oldest one instead.
int readPosition (int lineLength, int oldestPosition, int count, int i, int delay) noexcept
{
    const int inLineOrder = std::clamp (lineLength - count + i - delay, 0, lineLength - 1);
    const int position = oldestPosition + inLineOrder;
    return position >= lineLength ? position - lineLength : position;
}
} // namespace

Reverb::Reverb()
{
    resizeLines (kReverbLine);
}

void Reverb::prepare (double sampleRate)
{
    const double wanted = longestDelaySeconds * (double) wholeSampleRate (sampleRate) + 1.0 + kMaxBlock;
    resizeLines (wanted < (double) kReverbLine ? (int) wanted : kReverbLine);
}

void Reverb::resizeLines (int length)
{
    lineLength = length;

    // New vectors rather than resized ones: a shorter line gives its memory back.
    for (auto& comb : combs)
        comb.line = std::vector<float> ((size_t) length);

    for (auto& allPass : allPasses)
        allPass.line = std::vector<float> ((size_t) length);

    clear();
}

void Reverb::clear() noexcept
{
    for (auto& comb : combs)
    {
        comb.smoothedDelay = 0.0f;
        std::fill (comb.line.begin(), comb.line.end(), 0.0f);
        std::fill (std::begin (comb.output), std::end (comb.output), 0.0f);
        std::fill (std::begin (comb.input), std::end (comb.input), 0.0f);
    }

    for (auto& allPass : allPasses)
    {
        allPass.smoothedDelay = 0.0f;
        std::fill (allPass.line.begin(), allPass.line.end(), 0.0f);
        std::fill (std::begin (allPass.delayed), std::end (allPass.delayed), 0.0f);
        std::fill (std::begin (allPass.output), std::end (allPass.output), 0.0f);
        std::fill (std::begin (allPass.input), std::end (allPass.input), 0.0f);
    }

    writePosition = 0;
    mixGlide.forget();
    tailGlide.forget();
    reflectionGlide.forget();
}

void Reverb::process (float* samples, int count, int roomSizeCode, float mix, float tail, double sampleRate, float reflection) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    const int ramp = Glide::samplesFor (kLevelGlideSeconds, sampleRate);
    mixGlide.setTarget (mix, ramp);
    tailGlide.setTarget (tail, ramp);
    reflectionGlide.setTarget (reflection, ramp);

    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, kMaxBlock);
        processSlice (samples + done, n, roomSizeCode, sampleRate);
        done += n;
    }
}

namespace
{
float feedbackFor (float stageGain, float reflection) noexcept
{
    return (float) ((double) (stageGain * reflection) / 0.828);
}
} // namespace

void Reverb::processSlice (float* x, int n, int roomSizeCode, double sampleRate) noexcept
{
    // A negative code would ask for delays into the future; the instrument passes 10..100.
    const float roomScale = std::clamp ((float) ((double) roomSizeCode * 0.00294), 0.0f, 0.3f);
    const float fs = wholeSampleRate (sampleRate);

    // While a setting glides every sample gets its own value; the arithmetic is the same as
    // at rest, so a glide that has ended sounds exactly like a steady setting.
    const bool gliding = mixGlide.isGliding() || tailGlide.isGliding() || reflectionGlide.isGliding();
    const float mix = mixGlide.getTarget();
    const float tail = tailGlide.getTarget();
    const float reflection = reflectionGlide.getTarget();

    if (gliding)
    {
        for (int i = 0; i < n; ++i)
        {
            mixes[i] = mixGlide.next();
            tails[i] = tailGlide.next();
            combWeights[i] = 1.0f - tails[i];
            reflections[i] = reflectionGlide.next();
        }
    }

    // After this block's samples are appended, the oldest stored sample sits here.
    const int oldest = (writePosition + n) % lineLength;

    for (int k = 0; k < numCombs; ++k)
    {
        auto& comb = combs[k];
        comb.delayTime = (float) combLengths[k] * roomScale / 1618.0f;
        comb.feedbackGain = feedbackFor (combGains[k], reflection);
        const float target = fs * comb.delayTime;

        if (gliding)
            for (int i = 0; i < n; ++i)
                comb.input[i] = comb.output[i] * feedbackFor (combGains[k], reflections[i]) + x[i];
        else
            for (int i = 0; i < n; ++i)
                comb.input[i] = comb.output[i] * comb.feedbackGain + x[i];

        appendToLine (comb.line.data(), lineLength, writePosition, comb.input, n);

        float smoothed = comb.smoothedDelay;

        for (int i = 0; i < n; ++i)
        {
            smoothed = smoothDelay (smoothed, target);
            comb.output[i] = comb.line[(size_t) readPosition (lineLength, oldest, n, i, (int) smoothed)];
        }

        comb.smoothedDelay = smoothed;
    }

    // Every comb reads the block as it came in; only now does the buffer change.
    const float combWeight = 1.0f - tail;

    for (const auto& comb : combs)
    {
        if (gliding)
            for (int i = 0; i < n; ++i)
                x[i] = ((comb.output[i] * 0.25f) * mixes[i]) * combWeights[i] + x[i];
        else
            for (int i = 0; i < n; ++i)
                x[i] = ((comb.output[i] * 0.25f) * mix) * combWeight + x[i];
    }

    for (int k = 0; k < numAllPasses; ++k)
    {
        auto& allPass = allPasses[k];
        allPass.delayTime = (float) allPassLengths[k] * roomScale / 1618.0f;
        allPass.feedbackGain = feedbackFor (allPassGain, reflection);
        allPass.feedForwardGain = allPass.feedbackGain;
        const float target = fs * allPass.delayTime;

        if (gliding)
            for (int i = 0; i < n; ++i)
                allPass.input[i] = allPass.delayed[i] * feedbackFor (allPassGain, reflections[i]) + x[i];
        else
            for (int i = 0; i < n; ++i)
                allPass.input[i] = allPass.delayed[i] * allPass.feedbackGain + x[i];

        appendToLine (allPass.line.data(), lineLength, writePosition, allPass.input, n);

        float smoothed = allPass.smoothedDelay;

        for (int i = 0; i < n; ++i)
        {
            smoothed = smoothDelay (smoothed, target);
            const float v = allPass.line[(size_t) readPosition (lineLength, oldest, n, i, (int) smoothed)];
            allPass.delayed[i] = v;
            allPass.output[i] = allPass.input[i] * (gliding ? feedbackFor (allPassGain, reflections[i]) : allPass.feedForwardGain) + v;
        }

        allPass.smoothedDelay = smoothed;

        if (gliding)
            for (int i = 0; i < n; ++i)
                x[i] = ((allPass.output[i] * 0.25f) * mixes[i]) * tails[i] + x[i];
        else
            for (int i = 0; i < n; ++i)
                x[i] = ((allPass.output[i] * 0.25f) * mix) * tail + x[i];
    }

    writePosition = oldest;
}
} // namespace cantoria

namespace cantoria
{
double Reverb::tailSeconds (int roomSizeCode, float mix, float tail, float reflection, double sampleRate, int blockLength) noexcept
{
    const float fs = wholeSampleRate (sampleRate);

    if (! (mix != 0.0f) || ! std::isfinite (mix) || ! (fs > 0.0f))
        return 0.0;

    const float roomScale = std::clamp ((float) ((double) roomSizeCode * 0.00294), 0.0f, 0.3f);
    // Longer host blocks are taken in slices of at most kMaxBlock.
    const double block = std::clamp (blockLength, 0, kMaxBlock);

    // A stage's sound falls by its feedback gain once per loop: its delay plus one block,
    // because the feedback comes from the previous block. One loop more covers what is still
    // in the line when the input stops.
    struct StageTail
    {
        double delaySeconds, fallSeconds;
    };
    auto stage = [&] (int length, float gain)
    {
        const double delay = (double) (fs * ((float) length * roomScale / 1618.0f)) / fs;
        const double g = std::abs ((double) feedbackFor (gain, reflection));
        const double loop = delay + block / fs;

        if (! (g > 0.0)) // a plain delay: silent once its line has played out
            return StageTail { delay, delay };
        if (! (g < 1.0))
            return StageTail { delay, kMaxTailSeconds };

        return StageTail { delay, loop * (3.0 / -std::log10 (g) + 1.0) };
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
