#pragma once

#include "effects/EffectLimits.h"
#include "effects/Glide.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace cantoria
{
// Four parallel combs, then three all-passes in series; each stage adds its weighted output to
// the dry signal in place. Mono.
//
// Every stage feeds back what it gave out one loop block earlier: 512 samples at 48 kHz, the
// same 10.67 ms at every rate: the reference sound is that of 512-sample blocks at 48 kHz, kept
// sample for sample once the delays have settled. The output is therefore the same however
// the host cuts its blocks, and the decay is the same at every rate.
//
// Each stage's delay follows the room size: it glides to the new length (a one-pole glide of
// about 42 ms, never faster than a quarter of a sample per sample, read between samples while
// it moves) and rests on a whole number of samples.
class Reverb
{
public:
    // Lines long enough for every rate up to 192 kHz, until prepare() sizes them. They come from
    // the system as untouched pages, so an instance costs their memory only once it plays.
    Reverb();

    // Host thread, never while process runs: sizes the lines for this rate (allocates) and
    // clears. A higher rate arriving without a new prepare reads the oldest stored sample for
    // delays that reach beyond the lines, and shortens its loop block to what they hold.
    void prepare (double sampleRate);

    // Silent lines; every delay, mix, tail and reflection is taken at once from the next call.
    void clear() noexcept;

    int getLineLength() const noexcept { return lineLength; }

    // For comparison (tests, benchmarks): kept awake, the reverb does all its work whatever it
    // hears. Asleep it gives the same samples.
    void stayAwake (bool awake) noexcept { neverSleep = awake; }
    // Whether the last block was slept through.
    bool isAsleep() const noexcept { return asleep; }

    // A stage's input this close to zero is taken as zero (-140 dB, below the last bit of
    // 24-bit audio), so that a tail ends in true silence rather than fading for minutes.
    static constexpr float kSilenceFloor = 1.0e-7f;

    // roomSizeCode is the room size times ten (10..100). A new mix, tail or reflection glides
    // there over 20 ms.
    void process (float* samples, int count, int roomSizeCode, float mix, float tail, double sampleRate, float reflection) noexcept;

    // Seconds for the reverb's own sound to fall 60 dB once its input stops, for these
    // settings, estimated from the stages' feedback gains and loop delays, capped at
    // kMaxTailSeconds. 0 when nothing of the reverb is heard (mix 0). Pure: any thread.
    static double tailSeconds (int roomSizeCode, float mix, float tail, float reflection, double sampleRate) noexcept;

    // Samples between a stage's output and its return through the feedback, on top of its
    // delay: 512 at 48 kHz, scaled to the rate (at least one).
    static int loopBlock (double sampleRate) noexcept;

    static constexpr double kMaxTailSeconds = 60.0;
    static constexpr int kReferenceLoopBlock = 512;
    static constexpr double kReferenceRate = 48000.0;

    static constexpr int numCombs = 4;
    static constexpr int numAllPasses = 3;
    static constexpr int combLengths[numCombs] { 1116, 1356, 1422, 1617 };
    static constexpr float combGains[numCombs] { 0.805f, 0.827f, 0.783f, 0.764f };
    static constexpr int allPassLengths[numAllPasses] { 225, 341, 441 };
    static constexpr float allPassGain = 0.7f;

private:
    // Every stage's line and echoes in one block of fresh pages from the system: they read as
    // zeros and cost no memory until written. calloc would do the same only for memory it
    // takes from the system; memory the heap recycles it zero-fills, which made every new
    // instance write and hold the whole block for 192 kHz.
    class ZeroedPages
    {
    public:
        ZeroedPages() = default;
        explicit ZeroedPages (std::size_t bytes); // throws std::bad_alloc
        ZeroedPages (ZeroedPages&& other) noexcept;
        ZeroedPages& operator= (ZeroedPages&& other) noexcept;
        ~ZeroedPages();

        float* floats() const noexcept { return static_cast<float*> (memory); }

    private:
        void* memory = nullptr;
        std::size_t size = 0;
    };

    struct Stage
    {
        double delay = 0.0; // in samples, gliding towards its target
        bool fresh = true;  // takes its first target at once
        float* line = nullptr;   // the stage's input
        float* echoes = nullptr; // comb: its output; all-pass: its delayed samples
    };

    void processChunk (float* samples, int count, float roomScale, float fs, int loop) noexcept;
    // Whether a silent block would come out silent and leave every line as it is: lines and
    // echoes silent, every delay resting on its target, no setting gliding.
    bool canSleep (const float* samples, int count, float roomScale, float fs, int loop) const noexcept;
    void resize (int lines, int echoes);

    // One stage's delayed input for each sample of the chunk, its line already holding the
    // chunk's input from `at` on.
    void readDelayed (Stage& stage, float target, int count, float* delayed) noexcept;

    ZeroedPages storage;
    Stage combs[numCombs];
    Stage allPasses[numAllPasses];

    // Lengths are powers of two; every line and echo ring advances together. `at` is where
    // the next sample goes.
    int lineLength = 0, echoLength = 0;
    unsigned at = 0;
    bool written = false; // whether any line holds a sample since it was last zeroed
    // Samples since any stage's input was last other than zero, up to a line and an echo ring.
    int silentFor = 0;
    bool neverSleep = false;
    bool asleep = false;
    double glideCoefficient = 0.0005;

    Glide mixGlide, tailGlide, reflectionGlide;
    // Per-sample values and working space of the current chunk, each written before it is read.
    // Left unset, so that the pages a host's block size never reaches are never touched and
    // cost an instance no memory (zeroing them made every instance hold all of them).
    float mixes[kMaxBlock];
    float tails[kMaxBlock];
    float combWeights[kMaxBlock];
    float reflections[kMaxBlock];
    float input[kMaxBlock];
    float delayed[kMaxBlock];
    float sum[kMaxBlock];
};
} // namespace cantoria
