// Render cost of the engine at 48 kHz, block 512, effects off, with 1 to 200 sounding voices,
// and the same polyphony rendered by FluidSynth (fast render, reverb and chorus off, linear
// interpolation) on a looped organ sample, for the ratio per voice. At 200 voices also each
// lane width, and the blocks hosts use when played live (64 and 16 samples) against 4,096.
// The figures with a target are repeated at the end beside it.
//
// FluidSynth's figure: CPU time of `fluidsynth -F` holding N voices for a while, minus the
// same render without notes, per voice and output sample. Its voices are mono; ours read two
// banks, one per output channel. The soundfont is Debian's FluidR3_GM.sf2 (program 20, reed
// organ) unless CANTORIA_BENCH_SF2 names another; without fluidsynth that part is skipped.

#include "EngineSetup.h"
#include "engine/voices/VoiceKernels.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace
{
using cantoria::bench::makeEngine;
using cantoria::bench::rate;
using cantoria::bench::soundingVoices;
using cantoria::bench::threadCpuSeconds;

constexpr int defaultBlock = 512;

std::map<int, double> engineNsPerVoiceSample;    // by voices, widest lanes, default block
std::map<int, double> nsPerVoiceSampleByBlock;   // 200 voices, widest lanes, by block
std::map<int, double> nsPerVoiceSampleByLanes;   // 200 voices, default block, by lanes cap
std::map<int, double> avx2NsPerVoiceSampleByBlock; // 200 voices, AVX2 lanes, by block
std::map<int, double> sse2NsPerVoiceSample;      // 200 voices, SSE2 lanes, by block

juce::File scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("cantoria-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// The figures come from the thread's CPU time per block: the machine is shared, and wall time
// would count other people's work.
void engineCost (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int blockSize = (int) state.range (2);
    auto engine = makeEngine (voices);
    // A second argument caps the voice kernels' lanes (kernels::Lanes: one sample at a time,
    // SSE2, AVX2, AVX-512), for the figures of machines without the widest ones.
    if (state.range (1) >= 0)
        engine->setVoiceLanes (std::min (engine->getVoiceLanes(), (int) state.range (1)));
    cantoria::EngineSettings settings;
    settings.sampleRate = rate;
    std::vector<float> left (blockSize), right (blockSize);

    for (int i = 0; i < 20; ++i) // warm up
        engine->render ({}, settings, left.data(), right.data(), blockSize);

    const double start = threadCpuSeconds();
    std::int64_t blocks = 0;

    for (auto _ : state)
    {
        engine->render ({}, settings, left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        ++blocks;
    }

    const double seconds = threadCpuSeconds() - start;
    int sounding = 0;

    for (auto* pool : { &engine->getMelodyVoices(), &engine->getChordVoices() })
        for (const auto& v : *pool)
            sounding += v.active ? 1 : 0;

    if (sounding != voices)
        state.SkipWithError ("voices ended during the run");

    const double nsPerBlock = seconds * 1e9 / (double) blocks;
    const double ns = nsPerBlock / ((double) voices * blockSize);
    if (state.range (1) < 0 && blockSize == defaultBlock)
        engineNsPerVoiceSample[voices] = ns;

    if (voices == 200 && state.range (1) < 0)
        nsPerVoiceSampleByBlock[blockSize] = ns;

    if (voices == 200 && blockSize == defaultBlock && state.range (1) >= 0)
        nsPerVoiceSampleByLanes[(int) state.range (1)] = ns;

    if (voices == 200 && state.range (1) == (int) cantoria::kernels::Lanes::avx2)
        avx2NsPerVoiceSampleByBlock[blockSize] = ns;
    if (voices == 200 && state.range (1) == 1)
        sse2NsPerVoiceSample[blockSize] = ns;

    state.counters["ns_per_voice_sample"] = ns;
    state.counters["realtime_factor"] = (blockSize / rate * 1e9) / nsPerBlock;

    // No ratio per row: its two runs would lie a minute apart (see nsPerVoiceSampleInTurns).
}

//==============================================================================
double childCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec * 1e-6;
}

juce::File soundFont()
{
    if (const char* path = std::getenv ("CANTORIA_BENCH_SF2"))
        return juce::File (path);

    return juce::File ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}

bool haveFluidSynth()
{
    return std::system ("command -v fluidsynth > /dev/null 2>&1") == 0 && soundFont().existsAsFile();
}

// A MIDI file holding `notes` keys down on the reed organ for `seconds`.
juce::File writeMidi (int notes, double seconds)
{
    juce::MidiMessageSequence track;
    constexpr int ticksPerSecond = 1920; // 960 per quarter at 120 bpm

    for (int channel = 1; channel <= 16; ++channel)
        if (channel != 10)
            track.addEvent (juce::MidiMessage::programChange (channel, 20), 0.0);

    // Note-offs at the end: FluidSynth's fast render runs on while voices sound.
    for (int n = 0; n < notes; ++n)
    {
        const int channel = 1 + (n / 60) % 15;
        const int key = 36 + n % 60;
        track.addEvent (juce::MidiMessage::noteOn (channel >= 10 ? channel + 1 : channel, key, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (channel >= 10 ? channel + 1 : channel, key), seconds * ticksPerSecond);
    }

    track.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), seconds * ticksPerSecond);
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);

    auto out = scratchFolder().getChildFile ("notes-" + juce::String (notes) + "-" + juce::String ((int) seconds) + ".mid");
    out.deleteFile();
    juce::FileOutputStream stream (out);
    file.writeTo (stream);
    return out;
}

