// The user presets with 10,000 files in the folder: what a menu open or a < / > step costs once
// the folder has been listed (target: at most 20 ms), after one save (the folder read again, the
// names already known), and the very first listing, which reads every file for its name.
#include "plugin/state/PluginState.h"
#include "plugin/presets/Presets.h"
#include "plugin/TesselAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace cantoria;
constexpr int presetCount = 10000;

struct Folder
{
    juce::File data = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("cantoria-bench-presets-" + juce::String (juce::Random().nextInt64()));
    TesselAudioProcessor processor { data.getParentDirectory().getChildFile (data.getFileName() + "-base") };

    Folder()
    {
        // One saved preset, copied under 10,000 names with the name inside changed to match.
        const auto presets = data.getChildFile ("Presets");
        presets.createDirectory();
        PresetSession session (data);
        session.saveAsNew ("Preset 0", processor.getParameterSet());
        juce::MemoryBlock state;
        presets.getChildFile (juce::String ("Preset 0") + userPresetExtension).loadFileAsData (state);
        for (int i = 1; i < presetCount; ++i)
        {
            juce::MemoryBlock renamed;
            auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            xml->setAttribute (presetNameAttribute, "Preset " + juce::String (i));
            juce::AudioProcessor::copyXmlToBinary (*xml, renamed);
            presets.getChildFile ("Preset " + juce::String (i) + userPresetExtension).replaceWithData (renamed.getData(), renamed.getSize());
        }
    }
    ~Folder()
    {
        data.deleteRecursively();
        data.getParentDirectory().getChildFile (data.getFileName() + "-base").deleteRecursively();
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

void BM_ListPresets_Listed (benchmark::State& state)
{
    PresetSession session (folder().data);
    session.listPresets(); // the first listing, outside the figure
    for (auto _ : state)
        benchmark::DoNotOptimize (session.listPresets());
    state.counters["presets"] = (double) session.listPresets().size();
}
BENCHMARK (BM_ListPresets_Listed)->Unit (benchmark::kMillisecond);

void BM_ListPresets_AfterASave (benchmark::State& state)
{
    PresetSession session (folder().data);
    session.listPresets();
    const auto extra = folder().data.getChildFile ("Presets").getChildFile (juce::String ("Extra") + userPresetExtension);
    for (auto _ : state)
    {
        state.PauseTiming();
        extra.exists() ? extra.deleteFile() : extra.replaceWithText ("x"); // moves the folder's time
        state.ResumeTiming();
        benchmark::DoNotOptimize (session.listPresets());
    }
    extra.deleteFile();
}
BENCHMARK (BM_ListPresets_AfterASave)->Unit (benchmark::kMillisecond);

void BM_ListPresets_First (benchmark::State& state)
{
    for (auto _ : state)
    {
        PresetSession session (folder().data);
        benchmark::DoNotOptimize (session.listPresets());
    }
}
BENCHMARK (BM_ListPresets_First)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_StepThroughPresets (benchmark::State& state)
{
    PresetSession session (folder().data);
    auto& parameters = folder().processor.getParameterSet();
    session.listPresets();
    for (auto _ : state)
        benchmark::DoNotOptimize (session.step (1, parameters));
}
BENCHMARK (BM_StepThroughPresets)->Unit (benchmark::kMillisecond);
} // namespace
