// libFuzzer target: arbitrary bytes as the controller map file, read at an instance's start.
// Reading must never crash; the default pass must keep every entry read and add only the missing
// parameters; a file that could not be used must be kept aside byte for byte; and controllers must
// keep parameters in range.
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
    const auto loaded = map.getMappings();
    map.assignDefaultControllers (p.getParameters());
    require (map.getMappings().size() >= (size_t) cantoria::kParameterCount);

    // Every entry read is kept, in its place; only missing parameters were appended.
    require (map.getMappings().size() >= loaded.size());
    require (std::equal (loaded.begin(), loaded.end(), map.getMappings().begin()));
    require (map.getSaveCount() == (map.getMappings() == loaded ? 0 : 1));

    // What was written is read again as it is, within the limits of a map.
    if (map.getSaveCount() > 0)
    {
        require (file.getSize() <= (juce::int64) cantoria::MidiControllerMap::maxFileBytes);
        cantoria::MidiControllerMap again (base);
        again.loadMidiMap();
        const auto written = std::min (map.getMappings().size(), (size_t) cantoria::MidiControllerMap::maxEntries);
        require (again.getMappings().size() == written);
        require (std::equal (again.getMappings().begin(), again.getMappings().end(), map.getMappings().begin()));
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
