// Learning a controller by moving it: armed on the message thread, completed by the next
// controller the audio thread sees, written to the shared map and kept across a restart;
// controllers the engine reserves are refused.

#include "plugin/midi/MidiLearn.h"
#include "plugin/TesselAudioProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace cantoria;

namespace
{
constexpr int reverbMixIndex = 21;
constexpr int tremAmplitudeIndex = 18; // controller 30 by default

struct Instance
{
    explicit Instance (const juce::File& folder) : processor (std::make_unique<TesselAudioProcessor> (folder))
    {
        processor->setPlayConfigDetails (0, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
    }

    void controller (int cc, int value, int channel = 1)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 10);
        processor->processBlock (buffer, midi);
    }

    float real (int index) const
    {
        auto* p = processor->getParameterSet().byIndex[(size_t) index];
        return p->convertFrom0to1 (p->getValue());
    }

    MidiLearn& learn() { return processor->getMidiLearn(); }

    std::unique_ptr<TesselAudioProcessor> processor;
};
} // namespace

TEST (MidiLearn, TheNextControllerIsAssignedWrittenOnceAndKeptAfterARestart)
{
    test::TemporaryFolder folder;
    Instance first (folder.get());
    const int savesBefore = first.processor->getControllerMap().getSaveCount();

    const float mixBefore = first.real (reverbMixIndex);
    const float amplitudeBefore = first.real (tremAmplitudeIndex);
    first.learn().arm (reverbMixIndex);
    EXPECT_EQ (first.learn().getArmedParameter(), reverbMixIndex);

    // Controller 30 (the tremolo amplitude's) on channel 9 completes learning and moves nothing.
    first.controller (30, 127, 9);
    EXPECT_EQ (first.learn().getArmedParameter(), -1);
    EXPECT_EQ (first.real (reverbMixIndex), mixBefore);
    EXPECT_EQ (first.real (tremAmplitudeIndex), amplitudeBefore);

    // The map changes on the message thread, in one write.
    EXPECT_EQ (first.learn().applyLearned(), reverbMixIndex);
    EXPECT_EQ (first.learn().applyLearned(), -1) << "applied once";
    EXPECT_EQ (first.processor->getControllerMap().getSaveCount(), savesBefore + 1);
    EXPECT_EQ (first.learn().controllerFor (reverbMixIndex), 30);
    EXPECT_EQ (first.learn().controllerFor (tremAmplitudeIndex), -1) << "the controller left its old control";

    first.controller (30, 0);
    EXPECT_EQ (first.real (reverbMixIndex), 0.0f);
    EXPECT_EQ (first.real (tremAmplitudeIndex), amplitudeBefore);

    // The next instance reads the map from the file and keeps it as it is.
    first.processor.reset();
    Instance second (folder.get());
    EXPECT_EQ (second.learn().controllerFor (reverbMixIndex), 30);
    EXPECT_EQ (second.learn().controllerFor (tremAmplitudeIndex), -1);
    second.controller (30, 127);
    EXPECT_EQ (second.real (reverbMixIndex), 1.0f);
    EXPECT_EQ (second.real (tremAmplitudeIndex), amplitudeBefore);
}

TEST (MidiLearn, ReservedControllersAreRefusedWithAReasonAndLearningWaitsOn)
{
    test::TemporaryFolder folder;
    Instance organ (folder.get());
    organ.learn().arm (reverbMixIndex);

    for (const int cc : { 0, 1, 6, 64, 98, 99, 100, 101, 120, 121, 122, 123, 124, 125, 126, 127 })
    {
        EXPECT_TRUE (isReservedController (cc)) << cc;
        EXPECT_TRUE (reservedControllerReason (cc).isNotEmpty()) << cc;

        // Bank select MSB then LSB, and data entry inside a parameter number: as keyboards send them.
        organ.controller (cc, 0);
        EXPECT_EQ (organ.learn().getArmedParameter(), reverbMixIndex) << "controller " << cc << " was learned";
    }
    EXPECT_EQ (organ.learn().applyLearned(), -1);

    // 32 and 38 only as the second half of a bank select or of a data entry: the engine keeps
    // those halves, so they never reach learning.
    organ.controller (0, 0);
    organ.controller (32, 0);
    organ.controller (99, 1);
    organ.controller (38, 0);
    EXPECT_EQ (organ.learn().getArmedParameter(), reverbMixIndex);

    // The engine reports the last refused one that reached the map, for the editor to show.
    organ.learn().takeRefusedController();
    organ.controller (121, 0);
    EXPECT_EQ (organ.learn().takeRefusedController(), 121);
    EXPECT_EQ (organ.learn().takeRefusedController(), -1);

    // The default map's own controllers 32 and 38 are learnable like any other.
    for (const int cc : { 2, 7, 11, 12, 32, 38, 40, 63, 65, 74, 97, 102, 119 })
    {
        EXPECT_FALSE (isReservedController (cc)) << cc;
        EXPECT_TRUE (reservedControllerReason (cc).isEmpty()) << cc;
    }
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_FALSE (isReservedController (defaultControllerFor (i))) << "the default map and the reserved controllers agree: " << i;

    organ.controller (7, 64);
    EXPECT_EQ (organ.learn().applyLearned(), reverbMixIndex);
    EXPECT_EQ (organ.learn().controllerFor (reverbMixIndex), 7);
    EXPECT_TRUE (reservedControllersSummary().joinIntoString (" ").contains ("64 (sustain)"));

    organ.learn().arm (reverbMixIndex);
    organ.controller (99, 127); // the null parameter number: data entry ends
    organ.controller (38, 64);
    EXPECT_EQ (organ.learn().applyLearned(), reverbMixIndex);
    EXPECT_EQ (organ.learn().controllerFor (reverbMixIndex), 38);
}

