// Factory and user presets: every factory preset sets exactly its values, a saved preset comes
// back bit for bit, and a damaged or foreign file changes nothing and says why.

#include "plugin/state/PluginState.h"
#include "plugin/presets/Presets.h"
#include "plugin/TesselAudioProcessor.h"
#include "plugin/files/UserDataFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <sys/resource.h>
 #include <sys/stat.h>
#endif

using namespace cantoria;

namespace
{
std::vector<float> valuesOf (const ParameterSet& params)
{
    std::vector<float> values;
    for (const auto* p : params.byIndex)
        values.push_back (p->getValue());
    return values;
}

// Every parameter away from its default, on its own grid.
void moveEverything (ParameterSet& params)
{
    for (size_t i = 0; i < params.byIndex.size(); ++i)
    {
        auto* p = params.byIndex[i];
        const auto range = p->getNormalisableRange();
        const float fraction = p->getDefaultValue() < 0.5f ? 0.61f + 0.01f * (float) i : 0.39f - 0.01f * (float) i;
        p->setValueNotifyingHost (p->convertTo0to1 (range.convertFrom0to1 (fraction)));
    }
}

struct PresetRig
{
    test::TemporaryFolder folder;
    TesselAudioProcessor processor { folder.get() };
    ParameterSet& params = processor.getParameterSet();
    PresetSession& presets = processor.getPresets();
    juce::File userFolder() const { return userDataFolder (folder.get()).getChildFile ("Presets"); }
};
} // namespace

TEST (FactoryPresets, AreTenOrMoreNamedFullSetsWithinEveryRange)
{
    PresetRig rig;
    const auto presets = factoryPresets();
    ASSERT_GE (presets.size(), 10u);

    std::set<juce::String> names;
    for (const auto& preset : presets)
    {
        EXPECT_TRUE (names.insert (preset.name.toLowerCase()).second) << "two presets named " << preset.name;
        EXPECT_EQ (PresetSession::fileStemFor (preset.name), preset.name) << "a preset name must work as a file name";

        for (size_t i = 0; i < preset.values.size(); ++i)
        {
            const auto range = rig.params.byIndex[i]->getNormalisableRange();
            EXPECT_GE (preset.values[i], range.start) << preset.name << " " << rig.params.byIndex[i]->getParameterID();
            EXPECT_LE (preset.values[i], range.end) << preset.name << " " << rig.params.byIndex[i]->getParameterID();
        }
    }
}

TEST (FactoryPresets, EachSetsExactlyItsValuesFromTheEditorAndAsAHostState)
{
    PresetRig rig;
    const auto entries = rig.presets.listPresets();
    const auto factory = factoryPresets();
    ASSERT_EQ (entries.size(), factory.size()) << "no user presets yet";

    for (size_t n = 0; n < factory.size(); ++n)
    {
        const auto& preset = factory[n];
        moveEverything (rig.params);

        // Through the preset menu.
        ASSERT_TRUE (rig.presets.load (entries[n], rig.params).wasOk()) << preset.name;
        EXPECT_EQ (rig.presets.getCurrentName(), preset.name);
        EXPECT_FALSE (rig.presets.isModified (rig.params));
        const auto loaded = valuesOf (rig.params);

        for (size_t i = 0; i < preset.values.size(); ++i)
        {
            auto* p = rig.params.byIndex[i];
            const float real = p->convertFrom0to1 (p->getValue());
            EXPECT_NEAR (real, p->getNormalisableRange().snapToLegalValue (preset.values[i]), 1.0e-5f)
                << preset.name << " " << p->getParameterID();
        }

        // The bytes a .vstpreset file or an LV2 preset carry, restored as a host does.
        moveEverything (rig.params);
        const auto state = factoryPresetState (preset, rig.params);
        rig.processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (valuesOf (rig.params), loaded) << preset.name;
    }
}

