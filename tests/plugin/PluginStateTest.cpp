/*
 * Checks the processor's saved state: getStateInformation writes a container of the four bytes
 * "VC2!", a 32-bit little-endian length, the XML text and one closing zero byte, and the default
 * and changed states must match fixture files byte for byte. setStateInformation must bring every
 * value back into a fresh instance, refuse damaged containers without host notifications, value
 * changes or a voice reset, and clamp damaged numbers into each parameter's range. The fixture
 * class builds one processor over a temporary user-data folder and supplies helpers that change
 * every parameter, start voices through EngineProbe, count host notifications and detect embedded
 * banks. Tests that need the banks skip without them and check sharing, reset and expansion on
 * restore.
 */
#include "engine/EngineTestSupport.h"
#include "plugin/TesselAudioProcessor.h"

#include "TestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace cantoria;

namespace
{
// The fixtures sit next to this file; the compiler may see its path relative to the build.
juce::File fixture (const char* name)
{
    // An absolute __FILE__ is taken as it stands by getChildFile, while a relative one resolves
    // against the build directory; getSiblingFile then swaps the source file's name for the
    // fixtures folder beside it.
    return juce::File (CANTORIA_TEST_BINARY_DIR).getChildFile (__FILE__).getSiblingFile ("fixtures").getChildFile (name);
}

// Blobs compared as strings, so that a failure shows the text that differs.
std::string bytesOf (const juce::MemoryBlock& block)
{
    // All getSize() bytes are copied, embedded zeros included, so the container's closing zero
    // byte takes part in every comparison.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

juce::MemoryBlock readFixture (const char* name)
{
    juce::MemoryBlock block;
    const auto file = fixture (name);
    // EXPECT rather than ASSERT lets a missing fixture come back as an empty block, so the
    // comparison that follows also fails while this message names the path.
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}

// A container around `text` as the framework lays it out; `storedLength` replaces the
// length field when given.
juce::MemoryBlock blobOf (const std::string& text, std::optional<std::int32_t> storedLength = {})
{
    // The result is text.size() + 9 bytes: 4 of magic, 4 of length as writeInt writes them, the
    // text without a terminator, and 1 zero byte; a 10-byte text makes a 19-byte container.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (storedLength.value_or ((std::int32_t) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string xmlOf (const std::string& element)
{
    // The declaration followed by a single space is the prefix the default fixture's text begins
    // with.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + element;
}

// Counts the change notifications the host would receive, per parameter index.
struct NotificationCounter : juce::AudioProcessorListener
{
    // The listener is added on construction and removed on destruction, so a counter built right
    // before a call sees only the notifications that call causes.
    explicit NotificationCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~NotificationCounter() override { processor.removeListener (this); }

    // Each parameter change raises the count at its host index; audioProcessorChanged is left
    // empty, so other change reports are not counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++counts[(size_t) index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // A total of 0 means the host heard of no parameter change at all.
    int total() const
    {
        int sum = 0;
        for (auto c : counts)
            sum += c;
        return sum;
    }

    juce::AudioProcessor& processor;
    std::array<int, kParameterCount> counts {};
};

class PluginStateTest : public ::testing::Test
{
protected:
    test::TemporaryFolder userData;
    // Members initialise in declaration order, so userData exists before makeProcessor reads it;
    // declaring processor first would hand the processor a folder not yet built.
    std::unique_ptr<TesselAudioProcessor> processor = makeProcessor();

    std::unique_ptr<TesselAudioProcessor> makeProcessor() const
    {
        return std::make_unique<TesselAudioProcessor> (userData.get());
    }

    ParameterSet& params() { return processor->getParameterSet(); }

    // A state appended after these five bytes would fail every fixture comparison, so the byte
    // checks also show the block is replaced.
    static juce::MemoryBlock stateOf (TesselAudioProcessor& p)
    {
        juce::MemoryBlock block;
        block.append ("stale", 5); // the state replaces whatever the block held
        p.getStateInformation (block);
        return block;
    }

    // Values are the normalised 0..1 ones in host index order, so comparing two vectors checks
    // every parameter in one step.
    static std::vector<float> valuesOf (TesselAudioProcessor& p)
    {
        std::vector<float> v;
        for (auto* parameter : p.getParameterSet().byIndex)
            v.push_back (parameter->getValue());
        return v;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    // Every parameter away from its default, as the changed fixture holds it.
    void changeEveryParameter()
    {
        // These values are the ones the changed.state fixture holds, so editing any of them breaks
        // the byte-for-byte tests that use this helper.
        auto& s = params();
        *s.mainOut = 0.25f;
        *s.chordVolume = 0.8f;
        *s.attack = 0.12f;
        *s.decay = 0.5f;
        *s.sustain = 0.33f;
        *s.release = 0.75f;
        *s.splitActive = false;
        *s.splitNote = 48;
        *s.lowChannel = 16;
        *s.highChannel = 3;
        *s.transpose = -7;
        *s.octaveLow = -5;
        *s.octaveHigh = 2;
        *s.eqLow = 5.6234f;
        *s.eqMid = 0.1778f;
        *s.eqHigh = 2.5f;
        *s.eqOn = true;
        *s.tremSpeed = 7.5f;
        *s.tremAmplitude = 0.9f;
        *s.tremOn = true;
        s.byIndex[20]->setValueNotifyingHost (3.0e-6f); // TREM_stereo: an in-between switch value
        *s.reverbMix = 0.45f;
        *s.reverbReflection = 0.6f;
        *s.roomSize = 10.0f;
        *s.reverbTail = 0.05f;
        *s.reverbOn = true;
        *s.chorusSpeed = 0.3f;
        *s.chorusMix = 1.0f;
        *s.chorusOn = true;
    }

    // Starts sounding voices without the host having prepared the processor.
    void holdNotes()
    {
        // EngineProbe starts voices straight in the engine's pools without MIDI: melody notes 60,
        // 64 and 67, and chord notes one octave lower.
        cantoria::EngineProbe engine { processor->getEngine() };
        for (int note : { 60, 64, 67 })
        {
            engine.startNote (engine.melodyVoices, note, 100);
            engine.startNote (engine.chordVoices, note - 12, 100);
        }
    }

    int activeVoices()
    {
        int n = 0;
        // Both pools are scanned and every voice with its active flag set counts once.
        for (auto* pool : { &processor->getEngine().getMelodyVoices(), &processor->getEngine().getChordVoices() })
            for (auto& v : *pool)
                n += v.active ? 1 : 0;
        return n;
    }

    // Both named resources must be present; size is only the out-parameter getNamedResource
    // requires.
    static bool banksShipped()
    {
        int size = 0;
        return BinaryData::getNamedResource ("_1_tsl_full_1_rks", size) != nullptr
            && BinaryData::getNamedResource ("_2_tsl_full_2_rks", size) != nullptr;
    }
};
} // namespace

TEST_F (PluginStateTest, DefaultStateIsTheFixtureByteForByte)
{
    const auto state = stateOf (*processor);
    const auto expected = readFixture ("default.state");
    // More than 9 bytes means the fixture holds some text beyond its 8-byte header and closing
    // zero.
    ASSERT_GT (expected.getSize(), 9u);
    EXPECT_EQ (bytesOf (state), bytesOf (expected));

    // The container's layout, spelled out.
    const auto* bytes = static_cast<const char*> (state.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field excludes the 4 magic bytes, its own 4 bytes and the closing zero, hence
    // total size minus 9.
    EXPECT_EQ ((std::size_t) juce::ByteOrder::littleEndianInt (bytes + 4), state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);
    // The text starts after the 8-byte header and stops before the closing zero.
    const std::string text (bytes + 8, state.getSize() - 9);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Cantoria MAIN_mainout=\"0.699999988079071\" ", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_NE (text.find (" CHORD_volume=\"1.0\" ADSR_attack_high=\"0.0\" "), std::string::npos);
    // The last 24 characters are a space, CHORUS_choruson (15), the equals sign, "0.0" with its
    // quotes (5) and "/>".
    EXPECT_EQ (text.substr (text.size() - 24), " CHORUS_choruson=\"0.0\"/>");
}

TEST_F (PluginStateTest, ChangedStateIsTheFixtureByteForByteAndRestoresIntoAFreshInstance)
{
    changeEveryParameter();
    const auto state = stateOf (*processor);
    const auto expected = readFixture ("changed.state");
    EXPECT_EQ (bytesOf (state), bytesOf (expected));

    // A fresh instance loads the fixture; matching values and a byte-identical state of its own
    // show the round trip loses nothing.
    auto second = makeProcessor();
    second->setStateInformation (expected.getData(), (int) expected.getSize());
    EXPECT_EQ (valuesOf (*second), valuesOf (*processor));
    EXPECT_EQ (bytesOf (stateOf (*second)), bytesOf (expected));
    EXPECT_FALSE (second->getParameterSet().tremStereo->get()) << "3e-6 is an in-between switch value, off";
    EXPECT_EQ (second->getParameterSet().transpose->get(), -7);
}

TEST_F (PluginStateTest, RandomValuesOfEveryParameterComeBackUnchanged)
{
    // The fixed seed 6 makes the 20 rounds of random values the same on every run.
    std::mt19937 random (6);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 20; ++round)
    {
        for (auto* p : params().byIndex)
            p->setValueNotifyingHost (round == 0 ? 1.0e-7f : unit (random)); // round 0: exponent form
        const auto values = valuesOf (*processor);
        const auto state = stateOf (*processor);

        auto second = makeProcessor();
        second->setStateInformation (state.getData(), (int) state.getSize());
        // ASSERT stops at the first failing round and prints that round's state text.
        ASSERT_EQ (valuesOf (*second), values) << bytesOf (state);
        ASSERT_EQ (bytesOf (stateOf (*second)), bytesOf (state));
    }
}

TEST_F (PluginStateTest, RejectedBlobsChangeNothingAndDoNotResetTheEngine)
{
    changeEveryParameter();
    const auto valid = stateOf (*processor);
    const std::string text = xmlOf ("<Cantoria MAIN_mainout=\"0.5\"/>");

    // Only the four magic bytes change in an otherwise valid container, so these cases test the
    // magic check alone.
    auto withMagic = [&] (const char* magic)
    {
        auto b = blobOf (text);
        std::memcpy (b.getData(), magic, 4);
        return b;
    };

    struct Case { const char* name; juce::MemoryBlock blob; };
    const std::vector<Case> cases {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", withMagic ("VC3!") },
        { "magic in the other byte order", withMagic ("!2CV") },
        { "stored length 0", blobOf (text, 0) },
        { "stored length negative", blobOf (text, -1) },
        { "stored length most negative", blobOf (text, std::numeric_limits<std::int32_t>::min()) },
        { "stored length cuts the element", blobOf (text, (std::int32_t) text.size() - 5) },
        { "unmatched quotes", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"0.5/>")) },
        { "attribute without value", blobOf (xmlOf ("<Cantoria MAIN_mainout 0.5/>")) },
        { "text cut inside the children", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"0.5\"><child>")) },
        { "tag name missing", blobOf (xmlOf ("< />")) },
        { "not XML", blobOf ("just words") },
        { "declaration only", blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") },
        // Malformed UTF-8 once made the framework's parser read past its text.
        { "not UTF-8", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"0.19\xd3\xd3\xd3\"/>")) },
        { "UTF-8 cut inside a character", blobOf ("<?x> <Cantoria MAIN_mainout=\"0.5\"/>\xd3") },
        // No state of ours has children, a document type or more than a few hundred bytes: such
        // text is refused before the framework's parser, which recurses once per level, sees it.
        { "a child element", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"0.5\"><Cantoria MAIN_mainout=\"1.0\"/></Cantoria>")) },
        { "a document type", blobOf ("<!DOCTYPE Cantoria [<!ENTITY v \"0.5\">]><Cantoria MAIN_mainout=\"&v;\"/>") },
        { "a malformed character reference", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"&#x;0.5\"/>")) },
        { "a reference to no character", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"&#1114112;0.5\"/>")) },
        { "CDATA", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"0.5\"><![CDATA[x]]></Cantoria>")) },
        { "over 32 KB", blobOf (xmlOf ("<Cantoria MAIN_mainout=\"0.5\" pad=\"" + std::string (32 * 1024, ' ') + "\"/>")) },
    };

    // Voices start after the cases are built and before any restore, so every case must leave the
    // same count active, the same values and no expanded banks.
    holdNotes();
    const int voices = activeVoices();
    ASSERT_GT (voices, 0);
    const auto values = valuesOf (*processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new counter per case starts each case from zero notifications.
        NotificationCounter counter (*processor);
        processor->setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (counter.total(), 0);
        EXPECT_EQ (valuesOf (*processor), values);
        EXPECT_EQ (activeVoices(), voices) << "no reset";
        EXPECT_EQ (processor->getEngine().sampleBanks(), nullptr) << "no expansion";
    }

    // A null pointer with a non-zero size must be refused the same way.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (valuesOf (*processor), values);
}

