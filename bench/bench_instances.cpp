// What an instance costs a project that holds many: the first instance (which expands the
// shared banks), every further one (construction and prepareToPlay, time and resident memory),
// and a state restore while the instance is prepared (the time processBlock may be kept out).
//
// Resident memory is read from the kernel before and after a batch of further instances, so
// the figure is what the process really grew by, page for page. Beside wall time each figure
// comes as this thread's CPU time (cpu_ms): on a shared machine wall time counts other work.
//
// These skip the plug-in wrapper; the same figures as a host meets them, through the built
// VST3 module, follow from bench_instances_vst3 (bench/host), run in a fresh process.

#include "ProcessFigures.h"
#include "plugin/TesselAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
using cantoria::bench::residentMiB;
using cantoria::bench::threadCpuSeconds;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::File userData()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("cantoria-bench-instances");
        f.deleteRecursively();
        f.createDirectory();
        return f;
    }();
    return folder;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<TesselAudioProcessor> makePrepared()
{
    auto p = std::make_unique<TesselAudioProcessor> (userData());
    p->setPlayConfigDetails (0, 2, rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Kept for the whole run: the banks stay shared while one instance holds them.
std::unique_ptr<TesselAudioProcessor> firstInstance;

void firstInstanceCost (benchmark::State& state)
{
    for (auto _ : state)
    {
        const double before = residentMiB();
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        firstInstance = makePrepared();
        const double seconds = secondsSince (start);
        state.SetIterationTime (seconds);
        state.counters["ms"] = seconds * 1e3;
        state.counters["cpu_ms"] = (threadCpuSeconds() - cpuStart) * 1e3;
        state.counters["resident_MiB"] = residentMiB() - before;
    }
}

void furtherInstanceCost (benchmark::State& state)
{
    constexpr int batch = 16;
    std::vector<std::unique_ptr<TesselAudioProcessor>> instances;
    instances.reserve (batch);
    double seconds = 0.0, cpu = 0.0, grown = 0.0;
    std::int64_t made = 0;

    for (auto _ : state)
    {
        instances.clear();
        const double before = residentMiB();
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < batch; ++i)
            instances.push_back (makePrepared());

        const double elapsed = secondsSince (start);
        cpu += threadCpuSeconds() - cpuStart;
        grown += residentMiB() - before;
        seconds += elapsed;
        made += batch;
        state.SetIterationTime (elapsed / batch);
    }

    state.counters["ms"] = seconds * 1e3 / (double) made;
    state.counters["cpu_ms"] = cpu * 1e3 / (double) made;
    state.counters["resident_MiB"] = grown / (double) made;
}

void restoreCost (benchmark::State& state)
{
    auto processor = makePrepared();
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double seconds = 0.0, cpu = 0.0;
    std::int64_t restores = 0;

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        const double elapsed = secondsSince (start);
        cpu += threadCpuSeconds() - cpuStart;
        seconds += elapsed;
        ++restores;
        state.SetIterationTime (elapsed);
    }

    state.counters["ms"] = seconds * 1e3 / (double) restores;
    state.counters["cpu_ms"] = cpu * 1e3 / (double) restores;
}
} // namespace

BENCHMARK (firstInstanceCost)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (furtherInstanceCost)->Iterations (4)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (restoreCost)->Iterations (200)->UseManualTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Processors expect the message thread's machinery to exist.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    firstInstance.reset();

#ifdef CANTORIA_HOSTED_BENCH
    std::fflush (stdout);
    return std::system ("'" CANTORIA_HOSTED_BENCH "'") == 0 ? 0 : 1;
#else
    return 0;
#endif
}
