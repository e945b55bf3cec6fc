// Built with clang's RealtimeSanitizer: any allocation, lock or system call beneath the
// engine's non-blocking render entry aborts the program with a report, except inside the
// scopes the engine names as exemptions.

#include "BusyPassage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST (RealtimeSanitizer, BusyPassageStaysRealtimeSafe)
{
    cantoria::test::TemporaryFolder folder;
    auto processor = std::make_unique<TesselAudioProcessor> (folder.get());
    processor->setPlayConfigDetails (0, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    int blocks = 0;

    cantoria::test::runBusyPassage (*processor, [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        processor->processBlock (buffer, midi);
        ++blocks;
    },
    [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        processor->processBlockBypassed (buffer, midi);
        ++blocks;
    });

    EXPECT_GT (blocks, 30);
}

// Learning a controller completes on the audio thread: refusing a reserved controller and
// taking the next free one happen under the sanitizer too.
TEST (RealtimeSanitizer, LearningAControllerStaysRealtimeSafe)
{
    cantoria::test::TemporaryFolder folder;
    auto processor = std::make_unique<TesselAudioProcessor> (folder.get());
    processor->setPlayConfigDetails (0, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    processor->getMidiLearn().arm (21);

    for (const int cc : { 121, 85, 85 })
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 100), 7);
        processor->processBlock (buffer, midi);
    }

    EXPECT_EQ (processor->getMidiLearn().getArmedParameter(), -1);
    EXPECT_EQ (processor->getMidiLearn().applyLearned(), 21);
}