TEST_F (PluginStateTest, OverlongStoredLengthIsReadToTheEndOfTheData)
{
    // Transpose at normalised 1.0 reads as 24, the top of its range, so both attributes show
    // whether the text was read.
    const std::string text = xmlOf ("<Cantoria MAIN_mainout=\"0.25\" Transpose=\"1.0\"/>");
    // Stored lengths one past the text, 1000 past it and the largest int32 must all be cut to the
    // end of the data rather than refused.
    for (auto storedLength : { (std::int32_t) text.size() + 1, (std::int32_t) text.size() + 1000, std::numeric_limits<std::int32_t>::max() })
    {
        SCOPED_TRACE (storedLength);
        params().mainOut->setValueNotifyingHost (0.5f);
        restore (blobOf (text, storedLength));
        EXPECT_EQ (params().mainOut->get(), 0.25f);
        EXPECT_EQ (params().transpose->get(), 24);
    }

    // Without the closing zero byte the text still ends with the data.
    params().mainOut->setValueNotifyingHost (0.5f);
    auto blob = blobOf (text, (std::int32_t) text.size() + 1000);
    // Dropping the last byte removes the closing zero, so the text ends only where the data ends.
    blob.setSize (blob.getSize() - 1);
    restore (blob);
    EXPECT_EQ (params().mainOut->get(), 0.25f);
}

