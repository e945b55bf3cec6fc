#include "engine/voices/VoicePools.h"

#include "engine/voices/VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Voice slots and the envelope: starting a note (slot search, stealing, sample choice),
// releasing, silencing, and the per-sample envelope step and read that the block-wise render
// in VoiceRender.cpp reproduces bit for bit.
namespace cantoria
{
using kernels::addAge;

VoicePools::VoicePools() : voiceLanes ((int) kernels::cpuLanes())
{
}

void VoicePools::reset (int newSampleRate) noexcept
{
    clearAll();
    sustainPedal = false;
    sustainLevel.forget();
    sampleRate = newSampleRate;
}

std::shared_ptr<const SampleBanks> VoicePools::useBanks (std::shared_ptr<const SampleBanks> newBanks) noexcept
{
    // No voice may keep pointing into banks that are let go of.
    clearAll();
    banks.swap (newBanks);
    return newBanks;
}

void VoicePools::startNote (VoicePool& pool, int note, int velocity) noexcept
{
    if (velocity == 0)
    {
        releaseNote (pool, note);
        return;
    }

    // Without a usable host rate nothing could play in tune: the note is dropped.
    if (sampleRate <= 0)
        return;

    const int slot = findVoiceSlot (pool, note);

    if (slot < 0)
        return;

    startVoice (pool[(size_t) slot], note, velocity, chooseSample (note, velocity));
    noteOut.started (partOf (pool), note, velocity);
}

int VoicePools::findVoiceSlot (VoicePool& pool, int note) noexcept
{
    // The same note struck again after its last strike was ended but before a single sample of
    // that strike was heard (a key struck thousands of times on one sample restrikes once per
    // run of events): the new strike takes that voice over instead of leaving it to fade in a
    // slot of its own, so that however many strikes come, they never fill the pool and silence
    // the key. A voice still held (the same note from another key) keeps its slot.
    for (int i = 0; i < (int) pool.size(); ++i)
    {
        const auto& voice = pool[(size_t) i];
        if (voice.active && voice.note == note && voice.stage == EnvelopeStage::Release && voice.envelope == 0.0
            && voice.position[kLeftBank] == 0 && voice.position[kRightBank] == 0)
            return i;
    }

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

int VoicePools::chooseSample (int note, int velocity) const noexcept
{
    const int count = banks != nullptr ? std::clamp ((int) banks->rightBank.count, 0, kMaxSamples) : 0;
    int best = 16512;
    int bestIndex = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& header = banks->rightBank.headers[i];
        const int distance = 10 * std::abs (note - (int) header.rootNote) + std::abs (velocity - (int) header.layerVelocity);

        if (distance < best) // ties keep the lower index
        {
            best = distance;
            bestIndex = i;
        }
    }

    return bestIndex;
}

void VoicePools::startVoice (Voice& voice, int note, int velocity, int sampleIndex) noexcept
{
    if (banks == nullptr)
    {
        voice = Voice {}; // no banks yet: a silent voice that lives through its envelope
        voice.note = (std::int16_t) note;
        voice.gain = 0.5 * velocity / 127.0;
        voice.active = true;
        return;
    }

    const auto& right = banks->rightBank.headers[sampleIndex];

    voice.note = (std::int16_t) note;
    voice.gain = 0.5 * velocity / 127.0;
    voice.pitchRatio = std::pow (2.0, ((float) note - (float) right.rootNote) / 12.0) * 440.0 / 454.0;
    voice.rateRatio = right.samplePeriod > 0.0 ? 1.0 / (sampleRate * right.samplePeriod) : 0.0;

    // The left bank's header sampleIndex is taken as the right's twin; both banks list the same recordings.
    const SampleBank* bankOf[2] {};
    bankOf[kLeftBank] = &banks->leftBank;
    bankOf[kRightBank] = &banks->rightBank;

    for (int c = 0; c < 2; ++c)
    {
        const auto& bank = *bankOf[c];
        const auto& header = bank.headers[sampleIndex];
        const std::int16_t* const memoryEnd = bank.memory + kBankFrames;
        const bool usable = sampleIndex < bank.count && header.data != nullptr && header.length > 0
                            && header.data >= bank.memory && header.length <= memoryEnd - header.data;

        voice.start[c] = usable ? header.data : nullptr;
        voice.last[c] = usable ? header.data + header.length - 1 : nullptr;
        voice.windowed[c] = usable && header.length + SampleBanks::kFramePadding <= memoryEnd - header.data;
        // A loop must lie inside its sample; anything else plays the sample once.
        voice.loopLength[c] = usable && header.looped && header.loopLength > 0 && header.loopLength <= header.length
                                  ? (std::uint32_t) header.loopLength
                                  : 0u;
        voice.position[c] = 0;
    }

    voice.pieceReading = {};
    voice.twinChannels = voice.start[kLeftBank] != nullptr && voice.start[kRightBank] != nullptr
                         && voice.last[kLeftBank] - voice.start[kLeftBank] == voice.last[kRightBank] - voice.start[kRightBank]
                         && voice.loopLength[kLeftBank] == voice.loopLength[kRightBank]
                         && voice.windowed[kLeftBank] == voice.windowed[kRightBank];

    voice.stage = EnvelopeStage::Attack;
    voice.envelope = 0.0;
    voice.age = 0;
    voice.fastRelease = false;
    voice.changeover = false;
    voice.retaken = false;
    voice.active = true;
}

bool VoicePools::retakeNote (VoicePool& pool, int note) noexcept
{
    Voice* loudest = nullptr;

    // A voice fading fast was ended on purpose (struck again, crowded out, panic): it stays ended.
    for (auto& voice : pool)
        if (voice.active && voice.note == note && voice.stage == EnvelopeStage::Release && ! voice.fastRelease
            && (loudest == nullptr || voice.envelope > loudest->envelope))
            loudest = &voice;

    if (loudest == nullptr)
        return false;

    // The attack carries it back up from where it is; gain, sample and read point stay.
    loudest->stage = EnvelopeStage::Attack;
    loudest->changeover = false;
    loudest->retaken = true;
    loudest->age = 0;
    noteOut.resumed (partOf (pool), note);
    return true;
}

void VoicePools::releaseNote (VoicePool& pool, int note) noexcept
{
    for (auto& voice : pool)
        if (voice.active && voice.note == note)
            voice.stage = EnvelopeStage::Release;

    noteOut.ended (partOf (pool), note, sustainPedal);
}

void VoicePools::clearVoices (VoicePool& pool) noexcept
{
    for (auto& voice : pool)
    {
        voice.active = false;
        voice.envelope = 0.0;
    }
}

void VoicePools::clearAll() noexcept
{
    clearVoices (melodyVoices);
    clearVoices (chordVoices);
    noteOut.endAll(); // a program change; after a reset or new banks the shell ends what went out
}

void VoicePools::releaseAll (bool fast) noexcept
{
    for (auto* pool : { &melodyVoices, &chordVoices })
    {
        for (auto& voice : *pool)
        {
            voice.stage = EnvelopeStage::Release;

            if (fast)
                voice.fastRelease = true;
        }
    }

    noteOut.endAll();
}

//==============================================================================
void VoicePools::render (const EngineSettings& settings, StereoOut out, int count) noexcept
{
    sustainLevel.setTarget (settings.sustain, Glide::samplesFor (kLevelGlideSeconds, sampleRate));

    if (! sustainLevel.isGliding())
    {
        renderVoices (settings, out, count);
        return;
    }

    // Steps of a few samples: a full-scale move takes 240 of them at 48 kHz, each far smaller
    // than the steps of the note itself.
    constexpr int stepSamples = 4;
    EngineSettings stepped = settings;

    for (int done = 0; done < count;)
    {
        const int n = sustainLevel.isGliding() ? std::min ({ count - done, stepSamples, sustainLevel.samplesLeft() })
                                               : count - done;
        sustainLevel.skip (n);
        stepped.sustain = sustainLevel.getCurrent();
        renderVoices (stepped, { .left = out.left + done, .right = out.right + done }, n);
        done += n;
    }
}

void VoicePools::advanceEnvelope (Voice& voice, float a, float d, float s, float r) noexcept
{
    const float dt = 1.0f / (float) sampleRate;
    addAge (voice, 1);

    switch (voice.stage)
    {
        case EnvelopeStage::Attack:
            if (a == 0.0f && ! voice.retaken)
            {
                voice.envelope = 1.0;
                voice.stage = EnvelopeStage::Decay;
            }
            else
            {
                // A retaken voice rises from where it is, never in one step.
                voice.envelope += a == 0.0f ? dt / kFastReleaseSeconds : dt / (envelopeTimeScale * a);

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
            float fallTime = (voice.fastRelease || r == 0.0f) ? kFastReleaseSeconds : envelopeTimeScale * r;

            if (voice.changeover && ! voice.fastRelease)
                fallTime = std::max (fallTime, kChangeoverSeconds);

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

void VoicePools::renderVoiceChannel (Voice& voice, float& destination, int bank) noexcept
{
    if (voice.start[bank] == nullptr)
        return;

    const double step = (double) (kernels::wheelBend (pitchWheel) * tuningRatio) * voice.pitchRatio * voice.rateRatio;
    kernels::readCarefully (voice, bank, voice.position[bank], destination, kernels::levelOf (voice.gain, voice.envelope),
                            kernels::readStep (step));
}
} // namespace cantoria
