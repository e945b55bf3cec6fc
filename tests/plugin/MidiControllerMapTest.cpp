#include "plugin/midi/MidiControllerMap.h"
#include "plugin/midi/MidiLearn.h"
#include "plugin/TesselAudioProcessor.h"
#include "plugin/files/UserDataFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <sys/resource.h>
 #include <unistd.h>
#endif

using namespace cantoria;

namespace
{
constexpr int numParameters = kParameterCount;

using Entries = std::vector<std::pair<int, int>>; // (cc, index) in list order

Entries defaultEntries()
{
    Entries e;
    for (int i = 0; i < numParameters; ++i)
        e.emplace_back (12 + i, i);
    return e;
}

// One entry per parameter, with controllers the default pass would never choose.
Entries customEntries (int count = numParameters)
{
    Entries e;
    for (int i = 0; i < count; ++i)
        e.emplace_back (90 + i, i);
    return e;
}

Entries entriesOf (const MidiControllerMap& map)
{
    Entries e;
    for (const auto& m : map.getMappings())
        e.emplace_back (m.cc, m.index);
    return e;
}

juce::String mapText (const Entries& entries, const juce::String& rootName = "MIDIMAP")
{
    juce::XmlElement root (rootName);
    for (const auto& [cc, index] : entries)
    {
        auto* child = root.createNewChildElement ("midi");
        child->setAttribute ("cc", cc);
        child->setAttribute ("index", index);
    }
    return root.toString();
}

// The map file of a temporary user-data base, and processors that use it.
class MapFolder
{
public:
    const juce::File& base() const { return temp.get(); }
    juce::File mapFile() const { return base().getChildFile ("Brasswick").getChildFile ("Cantoria").getChildFile ("MIDIMAP"); }