double fluidSynthCpuSeconds (int notes, int polyphony, double seconds)
{
    const auto midi = writeMidi (notes, seconds);
    const auto commands = scratchFolder().getChildFile ("fluid-commands.txt");
    commands.replaceWithText ("interp 1\n"); // linear interpolation on every channel

    const juce::String command = "fluidsynth -n -i -q -r 48000 -g 0.05 -R 0 -C 0"
                                 " -o synth.reverb.active=0 -o synth.chorus.active=0 -o synth.cpu-cores=1"
                                 " -o synth.polyphony=" + juce::String (juce::jmax (1, polyphony))
                                 + " -f '" + commands.getFullPathName() + "' -F /dev/null -T raw -O float '"
                                 + soundFont().getFullPathName() + "' '" + midi.getFullPathName() + "' > /dev/null 2>&1";

    const double before = childCpuSeconds();
    const int result = std::system (command.toRawUTF8());
    return result == 0 ? childCpuSeconds() - before : -1.0;
}

void fluidSynthCost (benchmark::State& state)
{
    const int voices = (int) state.range (0);

    if (! haveFluidSynth())
    {
        state.SkipWithError ("fluidsynth or its soundfont is missing: comparison skipped");
        for (auto _ : state) {}
        return;
    }

    // Long enough that the voices' work stands well above start-up and soundfont loading.
    const double seconds = juce::jlimit (20.0, 600.0, 4000.0 / voices);
    double ns = 0.0;

    for (auto _ : state)
    {
        double best = 1e30;

        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const double loaded = fluidSynthCpuSeconds (voices, voices, seconds);
            const double empty = fluidSynthCpuSeconds (0, voices, seconds);

            if (loaded < 0.0 || empty < 0.0)
            {
                state.SkipWithError ("fluidsynth failed");
                return;
            }

            best = std::min (best, (loaded - empty) * 1e9 / ((double) voices * seconds * rate));
        }

        ns = best;
        state.SetIterationTime (best * 1e-9 * voices * defaultBlock);
    }

    state.counters["ns_per_voice_sample"] = ns;

    if (auto it = engineNsPerVoiceSample.find (voices); it != engineNsPerVoiceSample.end() && it->second > 0.0)
        state.counters["fluidsynth_over_engine"] = ns / it->second;
}
} // namespace

BENCHMARK (engineCost)
    ->Args ({ 1, -1, defaultBlock })->Args ({ 10, -1, defaultBlock })->Args ({ 50, -1, defaultBlock })
    ->Args ({ 100, -1, defaultBlock })->Args ({ 200, -1, defaultBlock })
    ->Args ({ 200, 0, defaultBlock })->Args ({ 200, 1, defaultBlock })->Args ({ 200, 2, defaultBlock })->Args ({ 200, 3, defaultBlock })
    ->Args ({ 200, -1, 4096 })->Args ({ 200, -1, 64 })->Args ({ 200, -1, 16 })->Args ({ 200, -1, 128 })->Args ({ 200, -1, 256 })
    ->Args ({ 200, 2, 4096 })->Args ({ 200, 2, 64 })->Args ({ 200, 2, 16 })
    ->Args ({ 200, 1, 64 })->Args ({ 200, 1, 16 })
    ->ArgNames ({ "voices", "lanes", "block" })->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (fluidSynthCost)->Arg (1)->Arg (10)->Arg (50)->Arg (100)->Arg (200)->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The small-block ratios' two sides measured in turns: a short run of each block size, then the
