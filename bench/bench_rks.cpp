// Expanding both shipped banks, as every prepareToPlay and state restore does.
// Reported per frame: the target is 2 ns or less (about 3.7 million frames in all).
#include "engine/banks/RksDecoder.h"

#include "BinaryData.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void expandBothBanks (benchmark::State& state)
{
    auto left = std::make_unique<cantoria::SampleBank>();
    auto right = std::make_unique<cantoria::SampleBank>();
    std::int64_t frames = 0;

    for (auto _ : state)
    {
        const bool ok = cantoria::decodeRks (BinaryData::_2_tsl_full_2_rks, BinaryData::_2_tsl_full_2_rksSize, *right)
                     && cantoria::decodeRks (BinaryData::_1_tsl_full_1_rks, BinaryData::_1_tsl_full_1_rksSize, *left);
        if (! ok)
        {
            state.SkipWithError ("a shipped bank was rejected");
            return;
        }

        benchmark::DoNotOptimize (left->memory[0]);
        benchmark::DoNotOptimize (right->memory[0]);
        benchmark::ClobberMemory();
    }

    for (const auto* bank : { left.get(), right.get() })
        for (int i = 0; i < bank->count; ++i)
            frames += (bank->headers[i].length + 63) / 64 * 64;

    state.SetItemsProcessed (state.iterations() * frames);
    // kInvert turns the rate into seconds per frame (printed with an SI prefix, e.g. 950ps).
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * frames),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (expandBothBanks)->Unit (benchmark::kMillisecond);
