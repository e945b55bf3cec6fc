// The engine on its own, as a shell drives it: settings, events and output pointers, with the
// banks handed in. No processor and no framework here.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
MidiEvent event (int status, int d1, int d2 = 0) { return message (status, d1, d2); }
} // namespace

TEST (EngineApi, EventsPlayAndOutputsAreWrittenNotAdded)
{
    EngineRig rig;
    rig.render ({}, 64);
    EXPECT_EQ (rig.left, std::vector<float> (64, 0.0f)) << "silence overwrites what the buffers held";
    EXPECT_EQ (rig.right, std::vector<float> (64, 0.0f));

    rig.render ({ event (0x90, 72, 100), event (0x90, 48, 100) }, 256);
    EXPECT_EQ (heldNotes (rig.engine->getMelodyVoices()), (std::vector<int> { 72 }));
    EXPECT_EQ (countActive (rig.engine->getChordVoices()), 4);
    EXPECT_GT (std::abs (rig.left[100]), 0.0f);
    EXPECT_NE (rig.left[100], rig.right[100]) << "each output reads its own bank";
}

TEST (EngineApi, NullOutputsRenderAndDiscard)
{
    EngineRig a, b;
    const std::vector<MidiEvent> chord { event (0x90, 48, 100), event (0x90, 77, 90) };

    a.render (chord, 300);
    a.render ({}, 200);

    b.engine->render (chord, b.settings, nullptr, nullptr, 300);
    b.render ({}, 200);

    EXPECT_EQ (a.left, b.left) << "the voices moved on just the same";
    EXPECT_EQ (a.right, b.right);
}

TEST (EngineApi, ParameterWritesReachTheRestOfTheBlock)
{
    EngineRig rig;

    // Controller 30 moves the transpose: the note after it in the same block is transposed,
    // the one before it is not. The pedal and the wheel never reach the shell.
    rig.render ({ event (0x90, 70, 100), event (0xb0, 30, 66), event (0x90, 80, 100), event (0xb0, 64, 127),
                  event (0xe0, 0, 64), event (0xb0, 123, 0) },
                16);

    EXPECT_EQ (rig.writer.controllers, (std::vector<std::pair<int, int>> { { 30, 66 }, { 123, 0 } }));
    std::vector<int> notes;
    for (const auto& v : rig.engine->getMelodyVoices())
        if (v.active)
            notes.push_back (v.note);
    EXPECT_EQ (notes, (std::vector<int> { 70, 82 }));
    EXPECT_TRUE (rig.engine->isSustainPedalDown());
    EXPECT_EQ (rig.settings.transpose, 0) << "the caller's snapshot is left alone";

    // Split learning hands the key to the shell and routes the note with it.
    rig.engine->requestSplitLearn (true);
    rig.render ({ event (0x90, 40, 100), event (0x90, 39, 100) }, 16);
    EXPECT_EQ (rig.writer.learned, (std::vector<int> { 40 }));
    EXPECT_EQ (rig.writer.splitNoteSeen, (std::vector<int> { 40 })) << "the settings follow the learned split";
    EXPECT_FALSE (rig.engine->isSplitLearnPending());
    EXPECT_EQ (heldKeysOf (*rig.engine), std::vector<int> { 39 }) << "39 is below the learned split; 40 is not";
}