// next, several rounds, the best of each. A shared machine's speed drifts over seconds, and
// figures taken a minute apart (as the runs above are) carry that drift into their ratio.
std::map<int, double> nsPerVoiceSampleInTurns (int lanesCap, std::initializer_list<int> blocks = { 4096, 64, 16 })
{
    std::map<int, std::unique_ptr<cantoria::OrganEngine>> engines;
    std::map<int, double> best;
    cantoria::EngineSettings settings;
    settings.sampleRate = rate;
    std::vector<float> left (4096), right (4096);

    for (const int block : blocks)
    {
        auto& engine = engines[block] = makeEngine (200);

        if (lanesCap >= 0)
            engine->setVoiceLanes (std::min (engine->getVoiceLanes(), lanesCap));
    }

    for (int round = 0; round < 9; ++round)
    {
        for (const int block : blocks)
        {
            auto& engine = *engines[block];
            const double start = threadCpuSeconds();
            std::int64_t samples = 0;

            while (samples < 4800000) // 0.1 s of sound per voice: about 0.1 to 0.3 s of work
            {
                engine.render ({}, settings, left.data(), right.data(), block);
                samples += block;
            }

            const double ns = (threadCpuSeconds() - start) * 1e9 / (200.0 * (double) samples);

            if (auto [it, isNew] = best.try_emplace (block, ns); ! isNew)
                it->second = std::min (it->second, ns);
        }
    }

    return best;
}

