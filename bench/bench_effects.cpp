// Cost of the effects per second of audio at 48 kHz, at several host block sizes.
// Each iteration processes one second of audio, so "core%" is the share of one core that the
// effect needs in real time. The shifting form of the reverb runs alongside the real one for
// the ratio; a summary of the ratios is printed after the table.

#include "effects/Chorus.h"
#include "effects/Reverb.h"
#include "effects/ReverbReference.h"
#include "effects/ThreeBandEq.h"
#include "engine/output/EffectChain.h"
#include "engine/output/OutputStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
using namespace cantoria;

constexpr int sampleRate = 48000;
constexpr int oneSecond = sampleRate;

// The render loop runs with denormals flushed; measure under the same conditions.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

const std::vector<float>& testSignal()
{
    static const std::vector<float> signal = []
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
        std::vector<float> v (oneSecond);
        for (auto& s : v)
            s = dist (rng);
        return v;
    }();
    return signal;
}

void setCoreCounter (benchmark::State& state)
{
    // CPU seconds per iteration (one second of audio) times 100: percent of one core.
    state.counters["core%"] = benchmark::Counter (0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename ProcessBlock>
void runOneSecond (benchmark::State& state, ProcessBlock&& processBlock)
{
    flushDenormals();
    const int block = (int) state.range (0);
    std::vector<float> work (oneSecond);

    for (auto _ : state)
    {
        std::memcpy (work.data(), testSignal().data(), work.size() * sizeof (float));
        for (int done = 0; done < oneSecond; done += block)
            processBlock (work.data() + done, std::min (block, oneSecond - done));
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    }

    setCoreCounter (state);
}

void Equaliser (benchmark::State& state)
{
    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (sampleRate);
    runOneSecond (state, [&] (float* x, int n) { eq->process (x, n, 1.4f, 0.8f, 1.2f); });
}

void ChorusEffect (benchmark::State& state)
{
    auto chorus = std::make_unique<Chorus>();
    runOneSecond (state, [&] (float* x, int n) { chorus->process (x, n, 0.001f, sampleRate, 0.5f, 3.0f); });
}

void ReverbCircular (benchmark::State& state)
{
    auto reverb = std::make_unique<Reverb>();
    runOneSecond (state, [&] (float* x, int n) { reverb->process (x, n, 50, 0.3f, 0.2f, sampleRate, 0.3f); });
}

// Settings that never rest: every block asks for a new mix, tail and reflection, so the
// per-sample glide path runs all the time.
void ReverbGliding (benchmark::State& state)
{
    auto reverb = std::make_unique<Reverb>();
    int blockIndex = 0;
    runOneSecond (state, [&] (float* x, int n)
    {
        const float wobble = (float) (blockIndex++ % 16) / 16.0f;
        reverb->process (x, n, 50, 0.2f + 0.2f * wobble, 0.2f + 0.1f * wobble, sampleRate, 0.3f + 0.2f * wobble);
    });
}

void ReverbShifting (benchmark::State& state)
{
    auto reverb = std::make_unique<test::ShiftingReverb>();
    runOneSecond (state, [&] (float* x, int n) { reverb->process (x, n, 50, 0.3f, 0.2f, sampleRate, 0.3f); });
}

void WholeChain (benchmark::State& state)
{
    // Argument 1: every setting moves every block, so every glide is running.
    const bool moving = state.range (1) != 0;
    flushDenormals();
    auto chain = std::make_unique<EffectChain>();
    chain->reset (sampleRate);

    EffectSettings settings;
    settings.eqOn = settings.chorusOn = settings.reverbOn = true;
    settings.eqLow = 1.4f;
    settings.roomSize = 5.0f;

    const int block = (int) state.range (0);
    std::vector<float> left (oneSecond), right (oneSecond);

    for (auto _ : state)
    {
        std::memcpy (left.data(), testSignal().data(), left.size() * sizeof (float));
        std::memcpy (right.data(), testSignal().data(), right.size() * sizeof (float));
        for (int done = 0; done < oneSecond; done += block)
        {
            if (moving)
            {
                const float wobble = (float) ((done / block) % 16) / 16.0f;
                settings.eqLow = 1.0f + wobble;
                settings.eqMid = 1.0f - 0.5f * wobble;
                settings.chorusMix = 0.5f + 0.5f * wobble;
                settings.reverbMix = 0.3f + 0.3f * wobble;
                settings.tail = 0.2f + 0.2f * wobble;
                settings.reflection = 0.3f + 0.3f * wobble;
            }

            const int n = std::min (block, oneSecond - done);
            chain->switchOnCheck (settings.eqOn, sampleRate);
            chain->process (left.data() + done, right.data() + done, n, settings, sampleRate);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    setCoreCounter (state);
}

// One instance's effects as the render loop runs them (the chain, then output gain and
// tremolo) on both channels in 64-sample blocks, with one effect on or all of them; argument 1
// says which: 0 equaliser, 1 chorus, 2 reverb, 3 tremolo, 4 all. With `silent`, the input is
// silence after a second of sound, whose tail is over before the timing starts.
enum class Input { signal, silence };

void runInstance (benchmark::State& state, Input input)
{
    flushDenormals();
    const int which = (int) state.range (0);
    auto chain = std::make_unique<EffectChain>();
    chain->reset (sampleRate);
    auto stage = std::make_unique<OutputStage>();

    EffectSettings settings;
    settings.eqOn = which == 0 || which == 4;
    settings.chorusOn = which == 1 || which == 4;
    settings.reverbOn = which == 2 || which == 4;
    settings.eqLow = 1.4f;
    settings.roomSize = 5.0f;
    OutputSettings output;
    output.tremoloOn = which == 3 || which == 4;
    output.stereo = true;

    constexpr int block = 64;
    std::vector<float> left (oneSecond), right (oneSecond);
    auto play = [&]
    {
        for (int done = 0; done < oneSecond; done += block)
        {
            const int n = std::min (block, oneSecond - done);
            chain->switchOnCheck (settings.eqOn, sampleRate);
            chain->process (left.data() + done, right.data() + done, n, settings, sampleRate);
            stage->process (left.data() + done, right.data() + done, n, output, sampleRate);
        }
    };
    auto fill = [&] (bool sound)
    {
        for (auto* channel : { &left, &right })
        {
            if (sound)
                std::memcpy (channel->data(), testSignal().data(), channel->size() * sizeof (float));
            else
                std::fill (channel->begin(), channel->end(), 0.0f);
        }
    };

    if (input == Input::silence)
    {
        fill (true);
        play();
        for (int second = 0; second < 10; ++second) // the tail, well past its end
        {
            fill (false);
            play();
        }
    }

    for (auto _ : state)
    {
        fill (input == Input::signal);
        play();
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    state.counters["asleep"] = chain->isAsleep() && stage->isAsleep() ? 1.0 : 0.0;
    setCoreCounter (state);
}

void InstanceWithSignal (benchmark::State& state)
{
    runInstance (state, Input::signal);
}

void SilentInstance (benchmark::State& state)
{
    runInstance (state, Input::silence);
}

// Keeps the CPU time per iteration of every run so the ratios can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.cpu_accumulated_time / (double) run.iterations;
    }

    void printSummary() const
    {
        auto find = [this] (const std::string& name) -> double
        {
            const auto it = seconds.find (name);
            return it == seconds.end() ? 0.0 : it->second;
        };
        auto ratio = [] (double a, double b) { return b > 0.0 ? a / b : 0.0; };

        std::printf ("\nSummary (48 kHz, cost of one second of audio)\n");
        const double circular16 = find ("ReverbCircular/16"), circular4096 = find ("ReverbCircular/4096");
        const double shifting16 = find ("ReverbShifting/16"), shifting4096 = find ("ReverbShifting/4096");
        std::printf ("  reverb, circular: block 16 / block 4096 = %.2f (target <= 1.5)\n", ratio (circular16, circular4096));
        std::printf ("  reverb, shifting: block 16 / block 4096 = %.2f\n", ratio (shifting16, shifting4096));
        for (int block : { 16, 64, 512, 4096 })
        {
            const auto suffix = "/" + std::to_string (block);
            std::printf ("  block %4d: shifting / circular = %.1f\n", block,
                         ratio (find ("ReverbShifting" + suffix), find ("ReverbCircular" + suffix)));
        }
        std::printf ("  reverb, settings gliding all the time: block 16 / block 4096 = %.2f; at 512, %.2f x the steady cost\n",
                     ratio (find ("ReverbGliding/16"), find ("ReverbGliding/4096")),
                     ratio (find ("ReverbGliding/512"), find ("ReverbCircular/512")));
        std::printf ("  whole chain, both channels, block 64: %.3f %% of one core (target < 2 %%)\n",
                     100.0 * find ("WholeChain/64/0"));
        std::printf ("  whole chain, every setting gliding, block 64: %.3f %% of one core (target < 2 %%)\n",
                     100.0 * find ("WholeChain/64/1"));

        // Nanoseconds per stereo sample of one instance's effects, block 64.
        const auto nsPerSample = [&] (const std::string& name) { return find (name) * 1e9 / oneSecond; };
        const char* names[] { "equaliser", "chorus", "reverb", "output gain and tremolo", "all four" };
        for (int which = 0; which < 5; ++which)
            std::printf ("  with signal, %-23s: %6.2f ns per sample%s\n", names[which],
                         nsPerSample ("InstanceWithSignal/" + std::to_string (which)), which == 4 ? " (target <= 40)" : "");
        std::printf ("  silence after the tail, all four: %.2f ns per sample (target <= 2)\n", nsPerSample ("SilentInstance/4"));
    }

private:
    std::map<std::string, double> seconds;
};
} // namespace

BENCHMARK (Equaliser)->Arg (16)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (ChorusEffect)->Arg (16)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (ReverbCircular)->Arg (16)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (ReverbGliding)->Arg (16)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (ReverbShifting)->Arg (16)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (WholeChain)->Args ({ 64, 0 })->Args ({ 64, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (InstanceWithSignal)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (SilentInstance)->Arg (4)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
