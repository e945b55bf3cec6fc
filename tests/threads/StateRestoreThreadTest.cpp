// A host may restore a saved state on its own thread while the audio thread renders. The
// restore resets the engine and rewrites both sample banks; under ThreadSanitizer this test
// shows that none of that overlaps a render call.
#include "plugin/TesselAudioProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

juce::MemoryBlock stateOf (TesselAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

TEST (StateRestoreThreadTest, RestoringWhileRenderingHeldNotesNeverRacesTheEngine)
{
    cantoria::test::TemporaryFolder userData;
    auto processor = std::make_unique<TesselAudioProcessor> (userData.get());
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // Two states to alternate: the defaults, and one with every effect and the tremolo on.
    const auto plain = stateOf (*processor);
    auto& s = processor->getParameterSet();
    for (auto* p : { s.eqOn, s.tremOn, s.tremStereo, s.reverbOn, s.chorusOn })
        *p = true;
    *s.transpose = 5;
    const auto busy = stateOf (*processor);
    processor->setStateInformation (plain.getData(), (int) plain.getSize());

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> soundingBlocks { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            // Keys are pressed again now and then and let go later: a restore's reset silences
            // every voice, and a block that meets a restore keeps its MIDI for the next.
            midi.clear();
            for (int channel : { 1, 2 })
                for (int note : { 48, 60, 64, 67, 72, 79 })
                {
                    if (blocks.load() % 16 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), note);
                    else if (blocks.load() % 16 == 9)
                        midi.addEvent (juce::MidiMessage::noteOff (channel, note), note);
                }

            processor->processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        allFinite = false;

            if (buffer.getMagnitude (0, blockSize) > 0.0f)
                ++soundingBlocks;
            ++blocks;
        }
    });

    constexpr int restores = 6;
    for (int i = 0; i < restores; ++i)
    {
        // Let the audio thread run between restores, so that each one lands in playing.
        const int seen = blocks.load();
        while (blocks.load() < seen + 20)
            std::this_thread::yield();

        const auto& state = (i % 2 == 0) ? busy : plain;
        processor->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_NE (processor->getEngine().sampleBanks(), nullptr);
        EXPECT_EQ (processor->getEngine().sampleBanks()->rightBank.count, 30);
    }

    // And a little playing after the last one.
    const int seen = blocks.load();
    while (blocks.load() < seen + 20)
        std::this_thread::yield();

    stop = true;
    audio.join();

    // The last keys go up, and nothing may hang.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int channel : { 1, 2 })
        for (int note : { 48, 60, 64, 67, 72, 79 })
            midi.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (processor->getEngine().getHeldChordKeys().empty());
    EXPECT_EQ (processor->getSoundingChord().kind, cantoria::ChordKind::none);

    EXPECT_TRUE (allFinite.load());
    EXPECT_GT (soundingBlocks.load(), 0) << "the held notes sounded between restores";
    EXPECT_EQ (stateOf (*processor), plain) << "the last restore's values are in place";
}

// Instances come and go (prepared, restored, destroyed) on the message thread while another
// instance plays the same shared banks: the shared copy stays in place and only host threads
// touch its reference count.
TEST (StateRestoreThreadTest, FurtherInstancesComeAndGoWhileOnePlaysTheSharedBanks)
{
    cantoria::test::TemporaryFolder userData;
    auto playing = std::make_unique<TesselAudioProcessor> (userData.get());
    playing->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    playing->prepareToPlay (sampleRate, blockSize);
    const auto* banks = playing->getEngine().sampleBanks();
    const auto state = stateOf (*playing);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> soundingBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            midi.clear();
            if (blocks.load() % 16 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);

            playing->processBlock (buffer, midi);
            if (buffer.getMagnitude (0, blockSize) > 0.0f)
                ++soundingBlocks;
            ++blocks;
        }
    });

    for (int i = 0; i < 4; ++i)
    {
        auto other = std::make_unique<TesselAudioProcessor> (userData.get());
        other->setPlayConfigDetails (0, 2, 44100.0, blockSize);
        other->prepareToPlay (44100.0, blockSize);
        other->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (other->getEngine().sampleBanks(), banks);
        other.reset();

        const int seen = blocks.load();
        while (blocks.load() < seen + 10)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_EQ (playing->getEngine().sampleBanks(), banks);
    if (banks != nullptr) // builds without embedded banks play silence
        EXPECT_GT (soundingBlocks.load(), 0);
}
