#include "plugin/parameters/EngineAdapter.h"

#include <utility>

namespace cantoria
{
namespace
{
// The real value a feed takes: see EngineFeed.
float feedValue (const juce::AudioParameterFloat* p) noexcept { return p->get(); }
float feedValue (const juce::AudioParameterInt* p) noexcept { return (float) p->get(); }
float feedValue (const juce::AudioParameterBool* p) noexcept { return ParameterSet::isOn (p) ? 1.0f : 0.0f; }

// Unrolled at compile time: each row's pointer and feed are constants, so the reads inline as
// if written out one by one, far cheaper than a loop through the feeds' function pointers.
template <size_t i>
void feedOne (EngineSettings& s, const ParameterSet& p) noexcept
{
    constexpr auto& row = kParameterTable[i];
    constexpr auto slot = std::get<row.slot.index()> (row.slot);
    constexpr auto apply = row.feed.apply;
    apply (s, feedValue (p.*slot));
}

template <size_t... rows>
void feedAll (EngineSettings& s, const ParameterSet& p, std::index_sequence<rows...>) noexcept
{
    (feedOne<rows> (s, p), ...);
}
} // namespace

EngineSettings readEngineSettings (const ParameterSet& p, double sampleRate) noexcept
{
    EngineSettings s;
    s.sampleRate = sampleRate;
    feedAll (s, p, std::make_index_sequence<kParameterTable.size()>());
    return s;
}

void ShellParameterWriter::controllerMoved (int controller, int value, EngineSettings& settings) noexcept
{
    // The controller that completes learning moves nothing: its old assignment is on its way out.
    if (learn != nullptr && learn->offer (controller))
        return;

    {
        CANTORIA_REALTIME_EXEMPT; // the framework's host-notifying parameter setters of the controller map
        map.handleController (controller, value, params);
    }

    settings = readEngineSettings (params, settings.sampleRate);
}

void ShellParameterWriter::splitNoteLearned (int key, EngineSettings& settings) noexcept
{
    {
        CANTORIA_REALTIME_EXEMPT; // the framework's host-notifying setter of split_note
        *params.splitNote = key;
    }

    settings = readEngineSettings (params, settings.sampleRate);
}

void EngineAdapter::keep (const juce::MidiBuffer& midi) noexcept CANTORIA_NONBLOCKING
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1 || metadata.data == nullptr)
            continue;

        if (keptCount == maxKeptEvents)
        {
            keptOverflow = true; // a lost note-off could leave a note hanging: see render
            return;
        }

        auto& event = kept[(size_t) keptCount++];
        event.sampleOffset = 0;
        event.status = metadata.data[0];
        event.data1 = metadata.numBytes > 1 ? metadata.data[1] : 0;
        event.data2 = metadata.numBytes > 2 ? metadata.data[2] : 0;
    }
}

void EngineAdapter::render (OrganEngine& engine, const ParameterSet& parameters, double sampleRate, bool stereoOut,
                            bool audible, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept CANTORIA_NONBLOCKING
{
    const int numSamples = buffer.getNumSamples();
    float* const left = audible && stereoOut && buffer.getNumChannels() >= 2 ? buffer.getWritePointer (0) : nullptr;
    float* const right = left != nullptr ? buffer.getWritePointer (1) : nullptr;

    if (keptCount > 0 || keptOverflow)
    {
        for (int from = 0; from < keptCount; from += maxEventsPerCall)
        {
            const auto n = (size_t) std::min (maxEventsPerCall, keptCount - from);
            engine.render ({ kept.data() + from, n }, readEngineSettings (parameters, sampleRate), nullptr, nullptr, 0);
        }

        // Later messages were lost, note-offs among them: end every note, after the kept ones
        // (the request is taken up at the start of this block's own render, before its events).
        if (keptOverflow)
            engine.allNotesOff();

        keptCount = 0;
        keptOverflow = false;
    }

    // Settings are read afresh for each call: the events before may have changed them.
    int rendered = 0;
    int count = 0;
    const auto renderUpTo = [&] (int end)
    {
        engine.render ({ events.data(), (size_t) count }, readEngineSettings (parameters, sampleRate),
                       left != nullptr ? left + rendered : nullptr, right != nullptr ? right + rendered : nullptr,
                       end - rendered);
        rendered = end;
        count = 0;
    };

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1 || metadata.data == nullptr)
            continue;

        if (count == maxEventsPerCall)
            renderUpTo (juce::jlimit (rendered, numSamples, metadata.samplePosition));

        auto& event = events[(size_t) count++];
        event.sampleOffset = metadata.samplePosition - rendered;
        event.status = metadata.data[0];
        event.data1 = metadata.numBytes > 1 ? metadata.data[1] : 0;
        event.data2 = metadata.numBytes > 2 ? metadata.data[2] : 0;
    }

    renderUpTo (std::max (rendered, numSamples));
}
} // namespace cantoria