TEST_F (PluginStateTest, RootNameIgnoresLetterCaseAttributeNamesDoNot)
{
    for (const char* root : { "Cantoria", "cantoria", "CANTORIA", "cAnToRiA" })
    {
        SCOPED_TRACE (root);
        // Values are reset before each root so a previous pass's restore cannot satisfy this
        // pass's checks.
        params().mainOut->setValueNotifyingHost (0.5f);
        params().splitNote->setValueNotifyingHost (0.0f);
        params().reverbTail->setValueNotifyingHost (0.5f);
        // Only MAIN_mainout matches an attribute name exactly; the two spellings for the split
        // note and the two for the reverb tail all differ from the real IDs and must be ignored.
        restore (blobOf (xmlOf (std::string ("<") + root
                                + " MAIN_mainout=\"0.25\" Split_Note=\"1.0\" SPLIT_NOTE=\"1.0\" REVERB_TAIL=\"1.0\" reverb_tail=\"0.9\"/>")));
        EXPECT_EQ (params().mainOut->get(), 0.25f);
        // splitNote was set to normalised 0, which reads as note 0, and no attribute may move it.
        EXPECT_EQ (params().splitNote->get(), 0) << "an attribute in other letter case is no match";
        EXPECT_EQ (params().reverbTail->get(), 0.5f);
    }

    // The first attribute of the name wins; unknown attributes and text content are ignored.
    restore (blobOf (xmlOf ("<Cantoria EQ_eqon=\"1.0\" Unknown=\"0.0\" REVERB_tail=\"0.25\" REVERB_tail=\"0.75\">"
                            " words </Cantoria>")));
    // REVERB_tail appears twice, and only the first, 0.25, may be applied.
    EXPECT_TRUE (params().eqOn->get());
    EXPECT_EQ (params().reverbTail->get(), 0.25f);
}

