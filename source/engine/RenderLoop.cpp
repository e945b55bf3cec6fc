#include "engine/OrganEngine.h"

#include "engine/Denormals.h"
#include "engine/VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The render loop: MIDI at the block's start, the voice mix in slices of the working buffers,
// the mix scale, the effect chain, output gain and tremolo. Below it reset and the banks.
namespace cantoria
{
namespace
{
// Full scale of a 16-bit frame at gain 0.5 to the working buffers' level.
constexpr float mixScale = 1.5130093e-5f;

void fillSilence (float* left, float* right, int count) noexcept
{
    for (float* out : { left, right })
        if (out != nullptr && count > 0)
            std::fill (out, out + count, 0.0f);
}
} // namespace

void OrganEngine::render (std::span<const MidiEvent> events, const EngineSettings& blockSettings, float* left,
                          float* right, int count) noexcept CANTORIA_NONBLOCKING
{
    const ScopedFlushDenormals noDenormals;
    count = std::max (count, 0);

    // The events may change parameters (controller map, split learn): the rest of the block
    // follows those changes.
    EngineSettings settings = blockSettings;

    if (panicRequested.exchange (false, std::memory_order_acq_rel))
        releaseAllVoicesFast();

    learnArmed = splitLearnPending.load (std::memory_order_acquire);
    handleMidi (events, settings);
    learnArmed = false;

    const double sampleRate = settings.sampleRate;
    const int rate = usableSampleRate (sampleRate);

    if (rate > 0)
        effects.switchOnCheck (settings.effects.eqOn, sampleRate);

    if (rate != storedSampleRate)
        reset (sampleRate);

    if (storedSampleRate <= 0)
    {
        fillSilence (left, right, count); // an unusable rate plays silence
        return;
    }

    const OutputSettings outputSettings { settings.mainOut, settings.tremOn, settings.tremSpeed, settings.tremAmplitude,
                                          settings.tremStereo };

    // Longer blocks than the working buffers go in slices; MIDI was taken up once above.
    for (int offset = 0; offset < count; offset += kMaxBlock)
        renderSlice (settings, outputSettings, left != nullptr ? left + offset : nullptr,
                     right != nullptr ? right + offset : nullptr, std::min (kMaxBlock, count - offset));
}

void OrganEngine::renderSlice (const EngineSettings& settings, const OutputSettings& outputSettings, float* left,
                               float* right, int count) noexcept
{
    const double sampleRate = settings.sampleRate;
    renderVoices (settings, mixRight, mixLeft, count);

    for (int i = 0; i < count; ++i)
    {
        mixLeft[i] *= mixScale;
        mixRight[i] *= mixScale;
    }

    effects.process (mixLeft, mixRight, count, settings.effects, sampleRate);

    output.process (mixLeft, mixRight, count, outputSettings, sampleRate);

    if (left != nullptr)
        std::memcpy (left, mixLeft, sizeof (float) * (size_t) count);

    if (right != nullptr)
        std::memcpy (right, mixRight, sizeof (float) * (size_t) count);
}

//==============================================================================
OrganEngine::OrganEngine() : wideLanes (kernels::cpuHasWideLanes())
{
}

int OrganEngine::usableSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate >= (double) kMinSampleRate && sampleRate < (double) kMaxSampleRate + 1.0))
        return 0;

    return (int) sampleRate;
}

void OrganEngine::reset (double sampleRate)
{
    clearVoices (melodyVoices);
    clearVoices (chordVoices);
    sustainPedal = false;
    output.reset();
    storedSampleRate = usableSampleRate (sampleRate);
    effects.reset (storedSampleRate);
}

void OrganEngine::prepare (double sampleRate)
{
    effects.prepare (sampleRate);
}

bool OrganEngine::loadSampleBanks (const BankStreams& streams)
{
    clearVoices (melodyVoices);
    clearVoices (chordVoices);

    if (streams.right != nullptr || streams.left != nullptr)
        useSampleBanks (sharedSampleBanks (streams));

    return true;
}

std::shared_ptr<const SampleBanks> OrganEngine::useSampleBanks (std::shared_ptr<const SampleBanks> newBanks) noexcept
{
    // No voice may keep pointing into banks that are let go of.
    clearVoices (melodyVoices);
    clearVoices (chordVoices);
    banks.swap (newBanks);
    return newBanks;
}
} // namespace cantoria