TEST (EngineApi, BanksAreExpandedOnceAndSharedWhileAnyEnginePlaysThem)
{
    // Any bytes do: the banks are told apart by their streams, whatever those decode to.
    const std::vector<std::uint8_t> a (64, 1), b (64, 2);
    const BankStreams streams { .left = { a.data(), a.size() }, .right = { b.data(), b.size() } };
    auto first = std::make_unique<OrganEngine>();
    auto second = std::make_unique<OrganEngine>();

    EXPECT_TRUE (first->loadSampleBanks ({}));
    EXPECT_EQ (first->sampleBanks(), nullptr) << "no stream: nothing to play";

    EXPECT_FALSE (first->loadSampleBanks (streams)) << "these bytes are no bank";
    EXPECT_FALSE (second->loadSampleBanks (streams));
    const SampleBanks* shared = first->sampleBanks();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (second->sampleBanks(), shared) << "one copy for every engine";

    // Loading the same streams again (a restore) keeps the banks and stops the voices.
    first->reset (48000.0);
    EngineSettings settings;
    settings.sampleRate = 48000.0;
    first->render (std::vector { event (0x90, 72, 100) }, settings, nullptr, nullptr, 1);
    ASSERT_EQ (countActive (first->getMelodyVoices()), 1);
    EXPECT_FALSE (first->loadSampleBanks (streams));
    EXPECT_EQ (first->sampleBanks(), shared);
    EXPECT_EQ (countActive (first->getMelodyVoices()), 0) << "loading stops every voice first";

    EXPECT_TRUE (first->loadSampleBanks ({}));
    EXPECT_EQ (first->sampleBanks(), shared) << "missing streams leave the banks as they were";

    const BankStreams swapped { .left = { b.data(), b.size() }, .right = { a.data(), a.size() } };
    EXPECT_NE (sharedSampleBanks (swapped).get(), shared) << "other streams, other banks";

    // Handing over returns the banks played until now, for the caller to let go of.
    auto own = makeTestBanks();
    auto previous = second->useSampleBanks (own);
    EXPECT_EQ (previous.get(), shared);
    EXPECT_EQ (second->sampleBanks(), own.get());

    // The memory goes with the last holder.
    const std::weak_ptr<const SampleBanks> watch = sharedSampleBanks (streams);
    previous.reset();
    EXPECT_FALSE (watch.expired());
    first.reset();
    EXPECT_TRUE (watch.expired());
}

TEST (EngineApi, BankLoadingSaysWhatFailed)
{
    const BankStream shippedLeft { BinaryData::_1_tsl_full_1_rks, (std::size_t) BinaryData::_1_tsl_full_1_rksSize };
    const BankStream shippedRight { BinaryData::_2_tsl_full_2_rks, (std::size_t) BinaryData::_2_tsl_full_2_rksSize };
    const std::vector<std::uint8_t> garbage (64, 1);        // a count and total that no bank holds
    const std::vector<std::uint8_t> noRecordings (16, 0);   // well formed, zero samples
    const BankStream damaged { garbage.data(), garbage.size() };
    const BankStream empty { noRecordings.data(), noRecordings.size() };

    const struct
    {
        BankStreams streams;
        bool loaded;
        BankLoad left, right;
        const char* told; // in the description, or "" for none
    } cases[] {
        { { shippedLeft, shippedRight }, true, BankLoad::loaded, BankLoad::loaded, "" },
        { { damaged, shippedRight }, false, BankLoad::damaged, BankLoad::loaded, "The left sample bank is damaged" },
        { { shippedLeft, {} }, true, BankLoad::loaded, BankLoad::missing, "The right sample bank is missing" },
        { { empty, damaged }, false, BankLoad::empty, BankLoad::damaged, "left sample bank holds no recordings; the right sample bank is damaged" },
    };

    for (const auto& c : cases)
    {
        const auto engine = std::make_unique<OrganEngine>();
        EXPECT_EQ (engine->loadSampleBanks (c.streams), c.loaded) << c.told;
        ASSERT_NE (engine->sampleBanks(), nullptr);
        EXPECT_EQ (engine->sampleBanks()->leftLoad, c.left) << c.told;
        EXPECT_EQ (engine->sampleBanks()->rightLoad, c.right) << c.told;

        const auto description = describeBankLoads (engine->sampleBanks()->leftLoad, engine->sampleBanks()->rightLoad);
        EXPECT_EQ (description.empty(), *c.told == '\0') << description;
        EXPECT_NE (description.find (c.told), std::string::npos) << description;
    }
}