    void write (const juce::String& text) const
    {
        ASSERT_TRUE (mapFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (mapFile().replaceWithText (text, false, false, nullptr));
    }

    std::unique_ptr<TesselAudioProcessor> makeProcessor() const { return std::make_unique<TesselAudioProcessor> (base()); }

    Entries fileEntries() const
    {
        MidiControllerMap reader (base());
        reader.loadMidiMap();
        return entriesOf (reader);
    }

private:
    test::TemporaryFolder temp;
};

std::vector<float> normalisedValues (TesselAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

float realValue (TesselAudioProcessor& p, int index)
{
    auto* ranged = p.getParameterSet().byIndex[(size_t) index];
    return ranged->convertFrom0to1 (ranged->getValue());
}

void sendController (TesselAudioProcessor& p, int cc, int value)
{
    p.getControllerMap().handleController (cc, value, p.getParameterSet());
}

// Records every change the host would be told about, in order.
struct ChangeRecorder : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.emplace_back (index, value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (MidiControllerMap, FirstStartWritesTheDefaultMap)
{
    MapFolder folder;
    auto processor = folder.makeProcessor();
    const auto& map = processor->getControllerMap();

    EXPECT_EQ (entriesOf (map), defaultEntries());
    EXPECT_EQ (map.getSaveCount(), 1); // the whole default pass, written once
    EXPECT_EQ (map.getMapFile(), folder.mapFile());

    juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIDIMAP>\r\n";
    for (int i = 0; i < numParameters; ++i)
        expected << "  <midi cc=\"" << (12 + i) << "\" index=\"" << i << "\"/>\r\n";
    expected << "</MIDIMAP>\r\n";
    EXPECT_EQ (folder.mapFile().loadFileAsString(), expected);

    // The save's temporary file is gone; the lock file stays for the next change.
    const auto left = folder.mapFile().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false);
    EXPECT_EQ (left.size(), 2);
    EXPECT_TRUE (left.contains (folder.mapFile()));
    EXPECT_TRUE (left.contains (map.getLockFile()));
}

TEST (MidiControllerMap, DefaultControllersDriveTheirParameters)
{
    MapFolder folder;
    auto processor = folder.makeProcessor();

    struct Case { int cc, value, index; float expected; };
    const Case cases[] = {
        { 12, 127, 0, 1.0f },    // MAIN_mainout
        { 12, 0, 0, 0.0f },
        { 20, 0, 8, 1.0f },      // low_channel: channel 1
        { 20, 127, 8, 16.0f },   //              channel 16
        { 22, 0, 10, -24.0f },   // Transpose
        { 22, 127, 10, 24.0f },
        { 18, 0, 6, 0.0f },      // split_active off
        { 40, 127, 28, 1.0f },   // CHORUS_choruson on
        { 35, 127, 23, 10.0f },  // REVERB_roomsize
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cc " << c.cc << " value " << c.value);
        auto before = normalisedValues (*processor);
        sendController (*processor, c.cc, c.value);
        EXPECT_FLOAT_EQ (realValue (*processor, c.index), c.expected);
        EXPECT_FLOAT_EQ (processor->getParameters()[c.index]->getValue(), (float) c.value / 127.0f);

        auto after = normalisedValues (*processor);
        before[(size_t) c.index] = after[(size_t) c.index];
        EXPECT_EQ (after, before) << "only the mapped parameter changes";
    }

    const auto before = normalisedValues (*processor);
    for (int cc : { 0, 2, 11, 41, 100, 127 })
        sendController (*processor, cc, 100);
    EXPECT_EQ (normalisedValues (*processor), before) << "controllers without an entry change nothing";
}

TEST (MidiControllerMap, ModulationWheelSetsOutputVolumeOnItsStep)
{
    auto ccOneOnChordVolume = customEntries();
    ccOneOnChordVolume[1].first = 1;

    struct Case { const char* name; std::optional<Entries> file; std::vector<std::pair<int, float>> changes; };
    const Case cases[] = {
        { "default map", std::nullopt, { { 0, 0.5f } } },
        // The mapped parameter first, with the unsnapped value, then the output volume.
        { "cc 1 mapped to CHORD_volume", ccOneOnChordVolume, { { 1, 64.0f / 127.0f }, { 0, 0.5f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MapFolder folder;
        if (c.file)
            folder.write (mapText (*c.file));

        auto processor = folder.makeProcessor();
        ChangeRecorder recorder;
        processor->addListener (&recorder);
        sendController (*processor, 1, 64);
        processor->removeListener (&recorder);

        ASSERT_EQ (recorder.changes.size(), c.changes.size());
        for (size_t i = 0; i < c.changes.size(); ++i)
        {
            EXPECT_EQ (recorder.changes[i].first, c.changes[i].first);
            EXPECT_FLOAT_EQ (recorder.changes[i].second, c.changes[i].second);
        }
        EXPECT_FLOAT_EQ (processor->getParameterSet().mainOut->get(), 0.5f);
    }

    MapFolder folder;
    auto processor = folder.makeProcessor();
    for (auto [value, expected] : { std::pair { 127, 1.0f }, { 0, 0.0f }, { 100, 0.79f } })
    {
        sendController (*processor, 1, value);
        EXPECT_FLOAT_EQ (processor->getParameterSet().mainOut->get(), expected) << "value " << value;
    }
}

TEST (MidiControllerMap, DuplicateControllerOnlyFirstEntryCounts)
{
    MapFolder folder;
    auto entries = defaultEntries();
    entries[5].first = 14; // same controller as parameter 2, later in the file
    folder.write (mapText (entries));

    auto processor = folder.makeProcessor();
    ASSERT_EQ (entriesOf (processor->getControllerMap()), entries); // one per parameter: used as they are

    const auto release = processor->getParameterSet().release->get();
    sendController (*processor, 14, 127);
    EXPECT_FLOAT_EQ (processor->getParameterSet().attack->get(), 1.0f);
    EXPECT_FLOAT_EQ (processor->getParameterSet().release->get(), release);
}

TEST (MidiControllerMap, StartUpKeepsOrRepairsTheFile)
{
    auto withForeignIndex = customEntries (27);
    withForeignIndex.insert (withForeignIndex.begin() + 3, { 5, 40 });

    // Every entry stays; only parameters without one are appended, with their defaults.
    const auto plus = [] (Entries e, const Entries& more) { e.insert (e.end(), more.begin(), more.end()); return e; };
    const auto defaultsFrom = [] (int first)
    {
        Entries e;
        for (int i = first; i < numParameters; ++i)
            e.emplace_back (defaultControllerFor (i), i);
        return e;
    };
    const auto repairedForeign = plus (withForeignIndex, defaultsFrom (27));

    auto validText = mapText (customEntries());

    // saves: how often the map file is written; keptAside: the unusable file is renamed
    // MIDIMAP.bad before the defaults replace it (entries that could be read are repaired).
    struct Case { const char* name; std::optional<juce::String> file; Entries expected; int saves; bool keptAside; };
    const Case cases[] = {
        { "no file", std::nullopt, defaultEntries(), 1, false },
        { "one entry per parameter", validText, customEntries(), 0, false },
        { "root in lower case", mapText (customEntries(), "midimap"), customEntries(), 0, false },
        { "root in mixed case", mapText (customEntries(), "MidiMap"), customEntries(), 0, false },
        { "28 entries", mapText (customEntries (28)), plus (customEntries (28), defaultsFrom (28)), 1, false },
        { "28 entries of which one foreign", mapText (withForeignIndex), repairedForeign, 1, false },
        // Two entries for parameter 3: nothing is missing, so it is used as it is.
        { "30 entries", mapText (plus (customEntries(), { { 7, 3 } })), plus (customEntries(), { { 7, 3 } }), 0, false },
        // Two hand-written entries: kept, and the rest filled in, a default already taken left out.
        { "2 entries", mapText ({ { 74, 3 }, { 13, 20 } }),
          [] { Entries e { { 74, 3 }, { 13, 20 } };
               for (int i = 0; i < numParameters; ++i)
                   if (i != 3 && i != 20)
                       e.emplace_back (i == 1 ? -1 : 12 + i, i);
               return e; }(), 1, false },
        { "empty map", "<MIDIMAP/>", defaultEntries(), 1, false },
        { "other root", mapText (customEntries(), "MIDIMAPS"), defaultEntries(), 1, true },
        { "garbage", "\x01\x02 this is no map }<", defaultEntries(), 1, true },
        { "empty file", "", defaultEntries(), 1, false }, // holds nothing to keep
        { "cut short", validText.substring (0, validText.length() / 2), defaultEntries(), 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MapFolder folder;
        if (c.file)
            folder.write (*c.file);

        auto processor = folder.makeProcessor();
        EXPECT_EQ (entriesOf (processor->getControllerMap()), c.expected);
        EXPECT_EQ (processor->getControllerMap().getSaveCount(), c.saves);
        EXPECT_EQ (folder.fileEntries(), c.expected) << "the file holds what is in memory";

        if (c.saves == 0)
        {
            EXPECT_EQ (folder.mapFile().loadFileAsString(), *c.file) << "a matching file is left untouched";
        }

        const auto aside = folder.mapFile().getSiblingFile ("MIDIMAP.bad");
        EXPECT_EQ (aside.existsAsFile(), c.keptAside);
        if (c.keptAside)
        {
            EXPECT_EQ (aside.loadFileAsString(), *c.file);
        }
    }
}

TEST (MidiControllerMap, ReadsNumbersLikeAtoi)
{
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        { "12", 12 }, { "  15", 15 }, { "\t7", 7 }, { "+7", 7 }, { "-3", -3 }, { "12abc", 12 },
        { "abc", 0 }, { "", 0 }, { "0x10", 0 }, { "1.9", 1 }, { "- 4", 0 },
        { "99999999999", INT_MAX }, { "-99999999999", INT_MIN }, // saturated instead of undefined
    };

    MapFolder folder;
    juce::XmlElement root ("MIDIMAP");
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        auto* child = root.createNewChildElement ("midi");
        child->setAttribute ("cc", cases[i].text);
        child->setAttribute ("index", i);
    }
    folder.write (root.toString());

    MidiControllerMap map (folder.base());
    map.loadMidiMap();
    ASSERT_EQ (map.getMappings().size(), std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (map.getMappings()[i].cc, cases[i].expected) << "cc=\"" << cases[i].text << "\"";
        EXPECT_EQ (map.getMappings()[i].index, (int) i);
    }
}

TEST (MidiControllerMap, ReadsEveryChildElementInDocumentOrder)
{
    MapFolder folder;
    folder.write ("<?xml version=\"1.0\"?>\n"
                  "<MIDIMAP>\n"
                  "  <midi cc=\"20\" index=\"3\"/>\n"
                  "  some text\n"
                  "  <other index=\"4\" cc=\"21\"><midi cc=\"99\" index=\"99\"/></other>\n" // any name; grandchildren ignored
                  "  <midi CC=\"22\" Index=\"5\"/>\n"                                         // attribute names keep their case
                  "  <midi cc=\"23\"/>\n"                                                     // missing index: 0
                  "  <midi index=\"6\"/>\n"                                                   // missing cc: 0
                  "</MIDIMAP>\n");

    MidiControllerMap map (folder.base());
    map.loadMidiMap();
    EXPECT_EQ (entriesOf (map), (Entries { { 20, 3 }, { 21, 4 }, { 0, 0 }, { 23, 0 }, { 0, 6 } }));
}

TEST (MidiControllerMap, UnusableFileLeavesTheListAsItWas)
{
    struct Case { const char* name; std::function<void (const MapFolder&)> spoil; };
    const Case cases[] = {
        { "missing", [] (const MapFolder& f) { ASSERT_TRUE (f.mapFile().deleteFile()); } },
        { "folder", [] (const MapFolder& f) { ASSERT_TRUE (f.mapFile().deleteFile()); ASSERT_TRUE (f.mapFile().createDirectory()); } },
        { "garbage", [] (const MapFolder& f) { f.write ("garbage"); } },
        { "other root", [] (const MapFolder& f) { f.write (mapText (customEntries(), "MAP")); } },
    };

    const Entries loaded { { 50, 3 }, { 51, 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MapFolder folder;
        folder.write (mapText (loaded));
        MidiControllerMap map (folder.base());
        map.loadMidiMap();
        ASSERT_EQ (entriesOf (map), loaded);

        c.spoil (folder);
        map.loadMidiMap();
        EXPECT_EQ (entriesOf (map), loaded);
    }
}

TEST (MidiControllerMap, EntriesOutsideTheParameterListSetNothing)
{
    // Parameters 20 to 23 lose their entries: the start-up pass appends them after these, and
    // without controllers where one of these holds their default.
    auto entries = defaultEntries();
    entries[20].second = -1;              // cc 32
    entries[21].second = kParameterCount; // cc 33
    entries[23] = { 1, kParameterCount }; // cc 1 to nowhere: the output volume still follows
    entries[28] = { 33, 28 };             // a later entry for cc 33 does not count
    auto text = mapText (entries);
    text = text.replace ("<midi cc=\"34\" index=\"22\"/>", "<midi cc=\"34\"/>"); // no index: parameter 0
    ASSERT_TRUE (text.contains ("<midi cc=\"34\"/>"));

    MapFolder folder;
    folder.write (text);

    struct Case { int cc, value; std::vector<std::pair<int, float>> changed; };
    const Case cases[] = {
        { 32, 127, {} },
        { 33, 127, {} },
        { 34, 127, { { 0, 1.0f } } },
        { 1, 64, { { 0, 0.5f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cc " << c.cc);
        auto processor = folder.makeProcessor();
        const auto inMemory = entriesOf (processor->getControllerMap());
        ASSERT_GE (inMemory.size(), (size_t) numParameters);
        ASSERT_EQ (Entries (inMemory.begin(), inMemory.begin() + numParameters), [&]
                   {
                       Entries e;
                       for (const auto& m : entries)
                           e.push_back (m);
                       e[22].second = 0;
                       return e;
                   }()) << "the file's entries are kept in their order";

        auto expected = normalisedValues (*processor);
        for (auto [index, value] : c.changed)
            expected[(size_t) index] = value;

        sendController (*processor, c.cc, c.value);
        const auto after = normalisedValues (*processor);
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_FLOAT_EQ (after[i], expected[i]) << "parameter " << i;
    }
}

TEST (MidiControllerMap, FileProblemsAreSilent)
{
    struct Case { const char* name; std::function<juce::File (const juce::File& temp)> makeBase; };
    const Case cases[] = {
        { "map file is a folder", [] (const juce::File& temp)
          {
              temp.getChildFile ("Brasswick/Cantoria/MIDIMAP").createDirectory();
              return temp;
          } },
        { "base is a file", [] (const juce::File& temp)
          {
              auto f = temp.getChildFile ("plain-file");
              f.replaceWithText ("not a folder");
              return f;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::TemporaryFolder temp;
        const auto base = c.makeBase (temp.get());

        auto processor = std::make_unique<TesselAudioProcessor> (base);
        EXPECT_EQ (entriesOf (processor->getControllerMap()), defaultEntries()) << "the defaults still hold in memory";
        EXPECT_EQ (processor->getControllerMap().getSaveCount(), 0);

        sendController (*processor, 12, 127);
        EXPECT_FLOAT_EQ (processor->getParameterSet().mainOut->get(), 1.0f);

        processor->setPlayConfigDetails (0, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // The file standing where the folder should be is left as it was.
    test::TemporaryFolder temp;
    const auto file = temp.get().getChildFile ("plain-file");
    file.replaceWithText ("not a folder");
    const auto processor = std::make_unique<TesselAudioProcessor> (file);
    EXPECT_EQ (file.loadFileAsString(), "not a folder");
}

#if JUCE_LINUX || JUCE_MAC
TEST (MidiControllerMap, SaveReplacesTheFileRatherThanWritingIntoIt)
{
    // A second name for the old file keeps the old text only if the save never wrote
    // into the file itself: it wrote a new one and swapped it in.
    MapFolder folder;
    const auto oldText = mapText (customEntries (28));
    folder.write (oldText);
    const auto link = folder.mapFile().getSiblingFile ("old-map");
    ASSERT_EQ (::link (folder.mapFile().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    auto processor = folder.makeProcessor();
    EXPECT_EQ (processor->getControllerMap().getSaveCount(), 1);
    EXPECT_EQ (link.loadFileAsString(), oldText);
    auto expected = customEntries (28);
    for (int i = 28; i < numParameters; ++i)
        expected.emplace_back (defaultControllerFor (i), i);
    EXPECT_EQ (folder.fileEntries(), expected);
    EXPECT_EQ (folder.mapFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3)
        << "the map, its old name and the lock: no temporary file is left behind";
}
#endif

TEST (MidiControllerMap, AssignControllerRewritesEveryEntryOfTheParameter)
{
    MapFolder folder;
    folder.write (mapText ({ { 5, 3 }, { 6, 3 }, { 7, 4 } }));
    MidiControllerMap map (folder.base());
    map.loadMidiMap();

    map.assignController (3, 20);
    EXPECT_EQ (entriesOf (map), (Entries { { 20, 3 }, { 20, 3 }, { 7, 4 } }));
    map.assignController (9, 7); // new parameter: appended; parameter 4 keeps controller 7
    EXPECT_EQ (entriesOf (map), (Entries { { 20, 3 }, { 20, 3 }, { 7, 4 }, { 7, 9 } }));

    EXPECT_EQ (map.getSaveCount(), 2);
    EXPECT_EQ (folder.fileEntries(), entriesOf (map));
}

TEST (MidiControllerMap, DefaultControllersSkipSixtyFourToSeventyFour)
{
    std::vector<std::unique_ptr<juce::AudioParameterBool>> owned;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    for (int i = 0; i < 60; ++i)
    {
        owned.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "p" + juce::String (i), 1 }, "p", false));
        parameters.add (owned.back().get());
    }

    MapFolder folder;
    MidiControllerMap map (folder.base());
    map.assignDefaultControllers (parameters);

    Entries expected;
    for (int i = 0; i < 60; ++i)
        expected.emplace_back (i < 52 ? 12 + i : 75 + (i - 52), i);
    EXPECT_EQ (entriesOf (map), expected);
    EXPECT_EQ (map.getSaveCount(), 1);

    map.assignDefaultControllers (parameters); // as many entries as parameters: left alone
    EXPECT_EQ (map.getSaveCount(), 1);
}

TEST (MidiControllerMap, UserDataFolderLocation)
{
    test::TemporaryFolder temp;
    EXPECT_EQ (userDataFolder (temp.get()), temp.get().getChildFile ("Brasswick").getChildFile ("Cantoria"));
    EXPECT_EQ (MidiControllerMap (temp.get()).getMapFile(), temp.get().getChildFile ("Brasswick/Cantoria/MIDIMAP"));

   #if JUCE_LINUX
    // Only paths are formed here; nothing is written into the user's folders.
    const char* saved = std::getenv ("XDG_CONFIG_HOME");
    const std::optional<std::string> previous = saved != nullptr ? std::optional<std::string> (saved) : std::nullopt;

    ::setenv ("XDG_CONFIG_HOME", temp.get().getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (userApplicationDataFolder(), temp.get());
    EXPECT_EQ (MidiControllerMap().getMapFile(), temp.get().getChildFile ("Brasswick/Cantoria/MIDIMAP"));

    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored
    EXPECT_EQ (userApplicationDataFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (userApplicationDataFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));

    if (previous)
        ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
   #endif
}

// Parameters added by a later build get their defaults; every controller learned before stays,
// and a default a learned controller already holds is left out. A build with fewer parameters
// keeps the entries of the later ones.
TEST (MidiControllerMap, AddedParametersGetDefaultsAndLearnedControllersStay)
{
    const int later = numParameters + 6;
    auto learned = customEntries();           // controllers 90 and up
    learned[3].first = defaultControllerFor (numParameters); // the first new parameter's default

    MidiMappings learnedMap;
    for (auto [cc, index] : learned)
        learnedMap.push_back ({ cc, index });
    const auto filled = withMissingDefaults (learnedMap, later);
    ASSERT_EQ (filled.size(), (size_t) later);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (filled[(size_t) i], (MidiMapping { learned[(size_t) i].first, i })) << "learned entry " << i << " kept";
    EXPECT_EQ (filled[(size_t) numParameters], (MidiMapping { -1, numParameters })) << "its default is taken";
    for (int i = numParameters + 1; i < later; ++i)
        EXPECT_EQ (filled[(size_t) i], (MidiMapping { defaultControllerFor (i), i }));

    // Through the file: the later build starts, then this one learns; neither loses the other's.
    MapFolder folder;
    folder.write (mapText (learned));
    {
        MidiControllerMap laterBuild (folder.base());
        laterBuild.loadMidiMap();
        laterBuild.assignDefaultControllers (later);
        EXPECT_EQ (laterBuild.getSaveCount(), 1);
    }
    auto processor = folder.makeProcessor();
    EXPECT_EQ (processor->getControllerMap().getSaveCount(), 0) << "nothing missing for this build";
    processor->getMidiLearn().forget (5);
    const auto inFile = folder.fileEntries();
    ASSERT_EQ (inFile.size(), (size_t) later);
    EXPECT_EQ (inFile[5], (std::pair { -1, 5 }));
    EXPECT_EQ (inFile[(size_t) later - 1], (std::pair { defaultControllerFor (later - 1), later - 1 })) << "the later build's entry stays";
}

namespace
{
// The learning of one instance: parameters [first, first + 14) take controllers from a set of
// 11 of its own, in a mixed order (so that learning a controller takes it from another
// parameter of the same instance as well).
MidiMappings learnStep (MidiMappings entries, int instance, int step)
{
    const int parameter = instance * 14 + step % 14;
    const int controller = (instance == 0 ? 41 : 52) + (step * 7) % 11;
    return withLearnedController (std::move (entries), parameter, controller);
}

// What the file must hold after both instances learned `steps` times each, in any interleaving:
// their changes touch different entries, so applying one's after the other's gives it.
Entries expectedAfterLearning (int steps)
{
    auto entries = withMissingDefaults ({}, numParameters);
    for (int instance = 0; instance < 2; ++instance)
        for (int step = 0; step < steps; ++step)
            entries = learnStep (std::move (entries), instance, step);
    Entries e;
    for (const auto& m : entries)
        e.emplace_back (m.cc, m.index);
    return e;
}

void learnAsInstance (const juce::File& base, int instance, int steps)
{
    MidiControllerMap map (base);
    map.loadMidiMap();
    map.assignDefaultControllers (numParameters);
    for (int step = 0; step < steps; ++step)
        ASSERT_TRUE (map.change ([=] (MidiMappings e) { return learnStep (std::move (e), instance, step); })) << map.getProblem();
}
} // namespace

// Two instances of one host learn in turns without ever re-reading the file themselves: each
// change lands on what the other wrote, and each takes up the other's when the file moves.
TEST (MidiControllerMap, TwoInstancesLearningInTurnKeepEachOthersAssignments)
{
    MapFolder folder;
    auto a = folder.makeProcessor();
    auto b = folder.makeProcessor();

    const auto learn = [] (TesselAudioProcessor& p, int parameter, int controller)
    {
        p.getMidiLearn().arm (parameter);
        ASSERT_TRUE (p.getMidiLearn().offer (controller));
        ASSERT_EQ (p.getMidiLearn().applyLearned(), parameter);
    };

    learn (*a, 3, 50);
    learn (*b, 5, 51);
    a->getMidiLearn().forget (7);

    auto expected = defaultEntries();
    expected[3].first = 50;
    expected[5].first = 51;
    expected[7].first = -1;
    EXPECT_EQ (folder.fileEntries(), expected);

    // A knows B's controller only once it takes up the file; B then knows A's.
    EXPECT_EQ (a->getControllerMap().parameterForController (51), 5) << "A's own change read B's first";
    const int changesBefore = b->getMidiLearn().getChangeCount();
    EXPECT_TRUE (b->getControllerMap().refresh());
    EXPECT_FALSE (b->getControllerMap().refresh()) << "nothing new the second time";
    EXPECT_GT (b->getMidiLearn().getChangeCount(), changesBefore) << "the window refreshes its tooltips";
    EXPECT_EQ (b->getMidiLearn().controllerFor (3), 50);
    EXPECT_EQ (b->getMidiLearn().controllerFor (7), -1);
    EXPECT_EQ (entriesOf (a->getControllerMap()), expected);
    EXPECT_EQ (entriesOf (b->getControllerMap()), expected);

    sendController (*b, 50, 127);
    EXPECT_FLOAT_EQ (realValue (*b, 3), 1.0f);
}

// Two instances learning at the same moment, each on a thread of its own as two hosts' message
// threads would: the lock makes every change land on the other's.
TEST (MidiControllerMap, TwoThreadsLearningAtOnceLoseNothing)
{
    MapFolder folder;
    constexpr int steps = 200;
    std::thread first ([&] { learnAsInstance (folder.base(), 0, steps); });
    std::thread second ([&] { learnAsInstance (folder.base(), 1, steps); });
    first.join();
    second.join();
    EXPECT_EQ (folder.fileEntries(), expectedAfterLearning (steps));
}

#if JUCE_LINUX || JUCE_MAC
// Two processes learning 400 times each at once (this test program started twice more).
TEST (MidiControllerMap, TwoProcessesLearningAtOnceLoseNothing)
{
    MapFolder folder;
    constexpr int steps = 400;
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    ::setenv ("CANTORIA_LEARNER_BASE", folder.base().getFullPathName().toRawUTF8(), 1);
    ::setenv ("CANTORIA_LEARNER_STEPS", std::to_string (steps).c_str(), 1);
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    for (int instance = 0; instance < 2; ++instance)
    {
        ::setenv ("CANTORIA_LEARNER_INSTANCE", std::to_string (instance).c_str(), 1);
        children.push_back (std::make_unique<juce::ChildProcess>());
        ASSERT_TRUE (children.back()->start (juce::StringArray { program.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                                 "--gtest_filter=MidiControllerMap.DISABLED_LearnerProcess" }));
    }
    ::unsetenv ("CANTORIA_LEARNER_BASE");

    for (auto& child : children)
    {
        const auto output = child->readAllProcessOutput();
        EXPECT_EQ (child->getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
    EXPECT_EQ (folder.fileEntries(), expectedAfterLearning (steps));
}

// One of the two processes above; skipped unless that test started it.
TEST (MidiControllerMap, DISABLED_LearnerProcess)
{
    const char* base = std::getenv ("CANTORIA_LEARNER_BASE");
    if (base == nullptr)
        GTEST_SKIP() << "started by TwoProcessesLearningAtOnceLoseNothing";
    learnAsInstance (juce::File (juce::String::fromUTF8 (base)), std::atoi (std::getenv ("CANTORIA_LEARNER_INSTANCE")),
                     std::atoi (std::getenv ("CANTORIA_LEARNER_STEPS")));
}

// A save that fails leaves the learned controller working in this instance, says why for the
// window and the log, and writes nothing half.
TEST (MidiControllerMap, AFailedSaveIsSaidAndTheAssignmentHoldsInMemory)
{
    MapFolder folder;
    auto processor = folder.makeProcessor();
    const auto before = folder.mapFile().loadFileAsString();
    auto& map = processor->getControllerMap();

    struct Case
    {
        const char* name;
        std::function<void()> spoil, mend;
    };
    const auto folderOfMap = folder.mapFile().getParentDirectory();
    struct rlimit savedLimit {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &savedLimit), 0);
    void (*savedHandler) (int) = nullptr;
    const Case cases[] = {
        // A full disk: writes past 16 bytes fail with EFBIG instead of a signal.
        { "full", [&]
          {
              savedHandler = ::signal (SIGXFSZ, SIG_IGN);
              struct rlimit small = savedLimit;
              small.rlim_cur = 16;
              ::setrlimit (RLIMIT_FSIZE, &small);
          },
          [&]
          {
              ::setrlimit (RLIMIT_FSIZE, &savedLimit);
              ::signal (SIGXFSZ, savedHandler);
          } },
        // Read-only for everyone but the superuser, who writes anyway: there it is skipped.
        { "read-only", [&] { folderOfMap.setReadOnly (true); }, [&] { folderOfMap.setReadOnly (false); } },
    };

    int controller = 90;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (std::string (c.name) == "read-only" && ::geteuid() == 0)
        {
            std::cout << "  the read-only folder is skipped: the superuser writes into it" << std::endl;
            continue;
        }

        const int problems = map.getProblemCount();
        ++controller;
        c.spoil();
        processor->getMidiLearn().arm (4);
        processor->getMidiLearn().offer (controller);
        processor->getMidiLearn().applyLearned();
        c.mend();

        EXPECT_EQ (map.getProblemCount(), problems + 1);
        EXPECT_TRUE (map.getProblem().contains ("could not be saved")) << map.getProblem();
        EXPECT_TRUE (map.getProblem().contains (folder.mapFile().getFullPathName())) << map.getProblem();
        EXPECT_EQ (map.parameterForController (controller), 4) << "it works in this instance";
        EXPECT_EQ (folder.mapFile().loadFileAsString(), before) << "the file is as it was";
        EXPECT_EQ (folderOfMap.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file is left";
    }
}

#endif

// A writer killed between writing its temporary file and renaming it leaves that file behind:
// the next start removes it (and only it).
TEST (MidiControllerMap, TemporaryFilesOfAKilledWriterAreRemovedAtStart)
{
    MapFolder folder;
    folder.write (mapText (customEntries()));
    const auto dir = folder.mapFile().getParentDirectory();
    for (const char* name : { ".MIDIMAP_temp1a2b3c4d", ".MIDIMAP_tempffff0000", ".MIDIMAP_notmine", "MIDIMAP_temp12" })
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText ("half"));

    auto processor = folder.makeProcessor();
    processor->getMidiLearn().forget (2);
    EXPECT_FALSE (dir.getChildFile (".MIDIMAP_temp1a2b3c4d").exists());
    EXPECT_FALSE (dir.getChildFile (".MIDIMAP_tempffff0000").exists());
    EXPECT_TRUE (dir.getChildFile (".MIDIMAP_notmine").exists());
    EXPECT_TRUE (dir.getChildFile ("MIDIMAP_temp12").exists());
}
