// What a host meets: the built VST3 module loaded through the framework's own hosting classes
// (the way tests/host loads it), with the wrapper, its parameters and processBlock in the way.
// Prints each figure beside its target:
//   the first instance in a fresh process (module load, construction, prepareToPlay),
//   every further instance in batches of 1, 8 and 32 (thread CPU time and resident memory),
//   a restore of a real saved state while the instance plays (median of 20), and whether a
//   block rendered right after it still sounds.
// This program contains none of the instrument's code. Resident memory is read from the
// kernel; times are this thread's CPU time, so that other work on a shared machine does not
// count (wall time is shown beside it).

#include "../ProcessFigures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48'000.0;
constexpr int blockSize = 512;

using cantoria::bench::residentMiB;

double threadCpuMs()
{
    return cantoria::bench::threadCpuSeconds() * 1e3;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figure
{
    std::string name;
    double value;
    std::string unit;
    double target; // at most; negative: shown without a target
};

std::vector<Figure> figures;

void report (std::string name, double value, std::string unit, double target = -1.0)
{
    figures.push_back ({ std::move (name), value, std::move (unit), target });
}

struct Host
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;

    bool find()
    {
        // CANTORIA_BENCH_VST3 names another bundle (an earlier build, for comparison).
        const char* other = std::getenv ("CANTORIA_BENCH_VST3");
        const auto bundle = other != nullptr ? juce::File (other) : juce::File (CANTORIA_VST3_BINARY_DIR).getChildFile ("../..");
        format.findAllTypesForFile (found, bundle.getFullPathName());
        return found.size() == 1;
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            std::fprintf (stderr, "could not create the plug-in: %s\n", error.toRawUTF8());
            std::exit (1);
        }

        return instance;
    }

    // What a host does before the first block.
    std::unique_ptr<juce::AudioPluginInstance> createPrepared()
    {
        auto instance = create();
        instance->enableAllBuses();
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }
};

float renderPeak (juce::AudioPluginInstance& instance, juce::MidiBuffer& midi, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    float peak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }

    return peak;
}

void firstInstance (Host& host, std::unique_ptr<juce::AudioPluginInstance>& keep)
{
    const double before = residentMiB();
    const double cpu = threadCpuMs(), wall = wallMs();
    keep = host.createPrepared();
    report ("first instance, CPU", threadCpuMs() - cpu, "ms");
    report ("first instance, wall", wallMs() - wall, "ms");
    report ("first instance, resident", residentMiB() - before, "MiB", 20.0);
}

void furtherInstances (Host& host, int batch)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    instances.reserve ((size_t) batch);
    const double before = residentMiB();
    const double cpu = threadCpuMs(), wall = wallMs();

    for (int i = 0; i < batch; ++i)
        instances.push_back (host.createPrepared());

    const auto label = "further instance (" + std::to_string (batch) + " at once)";
    report (label + ", CPU", (threadCpuMs() - cpu) / batch, "ms", 10.0);
    report (label + ", wall", (wallMs() - wall) / batch, "ms");
    report (label + ", resident", (residentMiB() - before) / batch, "MiB", 2.0);
}

// A project's state: every parameter but the transpositions moved from its default, saved by
// the host.
void restore (Host& host)
{
    auto saved = host.createPrepared();

    // The transpositions stay: moved together they would carry the probe note above key 127,
    // where silence is right.
    for (auto* p : saved->getParameters())
        if (const auto name = p->getName (1024); name != "Bypass" && ! name.startsWith ("MIDI CC ") && ! name.startsWith ("Transpose"))
            p->setValueNotifyingHost (std::fmod (p->getValue() + 0.37f, 1.0f));

    juce::MemoryBlock state;
    saved->getStateInformation (state);
    saved.reset();

    auto instance = host.createPrepared();
    juce::MidiBuffer midi;
    std::vector<double> cpuTimes, wallTimes;
    int silentAfter = 0;

    for (int i = 0; i < 20; ++i)
    {
        renderPeak (*instance, midi, 2);
        const double cpu = threadCpuMs(), wall = wallMs();
        instance->setStateInformation (state.getData(), (int) state.getSize());
        cpuTimes.push_back (threadCpuMs() - cpu);
        wallTimes.push_back (wallMs() - wall);

        // The block right after a restore plays what arrives with it (on every channel: the
        // state moved the channel and split settings).
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::noteOn (channel, 72, (juce::uint8) 100), 0);
        silentAfter += renderPeak (*instance, midi, 1) > 0.0f ? 0 : 1;
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::noteOff (channel, 72), 0);
        renderPeak (*instance, midi, 1);
    }

    const auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    };
    report ("state restore, median of 20, CPU", median (cpuTimes), "ms", 2.0);
    report ("state restore, median of 20, wall", median (wallTimes), "ms");
    report ("state restore, slowest of 20, wall", *std::max_element (wallTimes.begin(), wallTimes.end()), "ms");
    report ("blocks silent right after a restore (of 20)", silentAfter, "", 0.0);
}
} // namespace

int main()
{
    // The plug-in writes its controller map into the user's folders: never the real ones.
    const std::string home = std::string (CANTORIA_BENCH_HOME);
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Host host;

    if (! host.find())
    {
        std::fprintf (stderr, "the VST3 bundle offers no single plug-in: is it built?\n");
        return 1;
    }

    std::unique_ptr<juce::AudioPluginInstance> first;
    firstInstance (host, first);

    for (int batch : { 1, 8, 32 })
        furtherInstances (host, batch);

    restore (host);
    first.reset();

    std::printf ("Through the VST3 module (JUCE's VST3 hosting, %g Hz, %d-sample blocks):\n", sampleRate, blockSize);
    std::printf ("  %-52s %10s  %s\n", "figure", "measured", "target");

    for (const auto& f : figures)
    {
        const auto target = f.target < 0.0 ? std::string() : "<= " + juce::String (f.target, 1).toStdString() + " " + f.unit
                                                              + (f.value <= f.target ? "  met" : "  MISSED");
        std::printf ("  %-52s %10.2f %-3s  %s\n", f.name.c_str(), f.value, f.unit.c_str(), target.c_str());
    }

    return 0;
}
