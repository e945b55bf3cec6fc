#include "engine/OrganEngine.h"

#include "engine/Denormals.h"

#include <algorithm>
#include <utility>

// The render loop: the voice mix in slices of the mix bus, in segments between the MIDI events,
// then over each whole slice the mix bus's effects, gain and tremolo. Below it reset and the
// banks.
namespace cantoria
{
namespace
{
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

    // A reset for a new rate, panic and the chord buttons act at the block's start.
    voices.setNoteTime (0);

    // A new host rate resets before the events, so that notes starting in this block play.
    const double sampleRate = settings.sampleRate;
    const int rate = usableSampleRate (sampleRate);

    if (rate != voices.getSampleRate())
        reset (sampleRate);

    if (panicRequested.exchange (false, std::memory_order_acq_rel))
        releaseAllVoicesFast();

    keys.followChordSettings (settings);
    keys.takePanelRequests (settings);
    keys.armSplitLearn();

    if (voices.getSampleRate() <= 0)
    {
        keys.handleMidi (events, settings); // keys and controllers still count
        keys.disarmSplitLearn();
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
        mix.switchOnCheck (settings.effects.eqOn, sampleRate);
        const OutputSettings outputSettings { settings.mainOut, settings.tremOn, settings.tremSpeed,
                                              settings.tremAmplitude, settings.tremStereo };

        mix.finishSlice (settings, outputSettings, left != nullptr ? left + offset : nullptr,
                         right != nullptr ? right + offset : nullptr, sliceLength);
        offset += sliceLength;
    } while (offset < count);

    keys.disarmSplitLearn();
}

// Events at or past the block's end take effect after its last sample.
void OrganEngine::mixSlice (std::span<const MidiEvent> events, EventCursor& cursor, EngineSettings& settings,
                            int sliceStart, int count, int blockLength) noexcept
{
    const bool lastSlice = sliceStart + count >= blockLength;
    const auto dueAt = [&] (const MidiEvent& e) { return std::max (cursor.lastAt, std::clamp (e.sampleOffset, 0, blockLength)); };
    int done = 0;

    for (;;)
    {
        const bool eventDue = cursor.next < events.size() && (lastSlice || dueAt (events[cursor.next]) < sliceStart + count);
        const int eventAt = eventDue ? dueAt (events[cursor.next]) - sliceStart : count;

        // A chord waiting for its keys to settle starts at its own sample, before that
        // sample's events.
        const int settleLeft = keys.samplesUntilSettled();
        const bool settles = settleLeft >= 0 && done + settleLeft <= eventAt;
        const int until = settles ? done + settleLeft : eventAt;

        if (until > done)
        {
            voices.render (settings, { .left = mix.mixLeft + done, .right = mix.mixRight + done }, until - done);
            keys.advanceSettling (until - done);
            done = until;
        }

        if (settles)
        {
            keys.playSettledChord();
            continue;
        }

        if (! eventDue)
            break;

        // Every event of that sample, in order.
        const int at = dueAt (events[cursor.next]);
        std::size_t end = cursor.next + 1;

        while (end < events.size() && dueAt (events[end]) == at)
            ++end;

        cursor.lastAt = at;
        voices.setNoteTime (at);
        keys.handleMidi (events.subspan (cursor.next, end - cursor.next), settings);
        cursor.next = end;
    }
}

//==============================================================================
OrganEngine::OrganEngine() = default;

int OrganEngine::usableSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate >= (double) kMinSampleRate && sampleRate < (double) kMaxSampleRate + 1.0))
        return 0;

    return (int) sampleRate;
}

void OrganEngine::reset (double sampleRate)
{
    const int rate = usableSampleRate (sampleRate);
    voices.reset (rate);
    keys.reset();
    mix.reset (rate);
}

void OrganEngine::prepare (double sampleRate)
{
    mix.prepare (sampleRate);
}

bool OrganEngine::loadSampleBanks (const BankStreams& streams)
{
    voices.clearAll();

    if (streams.left.data == nullptr && streams.right.data == nullptr)
        return true;

    auto banks = sharedSampleBanks (streams);
    const bool whole = (streams.left.data == nullptr || banks->leftLoad == BankLoad::loaded)
                       && (streams.right.data == nullptr || banks->rightLoad == BankLoad::loaded);
    useSampleBanks (std::move (banks));
    return whole;
}

std::shared_ptr<const SampleBanks> OrganEngine::useSampleBanks (std::shared_ptr<const SampleBanks> newBanks) noexcept
{
    return voices.useBanks (std::move (newBanks));
}

void OrganEngine::releaseAllVoicesFast() noexcept
{
    voices.releaseAll (true);
    keys.forgetHeldKeys();
}
} // namespace cantoria
