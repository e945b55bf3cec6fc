// Outside input built to hurt: project states, preset blobs and controller map files that are
// huge, deeply nested or full of attributes. Each is read on a thread with a 512 KiB stack,
// half of what a Windows host's main thread has, and the instance must play afterwards.

#include "../../source/plugin/midi/MidiControllerMap.h"
#include "../../source/plugin/state/PluginState.h"
#include "../../source/plugin/TesselAudioProcessor.h"
#include "../../source/plugin/files/UserDataFolder.h"

#include "HostileText.h"
#include "TestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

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
            EXPECT_EQ (counter.count, kParameterCount);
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
            EXPECT_EQ (reader.getMappings().size(), c.usable ? 1u : 0u);
        }

        CapturedLog log;
        std::unique_ptr<TesselAudioProcessor> processor;
        runWithStack (smallStack, [&] { processor = std::make_unique<TesselAudioProcessor> (base.get()); });
        ASSERT_NE (processor, nullptr);

        // A usable map keeps its one entry; the other parameters get their defaults.
        const auto& map = processor->getControllerMap();
        EXPECT_EQ (map.getSaveCount(), 1) << "written once";
        ASSERT_EQ (map.getMappings().size(), (size_t) kParameterCount);
        EXPECT_EQ (map.getMappings()[0].cc, c.usable ? 90 : 12);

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

    // A good map written meanwhile by another instance is not taken for the broken one: a
    // change looks at the file as it is when it holds the lock.
    ASSERT_TRUE (mapFile.replaceWithText ("third broken map"));
    MidiControllerMap map (base.get());
    map.loadMidiMap();
    juce::XmlElement good ("MIDIMAP");
    ASSERT_TRUE (good.writeTo (mapFile));
    map.assignDefaultControllers (kParameterCount);
    EXPECT_FALSE (mapFile.getSiblingFile ("MIDIMAP(3).bad").exists());
    EXPECT_EQ (map.getMappings().size(), (size_t) kParameterCount);
}

#if JUCE_LINUX || JUCE_MAC
namespace
{
juce::String linkTarget (const juce::File& link)
{
    char target[4096] {};
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
    return length > 0 ? juce::String::fromUTF8 (target, (int) length) : juce::String();
}

int keptAsideCount (const juce::File& mapFile)
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (mapFile.getParentDirectory(), false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        count += entry.getFile().getFileName().startsWith ("MIDIMAP") && entry.getFile().getFileName().endsWith (".bad") ? 1 : 0;
    return count;
}
} // namespace

// A device, a FIFO or a link to one in the map's place: never read (a FIFO blocked the host in
// open(), /dev/zero grew memory until the instance aborted), kept aside once as it is (the link
// itself, never what it leads to), the defaults written in its place, said once.
TEST (HostileInput, DevicesAndFifosAsTheMapAreNeverReadButKeptAside)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        const char* linkTo; // nullptr: not a link
    };
    const Case cases[] = {
        { "a link to /dev/zero", [] (const juce::File& f) { return f.getParentDirectory().createDirectory() && juce::File ("/dev/zero").createSymbolicLink (f, true); }, "/dev/zero" },
        { "a link to /dev/urandom", [] (const juce::File& f) { return f.getParentDirectory().createDirectory() && juce::File ("/dev/urandom").createSymbolicLink (f, true); }, "/dev/urandom" },
        { "a FIFO", [] (const juce::File& f) { return f.getParentDirectory().createDirectory() && ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::TemporaryFolder base;
        const auto mapFile = MidiControllerMap (base.get()).getMapFile();
        ASSERT_TRUE (c.make (mapFile));

        CapturedLog log;
        std::unique_ptr<TesselAudioProcessor> processor;
        timedOnSmallStack (std::string ("start with ") + c.name, [&] { processor = std::make_unique<TesselAudioProcessor> (base.get()); });
        ASSERT_NE (processor, nullptr);
        EXPECT_EQ (processor->getControllerMap().getMappings().size(), (size_t) kParameterCount);
        EXPECT_EQ (processor->getControllerMap().getSaveCount(), 1);

        const auto aside = mapFile.getSiblingFile ("MIDIMAP.bad");
        struct stat info {};
        ASSERT_EQ (::lstat (aside.getFullPathName().toRawUTF8(), &info), 0) << "kept aside";
        if (c.linkTo != nullptr)
        {
            EXPECT_TRUE (S_ISLNK (info.st_mode));
            EXPECT_EQ (linkTarget (aside), c.linkTo);
        }
        else
        {
            EXPECT_TRUE (S_ISFIFO (info.st_mode));
        }

        ASSERT_EQ (::lstat (mapFile.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode)) << "the default map is a file of its own";
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains ("not a regular file")) << log.lines[0];
        EXPECT_TRUE (log.lines[0].contains ("a working map written")) << log.lines[0];

        // The next start finds a good map: nothing more is kept aside or said.
        CapturedLog quiet;
        TesselAudioProcessor again (base.get());
        EXPECT_TRUE (quiet.lines.isEmpty());
        EXPECT_EQ (keptAsideCount (mapFile), 1);
    }
}

