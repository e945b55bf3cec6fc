// Outside input built to hurt: project states, preset blobs and controller map files that are
// huge, deeply nested or full of attributes. Each is read on a thread with a 512 KiB stack,
// half of what a Windows host's main thread has, and the instance must play afterwards.

#include "../../source/plugin/MidiControllerMap.h"
#include "../../source/plugin/PluginState.h"
#include "../../source/plugin/TesselAudioProcessor.h"

#include "HostileText.h"
#include "TestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
constexpr size_t smallStack = 512 * 1024;

// Runs `work` on a thread of its own with the given stack size and waits for it.
void runWithStack (size_t stackBytes, std::function<void()> work)
{
    struct Runner : juce::Thread
    {
        Runner (size_t bytes, std::function<void()> w) : juce::Thread ("small stack", bytes), work (std::move (w)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    Runner runner (stackBytes, std::move (work));
    ASSERT_TRUE (runner.startThread());
    ASSERT_TRUE (runner.waitForThreadToExit (-1));
}

// Milliseconds `work` takes on a small stack: a figure reported, not a limit tested.
double timedOnSmallStack (const std::string& what, std::function<void()> work)
{
    double ms = 0.0;
    runWithStack (smallStack, [&]
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    });
    std::cout << "  " << what << ": " << juce::String (ms, 2) << " ms" << std::endl;
    ::testing::Test::RecordProperty (what, juce::String (ms, 2).toStdString());
    return ms;
}

size_t countOf (const std::string& attributes)
{
    return (size_t) std::count (attributes.begin(), attributes.end(), '=');
}

bool banksShipped()
{
    int size = 0;
    return BinaryData::getNamedResource ("_1_tsl_full_1_rks", size) != nullptr;
}

// Prepares the instance and plays a chord and a melody note: the peak of a quarter second.
float playsAfterwards (TesselAudioProcessor& p)
{
    p.setPlayConfigDetails (0, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    float peak = 0.0f;
    for (int block = 0; block < 24; ++block)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, 0, 512));
    }
    return peak;
}

std::vector<float> valuesOf (TesselAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameterSet().byIndex)
        v.push_back (parameter->getValue());
    return v;
}

struct NotificationCounter : juce::AudioProcessorListener
{
    explicit NotificationCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~NotificationCounter() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::AudioProcessor& processor;
    int count = 0;
};

// Collects what the instrument tells a person on the error stream.
struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

