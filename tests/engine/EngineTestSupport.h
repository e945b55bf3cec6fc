#pragma once

// The engine tests' fixture: small test banks, MIDI events, one engine rig. Plain C++: the
// engine test program links the engine alone, without the framework.

#include "engine/EngineProbe.h"
#include "engine/OrganEngine.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace cantoria::test
{
// Frames outside every sample of a test bank: a read that leaves its sample shows up as a
// value far above anything a sample holds.
inline constexpr std::int16_t outsideSample = 32767;
inline constexpr int insideLimit = 1000;

inline constexpr int shippedRoots[15] = { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };

// A bank laid out like the shipped ones (15 root notes by layers 70 and 90, 48 kHz, looped),
// with short samples of small values and the sentinel everywhere else. `seed` makes the two
// banks differ.
inline void fillTestBank (SampleBank& bank, int seed, int length = 3000, int loopLength = 700)
{
    std::fill (std::begin (bank.memory), std::end (bank.memory), outsideSample);
    std::int16_t* write = bank.memory;

    for (int i = 0; i < 30; ++i)
    {
        auto& h = bank.headers[i];
        h = SampleHeader {};
        h.rootNote = (std::uint8_t) shippedRoots[i % 15];
        h.layerVelocity = (std::uint8_t) (i < 15 ? 70 : 90);
        h.looped = true;
        h.loopLength = loopLength + i;
        h.samplePeriod = 1.0 / 48000.0;
        h.length = length + 13 * i;
        h.data = write;

        for (int f = 0; f < h.length; ++f)
            write[f] = (std::int16_t) (std::lround (900.0 * std::sin ((f + 1) * 0.05 * (1 + i % 7) + seed)) % insideLimit);

        write += h.length + 64; // a gap of sentinel frames between samples
    }

    bank.count = 30;
}

// Both test banks in an object of their own, as the engine shares them.
inline std::shared_ptr<SampleBanks> makeTestBanks (int length = 3000, int loopLength = 700)
{
    auto banks = std::make_shared<SampleBanks>();
    fillTestBank (banks->rightBank, 1, length, loopLength);
    fillTestBank (banks->leftBank, 2, length, loopLength);
    return banks;
}

// The banks an engine plays, for tests that reshape the test banks they handed in (never the
// shared embedded ones) between renders.
inline SampleBanks& banksOf (OrganEngine& e)
{
    return const_cast<SampleBanks&> (*e.sampleBanks());
}

// Headers in use in the right bank; 0 before any banks arrive.
inline int bankCount (const OrganEngine& e)
{
    return e.sampleBanks() != nullptr ? e.sampleBanks()->rightBank.count : 0;
}

//==============================================================================
// MIDI events at sample `at` of the block.
inline MidiEvent message (int status, int d1, int d2 = 0, int at = 0)
{
    return { at, (std::uint8_t) status, (std::uint8_t) d1, (std::uint8_t) d2 };
}

inline MidiEvent on (int key, int channel = 1, int velocity = 100) { return message (0x90 + channel - 1, key, velocity); }
inline MidiEvent off (int key, int channel = 1) { return message (0x80 + channel - 1, key, 0); }

// The events one sample apart, from sample 0, as a player's successive messages arrive.
inline std::vector<MidiEvent> inSequence (std::vector<MidiEvent> events)
{
    for (size_t i = 0; i < events.size(); ++i)
        events[i].sampleOffset = (int) i;

    return events;
}

// Notes of the pool's voices that still sound and are not released, in slot order.
inline std::vector<int> heldNotes (const VoicePool& pool)
{
    std::vector<int> notes;

    for (const auto& v : pool)
        if (v.active && v.stage != EnvelopeStage::Release)
            notes.push_back (v.note);

    return notes;
}

inline int countActive (const VoicePool& pool)
{
    int n = 0;

    for (const auto& v : pool)
        n += v.active ? 1 : 0;

    return n;
}

inline std::vector<int> heldKeysOf (const OrganEngine& e)
{
    const auto keys = e.getHeldChordKeys();
    return { keys.begin(), keys.end() };
}

//==============================================================================
// Stands in for the shell: records what reaches it and answers as the controller map would
// for one mapping (controller 30 sets the transpose to value - 64).
struct RecordingWriter final : ParameterWriter
{
    void controllerMoved (int controller, int value, EngineSettings& settings) noexcept override
    {
        controllers.push_back ({ controller, value });

        if (controller == 30)
            settings.transpose = value - 64;
    }

    void splitNoteLearned (int key, EngineSettings& settings) noexcept override
    {
        learned.push_back (key);
        splitNoteSeen.push_back (settings.splitNote);
    }

    std::vector<std::pair<int, int>> controllers;
    std::vector<int> learned, splitNoteSeen;
};

// One engine as a shell drives it: the test banks (or the shipped ones), settings (the parameters' defaults at
// 48 kHz unless given), events in, outputs out, the writer standing in for the controller map.
// Chords start at once: a test of the settle time sets it on the rig's settings.
struct EngineRig
{
    enum Banks { testBanks, shippedBanks };

    explicit EngineRig (EngineSettings s = {}, double rate = 48000.0, Banks banks = testBanks) : settings (s)
    {
        settings.sampleRate = rate;
        settings.chordSettleMs = 0;
        engine->prepare (rate);

        if (banks == shippedBanks)
            shippedBanksLoaded = engine->loadSampleBanks ({ .left = { BinaryData::_1_tsl_full_1_rks, (std::size_t) BinaryData::_1_tsl_full_1_rksSize },
                                                            .right = { BinaryData::_2_tsl_full_2_rks, (std::size_t) BinaryData::_2_tsl_full_2_rksSize } });
        else
            engine->useSampleBanks (makeTestBanks());

        engine->reset (rate);
        engine->setParameterWriter (&writer);
    }

    // One block with its outputs discarded.
    void play (std::vector<MidiEvent> events, int count = 64)
    {
        engine->render (events, settings, nullptr, nullptr, count);
    }

    // One block into `left` and `right`, which start at -1 so that a sample left unwritten shows.
    void render (std::vector<MidiEvent> events, int count)
    {
        left.assign ((size_t) count, -1.0f);
        right.assign ((size_t) count, -1.0f);
        engine->render (events, settings, left.data(), right.data(), count);
    }

    // A whole performance (events stamped with their sample from the start) into `left` and
    // `right`, in blocks of the sizes `nextBlock` hands out.
    template <typename NextBlock>
    void perform (const std::vector<std::pair<long, MidiEvent>>& performance, long length, NextBlock&& nextBlock)
    {
        left.assign ((size_t) length, 0.0f);
        right.assign ((size_t) length, 0.0f);
        size_t next = 0;
        std::vector<MidiEvent> events;

        for (long at = 0; at < length;)
        {
            const int size = (int) std::min<long> (nextBlock(), length - at);
            events.clear();

            for (; next < performance.size() && performance[next].first < at + size; ++next)
            {
                auto e = performance[next].second;
                e.sampleOffset = (int) (performance[next].first - at);
                events.push_back (e);
            }

            engine->render (events, settings, left.data() + at, right.data() + at, size);
            at += size;
        }
    }

    // The notes the chord voices hold, ascending.
    std::vector<int> chord() const
    {
        auto notes = heldNotes (engine->getChordVoices());
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    std::unique_ptr<OrganEngine> engine = std::make_unique<OrganEngine>();
    EngineSettings settings;
    bool shippedBanksLoaded = false;
    RecordingWriter writer;
    std::vector<float> left, right;
};
} // namespace cantoria::test