// What is written is what is read again: a map of many short entries, within the size limit,
// is cut to the entries a map can hold (said once) and the file written from it is read again
// at the next start instead of being taken for unusable.
TEST (HostileInput, AMapOfManyShortEntriesIsWrittenBackAsAMapThatIsReadAgain)
{
    test::TemporaryFolder base;
    const auto mapFile = MidiControllerMap (base.get()).getMapFile();
    ASSERT_TRUE (mapFile.getParentDirectory().createDirectory());

    std::string text = "<MIDIMAP>";
    for (int i = 0; text.size() + 20 < MidiControllerMap::maxFileBytes; ++i)
        text += "<m cc=\"" + std::to_string (i % 100) + "\"/>";
    text += "</MIDIMAP>";
    const auto entries = std::count (text.begin(), text.end(), '=');
    ASSERT_GT (entries, 3000);
    ASSERT_TRUE (mapFile.replaceWithData (text.data(), text.size()));

    // Entries without an index are entries of parameter 0: the start-up pass appends 1 to 28.
    const size_t inMemory = MidiControllerMap::maxEntries + 28;
    CapturedLog log;
    auto processor = std::make_unique<TesselAudioProcessor> (base.get());
    const auto& map = processor->getControllerMap();
    EXPECT_EQ (map.getMappings().size(), inMemory);
    EXPECT_EQ (map.getSaveCount(), 1);
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("more than " + juce::String (MidiControllerMap::maxEntries) + " entries")) << log.lines[0];
    std::cout << "  " << entries << " entries in " << text.size() << " bytes; written back as " << mapFile.getSize() << " bytes" << std::endl;
    EXPECT_LE (mapFile.getSize(), (juce::int64) MidiControllerMap::maxFileBytes);

    // The largest numbers the file can hold, in every entry, still fit.
    const MidiMappings longest (inMemory, MidiMapping { INT_MIN, INT_MIN });
    EXPECT_LE (MidiControllerMap::mapText (longest).getNumBytesAsUTF8(), MidiControllerMap::maxFileBytes);

    CapturedLog next;
    TesselAudioProcessor again (base.get());
    EXPECT_EQ (again.getControllerMap().getMappings().size(), inMemory);
    EXPECT_FALSE (mapFile.getSiblingFile ("MIDIMAP.bad").exists()) << "our own file was taken for unusable";
    EXPECT_TRUE (next.lines.isEmpty());
}