TEST (MidiLearn, CancelForgetAndDefaultsEachWriteTheMapOnce)
{
    test::TemporaryFolder folder;
    Instance organ (folder.get());
    auto& map = organ.processor->getControllerMap();

    organ.learn().arm (reverbMixIndex);
    organ.learn().cancel();
    organ.controller (7, 64);
    EXPECT_EQ (organ.learn().applyLearned(), -1) << "a cancelled learn takes nothing";

    const float mix = organ.real (reverbMixIndex);
    int saves = map.getSaveCount();
    organ.learn().forget (reverbMixIndex);
    EXPECT_EQ (map.getSaveCount(), ++saves);
    EXPECT_EQ (organ.learn().controllerFor (reverbMixIndex), -1);
    organ.controller (12 + reverbMixIndex, 127);
    EXPECT_EQ (organ.real (reverbMixIndex), mix) << "its old controller no longer moves it";

    // Forgotten stays forgotten in the next instance: the map keeps one entry per parameter.
    EXPECT_EQ (map.getMappings().size(), (size_t) kParameterCount);
    organ.processor.reset();
    Instance restarted (folder.get());
    EXPECT_EQ (restarted.learn().controllerFor (reverbMixIndex), -1);

    restarted.learn().restoreDefaults();
    EXPECT_EQ (restarted.processor->getControllerMap().getSaveCount(), 1);
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ (restarted.learn().controllerFor (i), 12 + i) << i;
}

TEST (MidiLearn, TheMapAfterLearningForgettingAndDefaults)
{
    const MidiMappings map { { 12, 0 }, { 13, 1 }, { 12, 5 }, { 14, 1 } };

    const auto pairs = [] (const MidiMappings& entries)
    {
        std::vector<std::pair<int, int>> result;
        for (const auto& m : entries)
            result.emplace_back (m.cc, m.index);
        return result;
    };
    using Pairs = std::vector<std::pair<int, int>>;

    // Every entry of the learner takes the controller; others using it lose it.
    EXPECT_EQ (pairs (withLearnedController (map, 1, 12)), (Pairs { { -1, 0 }, { 12, 1 }, { -1, 5 }, { 12, 1 } }));
    // A parameter without an entry gets one at the end.
    EXPECT_EQ (pairs (withLearnedController (map, 7, 90)), (Pairs { { 12, 0 }, { 13, 1 }, { 12, 5 }, { 14, 1 }, { 90, 7 } }));
    EXPECT_EQ (pairs (withForgottenController (map, 1)), (Pairs { { 12, 0 }, { -1, 1 }, { 12, 5 }, { -1, 1 } }));

    const auto defaults = defaultMappings (kParameterCount);
    ASSERT_EQ (defaults.size(), (size_t) kParameterCount);
    EXPECT_EQ (defaults.front().cc, 12);
    EXPECT_EQ (defaultControllerFor (28), 40);
    EXPECT_EQ (defaultControllerFor (51), 63);
    EXPECT_EQ (defaultControllerFor (52), 75) << "64 to 74 are skipped";

    // Default controllers for the first 3 parameters; a later build's entries stay, without a
    // controller the defaults now use.
    EXPECT_EQ (pairs (withDefaultControllers ({ { 90, 0 }, { 13, 40 }, { 91, 41 }, { 92, 2 } }, 3)),
               (Pairs { { 12, 0 }, { 13, 1 }, { 14, 2 }, { -1, 40 }, { 91, 41 } }));
}