TEST (HostileInput, StatesBeyondAnyOfOursAreRefusedOrReadQuicklyAndTheInstancePlays)
{
    if (! banksShipped())
        GTEST_SKIP() << "the build embeds no sample banks, so nothing would sound";

    const std::string realAttributes = " MAIN_mainout=\"0.25\" Transpose=\"1.0\"";
    // As many unknown attributes before the real ones as the size bound lets through.
    const auto fittingJunk = junkAttributes (SIZE_MAX, maxStateTextBytes - 200);

    struct Case
    {
        std::string name;
        std::string text;
        bool applied; // false: refused, nothing changes
    };
    const std::vector<Case> cases {
        { "200,000 nested elements (1.4 MB)", xmlDeclaration + nestedElements ("Cantoria", 200'000), false },
        { "4,000 nested elements (28 KB)", xmlDeclaration + nestedElements ("Cantoria", 4'000, realAttributes), false },
        { "20,000 attributes before the real ones", xmlDeclaration + "<Cantoria" + junkAttributes (20'000) + realAttributes + "/>", false },
        { "4 MB attribute value", xmlDeclaration + "<Cantoria junk=\"" + std::string (4 << 20, '7') + "\"" + realAttributes + "/>", false },
        { "self-referring entity", "<!DOCTYPE Cantoria [<!ENTITY e \"&e;&e;\">]><Cantoria MAIN_mainout=\"&e;\"/>", false },
        { std::to_string (countOf (fittingJunk)) + " attributes before the real ones (32 KB)",
          xmlDeclaration + "<Cantoria" + fittingJunk + realAttributes + "/>", true },
        // The framework's parser loops for ever on an instruction followed by text.
        { "an instruction before text", "<Cantoria" + realAttributes + "><?x?>text</Cantoria>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::TemporaryFolder userData;
        auto processor = std::make_unique<TesselAudioProcessor> (userData.get());
        *processor->getParameterSet().mainOut = 0.5f;
        const auto before = valuesOf (*processor);
        const auto blob = stateBlob (c.text);

        NotificationCounter counter (*processor);
        timedOnSmallStack ("state, " + c.name,
                           [&] { processor->setStateInformation (blob.getData(), (int) blob.getSize()); });

        if (c.applied)
        {
            EXPECT_EQ (counter.count, 29);
            EXPECT_EQ (processor->getParameterSet().mainOut->get(), 0.25f);
            EXPECT_EQ (processor->getParameterSet().transpose->get(), 24);
        }
        else
        {
            EXPECT_EQ (counter.count, 0);
            EXPECT_EQ (valuesOf (*processor), before);
            EXPECT_EQ (processor->getEngine().sampleBanks(), nullptr) << "refused before the reset and expansion";
        }

        EXPECT_GT (playsAfterwards (*processor), 0.01f);
    }
}

TEST (HostileInput, UnusableMapFilesAreKeptAsideAndTheDefaultsWrittenOnce)
{
    const std::string entry = "<midi cc=\"90\" index=\"0\"/>";
    // The largest map the size bound lets through: one entry with thousands of attributes.
    const auto fittingJunk = junkAttributes (SIZE_MAX, MidiControllerMap::maxFileBytes - 200);

    struct Case
    {
        std::string name;
        std::string text;
        bool usable;
    };
    const std::vector<Case> cases {
        { "200,000 nested elements (1.4 MB)", xmlDeclaration + nestedElements ("MIDIMAP", 200'000), false },
        { "4,000 nested elements (28 KB)", xmlDeclaration + nestedElements ("MIDIMAP", 4'000), false },
        { "20,000 attributes", xmlDeclaration + "<MIDIMAP><midi" + junkAttributes (20'000) + " cc=\"90\" index=\"0\"/></MIDIMAP>", false },
        { "4 MB attribute value", xmlDeclaration + "<MIDIMAP><midi junk=\"" + std::string (4 << 20, '7') + "\" cc=\"90\" index=\"0\"/></MIDIMAP>", false },
        { "self-referring entity", "<!DOCTYPE MIDIMAP [<!ENTITY e \"&e;&e;\">]><MIDIMAP><midi cc=\"&e;\"/></MIDIMAP>", false },
        { "not UTF-8", xmlDeclaration + "<MIDIMAP><midi cc=\"9\xd3\xd3\" index=\"0\"/></MIDIMAP>", false },
        { "another root", xmlDeclaration + "<MAP>" + entry + "</MAP>", false },
        { std::to_string (countOf (fittingJunk)) + " attributes on one entry (64 KB)",
          xmlDeclaration + "<MIDIMAP><midi" + fittingJunk + " cc=\"90\" index=\"0\"/></MIDIMAP>", true },
        { "an instruction before text", "<MIDIMAP><?x?>text" + entry + "</MIDIMAP>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::TemporaryFolder base;
        const auto mapFile = MidiControllerMap (base.get()).getMapFile();
        ASSERT_TRUE (mapFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (mapFile.replaceWithData (c.text.data(), c.text.size()));

        // The read alone is timed; then an instance starts from the file, as a host's would.
        {
            MidiControllerMap reader (base.get());
            timedOnSmallStack ("map, " + c.name, [&] { reader.loadMidiMap(); });
            EXPECT_EQ (reader.getMappings().size(), c.usable ? 1 : 0);
        }

        CapturedLog log;
        std::unique_ptr<TesselAudioProcessor> processor;
        runWithStack (smallStack, [&] { processor = std::make_unique<TesselAudioProcessor> (base.get()); });
        ASSERT_NE (processor, nullptr);

        const auto& map = processor->getControllerMap();
        EXPECT_EQ (map.getSaveCount(), 1) << "written once, with the defaults";
        ASSERT_EQ (map.getMappings().size(), 29);
        EXPECT_EQ (map.getMappings()[0]->cc, 12);

        const auto aside = mapFile.getSiblingFile ("MIDIMAP.bad");
        if (c.usable)
        {
            EXPECT_FALSE (aside.exists());
            EXPECT_TRUE (log.lines.isEmpty());
        }
        else
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside.loadFileAsData (kept));
            EXPECT_TRUE (kept.matches (c.text.data(), c.text.size())) << "the unusable file is kept byte for byte";
            ASSERT_EQ (log.lines.size(), 1);
            EXPECT_TRUE (log.lines[0].contains (mapFile.getFullPathName())) << log.lines[0];
            EXPECT_TRUE (log.lines[0].contains (aside.getFullPathName())) << log.lines[0];
        }

        if (banksShipped())
        {
            EXPECT_GT (playsAfterwards (*processor), 0.01f);
        }
    }
}

TEST (HostileInput, AKeptFileIsNeverReplacedByTheNextOne)
{
    test::TemporaryFolder base;
    const auto mapFile = MidiControllerMap (base.get()).getMapFile();
    ASSERT_TRUE (mapFile.getParentDirectory().createDirectory());

    for (const char* text : { "first broken map", "second broken map" })
    {
        ASSERT_TRUE (mapFile.replaceWithText (text));
        CapturedLog log;
        TesselAudioProcessor processor (base.get());
        EXPECT_EQ (log.lines.size(), 1);
    }

    EXPECT_EQ (mapFile.getSiblingFile ("MIDIMAP.bad").loadFileAsString(), "first broken map");
    EXPECT_EQ (mapFile.getSiblingFile ("MIDIMAP(2).bad").loadFileAsString(), "second broken map");

    // A good map written meanwhile by another instance is not taken for the broken one.
    ASSERT_TRUE (mapFile.replaceWithText ("third broken map"));
    MidiControllerMap map (base.get());
    map.loadMidiMap();
    juce::Thread::sleep (20);
    juce::XmlElement good ("MIDIMAP");
    ASSERT_TRUE (good.writeTo (mapFile));
    map.saveMidiMap();
    EXPECT_FALSE (mapFile.getSiblingFile ("MIDIMAP(3).bad").exists());
}
