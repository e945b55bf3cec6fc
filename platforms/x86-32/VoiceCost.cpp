// Voice render cost of the engine built for 32-bit x86 with the 32-bit Windows module's code
// generation (platforms/x86-32/build.sh): 200 voices rendered as bench_engine's engineCost renders
// them, one sample at a time and with the SSE2 kernel, at 512-sample blocks and at the blocks
// hosts use when played live (64 and 16) against 4,096. The figures with a target are repeated
// at the end beside it. Plain C++: Google Benchmark has no 32-bit build here.
//
// Each figure is the least, over several runs, of the thread's CPU time per voice and output
// sample. Under software emulation (qemu-i386 on a machine that cannot run 32-bit programs) a
// time says nothing of the kernel: the program then says so instead of printing figures, unless
// --emulated asks for them anyway, to check the program itself.

#include "EngineSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
 #include <cpuid.h>
#endif

namespace
{
using cantoria::bench::rate;

constexpr int voices = 200;
constexpr int defaultBlock = 512;

// The processor's name as CPUID gives it; QEMU's software emulation calls itself a "TCG CPU"
// (under a hypervisor the code runs on the real processor, and the times hold).
std::string processorBrand()
{
    char brand[49] = {};
#if defined(__i386__) || defined(__x86_64__)
    unsigned regs[12] = {};

    if (__get_cpuid_max (0x80000000u, nullptr) >= 0x80000004u)
        for (unsigned i = 0; i < 3; ++i)
            __get_cpuid (0x80000002u + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);

    std::memcpy (brand, regs, 48);
#endif
    return brand;
}

struct Run
{
    int samplesPerRun;
    int runs;
};

// Least CPU time per voice-sample over `run.runs` runs, or a negative value when voices ended
// (the figure would then be of fewer voices).
double nsPerVoiceSample (int lanes, int blockSize, const Run& run)
{
    auto engine = cantoria::bench::makeEngine (voices);
    engine->setVoiceLanes (lanes);
    cantoria::EngineSettings settings;
    settings.sampleRate = rate;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    for (int i = 0; i < 20; ++i) // warm up
        engine->render ({}, settings, left.data(), right.data(), blockSize);

    // The clock is read once per run, not per block: a 16-sample block takes a few microseconds.
    const int blocks = std::max (1, run.samplesPerRun / blockSize);
    double best = std::numeric_limits<double>::max();
    volatile float sink = 0.0f;

    for (int r = 0; r < run.runs; ++r)
    {
        const double start = cantoria::bench::threadCpuSeconds();

        for (int b = 0; b < blocks; ++b)
        {
            engine->render ({}, settings, left.data(), right.data(), blockSize);
            sink = sink + left[0];
        }

        const double seconds = cantoria::bench::threadCpuSeconds() - start;
        best = std::min (best, seconds * 1e9 / ((double) voices * blocks * blockSize));
    }

    return cantoria::bench::soundingVoices (*engine) == voices ? best : -1.0;
}

void line (const char* name, double value, const char* unit, double target, bool verdict)
{
    std::printf ("  %-58s %8.3f %-2s  <= %.2f %s  %s\n", name, value, unit, target, unit,
                 ! verdict ? "(emulated)" : value <= target ? "met" : "MISSED");
}
} // namespace

int main (int argc, char** argv)
{
    const bool emulatedAnyway = argc > 1 && std::strcmp (argv[1], "--emulated") == 0;
    const std::string brand = processorBrand();
    const bool emulated = brand.find ("QEMU TCG") != std::string::npos;

    if (emulated && ! emulatedAnyway)
    {
        std::printf ("32-bit x86 voice timing: not measurable here. The program runs under software emulation\n"
                     "(the processor reports \"%s\"): this machine does not run 32-bit x86 programs itself,\n"
                     "and an emulated time says nothing of the SSE2 kernel's cost. Run it where 32-bit\n"
                     "programs run natively (platforms/x86-32/run.sh runs it so where they do).\n",
                     brand.c_str());
        return 0;
    }

    // Ten seconds of audio per run, least of five; under emulation one short run, to check the
    // program rather than to measure.
    const Run run = emulated ? Run { 48000, 1 } : Run { 480000, 5 };
    const int widest = cantoria::bench::makeEngine (0)->getVoiceLanes();

    if (widest < 1) // kernels::Lanes::sse2
    {
        std::printf ("32-bit x86 voice timing: this build has no SSE2 kernel (built without -msse2?)\n");
        return 1;
    }

    const int blocks[] = { 4096, defaultBlock, 64, 16 };
    const char* laneNames[] = { "plain", "SSE2" };
    double figures[2][4] = {};

    const char* const build = sizeof (void*) == 4 ? "32-bit x86" : "a 64-bit processor";
    std::printf ("Engine for %s, %d voices, ns per voice-sample (thread CPU time, least of %d run%s)%s:\n",
                 build, voices, run.runs, run.runs == 1 ? "" : "s", emulated ? ", EMULATED: says nothing of the kernel" : "");
    std::printf ("  %-6s", "lanes");
    for (int block : blocks)
        std::printf ("  %6d", block);
    std::printf ("   (block)\n");

    for (int lanes = 0; lanes < 2; ++lanes)
    {
        std::printf ("  %-6s", laneNames[lanes]);

        for (int b = 0; b < 4; ++b)
        {
            figures[lanes][b] = nsPerVoiceSample (lanes, blocks[b], run);

            if (figures[lanes][b] < 0.0)
            {
                std::printf ("\n32-bit x86 voice timing: voices ended during the run\n");
                return 1;
            }

            std::printf ("  %6.3f", figures[lanes][b]);
            std::fflush (stdout);
        }

        std::printf ("\n");
    }

    const double* sse2 = figures[1];
    std::printf ("Voice render for %s at %d voices, figure beside target:\n", build, voices);
    line ("SSE2 lanes, 512-sample blocks (the 32-bit module's kernel)", sse2[1], "ns", 1.0, ! emulated);
    line ("SSE2 lanes, 64-sample blocks over 4,096 (per voice-sample)", sse2[2] / sse2[0], "x", 1.3, ! emulated);
    line ("SSE2 lanes, 16-sample blocks over 4,096 (per voice-sample)", sse2[3] / sse2[0], "x", 2.0, ! emulated);
    return 0;
}
