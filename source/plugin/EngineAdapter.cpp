#include "plugin/EngineAdapter.h"

namespace cantoria
{
EngineSettings readEngineSettings (const ParameterSet& p, double sampleRate) noexcept
{
    EngineSettings s;
    s.sampleRate = sampleRate;

    s.attack = p.attack->get();
    s.decay = p.decay->get();
    s.sustain = p.sustain->get();
    s.release = p.release->get();

    s.splitActive = ParameterSet::isOn (p.splitActive);
    s.splitNote = p.splitNote->get();
    s.lowChannel = p.lowChannel->get();
    s.highChannel = p.highChannel->get();
    s.transpose = p.transpose->get();
    s.octaveLow = p.octaveLow->get();
    s.octaveHigh = p.octaveHigh->get();
    s.chordVolume = p.chordVolume->get();

    s.mainOut = p.mainOut->get();
    s.tremOn = ParameterSet::isOn (p.tremOn);
    s.tremSpeed = p.tremSpeed->get();
    s.tremAmplitude = p.tremAmplitude->get();
    s.tremStereo = ParameterSet::isOn (p.tremStereo);

    auto& e = s.effects;
    e.eqOn = ParameterSet::isOn (p.eqOn);
    e.eqLow = p.eqLow->get();
    e.eqMid = p.eqMid->get();
    e.eqHigh = p.eqHigh->get();
    e.chorusOn = ParameterSet::isOn (p.chorusOn);
    e.chorusMix = p.chorusMix->get();
    e.chorusSpeed = p.chorusSpeed->get();
    e.reverbOn = ParameterSet::isOn (p.reverbOn);
    e.roomSize = p.roomSize->get();
    e.reverbMix = p.reverbMix->get();
    e.tail = p.reverbTail->get();
    e.reflection = p.reverbReflection->get();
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