// Real playing rather than steady voices, per voice-sample (each block counts the mean of
// the voices sounding at its start and at its end), best of rounds. "releasing": 160 voices
// let go at once, timed over their whole release. "live playing": a performance on one
// channel, three-note chords every half second, a melody note every eighth of a second, the
// sustain pedal down one second in two; attacks, decays and releases all the time.
double livePlayingNs (int block, bool releasingOnly)
{
    cantoria::EngineSettings settings;
    settings.sampleRate = rate;
    std::vector<float> left ((size_t) block), right ((size_t) block);
    double best = 1.0e9;

    for (int round = 0; round < 5; ++round)
    {
        auto engine = makeEngine (releasingOnly ? 160 : 0);
        cantoria::EngineProbe probe { *engine };
        std::vector<cantoria::MidiEvent> events;
        double seconds = 0.0, voiceSamples = 0.0;

        if (releasingOnly)
        {
            for (int i = 0; i < 20; ++i)
                engine->render ({}, settings, left.data(), right.data(), block);

            for (int v = 0; v < 160; ++v)
                probe.releaseNote (v < 100 ? probe.melodyVoices : probe.chordVoices, 20 + v % 100);
        }

        const std::int64_t length = (std::int64_t) (8.0 * rate);

        for (std::int64_t at = 0; at < length; at += block)
        {
            events.clear();

            if (! releasingOnly)
            {
                for (int i = 0; i < block; ++i)
                {
                    const std::int64_t t = at + i;
                    const auto add = [&] (std::uint8_t status, int d1, int d2)
                    { events.push_back ({ i, status, (std::uint8_t) d1, (std::uint8_t) d2 }); };
                    const std::int64_t eighth = (std::int64_t) (rate / 8.0);

                    if (t % eighth == 0)
                    {
                        const int step = (int) (t / eighth);
                        if (step > 0)
                            add (0x80, 72 + (step - 1) * 5 % 17, 0);
                        add (0x90, 72 + step * 5 % 17, 90);

                        if (step % 4 == 0)
                        {
                            for (int k = 0; k < 3 && step > 0; ++k)
                                add (0x80, 48 + (step / 4 - 1) % 7 + 4 * k, 0);
                            for (int k = 0; k < 3; ++k)
                                add (0x90, 48 + (step / 4) % 7 + 4 * k, 80);
                        }
                    }

                    if (t % (std::int64_t) rate == 0)
                        add (0xB0, 64, (t / (std::int64_t) rate) % 2 == 0 ? 127 : 0);
                }
            }

            const int soundingBefore = soundingVoices (*engine);
            const double start = threadCpuSeconds();
            engine->render (events, settings, left.data(), right.data(), block);
            seconds += threadCpuSeconds() - start;
            voiceSamples += 0.5 * (double) (soundingBefore + soundingVoices (*engine)) * block;

            if (releasingOnly && soundingVoices (*engine) == 0)
                break;
        }

        if (voiceSamples > 0.0)
            best = std::min (best, seconds * 1e9 / voiceSamples);
    }

    return best;
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto find = [] (const std::map<int, double>& m, int key) { auto it = m.find (key); return it != m.end() ? it->second : 0.0; };
    const auto line = [] (const char* name, double value, const char* unit, double target)
    {
        if (value > 0.0)
            std::printf ("  %-58s %8.3f %-2s  <= %.2f %s  %s\n", name, value, unit, target, unit, value <= target ? "met" : "MISSED");
    };

    std::printf ("Voice render at 200 voices, figure beside target:\n");

    {
        // Real playing against the steady cost at the same block size, runs of each in turns.
        const auto steady = nsPerVoiceSampleInTurns (-1);

        for (const int block : { 16, 64, 4096 })
        {
            const double live = livePlayingNs (block, false), releasing = livePlayingNs (block, true);
            const double steadyNs = find (steady, block);
            char name[96];
            std::snprintf (name, sizeof name, "live playing, %d-sample blocks, x steady (%.3f ns)", block, live);
            line (name, steadyNs > 0.0 ? live / steadyNs : 0.0, "x", 1.3);
            std::snprintf (name, sizeof name, "160 voices releasing, %d-sample blocks, x steady (%.3f ns)", block, releasing);
            line (name, steadyNs > 0.0 ? releasing / steadyNs : 0.0, "x", 1.3);
        }
    }

    // The ratios, where the runs above timed the block sizes, from runs in turns.
    if (! nsPerVoiceSampleByBlock.empty())
    {
        const auto inTurns = nsPerVoiceSampleInTurns (-1);
        const double at4096 = find (inTurns, 4096);
        std::printf ("  %-58s %8.3f ns   (64: %.3f, 16: %.3f; best of runs in turns)\n", "per voice-sample at 4,096-sample blocks",
                     at4096, find (inTurns, 64), find (inTurns, 16));
        line ("64-sample blocks over 4,096 (per voice-sample)", find (inTurns, 64) / at4096, "x", 1.3);
        line ("16-sample blocks over 4,096 (per voice-sample)", find (inTurns, 16) / at4096, "x", 2.0);
    }

    // The same ratios on machines whose widest lanes are AVX2's.
    if (! avx2NsPerVoiceSampleByBlock.empty() && (int) cantoria::kernels::cpuLanes() > 2)
    {
        const auto inTurns = nsPerVoiceSampleInTurns ((int) cantoria::kernels::Lanes::avx2);
        const double at4096 = find (inTurns, 4096);
        line ("AVX2 lanes: 64-sample blocks over 4,096", find (inTurns, 64) / at4096, "x", 1.3);
        line ("AVX2 lanes: 16-sample blocks over 4,096", find (inTurns, 16) / at4096, "x", 2.0);
    }

    // An absolute figure drifts with the machine too: the best of short runs.
    if (nsPerVoiceSampleByLanes.count ((int) cantoria::kernels::Lanes::sse2) != 0)
        line ("SSE2 lanes, 512-sample blocks (the 32-bit module's kernel)",
              find (nsPerVoiceSampleInTurns ((int) cantoria::kernels::Lanes::sse2, { defaultBlock }), defaultBlock), "ns", 1.0);
    // The 32-bit module played live: no target of their own, beside the one above.
    for (const int block : { 64, 16 })
    {
        if (const double ns = find (sse2NsPerVoiceSample, block); ns > 0.0)
        {
            char name[64];
            std::snprintf (name, sizeof name, "SSE2 lanes, %d-sample blocks", block);
            std::printf ("  %-58s %8.3f ns\n", name, ns);
        }
    }

    // The 200 voices above (notes 20 to 119): how many of the AVX-512 kernel's reads gather
    // rather than pick from windows.
    auto engine = makeEngine (200);
    int voices = 0, gathering = 0;
    for (auto* pool : { &engine->getMelodyVoices(), &engine->getChordVoices() })
        for (const auto& v : *pool)
            if (v.active)
            {
                ++voices;
                gathering += cantoria::kernels::avx512WindowPairs (cantoria::kernels::readStep (v.pitchRatio * v.rateRatio)) == 0 ? 1 : 0;
            }
    std::printf ("  %-58s %8.1f %%   (steps above eight frames only)\n", "AVX-512 kernel samples read by gathering",
                 voices > 0 ? 100.0 * gathering / voices : 0.0);
    return 0;
}
