// Reading outside XML: a saved state's parameters restored from its blob (parse and lookup,
// without the bank expansion that follows), for a real state, the largest one accepted and
// hostile ones refused unparsed. Figures to compare: the largest accepted state should take
// well under 100 ms, the refused ones microseconds whatever their size.
#include "plugin/state/PluginState.h"
#include "plugin/TesselAudioProcessor.h"

#include "common/HostileText.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace cantoria::test;

TesselAudioProcessor& processor()
{
    static const auto instance = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("cantoria-bench-state");
        return std::make_unique<TesselAudioProcessor> (folder);
    }();
    return *instance;
}

void restore (benchmark::State& state, const juce::MemoryBlock& blob, bool accepted)
{
    auto& parameters = processor().getParameterSet();
    for (auto _ : state)
    {
        if (cantoria::restoreParameters (parameters, blob.getData(), (int) blob.getSize()) != accepted)
        {
            state.SkipWithError ("restore was not as expected");
            return;
        }
    }
    state.SetBytesProcessed (state.iterations() * (std::int64_t) blob.getSize());
}

juce::MemoryBlock realState()
{
    juce::MemoryBlock blob;
    processor().getStateInformation (blob);
    return blob;
}

const std::string real = " MAIN_mainout=\"0.25\" Transpose=\"1.0\"";

void realStateOf800Bytes (benchmark::State& state) { restore (state, realState(), true); }

void largestAcceptedState (benchmark::State& state)
{
    restore (state, stateBlob (xmlDeclaration + "<Cantoria" + junkAttributes (SIZE_MAX, cantoria::maxStateTextBytes - 200) + real + "/>"), true);
}

void refusedNesting28KB (benchmark::State& state)
{
    restore (state, stateBlob (xmlDeclaration + nestedElements ("Cantoria", 4'000, real)), false);
}

void refusedNesting1400KB (benchmark::State& state)
{
    restore (state, stateBlob (xmlDeclaration + nestedElements ("Cantoria", 200'000, real)), false);
}

void refusedAttributes20000 (benchmark::State& state)
{
    restore (state, stateBlob (xmlDeclaration + "<Cantoria" + junkAttributes (20'000) + real + "/>"), false);
}
} // namespace

BENCHMARK (realStateOf800Bytes)->Unit (benchmark::kMicrosecond);
BENCHMARK (largestAcceptedState)->Unit (benchmark::kMicrosecond);
BENCHMARK (refusedNesting28KB)->Unit (benchmark::kMicrosecond);
BENCHMARK (refusedNesting1400KB)->Unit (benchmark::kMicrosecond);
BENCHMARK (refusedAttributes20000)->Unit (benchmark::kMicrosecond);
