// Built with ThreadSanitizer: the panic button, the split-learn toggle, the chord buttons, the
// on-screen keyboard and the host's reset work from a second thread while the audio thread
// renders (some blocks bypassed) with notes held.

#include "plugin/TesselAudioProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (Threads, PanicAndSplitLearnFromAnotherThreadWhileRendering)
{
    cantoria::test::TemporaryFolder folder;
    auto processor = std::make_unique<TesselAudioProcessor> (folder.get());
    processor->setPlayConfigDetails (0, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    std::atomic<bool> rendering { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int block = 0; block < 400; ++block)
        {
            midi.clear();

            // Keys held in both halves, struck again every few blocks.
            if (block % 8 == 0)
                for (const int key : { 48, 52, 55, 72, 76 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

            if (block % 8 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, 52), 0);

            if (block % 7 == 3)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }

        rendering = false;
    });

    int presses = 0;

    while (rendering)
    {
        processor->allNotesOff();
        processor->requestSplitLearn (presses % 3 == 0);
        (void) processor->isSplitLearnPending();
        processor->keyboardState.noteOn (1, 60 + presses % 12, 0.7f);
        processor->keyboardState.noteOff (1, 60 + presses % 12, 0.0f);
        processor->pressPanelChord (presses % 12, presses % 3 == 0 ? cantoria::ChordKind::seventh : cantoria::ChordKind::major);
        (void) processor->getSoundingChord();
        processor->releasePanelChord();

        if (presses % 16 == 0)
            processor->reset();

        ++presses;
        std::this_thread::yield();
    }

    audio.join();

    EXPECT_EQ (blocks.load(), 400);
    EXPECT_GT (presses, 0);
}
