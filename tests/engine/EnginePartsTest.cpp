// The engine's parts on their own, without OrganEngine around them: the key routing playing
// voice pools, the voice pools' render, and the mix bus.

#include "EngineTestSupport.h"

#include "engine/keys/KeyRouter.h"
#include "engine/output/MixBus.h"
#include "engine/voices/VoicePools.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cantoria::test
{
namespace
{
// Pools reset for 48 kHz and playing the small test banks; the value useBanks returns is cast
// away.
std::unique_ptr<VoicePools> testPools()
{
    auto voices = std::make_unique<VoicePools>();
    voices->reset (48000);
    (void) voices->useBanks (makeTestBanks());
    return voices;
}
} // namespace

TEST (EngineParts, KeyRouterPlaysTheVoicePoolsItIsGiven)
{
    auto voices = testPools();
    // The router is built on the pools, and keys, declared after voices, is destroyed before them.
    auto keys = std::make_unique<KeyRouter> (*voices);
    EngineSettings settings; // split at 65
    const std::vector<MidiEvent> chordKey { on (48) }, melodyKey { on (72) };

    // With the default split at 65, key 48 is held as a chord key and 72 goes to the melody pool.
    keys->handleMidi (chordKey, settings);
    keys->handleMidi (melodyKey, settings);
    EXPECT_EQ (std::vector<int> (keys->getHeldChordKeys().begin(), keys->getHeldChordKeys().end()), std::vector<int> { 48 });
    // One chord voice starts for each note the router's chord holds.
    EXPECT_EQ (countActive (voices->chord()), (int) keys->getChordNotes().size());
    EXPECT_EQ (countActive (voices->melody()), 1);

    const std::vector<MidiEvent> wheelUp { message (0xe0, 0, 127) }, pedalDown { message (0xb0, 64, 127) };
    keys->handleMidi (wheelUp, settings);
    keys->handleMidi (pedalDown, settings);
    // A high data byte of 127 gives a wheel value of 16256 of 16383, and 8192 reads 0.5 elsewhere
    // in these tests, so the pools' wheel must sit above that.
    EXPECT_GT (voices->getPitchWheel(), 0.5f);
    EXPECT_TRUE (voices->isSustainPedalDown());

    keys->reset();
    EXPECT_TRUE (keys->getHeldChordKeys().empty());
    EXPECT_TRUE (keys->getChordNotes().empty());
}

TEST (EngineParts, VoicePoolsRenderTheirVoicesAloneAndFallSilentWhenReleasedFast)
{
    auto voices = testPools();
    EngineSettings settings;
    // The buffers start at 1 so that a render which writes silence shows as zeros rather than
    // leftovers.
    std::vector<float> left (256, 1.0f), right (256, 1.0f);

    voices->render (settings, { .left = left.data(), .right = right.data() }, 256);
    EXPECT_EQ (left, std::vector<float> (256, 0.0f)) << "no voice: the buffers are written, with silence";

    voices->startNote (voices->melody(), 60, 100);
    voices->render (settings, { .left = left.data(), .right = right.data() }, 256);
    EXPECT_NE (left, std::vector<float> (256, 0.0f));

    // Two 256-frame blocks at 48 kHz are 512 frames, about 10.7 ms, which covers the 480 frames of
    // 0.01 s.
    voices->releaseAll (true);
    voices->render (settings, { .left = left.data(), .right = right.data() }, 256);
    voices->render (settings, { .left = left.data(), .right = right.data() }, 256);
    EXPECT_EQ (countActive (voices->melody()), 0) << "a fast release ends within 0.01 s";
}

TEST (EngineParts, MixBusScalesEqualMixesAlikeAndWritesOnlyTheOutputsItIsGiven)
{
    auto bus = std::make_unique<MixBus>();
    bus->reset (48000);
    EngineSettings settings;
    settings.sampleRate = 48000.0;
    const OutputSettings output {};
    std::vector<float> left (64), right (64);

    // A constant mix of 1000 on both sides, so that any change of gain within the slice would show
    // as unequal outputs.
    for (int i = 0; i < 64; ++i)
        bus->mixLeft[i] = bus->mixRight[i] = 1000.0f;

    bus->finishSlice (settings, output, left.data(), right.data(), 64);
    EXPECT_GT (left[0], 0.0f);
    EXPECT_EQ (left, std::vector<float> (64, left[0])) << "effects off, gain at rest: the same factor throughout";
    EXPECT_EQ (right, left);

    for (int i = 0; i < 64; ++i)
        bus->mixLeft[i] = bus->mixRight[i] = 0.0f;

    // left still holds the first slice's factor; had the bus written the zeroed mix, it would now
    // be zeros.
    bus->finishSlice (settings, output, nullptr, nullptr, 64); // null outputs: nothing written
    EXPECT_EQ (left, std::vector<float> (64, left[0]));
}
} // namespace cantoria::test
