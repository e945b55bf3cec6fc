#include "EditorTestSupport.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <malloc.h>
#include <thread>

using namespace cantoria::test;

namespace
{
size_t bytesInUse()
{
    return mallinfo2().uordblks;
}

constexpr int cycles = 10;
} // namespace

TEST (EditorLifecycle, OpeningAndClosingWhileAudioRunsLeavesNothingBehind)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    rig.processor->keyboardState.noteOn (1, 72, 0.8f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, EditorRig::block);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            rig.processor->processBlock (buffer, midi);
            midi.clear();
            ++blocks;
        }
    });

    const auto openAndClose = [&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (rig.processor->getActiveEditor(), editor.get());
        auto* typed = dynamic_cast<TesselAudioProcessorEditor*> (editor.get());
        ASSERT_NE (typed, nullptr);
        typed->getTabs().setCurrentTabIndex (1);
        pumpMessages();
        editor.reset();
        EXPECT_EQ (rig.processor->getActiveEditor(), nullptr);
    };

    // The first editor fills the framework's caches (fonts, glyphs); count from the second.
    openAndClose();
    openAndClose();
    const auto before = bytesInUse();

    // Ten cycles suffice: one editor holds megabytes of decoded pictures, so even a single
    // leaked editor stands far above the allocator's own noise.
    for (int i = 0; i < cycles; ++i)
        openAndClose();

    const auto after = bytesInUse();
    stop = true;
    audio.join();

    RecordProperty ("bytesKeptByEditors", std::to_string ((long long) after - (long long) before));
    EXPECT_GT (blocks.load(), 0);
    EXPECT_LT ((double) after - (double) before, 1.0e6) << "bytes kept by " << cycles << " editors";
}
