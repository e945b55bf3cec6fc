#pragma once

// The sounding voices the engine's timings render, shared by bench_engine (Google Benchmark)
// and the 32-bit timing (platforms/x86-32/VoiceCost.cpp, plain C++): both must time the same work.

#include "engine/EngineProbe.h"
#include "engine/OrganEngine.h"

#include <BinaryData.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>

namespace cantoria::bench
{
constexpr double rate = 48000.0;

// Banks like the shipped ones (30 looped recordings, 48 kHz) for builds that carry none.
inline void fillSyntheticBank (SampleBank& bank, int seed)
{
    static const int roots[15] = { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };
    std::int16_t* write = bank.memory;

    for (int i = 0; i < 30; ++i)
    {
        auto& h = bank.headers[i];
        h.rootNote = (std::uint8_t) roots[i % 15];
        h.layerVelocity = (std::uint8_t) (i < 15 ? 70 : 90);
        h.looped = true;
        h.length = 60000;
        h.loopLength = 12000 + 300 * i;
        h.samplePeriod = 1.0 / 48000.0;
        h.data = write;

        for (int f = 0; f < h.length; ++f)
            write[f] = (std::int16_t) (12000.0 * std::sin (f * 0.031 * (1 + i % 5) + seed));

        write += h.length;
    }

    bank.count = 30;
}

// The engine alone, with the shipped banks, at the parameters' defaults (effects off), with
// `voices` sounding that sustain for as long as it renders.
inline std::unique_ptr<OrganEngine> makeEngine (int voices)
{
    auto engine = std::make_unique<OrganEngine>();
    engine->reset (rate);
    const bool shipped = engine->loadSampleBanks ({ .left = { BinaryData::_1_tsl_full_1_rks, (std::size_t) BinaryData::_1_tsl_full_1_rksSize },
                                                    .right = { BinaryData::_2_tsl_full_2_rks, (std::size_t) BinaryData::_2_tsl_full_2_rksSize } });

    if (! shipped)
    {
        auto synthetic = std::make_shared<SampleBanks>();
        fillSyntheticBank (synthetic->rightBank, 1);
        fillSyntheticBank (synthetic->leftBank, 2);
        engine->useSampleBanks (std::move (synthetic));
    }

    engine->reset (rate);

    // Distinct notes, melody pool first, set up directly (no key sequence gives the chord pool
    // 100 distinct notes): every voice sustains for the whole run.
    EngineProbe probe { *engine };

    for (int v = 0; v < voices; ++v)
        probe.startNote (v < 100 ? probe.melodyVoices : probe.chordVoices, 20 + v % 100, 100);

    return engine;
}

inline int soundingVoices (const OrganEngine& engine)
{
    int sounding = 0;

    for (auto* pool : { &engine.getMelodyVoices(), &engine.getChordVoices() })
        for (const auto& v : *pool)
            sounding += v.active ? 1 : 0;

    return sounding;
}

// The figures come from the thread's CPU time: the machine may be shared, and wall time would
// count other people's work.
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
} // namespace cantoria::bench