TEST (FactoryPresets, PreviousAndNextRunThroughTheListAndWrapRound)
{
    PresetRig rig;
    const auto count = (int) factoryPresets().size();

    ASSERT_TRUE (rig.presets.step (1, rig.params).wasOk());
    EXPECT_EQ (rig.presets.getCurrentName(), factoryPresets()[0].name);
    ASSERT_TRUE (rig.presets.step (-1, rig.params).wasOk());
    EXPECT_EQ (rig.presets.getCurrentName(), factoryPresets()[(size_t) count - 1].name);
    ASSERT_TRUE (rig.presets.step (1, rig.params).wasOk());
    EXPECT_EQ (rig.presets.getCurrentName(), factoryPresets()[0].name);

    // A moved control marks the preset as changed; loading it again clears the mark.
    *rig.params.reverbMix = 0.91f;
    EXPECT_TRUE (rig.presets.isModified (rig.params));
    ASSERT_TRUE (rig.presets.step (0, rig.params).wasOk());
    EXPECT_FALSE (rig.presets.isModified (rig.params));
}

TEST (UserPresets, ASavedPresetReloadsBitForBitAndIsListedAfterTheFactoryOnes)
{
    PresetRig rig;
    moveEverything (rig.params);
    const auto saved = valuesOf (rig.params);

    ASSERT_TRUE (rig.presets.saveAsNew ("My Sound", rig.params).wasOk());
    EXPECT_EQ (rig.presets.getCurrentName(), "My Sound");

    // The file holds a plug-in state of the values, with the preset's name inside.
    const auto file = rig.userFolder().getChildFile (juce::String ("My Sound") + userPresetExtension);
    juce::MemoryBlock onDisk, state;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    rig.processor.getStateInformation (state);
    EXPECT_EQ (readStateValues (rig.params, onDisk.getData(), (int) onDisk.getSize()),
               readStateValues (rig.params, state.getData(), (int) state.getSize()));
    EXPECT_EQ (presetNameInState (onDisk.getData(), onDisk.getSize()), "My Sound");

    const auto entries = rig.presets.listPresets();
    ASSERT_EQ (entries.size(), factoryPresets().size() + 1);
    EXPECT_EQ (entries.back().name, "My Sound");
    EXPECT_EQ (entries.back().factoryIndex, -1);

    ASSERT_TRUE (rig.presets.load (entries.front(), rig.params).wasOk());
    ASSERT_NE (valuesOf (rig.params), saved);

    // Another instance (a restart) finds it in the same folder.
    TesselAudioProcessor second (rig.folder.get());
    const auto again = second.getPresets().listPresets();
    ASSERT_TRUE (second.getPresets().load (again.back(), second.getParameterSet()).wasOk());
    EXPECT_EQ (valuesOf (second.getParameterSet()), saved);
    EXPECT_FALSE (second.getPresets().isModified (second.getParameterSet()));
}

// The name is kept whole inside the file (cleaned of control characters); the file's name is
// made safe for every system; a name in use becomes "Name 2"; nothing is ever replaced.
TEST (UserPresets, SavingAsNewNeverReplacesAndKeepsTheWholeName)
{
    PresetRig rig;
    const auto fourByte = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 64); // 64 four-byte characters

    struct Case
    {
        juce::String typed;
        juce::String name; // as saved; empty: refused
        juce::String file; // the file name before the extension
    };
    const Case cases[] = {
        { "  Evening  ", "Evening", "Evening" },
        { "../../escape", "../../escape", "_.._escape" },
        { "a/b\\c:d", "a/b\\c:d", "a_b_c_d" },
        { "a_b_c_d", "a_b_c_d", "a_b_c_d 2" },                   // the same file name as the last
        { "Bass/Lead", "Bass/Lead", "Bass_Lead" },
        { "Bass_Lead", "Bass_Lead", "Bass_Lead 2" },
        { "evening", "evening 2", "evening 2" },                 // a name in use, in other letters
        { "chapel", "chapel 2", "chapel 2" },                    // a factory preset's name
        { ".hidden", ".hidden", "hidden" },
        { "nul", "nul", "_nul" },                                // a device name on Windows
        { "Tab\there\x1b[2Jclear", "Tab here[2Jclear", "Tab here[2Jclear" }, // control characters go
        { juce::String::fromUTF8 ("\xe2\x80\xae" "evil"), "evil", "evil" },     // so does a direction override
        { juce::String::repeatedString ("x", 64) + "A", {}, {} },
        { juce::String::repeatedString ("x", 64) + "B", {}, {} },
        { "", {}, {} },
        { "  ...  ", {}, {} },
        { "\x1b\x07", {}, {} },
    };

    int saved = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString());
        const auto result = rig.presets.saveAsNew (c.typed, rig.params);
        if (c.name.isEmpty())
        {
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().startsWith ("A preset")) << result.getErrorMessage();
            continue;
        }
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ++saved;
        EXPECT_EQ (rig.presets.getCurrentName(), c.name);
        const auto file = rig.userFolder().getChildFile (c.file + userPresetExtension);
        ASSERT_TRUE (file.existsAsFile());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (presetNameInState (bytes.getData(), bytes.getSize()), c.name);
    }

    // 64 four-byte characters: 256 bytes, more than a file name may have. The name stays whole.
    ASSERT_TRUE (rig.presets.saveAsNew (fourByte, rig.params).wasOk());
    ++saved;
    EXPECT_EQ (rig.presets.getCurrentName(), fourByte);
    EXPECT_EQ (rig.presets.getCurrentName().length(), 64);

    // Every one is listed under its whole name, and nothing was written outside the folder.
    const auto entries = rig.presets.listPresets();
    EXPECT_EQ ((int) entries.size(), (int) factoryPresets().size() + saved);
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.name);
    for (const auto& c : cases)
    {
        if (c.name.isNotEmpty())
        {
            EXPECT_TRUE (names.contains (c.name)) << c.name;
        }
    }
    EXPECT_TRUE (names.contains (fourByte));
    EXPECT_EQ (rig.userFolder().findChildFiles (juce::File::findFiles, true).size(), saved);

    // The limit is said in the message.
    const auto tooLong = rig.presets.saveAsNew (juce::String::repeatedString ("y", 70), rig.params);
    EXPECT_TRUE (tooLong.getErrorMessage().contains ("at most 64 characters")) << tooLong.getErrorMessage();
}