TEST_F (PluginStateTest, MissingAttributesKeepTheirValuesAndEveryParameterNotifiesOnce)
{
    changeEveryParameter();
    const auto values = valuesOf (*processor);

    {
        NotificationCounter counter (*processor);
        restore (blobOf (xmlOf ("<Cantoria MAIN_mainout=\"0.5\"/>")));

        auto expected = values;
        // Index 0 is mainOut, the only attribute in the text; every other value must keep its
        // changed setting.
        expected[0] = 0.5f;
        EXPECT_EQ (valuesOf (*processor), expected);
        // Every parameter notifies exactly once, including those whose attribute is missing and
        // whose value therefore stays unchanged.
        for (int i = 0; i < kParameterCount; ++i)
            EXPECT_EQ (counter.counts[(size_t) i], 1) << params().byIndex[(size_t) i]->getParameterID();
    }

    // The changed state without two of its attributes.
    const auto full = readFixture ("changed.state");
    // The 8-byte header and the closing zero are stripped to leave only the XML text.
    std::string text (static_cast<const char*> (full.getData()) + 8, full.getSize() - 9);
    for (const std::string attribute : { " Transpose=\"0.3541666567325592\"", " EQ_low=\"1.0\"" })
    {
        // ASSERT_NE stops the test if the fixture no longer holds these exact attribute texts,
        // which would make the erase meaningless.
        const auto at = text.find (attribute);
        ASSERT_NE (at, std::string::npos) << attribute;
        text.erase (at, attribute.size());
    }

    // The second instance starts from values that differ from both the defaults and the fixture,
    // so keeping them is visible.
    auto second = makeProcessor();
    *second->getParameterSet().transpose = 5;
    *second->getParameterSet().eqLow = 0.5f;
    NotificationCounter counter (*second);
    const auto blob = blobOf (text);
    second->setStateInformation (blob.getData(), (int) blob.getSize());

    // One notification per parameter, kParameterCount in all, with the two missing attributes
    // included.
    EXPECT_EQ (counter.total(), kParameterCount);
    EXPECT_EQ (second->getParameterSet().transpose->get(), 5);
    EXPECT_EQ (second->getParameterSet().eqLow->get(), 0.5f);
    auto expected = values;
    // Transpose at index 10 and eqLow at index 13 keep the second instance's own values; all
    // others must equal the fixture's.
    expected[10] = second->getParameterSet().byIndex[10]->getValue();
    expected[13] = second->getParameterSet().byIndex[13]->getValue();
    EXPECT_EQ (valuesOf (*second), expected);
}

