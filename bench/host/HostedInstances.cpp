// What a host meets: the built VST3 module loaded through the framework's own hosting classes
// (the way tests/host loads it), with the wrapper, its parameters and processBlock in the way.
// Prints each figure beside its target:
//   the first instance in a fresh process (module load, construction, prepareToPlay),
//   every further instance in batches of 1, 8 and 32 (thread CPU time and resident memory),
//   a restore of a real saved state while the instance plays (median of 20), and whether a
//   block rendered right after it still sounds,
//   an instance with every effect on rendering silence once its tails are over (per sample),
//   instances left idle with no editor, with an editor shown and after it closed, 30 s each, the
//   host waiting on its message queue as an idle host does (the whole process's CPU share; the
//   editor figures need a display), and the editor's opening: its CPU time and memory.
// This program contains none of the instrument's code. Resident memory is read from the
// kernel; times are this thread's CPU time, so that other work on a shared machine does not
// count (wall time is shown beside it).

#include "../ProcessFigures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The framework's Linux message loop step (juce_linux_Messaging.cpp): with `false` it waits on
// the queue's file descriptors until it has dispatched a message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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
    report ("first instance, resident", residentMiB() - before, "MiB", 12.0);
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
// Every switch of an effect on (the parameters named "... On/Off").
void allEffectsOn (juce::AudioPluginInstance& instance)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024).endsWith ("On/Off"))
            p->setValueNotifyingHost (1.0f);
}

void silentInstance (Host& host)
{
    auto instance = host.createPrepared();
    allEffectsOn (*instance);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    renderPeak (*instance, midi, 20);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    renderPeak (*instance, midi, (int) (20.0 * sampleRate / blockSize)); // the release and every tail

    constexpr int blocks = 2000;
    double best = 1.0e9;

    for (int round = 0; round < 5; ++round)
    {
        const double cpu = threadCpuMs();
        renderPeak (*instance, midi, blocks);
        best = std::min (best, (threadCpuMs() - cpu) * 1e6 / (blocks * (double) blockSize));
    }

    report ("silence, every effect on, after the tails (best of 5)", best, "ns/sample", 2.0);
}

// The host idles as a host without a run loop of its own offers: waiting on its message queue.
// Returns the whole process's CPU share over that time, in percent of one core.
double idleShare (double seconds)
{
    std::atomic<bool> over { false };
    const double cpu = cantoria::bench::processCpuSeconds(), wall = wallMs();
    std::thread alarm ([&]
    {
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        juce::MessageManager::callAsync ([&] { over = true; });
    });

    while (! over)
        juce::dispatchNextMessageOnSystemQueue (false);

    alarm.join();
    return 100.0 * (cantoria::bench::processCpuSeconds() - cpu) * 1e3 / (wallMs() - wall);
}

void idleFigures (Host& host, double seconds)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 8; ++i)
        instances.push_back (host.createPrepared());

    idleShare (1.0); // whatever loading left to do
    report ("8 instances idle, no editor, " + std::to_string ((int) seconds) + " s", idleShare (seconds), "% core", 0.1);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::printf ("(no display: the editor figures are left out)\n");
        return;
    }

    const double before = residentMiB();
    const double cpu = cantoria::bench::processCpuSeconds();
    std::unique_ptr<juce::AudioProcessorEditor> editor (instances.front()->createEditorIfNeeded());

    if (editor == nullptr)
        return;

    editor->addToDesktop (0);
    editor->setVisible (true);
    idleShare (3.0); // the window maps and paints
    report ("editor opening and its first paint (first 3 s), CPU", cantoria::bench::processCpuSeconds() - cpu, "s", 0.25);
    report ("editor opening, resident", residentMiB() - before, "MiB");
    report ("8 instances idle, one editor shown, " + std::to_string ((int) seconds) + " s", idleShare (seconds), "% core", 0.5);

    editor.reset();
    idleShare (1.0);
    report ("8 instances idle, the editor closed, " + std::to_string ((int) seconds) + " s", idleShare (seconds), "% core", 0.1);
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
    silentInstance (host);
    // CANTORIA_BENCH_IDLE_SECONDS shortens the idle figures' 30 s for a quick look.
    const char* idleSeconds = std::getenv ("CANTORIA_BENCH_IDLE_SECONDS");
    idleFigures (host, idleSeconds != nullptr ? std::max (1.0, std::atof (idleSeconds)) : 30.0);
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