// A write that fails (a full disk, here a file-size limit) leaves no empty or partial map and no
// temporary file behind, and the message says what really happened.
TEST (HostileInput, AFailedWriteLeavesNothingBehindAndSaysSo)
{
    for (const bool unusableBefore : { false, true })
    {
        SCOPED_TRACE (unusableBefore ? "an unusable map before" : "no map before");
        test::TemporaryFolder base;
        const auto mapFile = MidiControllerMap (base.get()).getMapFile();
        ASSERT_TRUE (mapFile.getParentDirectory().createDirectory());
        if (unusableBefore)
        {
            ASSERT_TRUE (mapFile.replaceWithText ("broken"));
        }

        CapturedLog log;
        std::unique_ptr<TesselAudioProcessor> processor;
        {
            // Writing past 64 bytes fails with EFBIG instead of a signal, as a full disk would.
            struct rlimit saved {};
            ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
            const auto previousHandler = ::signal (SIGXFSZ, SIG_IGN);
            struct rlimit small = saved;
            small.rlim_cur = 64;
            ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
            processor = std::make_unique<TesselAudioProcessor> (base.get());
            ::setrlimit (RLIMIT_FSIZE, &saved);
            ::signal (SIGXFSZ, previousHandler);
        }

        EXPECT_EQ (processor->getControllerMap().getSaveCount(), 0);
        EXPECT_EQ (processor->getControllerMap().getMappings().size(), (size_t) kParameterCount) << "the defaults hold in memory";
        EXPECT_TRUE (processor->getControllerMap().getProblem().contains ("could not be saved")) << "for the editor to show";
        EXPECT_FALSE (mapFile.exists()) << "no empty or partial map is left";
        const auto left = mapFile.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        EXPECT_EQ (left.size(), unusableBefore ? 2 : 1) << "only the lock and the kept file, no temporary one";

        // The failed save is said once, and what happened to an unusable file once more.
        ASSERT_EQ (log.lines.size(), unusableBefore ? 2 : 1);
        EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("could not be saved")) << log.lines.joinIntoString ("\n");
        if (unusableBefore)
        {
            EXPECT_TRUE (log.lines[0].contains ("kept as")) << log.lines[0];
            EXPECT_TRUE (log.lines[0].contains ("no map could be written")) << log.lines[0];
            EXPECT_FALSE (log.lines[0].contains ("working map written")) << log.lines[0];
        }
    }
}

// A dangling link as the map: the map is written in our folder in the link's place, never at
// the link's target outside it.
TEST (HostileInput, ALinkAsTheMapIsReplacedNeverFollowedOut)
{
    test::TemporaryFolder base, elsewhere;
    const auto mapFile = MidiControllerMap (base.get()).getMapFile();
    ASSERT_TRUE (mapFile.getParentDirectory().createDirectory());
    const auto target = elsewhere.get().getChildFile ("planted");
    ASSERT_TRUE (target.createSymbolicLink (mapFile, true));

    TesselAudioProcessor processor (base.get());
    EXPECT_EQ (processor.getControllerMap().getSaveCount(), 1);
    EXPECT_FALSE (target.exists()) << "a file was created at the link's target";
    EXPECT_FALSE (mapFile.isSymbolicLink());
    EXPECT_TRUE (mapFile.existsAsFile());
}

