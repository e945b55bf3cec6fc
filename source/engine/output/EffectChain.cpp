/*
 * Runs each channel's samples through equaliser, chorus and reverb, in that order, each switched
 * through its own Glide so that switching fades over kSwitchFadeSeconds instead of stepping.
 * process sends the left and right buffers to channels 0 and 1. processChannel hands each stage to
 * runSwitched, which runs the effect, its off behaviour, or a per-sample blend while the fade
 * moves. After each block a channel is marked asleep when all three stages are quiet.
 */
#include "engine/output/EffectChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cantoria
{
namespace
{
// The equaliser matches whole rates; anything unusable matches none.
int wholeRate (double sampleRate) noexcept
{
    // Rates at or below 0, NaN, or too large for an int give 0; 44100.5 gives 44100.
    return (sampleRate > 0.0 && sampleRate < 2.0e9) ? (int) sampleRate : 0;
}
} // namespace

int EffectChain::roomSizeCode (float roomSize) noexcept
{
    // Example: a roomSize of 0.55 gives 5.5, truncated to 5. NaN and negative sizes fail the test
    // below and give 0.
    const float code = roomSize * 10.0f;

    // Outside the parameter's range only matters for not overflowing the conversion.
    if (! (code > 0.0f))
        return 0;

    return code < 1000.0f ? (int) code : 1000;
}

float EffectChain::chorusDepth (float chorusMix) noexcept
{
    // A mix of 0.5 gives a depth of 0.001.
    return (float) ((double) chorusMix * 0.002);
}

void EffectChain::switchOnCheck (bool eqOn, double sampleRate) noexcept
{
    // The equaliser is redesigned only when it goes from off to on. While it is off, eqWasOn is
    // cleared, so the next call with eqOn set redesigns both channels at the current whole rate.
    if (! eqOn)
    {
        eqWasOn = false;
        return;
    }

    if (eqWasOn)
        return;

    eqWasOn = true;

    for (auto& channel : channels)
        channel.eq.design (wholeRate (sampleRate));
}

void EffectChain::process (float* left, float* right, int count, const EffectSettings& settings, double sampleRate) noexcept
{
    if (count <= 0)
        return;

    if (left != nullptr)
        processChannel (channels[0], left, count, settings, sampleRate);

    if (right != nullptr)
        processChannel (channels[1], right, count, settings, sampleRate);
}

template <typename Effect, typename WhileOff>
void EffectChain::runSwitched (Glide& fade, bool on, Fade kind, float* samples, int count, int fadeSamples, Effect&& effect,
                               WhileOff&& whileOff) noexcept
{
    // Once the glide has settled, the stage runs whole, with no per-sample blend: the effect at
    // target 1, whileOff at 0.
    fade.setTarget (on ? 1.0f : 0.0f, fadeSamples);

    if (! fade.isGliding())
    {
        if (fade.getTarget() == 1.0f)
            effect (samples, count);
        else
            whileOff (samples, count);
        return;
    }

    // While the fade is moving, the buffer goes in pieces of at most kMaxBlock, so that the dry
    // copy and the fade values fit in dryBlock and fadeBlock.
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, kMaxBlock);
        float* block = samples + done;
        std::memcpy (dryBlock, block, (size_t) n * sizeof (float));

        for (int i = 0; i < n; ++i)
            fadeBlock[i] = fade.next();

        // The effect's full output is blended with the dry copy: a fade of 0.25 gives a quarter
        // wet and three quarters dry.
        if (kind == Fade::crossFade)
        {
            effect (block, n);

            for (int i = 0; i < n; ++i)
                block[i] = block[i] * fadeBlock[i] + dryBlock[i] * (1.0f - fadeBlock[i]);
        }
        else
        {
            // The effect hears its input scaled by the fade. At a fade of 1 the result is the
            // effect's output; at 0 it is the dry signal.
            for (int i = 0; i < n; ++i)
                block[i] = dryBlock[i] * fadeBlock[i];

            effect (block, n);

            // What the effect added to its faded input, faded once more, on the dry signal.
            for (int i = 0; i < n; ++i)
                block[i] = dryBlock[i] + (block[i] - dryBlock[i] * fadeBlock[i]) * fadeBlock[i];
        }

        done += n;
    }
}

void EffectChain::processChannel (Channel& channel, float* samples, int count, const EffectSettings& settings, double sampleRate) noexcept
{
    const int fadeSamples = Glide::samplesFor (kSwitchFadeSeconds, sampleRate);
    auto nothing = [] (float*, int) {};

    runSwitched (channel.eqFade, settings.eqOn, Fade::crossFade, samples, count, fadeSamples, [&] (float* x, int n)
                 { channel.eq.process (x, n, settings.eqLow, settings.eqMid, settings.eqHigh); }, nothing);

    // When switched off, the chorus is still fed the signal through listen.
    runSwitched (channel.chorusFade, settings.chorusOn, Fade::crossFade, samples, count, fadeSamples, [&] (float* x, int n)
                 { channel.chorus.process (x, n, chorusDepth (settings.chorusMix), sampleRate, 0.5f, settings.chorusSpeed); },
                 [&] (float* x, int n) { channel.chorus.listen (x, n); });

    runSwitched (channel.reverbFade, settings.reverbOn, Fade::inputAndWet, samples, count, fadeSamples, [&] (float* x, int n)
                 { channel.reverb.process (x, n, roomSizeCode (settings.roomSize), settings.reverbMix, settings.tail,
                                           sampleRate, settings.reflection); }, nothing);

    // A stage is quiet when its effect reports asleep, or when it is fully off with no fade
    // moving.
    const auto quiet = [] (const Glide& fade, bool effectAsleep) { return effectAsleep || (! fade.isGliding() && fade.getTarget() == 0.0f); };
    channel.asleep = quiet (channel.eqFade, channel.eq.isAsleep()) && quiet (channel.chorusFade, channel.chorus.isAsleep())
                     && quiet (channel.reverbFade, channel.reverb.isAsleep());
}

void EffectChain::stayAwake (bool awake) noexcept
{
    for (auto& channel : channels)
    {
        channel.eq.stayAwake (awake);
        channel.chorus.stayAwake (awake);
        channel.reverb.stayAwake (awake);
    }
}

void EffectChain::prepare (double sampleRate)
{
    for (auto& channel : channels)
        channel.reverb.prepare (sampleRate);
}

void EffectChain::reset (int storedSampleRate) noexcept
{
    for (auto& channel : channels)
    {
        channel.eq.design (storedSampleRate);
        channel.chorus.clear();
        channel.reverb.clear();
        channel.eqFade.forget();
        channel.chorusFade.forget();
        channel.reverbFade.forget();
    }
}
} // namespace cantoria