// Saving over a preset is its own action: the preset in use keeps its name and its file.
TEST (UserPresets, SavingOverThePresetInUseIsExplicit)
{
    PresetRig rig;
    EXPECT_FALSE (rig.presets.canSaveOverCurrent());
    ASSERT_TRUE (rig.presets.step (1, rig.params).wasOk());
    EXPECT_FALSE (rig.presets.canSaveOverCurrent()) << "never over a factory preset";
    EXPECT_TRUE (rig.presets.saveOverCurrent (rig.params).failed());

    ASSERT_TRUE (rig.presets.saveAsNew ("Bass/Lead", rig.params).wasOk());
    moveEverything (rig.params);
    const auto moved = valuesOf (rig.params);
    EXPECT_TRUE (rig.presets.isModified (rig.params));
    ASSERT_TRUE (rig.presets.saveOverCurrent (rig.params).wasOk());
    EXPECT_FALSE (rig.presets.isModified (rig.params));

    const auto entries = rig.presets.listPresets();
    ASSERT_EQ (entries.size(), factoryPresets().size() + 1);
    EXPECT_EQ (entries.back().name, "Bass/Lead");
    ASSERT_TRUE (rig.presets.load (entries.front(), rig.params).wasOk());
    ASSERT_TRUE (rig.presets.load (entries.back(), rig.params).wasOk());
    EXPECT_EQ (valuesOf (rig.params), moved);
}

// Another instance saving the same name at the same moment: both presets are kept.
TEST (UserPresets, TwoInstancesSavingOneNameKeepBoth)
{
    PresetRig rig;
    TesselAudioProcessor other (rig.folder.get());
    ASSERT_TRUE (rig.presets.saveAsNew ("Duet", rig.params).wasOk());
    ASSERT_TRUE (other.getPresets().saveAsNew ("Duet", other.getParameterSet()).wasOk());
    EXPECT_EQ (other.getPresets().getCurrentName(), "Duet 2");
    EXPECT_EQ (rig.userFolder().findChildFiles (juce::File::findFiles, false).size(), 2);
}