// A root of another name leaves every value alone and notifies nothing, yet still silences the
// voices and expands the banks.
TEST_F (PluginStateTest, AnotherRootLeavesParametersButResetsAndExpands)
{
    if (! banksShipped())
        GTEST_SKIP() << "the build embeds no sample banks, so there is nothing to expand";

    changeEveryParameter();
    const auto values = valuesOf (*processor);
    holdNotes();
    ASSERT_GT (activeVoices(), 0);

    NotificationCounter counter (*processor);
    restore (blobOf (xmlOf ("<Tessel MAIN_mainout=\"0.5\" Transpose=\"0.0\"/>")));

    EXPECT_EQ (counter.total(), 0);
    EXPECT_EQ (valuesOf (*processor), values);
    EXPECT_EQ (activeVoices(), 0);
    ASSERT_NE (processor->getEngine().sampleBanks(), nullptr);
    // Both expanded banks must hold 30 entries.
    EXPECT_EQ (processor->getEngine().sampleBanks()->rightBank.count, 30);
    EXPECT_EQ (processor->getEngine().sampleBanks()->leftBank.count, 30);
}

TEST_F (PluginStateTest, InstancesShareOneCopyOfTheBanksAndRestoresKeepIt)
{
    if (! banksShipped())
        GTEST_SKIP() << "the build embeds no sample banks, so there is nothing to share";

    test::TemporaryFolder otherData;
    auto other = std::make_unique<TesselAudioProcessor> (otherData.get());
    // The two instances are prepared at different rates and block sizes, and the second must still
    // get the first one's bank pointer.
    processor->prepareToPlay (48000.0, 512);
    other->prepareToPlay (44100.0, 256);

    const auto* banks = processor->getEngine().sampleBanks();
    ASSERT_NE (banks, nullptr);
    EXPECT_EQ (other->getEngine().sampleBanks(), banks) << "a further instance expands nothing";
    EXPECT_EQ (banks->rightBank.count, 30);

    // A restore asks for the same banks: it keeps them and only resets the voices.
    holdNotes();
    // Restoring the default fixture asks for the banks the processor already holds.
    restore (readFixture ("default.state"));
    EXPECT_EQ (processor->getEngine().sampleBanks(), banks);
    EXPECT_EQ (activeVoices(), 0);

    // The banks outlive any one instance while another still plays them.
    processor.reset();
    EXPECT_EQ (other->getEngine().sampleBanks(), banks);
    EXPECT_EQ (other->getEngine().sampleBanks()->leftBank.count, 30);
}

