#include "engine/OrganEngine.h"

#include "engine/Denormals.h"
#include "engine/voices/VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The render loop: the voice mix in slices of the working buffers, in segments between the
// MIDI events, then over each whole slice the mix scale, the effect chain, output gain and
// tremolo. Below it reset and the banks.
namespace cantoria
{
namespace
{
// Full scale of a 16-bit frame at gain 0.5 to the working buffers' level. Set by meter: the
// built-in demo at default settings peaks 4 dB under full scale, and played with any factory
// preset it never clips.
constexpr float mixScale = 2.1371825e-5f;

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

    // A new host rate resets before the events, so that notes starting in this block play.
    const double sampleRate = settings.sampleRate;
    const int rate = usableSampleRate (sampleRate);

    if (rate != storedSampleRate)
        reset (sampleRate);

    if (panicRequested.exchange (false, std::memory_order_acq_rel))
        releaseAllVoicesFast();

    takePanelRequests (settings);
    learnArmed = splitLearnPending.load (std::memory_order_acquire);

    if (storedSampleRate <= 0)
    {
        handleMidi (events, settings); // keys and controllers still count
        learnArmed = false;
        fillSilence (left, right, count); // an unusable rate plays silence
        return;
    }

    // Working-buffer slices; each takes the events that fall inside it, and the effects,
    // gain and tremolo then run over the whole slice.
    EventCursor cursor;
    int offset = 0;

    do
    {
        const int sliceLength = std::min (kMaxBlock, count - offset);
        mixSlice (events, cursor, settings, offset, sliceLength, count);

        // After the slice's events, which may have moved a switch or the output settings.
        effects.switchOnCheck (settings.effects.eqOn, sampleRate);
        const OutputSettings outputSettings { settings.mainOut, settings.tremOn, settings.tremSpeed,
                                              settings.tremAmplitude, settings.tremStereo };

        renderSlice (settings, outputSettings, left != nullptr ? left + offset : nullptr,
                     right != nullptr ? right + offset : nullptr, sliceLength);
        offset += sliceLength;
    } while (offset < count);

    learnArmed = false;
}

// The voices of one slice into mixLeft and mixRight, rendered up to each event's sample; the
// event then takes effect and the render goes on from there. Events at or past the block's
// end take effect after its last sample.
void OrganEngine::mixSlice (std::span<const MidiEvent> events, EventCursor& cursor, EngineSettings& settings,
                            int sliceStart, int count, int blockLength) noexcept
{
    const bool lastSlice = sliceStart + count >= blockLength;
    const auto dueAt = [&] (const MidiEvent& e) { return std::max (cursor.lastAt, std::clamp (e.sampleOffset, 0, blockLength)); };
    int done = 0;

    for (;;)
    {
        const bool eventDue = cursor.next < events.size() && (lastSlice || dueAt (events[cursor.next]) < sliceStart + count);
        const int until = eventDue ? dueAt (events[cursor.next]) - sliceStart : count;

        if (until > done)
        {
            renderVoicesGliding (settings, { .left = mixLeft + done, .right = mixRight + done }, until - done);
            done = until;
        }

        if (! eventDue)
            break;

        // Every event of that sample, in order.
        const int at = dueAt (events[cursor.next]);
        std::size_t end = cursor.next + 1;

        while (end < events.size() && dueAt (events[end]) == at)
            ++end;

        cursor.lastAt = at;
        handleMidi (events.subspan (cursor.next, end - cursor.next), settings);
        cursor.next = end;
    }
}

void OrganEngine::renderSlice (const EngineSettings& settings, const OutputSettings& outputSettings, float* left,
                               float* right, int count) noexcept
{
    const double sampleRate = settings.sampleRate;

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
OrganEngine::OrganEngine() : voiceLanes ((int) kernels::cpuLanes())
{
    std::fill (std::begin (lastController), std::end (lastController), (std::uint8_t) 0xff);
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
    sustainLevel.forget();
    forgetHeldKeys();
    std::fill (std::begin (lastController), std::end (lastController), (std::uint8_t) 0xff);
    std::fill (std::begin (parameterNumberSelected), std::end (parameterNumberSelected), false);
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

    if (streams.left.data != nullptr || streams.right.data != nullptr)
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