#if JUCE_LINUX || JUCE_MAC
// A folder that cannot take the preset (a full disk here) says so and leaves nothing behind.
TEST (UserPresets, AFailedSaveSaysWhyAndLeavesNothing)
{
    PresetRig rig;
    ASSERT_TRUE (rig.userFolder().createDirectory());
    struct rlimit saved {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = ::signal (SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    const auto result = rig.presets.saveAsNew ("Full", rig.params);
    ::setrlimit (RLIMIT_FSIZE, &saved);
    ::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("could not be saved")) << result.getErrorMessage();
    EXPECT_EQ (rig.userFolder().findChildFiles (juce::File::findFiles, false).size(), 0);
    EXPECT_TRUE (rig.presets.getCurrentName().isEmpty());
}

#endif

// The listing stands while the folder's time does; a file added by hand, renamed by hand or
// carrying control characters in its name shows as a person would expect.
TEST (UserPresets, TheListingFollowsTheFolder)
{
    PresetRig rig;
    ASSERT_TRUE (rig.presets.saveAsNew ("Keep", rig.params).wasOk());
    const auto folder = rig.userFolder();
    EXPECT_EQ (rig.presets.listPresets().size(), factoryPresets().size() + 1);

    // Renamed by hand: called what it is now called, not what it was saved as.
    ASSERT_TRUE (folder.getChildFile (juce::String ("Keep") + userPresetExtension)
                     .moveFileTo (folder.getChildFile (juce::String ("Renamed") + userPresetExtension)));
    // A name with an escape sequence, made by hand: shown without it.
    ASSERT_TRUE (folder.getChildFile (juce::String ("Esc\x1b[2J") + userPresetExtension).replaceWithText ("x"));

    const auto entries = rig.presets.listPresets();
    ASSERT_EQ (entries.size(), factoryPresets().size() + 2);
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.name);
    EXPECT_TRUE (names.contains ("Renamed"));
    EXPECT_TRUE (names.contains ("Esc[2J"));
}
TEST (UserPresets, ABrokenPresetIsRefusedWithAReasonAndChangesNothing)
{
    PresetRig rig;
    ASSERT_TRUE (rig.presets.step (1, rig.params).wasOk());
    moveEverything (rig.params);
    const auto before = valuesOf (rig.params);
    const auto nameBefore = rig.presets.getCurrentName();

    juce::MemoryBlock good;
    rig.processor.getStateInformation (good);
    const auto goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    const auto blob = [] (const juce::String& xml)
    {
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), b);
        return b;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases {
        { "empty", {} },
        { "truncated", juce::MemoryBlock (good.getData(), 6) },
        { "text", juce::MemoryBlock ("hello, world", 12) },
        { "wrong magic", [&] { auto b = good; static_cast<char*> (b.getData())[0] = 'X'; return b; }() },
        { "cut XML", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "another root", blob (goodText.replace ("<Cantoria", "<Other")) },
        { "a child element", blob (goodText.replace ("/>", "><x/></Cantoria>")) },
        { "huge", [&] { juce::MemoryBlock b (good); b.append (juce::MemoryBlock ((size_t) maxPresetFileBytes).getData(), (size_t) maxPresetFileBytes); return b; }() },
    };

    rig.userFolder().createDirectory();
    for (const auto& c : cases)
    {
        const auto file = rig.userFolder().getChildFile (juce::String (c.name) + userPresetExtension);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
    }
    // A folder and a link to a device under a preset's name.
    rig.userFolder().getChildFile (juce::String ("a folder") + userPresetExtension).createDirectory();
   #if JUCE_LINUX || JUCE_MAC
    ASSERT_EQ (symlink ("/dev/zero", rig.userFolder().getChildFile (juce::String ("a device") + userPresetExtension).getFullPathName().toRawUTF8()), 0);
   #endif

    int refused = 0;
    for (const auto& entry : rig.presets.listPresets())
    {
        if (entry.factoryIndex >= 0)
            continue;
        const auto result = rig.presets.load (entry, rig.params);
        EXPECT_TRUE (result.failed()) << entry.name;
        EXPECT_TRUE (result.getErrorMessage().contains (entry.file.getFileName())) << result.getErrorMessage();
        EXPECT_EQ (valuesOf (rig.params), before) << entry.name;
        EXPECT_EQ (rig.presets.getCurrentName(), nameBefore) << entry.name;
        ++refused;
    }
    EXPECT_GE (refused, (int) cases.size());

    // A file that vanished between listing and loading, and a folder, are refused the same way.
    for (const auto* name : { "gone", "a folder" })
    {
        PresetSession::Entry entry { name, -1, rig.userFolder().getChildFile (juce::String (name) + userPresetExtension) };
        EXPECT_TRUE (rig.presets.load (entry, rig.params).failed()) << name;
        EXPECT_EQ (valuesOf (rig.params), before) << name;
    }
}