TEST_F (PluginStateTest, RestoreSilencesTheEngineAndExpandsTheBanksWithoutPrepareToPlay)
{
    if (! banksShipped())
        GTEST_SKIP() << "the build embeds no sample banks, so there is nothing to expand";

    // The host has set up its buses and rate but never called prepareToPlay.
    processor->setPlayConfigDetails (0, 2, 48000.0, 512);
    holdNotes();
    auto& engine = processor->getEngine();
    ASSERT_GT (activeVoices(), 0);
    // The banks are null before the restore, so their expansion can only come from
    // setStateInformation.
    ASSERT_EQ (engine.sampleBanks(), nullptr);

    restore (readFixture ("default.state"));

    EXPECT_EQ (activeVoices(), 0);
    ASSERT_NE (engine.sampleBanks(), nullptr);
    EXPECT_EQ (engine.sampleBanks()->rightBank.count, 30);
    EXPECT_EQ (engine.sampleBanks()->leftBank.count, 30);
    // The first right-bank entry and the last left-bank entry both have sample data, so the
    // expansion filled the whole range.
    EXPECT_NE (engine.sampleBanks()->rightBank.headers[0].data, nullptr);
    EXPECT_NE (engine.sampleBanks()->leftBank.headers[29].data, nullptr);

    // The restored processor plays at once.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The note-on sits only in the first of 20 blocks of 512 samples because the MIDI buffer is
    // cleared after each processBlock; the peak is taken over channel 0 of every block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        processor->processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 0.01f);
}

// Values that are no number or lie outside 0..1 must leave every parameter inside its range:
// a switch would keep them unchanged, and NaN passes a float parameter's range limit.
TEST_F (PluginStateTest, DamagedValuesKeepEveryParameterInRange)
{
    // Without a normalised value the parameter must keep exactly what it held before the restore.
    struct Case { const char* text; std::optional<float> normalised; }; // none: keeps the current value
    // NaN keeps the value; infinities, overflowing exponents and numbers beyond 0..1 clamp to the
    // nearer end; "abc" and "" read as 0, and "  1junk" reads its leading 1.
    const std::vector<Case> cases {
        { "nan", {} },
        { "-NaN", {} },
        { "inf", 1.0f },
        { "-inf", 0.0f },
        { "1e999", 1.0f },
        { "-1e999", 0.0f },
        { "7.5", 1.0f },
        { "1.0000001", 1.0f },
        { "-3", 0.0f },
        { "-1e-30", 0.0f },
        { "abc", 0.0f },  // no number reads as 0
        { "", 0.0f },
        { "  1junk", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << '"' << c.text << '"');
        // Changing every parameter first lets "keeps its value" be told apart from a reset to the
        // default.
        changeEveryParameter();
        const auto before = valuesOf (*processor);

        std::string element = "<Cantoria";
        // Every parameter gets the same damaged text under its own ID.
        for (auto* p : params().byIndex)
            element.append (" ").append (p->getParameterID().toStdString()).append ("=\"").append (c.text).append ("\"");
        restore (blobOf (xmlOf (element + "/>")));

        for (size_t i = 0; i < (size_t) kParameterCount; ++i)
        {
            auto* p = params().byIndex[i];
            SCOPED_TRACE (p->getParameterID());
            const float value = p->getValue();
            ASSERT_TRUE (std::isfinite (value));
            EXPECT_GE (value, 0.0f);
            EXPECT_LE (value, 1.0f);
            // The real value is checked against the parameter's range too, so no parameter may
            // leave its range after conversion.
            const float real = p->convertFrom0to1 (value);
            EXPECT_GE (real, p->getNormalisableRange().start);
            EXPECT_LE (real, p->getNormalisableRange().end);

            if (! c.normalised.has_value())
            {
                EXPECT_EQ (value, before[i]);
            }
            else
            {
                // The tolerance of 1e-6 lets a snapped float end a little short of 0 or 1.
                EXPECT_NEAR (value, *c.normalised, 1.0e-6f) << "a float's 0.01 grid may stop just short of its end";
            }
        }

        const auto& s = params();
        EXPECT_TRUE (std::isfinite (s.mainOut->get()));
        EXPECT_TRUE (std::isfinite (s.roomSize->get()));
        // roomSize must stay at 1.0 or above even in cases that read as normalised 0.
        EXPECT_GE (s.roomSize->get(), 1.0f);
    }
}
