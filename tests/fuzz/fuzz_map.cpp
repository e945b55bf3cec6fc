// libFuzzer target: arbitrary bytes as the controller map file, read at an instance's start.
// Reading must never crash; the default pass must leave one usable entry per parameter; a file that could
// not be used must be kept aside byte for byte; and controllers must keep parameters in range.
#include "plugin/midi/MidiControllerMap.h"
#include "plugin/TesselAudioProcessor.h"

#include <algorithm>
#include <cstdint>

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// A user-data folder of this run's own, removed when the fuzzer exits.
struct Scratch
{
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("cantoria-fuzz-map-" + juce::String (juce::Random().nextInt64()));
    ~Scratch() { base.deleteRecursively(); }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

TesselAudioProcessor& processor()
{
    // Made once: the processor holds megabytes of sample memory.
    static auto* instance = new TesselAudioProcessor (scratch().base.getChildFile ("instance"));
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    const auto base = scratch().base.getChildFile ("input");
    cantoria::MidiControllerMap map (base);
    const auto file = map.getMapFile();
    require (file.getParentDirectory().createDirectory());
    require (file.replaceWithData (data, size));

    map.loadMidiMap();
    const auto loaded = map.getMappings().size();
    map.assignDefaultControllers (p.getParameters());
    require (map.getMappings().size() >= cantoria::kParameterCount);
    require (map.getSaveCount() == (loaded == cantoria::kParameterCount ? 0 : 1));

    // What was written is read again as it is, within the limits of a map.
    if (map.getSaveCount() > 0)
    {
        require (file.getSize() <= (juce::int64) cantoria::MidiControllerMap::maxFileBytes);
        cantoria::MidiControllerMap again (base);
        again.loadMidiMap();
        const int written = std::min (map.getMappings().size(), cantoria::MidiControllerMap::maxEntries);
        require (again.getMappings().size() == written);
        for (int i = 0; i < written; ++i)
            require (again.getMappings()[i]->cc == map.getMappings()[i]->cc && again.getMappings()[i]->index == map.getMappings()[i]->index);
    }

    const auto aside = file.getSiblingFile ("MIDIMAP.bad");
    if (aside.existsAsFile())
    {
        juce::MemoryBlock kept;
        require (aside.loadFileAsData (kept) && kept.matches (data, size));
    }

    for (int cc = 0; cc < 128; ++cc)
        map.handleController (cc, cc, p.getParameterSet());
    for (auto* parameter : p.getParameterSet().byIndex)
        require (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

    base.deleteRecursively();
    return 0;
}