// With HOME empty (and no XDG_CONFIG_HOME) there is no user folder: nothing is read or written,
// least of all under /.config at the root.
TEST (HostileInput, AnEmptyHomeIsNoFolderAtAll)
{
    const auto saved = [] (const char* name) { const char* v = std::getenv (name); return v != nullptr ? std::optional<std::string> (v) : std::nullopt; };
    const auto home = saved ("HOME"), config = saved ("XDG_CONFIG_HOME");
    const juce::File rootConfig ("/.config/Brasswick"), rootPresets ("/Presets");
    const bool existedBefore = rootConfig.exists(), presetsBefore = rootPresets.exists();

    for (const char* value : { "", "/", "relative/home" })
    {
        SCOPED_TRACE (std::string ("HOME=\"") + value + "\"");
        ::setenv ("HOME", value, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        EXPECT_EQ (userApplicationDataFolder(), juce::File());
        EXPECT_EQ (MidiControllerMap().getMapFile(), juce::File());

        TesselAudioProcessor processor;
        EXPECT_EQ (processor.getControllerMap().getSaveCount(), 0);
        EXPECT_EQ (processor.getControllerMap().getMappings().size(), (size_t) kParameterCount) << "the defaults hold in memory";

        // No presets folder either; saving says why, and the factory presets still load.
        auto& presets = processor.getPresets();
        EXPECT_EQ (presets.getUserFolder(), juce::File());
        const auto saved = presets.saveAsNew ("Mine", processor.getParameterSet());
        EXPECT_TRUE (saved.getErrorMessage().contains ("no home folder")) << saved.getErrorMessage();
        EXPECT_EQ (presets.listPresets().size(), factoryPresets().size());
        EXPECT_TRUE (presets.step (1, processor.getParameterSet()).wasOk());
    }

    home ? (void) ::setenv ("HOME", home->c_str(), 1) : (void) ::unsetenv ("HOME");
    config ? (void) ::setenv ("XDG_CONFIG_HOME", config->c_str(), 1) : (void) ::unsetenv ("XDG_CONFIG_HOME");
    if (! existedBefore)
    {
        EXPECT_FALSE (rootConfig.exists());
    }
    if (! presetsBefore)
    {
        EXPECT_FALSE (rootPresets.exists());
    }
}

// An unusable map recreated before every start: the kept files stay few, the newest of them.
TEST (HostileInput, KeptAsideMapsStayFewAndTheNewestAreKept)
{
    test::TemporaryFolder base;
    const auto mapFile = MidiControllerMap (base.get()).getMapFile();
    ASSERT_TRUE (mapFile.getParentDirectory().createDirectory());

    for (int start = 1; start <= 20; ++start)
    {
        ASSERT_TRUE (mapFile.replaceWithText ("broken map " + juce::String (start)));
        CapturedLog log;
        TesselAudioProcessor processor (base.get());
    }

    EXPECT_EQ (keptAsideCount (mapFile), MidiControllerMap::keptAsideFiles);
    for (int start = 20 - MidiControllerMap::keptAsideFiles + 1; start <= 20; ++start)
    {
        EXPECT_EQ (mapFile.getSiblingFile ("MIDIMAP(" + juce::String (start) + ").bad").loadFileAsString(), "broken map " + juce::String (start));
    }
}
#endif

// One rule for the text of states and maps: strict UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF); a byte order mark in front is skipped in both.
TEST (HostileInput, StatesAndMapsFollowOneRuleForUtf8AndTheByteOrderMark)
{
    struct Case
    {
        const char* name;
        std::string prefix, value; // in front of the document; inside an attribute value
        bool accepted;
    };
    const Case cases[] = {
        { "plain", "", "x", true },
        { "a byte order mark", "\xef\xbb\xbf", "x", true },
        { "two-, three- and four-byte characters", "", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", true },
        { "the last character", "", "\xf4\x8f\xbf\xbf", true },
        { "an overlong slash", "", "\xc0\xaf", false },
        { "an overlong three-byte form", "", "\xe0\x80\xaf", false },
        { "an overlong four-byte form", "", "\xf0\x80\x80\xaf", false },
        { "an encoded surrogate", "", "\xed\xa0\x80", false },
        { "above U+10FFFF", "", "\xf4\x90\x80\x80", false },
        { "a cut-short character", "", "\xe2\x82", false },
        { "a mark in the middle of nowhere", "\xbb\xbf", "x", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A state.
        test::TemporaryFolder base;
        TesselAudioProcessor processor (base.get());
        const auto blob = stateBlob (c.prefix + "<Cantoria note=\"" + c.value + "\" MAIN_mainout=\"0.25\"/>");
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (processor.getParameterSet().mainOut->get() == 0.25f, c.accepted) << "state";

        // A map.
        const auto text = c.prefix + "<MIDIMAP><midi note=\"" + c.value + "\" cc=\"90\" index=\"0\"/></MIDIMAP>";
        const auto mapFile = MidiControllerMap (base.get()).getMapFile();
        ASSERT_TRUE (mapFile.replaceWithData (text.data(), text.size()));
        MidiControllerMap map (base.get());
        map.loadMidiMap();
        EXPECT_EQ (map.getMappings().size(), c.accepted ? 1u : 0u) << "map";
    }
}
