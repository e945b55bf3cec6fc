// Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting, as a host would.
// This program contains none of the instrument's code: what it sees is what a host sees.

#include "../common/HostileText.h"
#include "SlowOpen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <functional>
#include <iostream>
#include <regex>
#include <string>

namespace
{
enum class Kind
{
    real,    // steps of 0.01 from the minimum
    integer,
    toggle
};

struct ExpectedParameter
{
    const char* name;
    Kind kind;
    float minimum, maximum, defaultValue;

    float normalise (float value) const { return (value - minimum) / (maximum - minimum); }
    float normalisedDefault() const { return normalise (defaultValue); }
    float step() const { return kind == Kind::real ? 0.01f : 1.0f; }
};

// Host order, as a host's parameter list shows it.
const ExpectedParameter expectedParameters[] = {
    { "Main output Vol.", Kind::real, 0.0f, 1.0f, 0.7f },
    { "Chord output Vol.", Kind::real, 0.0f, 1.0f, 1.0f },
    { "Attack upper", Kind::real, 0.0f, 1.0f, 0.0f },
    { "Decay upper", Kind::real, 0.0f, 1.0f, 0.0f },
    { "Sustain upper", Kind::real, 0.0f, 1.0f, 1.0f },
    { "Release upper", Kind::real, 0.01f, 1.0f, 0.01f },
    { "Split", Kind::toggle, 0.0f, 1.0f, 1.0f },
    { "Split note", Kind::integer, 0.0f, 127.0f, 65.0f },
    { "Midi channel chords", Kind::integer, 1.0f, 16.0f, 2.0f },
    { "Midi channel melody", Kind::integer, 1.0f, 16.0f, 1.0f },
    { "Transpose semitone", Kind::integer, -24.0f, 24.0f, 0.0f },
    { "Transpose octave chords", Kind::integer, -5.0f, 5.0f, 0.0f },
    { "Transpose octave melody", Kind::integer, -5.0f, 5.0f, 0.0f },
    { "EQ Low", Kind::real, 0.1778f, 5.6234f, 1.0f },
    { "EQ Mid", Kind::real, 0.1778f, 5.6234f, 1.0f },
    { "EQ High", Kind::real, 0.1778f, 5.6234f, 1.0f },
    { "EQ On/Off", Kind::toggle, 0.0f, 1.0f, 0.0f },
    { "Tremolo Speed", Kind::real, 0.0f, 10.0f, 3.0f },
    { "Tremolo Amplitude", Kind::real, 0.0f, 1.0f, 0.5f },
    { "Tremolo On/Off", Kind::toggle, 0.0f, 1.0f, 0.0f },
    { "Tremolo Stereo", Kind::toggle, 0.0f, 1.0f, 0.0f },
    { "Reverb Mix", Kind::real, 0.0f, 1.0f, 0.3f },
    { "Reverb Reflection Fact.", Kind::real, 0.0f, 1.0f, 0.3f },
    { "Reverb Room Size", Kind::real, 1.0f, 10.0f, 1.0f },
    { "Reverb Tail", Kind::real, 0.0f, 1.0f, 0.2f },
    { "Reverb  On/Off", Kind::toggle, 0.0f, 1.0f, 0.0f },
    { "Chorus Speed.", Kind::real, 0.3f, 8.0f, 3.0f },
    { "Chorus Streng.", Kind::real, 0.1f, 1.0f, 0.5f },
    { "Chorus  On/Off", Kind::toggle, 0.0f, 1.0f, 0.0f },
};
constexpr size_t numParameters = std::size (expectedParameters);

constexpr double sampleRate = 48'000.0;
constexpr int blockSize = 512;

struct Loaded
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> found; // every description the bundle offers
};

Loaded findPlugins (const juce::String& formatName)
{
    Loaded loaded;

    if (formatName == "VST3")
    {
        loaded.format = std::make_unique<juce::VST3PluginFormat>();
        const auto bundle = juce::File (CANTORIA_VST3_BINARY_DIR).getChildFile ("../..");
        loaded.format->findAllTypesForFile (loaded.found, bundle.getFullPathName());
    }
    else
    {
        loaded.format = std::make_unique<juce::LV2PluginFormat>();
        const auto folder = juce::File (CANTORIA_LV2_BUNDLE_DIR).getParentDirectory();
        // The LV2 world also holds the system's plug-ins: keep what the build's bundle adds.
        for (const auto& uri : loaded.format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false))
        {
            juce::OwnedArray<juce::PluginDescription> types;
            loaded.format->findAllTypesForFile (types, uri);
            for (auto* type : types)
                if (type->name == "Cantoria")
                    loaded.found.add (new juce::PluginDescription (*type));
        }
    }
    return loaded;
}

// What the VST3 unit interface of the loaded component says about programs.
struct Vst3Programs : juce::ExtensionsVisitor
{
    int lists = -1, count = -1;
    juce::String firstName = "(none)";

    void visitVST3Client (const VST3Client& client) override
    {
        using namespace Steinberg;
        auto* component = client.getIComponentPtr();
        Vst::IUnitInfo* units = nullptr;
        if (component == nullptr || component->queryInterface (Vst::IUnitInfo_iid, (void**) &units) != kResultOk || units == nullptr)
            return;

        lists = units->getProgramListCount();
        Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (0, info) == kResultOk)
        {
            count = info.programCount;
            Vst::String128 name {};
            if (units->getProgramName (info.id, 0, name) == kResultOk)
                firstName = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
        }
        units->release();
    }
};

class HostedPlugin : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        loaded = findPlugins (GetParam());
        ASSERT_EQ (loaded.found.size(), 1) << "the bundle should offer exactly one plug-in named Cantoria";
    }

    const juce::PluginDescription& description() const { return *loaded.found.getFirst(); }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = loaded.format->createInstanceFromDescription (description(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static void prepare (juce::AudioPluginInstance& instance)
    {
        instance.enableAllBuses();
        instance.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance.prepareToPlay (sampleRate, blockSize);
    }

    // The instrument's own parameters in host order. VST3 adds a bypass switch and hidden MIDI
    // controller parameters (how controllers reach a VST3 plug-in): the wrapper's, not ours.
    // LV2 parameters are a set, which JUCE's LV2 host lists by identifier: there they are put
    // back into host order by name (nullptr where a name is missing).
    std::vector<juce::AudioProcessorParameter*> ourParameters (juce::AudioPluginInstance& instance) const
    {
        std::vector<juce::AudioProcessorParameter*> result;
        for (auto* p : instance.getParameters())
        {
            const auto name = p->getName (1024);
            if (name != "Bypass" && ! name.startsWith ("MIDI CC "))
                result.push_back (p);
        }

        if (description().pluginFormatName != "LV2" || result.size() != numParameters)
            return result;

        std::vector<juce::AudioProcessorParameter*> ordered;
        for (const auto& expected : expectedParameters)
        {
            const auto found = std::find_if (result.begin(), result.end(),
                                             [&] (auto* p) { return p->getName (1024) == expected.name; });
            ordered.push_back (found != result.end() ? *found : nullptr);
        }
        return ordered;
    }

    // Returns the peak of the block; fails the test on any non-finite sample.
    static float render (juce::AudioPluginInstance& instance, juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        instance.processBlock (buffer, midi);
        midi.clear();

        float peak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = buffer.getSample (channel, i);
                EXPECT_TRUE (std::isfinite (sample)) << "channel " << channel << " sample " << i;
                if (! std::isfinite (sample))
                    return 0.0f;
                peak = std::max (peak, std::abs (sample));
            }
        }
        return peak;
    }

    // The loudest of `blocks` blocks; the events in `midi` go to the first.
    static float peakOver (juce::AudioPluginInstance& instance, juce::MidiBuffer& midi, int blocks)
    {
        float peak = 0.0f;
        for (int block = 0; block < blocks; ++block)
            peak = std::max (peak, render (instance, midi));
        return peak;
    }

    Loaded loaded;
};

TEST_P (HostedPlugin, DescribesOneStereoInstrumentThatTakesMidi)
{
    const auto& d = description();
    EXPECT_EQ (d.name, "Cantoria");
    EXPECT_EQ (d.manufacturerName, "Brasswick");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    // JUCE's LV2 host reports no version; the VST3 factory does.
    if (d.pluginFormatName == "VST3")
    {
        EXPECT_EQ (d.version, CANTORIA_VERSION);
    }

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Cantoria");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    instance->enableAllBuses();
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    if (d.pluginFormatName == "VST3")
    {
        // JUCE's VST3 host counts programs through a program-change parameter, which a plug-in
        // with a single program does not have; the unit interface shows the program itself.
        Vst3Programs programs;
        instance->getExtensions (programs);
        EXPECT_EQ (programs.lists, 1);
        EXPECT_EQ (programs.count, 1);
        EXPECT_EQ (programs.firstName, "Cantoria");
    }
    else
    {
        // LV2 hosts list the bundle's presets as programs: the framework's one, then the factory presets.
        juce::StringArray names;
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            names.add (instance->getProgramName (i));
        EXPECT_TRUE (names.contains ("Cantoria")) << names.joinIntoString (", ");
    }
}

TEST_P (HostedPlugin, ShowsEveryParameterWithItsNameAndDefault)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto parameters = ourParameters (*instance);
    ASSERT_EQ (parameters.size(), numParameters);

    for (size_t i = 0; i < numParameters; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (juce::String ((int) i) + " " + expected.name);
        ASSERT_NE (parameters[i], nullptr);
        EXPECT_EQ (parameters[i]->getName (1024), juce::String (expected.name));
        EXPECT_NEAR (parameters[i]->getDefaultValue(), expected.normalisedDefault(), 1.0e-6);
        EXPECT_NEAR (parameters[i]->getValue(), expected.normalisedDefault(), 1.0e-6);
    }
}

// A controller reaches the instrument whatever its channel. Through VST3 controllers arrive
// as changes of the wrapper's controller parameters: one set serves every channel, where a set
// per channel made 2,080 parameters that every host lists for each instance.
TEST_P (HostedPlugin, ControllersOnEveryChannelReachTheInstrument)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    if (GetParam() == juce::String ("VST3"))
    {
        int controllerParameters = 0;
        for (auto* p : instance->getParameters())
            controllerParameters += p->getName (1024).startsWith ("MIDI CC ") ? 1 : 0;
        EXPECT_EQ (controllerParameters, 130) << "128 controllers, aftertouch and the wheel, once";
    }

    prepare (*instance);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    const float playing = peakOver (*instance, midi, 8);
    ASSERT_GT (playing, 0.01f);

    // Controller 1 sets the output volume: all the way down is 28 dB below the default, all the
    // way up 12 dB above it.
    for (const int channel : { 1, 9, 16 })
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, 0), 0);
        float down = 0.0f;
        for (int block = 0; block < 24; ++block)
            down = render (*instance, midi);
        EXPECT_LT (down, 0.1f * playing);

        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, 127), 0);
        float up = 0.0f;
        for (int block = 0; block < 24; ++block)
            up = render (*instance, midi);
        EXPECT_GT (up, 2.0f * playing);
    }
}

TEST_P (HostedPlugin, RendersFiniteAudioThatStopsAfterTheNotesAndIsDestroyedCleanly)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    prepare (*instance);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 2);

    juce::MidiBuffer midi;
    const float peakBeforeNotes = peakOver (*instance, midi, 8);
    EXPECT_LT (peakBeforeNotes, 1.0e-6f) << "sound without a note";

    // A chord key below the split and a melody key above it, held for about a quarter second.
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    const float peakWithNotes = peakOver (*instance, midi, 24);

    midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 72), 0);
    for (int block = 0; block < 94; ++block) // about a second of release
        render (*instance, midi);
    const float peakAfterRelease = peakOver (*instance, midi, 8);

    // The sound comes from the notes and ends with them.
    std::cout << GetParam() << ": peak while the notes sound " << peakWithNotes << std::endl;
    RecordProperty ("peakWithNotes", juce::String (peakWithNotes).toStdString());
    EXPECT_GT (peakWithNotes, 0.01f) << "no sound from a held chord and melody note";
    EXPECT_LE (peakAfterRelease, 1.0e-3f * peakWithNotes + 1.0e-6f) << "still sounding a second after the notes ended";

    instance->releaseResources();
    instance.reset();

    // A host that scans creates and destroys without ever playing.
    auto unprepared = createInstance();
    ASSERT_NE (unprepared, nullptr);
    unprepared.reset();
}

TEST_P (HostedPlugin, SavedStateRestoresEveryParameterInASecondInstance)
{
    auto original = createInstance();
    ASSERT_NE (original, nullptr);
    prepare (*original);
    const auto parameters = ourParameters (*original);
    ASSERT_EQ (parameters.size(), numParameters);

    // Every parameter away from its default, near a point of its 0.01 or whole-number grid:
    // switches flipped, the rest moved by a different amount each.
    for (size_t i = 0; i < numParameters; ++i)
    {
        ASSERT_NE (parameters[i], nullptr);
        const auto& p = expectedParameters[i];
        const auto fraction = juce::jlimit (0.0f, 1.0f, p.normalisedDefault() < 0.5f ? 0.6f + 0.013f * (float) i : 0.4f - 0.013f * (float) i);
        const auto real = std::round ((p.minimum + fraction * (p.maximum - p.minimum)) / p.step()) * p.step();
        parameters[i]->setValueNotifyingHost (p.normalise (juce::jlimit (p.minimum, p.maximum, real)));
    }
    // JUCE's LV2 host hands parameter changes to the plug-in with the next block.
    juce::MidiBuffer midi;
    render (*original, midi);

    std::vector<float> saved;
    for (size_t i = 0; i < numParameters; ++i)
    {
        saved.push_back (parameters[i]->getValue());
        EXPECT_GT (std::abs (saved.back() - expectedParameters[i].normalisedDefault()), 1.0e-3f)
            << expectedParameters[i].name << " did not move away from its default";
    }

    juce::MemoryBlock state;
    original->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
    original->releaseResources();
    original.reset();

    auto restoreInto = [this, &midi] (const juce::MemoryBlock& blob)
    {
        auto instance = createInstance();
        if (instance != nullptr)
        {
            prepare (*instance);
            instance->setStateInformation (blob.getData(), (int) blob.getSize());
            render (*instance, midi);
        }
        return instance;
    };

    auto restored = restoreInto (state);
    ASSERT_NE (restored, nullptr);
    const auto restoredParameters = ourParameters (*restored);
    ASSERT_EQ (restoredParameters.size(), numParameters);

    // A VST3 host remembers the values it sent, the plug-in keeps them on its own grid: allow
    // half a step of that grid, no more.
    std::vector<float> restoredValues;
    for (size_t i = 0; i < numParameters; ++i)
    {
        ASSERT_NE (restoredParameters[i], nullptr);
        const auto& p = expectedParameters[i];
        const auto halfStep = p.kind == Kind::real ? 0.5f * p.step() / (p.maximum - p.minimum) : 0.0f;
        restoredValues.push_back (restoredParameters[i]->getValue());
        EXPECT_NEAR (restoredValues.back(), saved[i], halfStep + 1.0e-6f) << p.name;
    }

    // From there on the values are the plug-in's own: a second round trip keeps them exactly.
    juce::MemoryBlock secondState;
    restored->getStateInformation (secondState);
    restored->releaseResources();
    restored.reset();

    auto again = restoreInto (secondState);
    ASSERT_NE (again, nullptr);
    const auto againParameters = ourParameters (*again);
    ASSERT_EQ (againParameters.size(), numParameters);
    for (size_t i = 0; i < numParameters; ++i)
    {
        ASSERT_NE (againParameters[i], nullptr);
        EXPECT_NEAR (againParameters[i]->getValue(), restoredValues[i], 1.0e-6f) << expectedParameters[i].name;
    }
    again->releaseResources();
}

namespace
{
// Runs `work` as the message thread of a thread whose stack is 1 MiB, as a Windows host's
// main thread has, then hands the message thread back.
void onHostSizedStack (std::function<void()> work)
{
    struct Runner : juce::Thread
    {
        explicit Runner (std::function<void()> w) : juce::Thread ("host main thread", 1024 * 1024), work (std::move (w)) {}
        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            work();
        }
        std::function<void()> work;
    };

    Runner runner (std::move (work));
    ASSERT_TRUE (runner.startThread());
    ASSERT_TRUE (runner.waitForThreadToExit (-1));
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

} // namespace

// A project file or preset holding a state built to hurt, handed to the plug-in the way each
// host does: the state is refused without touching a parameter, on a host-sized stack, and
// the instance goes on playing.
TEST_P (HostedPlugin, HostileStatesAreRefusedOnAHostSizedStackAndTheInstancePlays)
{
    using namespace cantoria::test;
    const std::string real = " MAIN_mainout=\"0.25\"";

    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        { "4,000 nested elements (28 KB)", xmlDeclaration + nestedElements ("Cantoria", 4'000, real) },
        { "200,000 nested elements (1.4 MB)", xmlDeclaration + nestedElements ("Cantoria", 200'000, real) },
        { "20,000 attributes before the real ones", xmlDeclaration + "<Cantoria" + junkAttributes (20'000) + real + "/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        prepare (*instance);
        const auto parameters = ourParameters (*instance);
        ASSERT_EQ (parameters.size(), numParameters);
        juce::MidiBuffer midi;
        render (*instance, midi);

        // The host's own state, with the plug-in's part replaced: what a project file holds.
        const auto blob = stateBlob (c.text);
        juce::MemoryBlock hostState;
        if (description().pluginFormatName == "VST3")
        {
            // JUCE's VST3 host keeps the component's state as base64 text in its own XML.
            juce::XmlElement state ("VST3PluginState");
            state.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (state, hostState);
        }
        else
        {
            // The LV2 state is Turtle in which the plug-in's blob is one base64 literal.
            instance->getStateInformation (hostState);
            const auto turtle = hostState.toString().toStdString();
            const std::regex literal ("\"[0-9]+\\.[A-Za-z0-9.+]+\"");
            std::smatch found;
            ASSERT_TRUE (std::regex_search (turtle, found, literal)) << turtle;
            const auto replaced = found.prefix().str() + "\"" + blob.toBase64Encoding().toStdString() + "\"" + found.suffix().str();
            hostState = juce::MemoryBlock (replaced.data(), replaced.size());
        }

        double ms = 0.0;
        onHostSizedStack ([&]
        {
            const auto start = std::chrono::steady_clock::now();
            instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
            ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        });
        std::cout << GetParam() << ": " << c.name << " restored in " << juce::String (ms, 1) << " ms" << std::endl;
        RecordProperty (c.name, juce::String (ms, 1).toStdString());

        render (*instance, midi); // JUCE's LV2 host applies parameter changes with the next block
        EXPECT_NEAR (parameters[0]->getValue(), expectedParameters[0].normalisedDefault(), 1.0e-6) << "the state was refused";

        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
        const float peak = peakOver (*instance, midi, 24);
        EXPECT_GT (peak, 0.01f) << "the instance still plays";
        instance->releaseResources();
    }
}

namespace
{
// The stream forms of the framework's value trees: a size in a byte, then its bytes.
std::string compressedInt (int value)
{
    juce::MemoryOutputStream out;
    out.writeCompressedInt (value);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

std::string littleEndian64 (juce::uint64 value)
{
    std::string bytes (8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[(size_t) i] = (char) ((value >> (8 * i)) & 0xff);
    return bytes;
}

const std::string privateMarker = "JUCEPrivateData";

// What the VST3 wrapper appends to a state: a zero word, its private data, the data's size
// and the marker.
std::string withPrivateData (const std::string& state, const std::string& privateData)
{
    return state + littleEndian64 (0) + privateData + littleEndian64 (privateData.size()) + privateMarker;
}

// A var holding arrays nested `levels` deep, each with the next as its one element.
std::string nestedArrays (int levels)
{
    std::string value = compressedInt (1) + '\x03'; // false, innermost
    for (int i = 0; i < levels; ++i)
    {
        const auto content = compressedInt (1) + value;
        value = compressedInt ((int) content.size() + 1) + '\x07' + content;
    }
    return value;
}

std::string asString (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

juce::MemoryBlock asBlock (const std::string& bytes)
{
    return { bytes.data(), bytes.size() };
}

// Parameter 0, whether the instance still plays, and the wrapper's bypass after `hostState`
// was handed over on a host-sized stack.
struct AfterRestore
{
    float mainOut = -1.0f;
    float peak = 0.0f;
    bool bypassed = false;
};
} // namespace

// The wrapper's own framing around the plug-in's state, built to hurt: sizes that lie, private
// data nested or counted beyond reason, LV2 state text whose declared size is impossible.
// Nothing crashes, a lying frame is refused whole, and the instance plays on.
TEST_P (HostedPlugin, WrapperStateFramingBuiltToHurtIsRefusedAndTheInstancePlays)
{
    using namespace cantoria::test;
    const std::string ours = asString (stateBlob (xmlDeclaration + "<Cantoria MAIN_mainout=\"0.25\"/>"));
    const float untouched = expectedParameters[0].normalisedDefault();

    const auto restore = [this] (const juce::MemoryBlock& hostState)
    {
        AfterRestore after;
        auto instance = createInstance();
        if (instance == nullptr)
            return after;
        prepare (*instance);
        juce::MidiBuffer midi;
        render (*instance, midi);
        onHostSizedStack ([&] { instance->setStateInformation (hostState.getData(), (int) hostState.getSize()); });
        render (*instance, midi);

        if (const auto parameters = ourParameters (*instance); ! parameters.empty() && parameters[0] != nullptr)
            after.mainOut = parameters[0]->getValue();
        if (auto* bypass = instance->getBypassParameter())
            after.bypassed = bypass->getValue() >= 0.5f;

        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        after.peak = peakOver (*instance, midi, 24);
        instance->releaseResources();
        return after;
    };

    if (description().pluginFormatName == "VST3")
    {
        // JUCE's VST3 host keeps the component's state as base64 text in its own XML.
        const auto hostState = [] (const std::string& component)
        {
            juce::XmlElement state ("VST3PluginState");
            state.createNewChildElement ("IComponent")->addTextElement (asBlock (component).toBase64Encoding());
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (state, block);
            return block;
        };

        const std::string bypassOn = privateMarker + '\0' + compressedInt (1) + "Bypass" + '\0' + compressedInt (1) + '\x02' + compressedInt (0);
        const std::string manyChildren = privateMarker + '\0' + compressedInt (0) + compressedInt (0x7fffffff);
        const std::string deepValue = privateMarker + '\0' + compressedInt (1) + "Deep" + '\0' + nestedArrays (100'000) + compressedInt (0);

        struct Case
        {
            const char* name;
            std::string component;
            float mainOut; // what parameter 0 ends as
            bool bypassed;
        };
        const Case cases[] = {
            // Read 1 MB before an 8-byte state: the host crashed every time.
            { "8 bytes holding 0x100000, then the marker", littleEndian64 (0x100000) + privateMarker, untouched, false },
            { "the largest size, then the marker", littleEndian64 (~(juce::uint64) 0) + privateMarker, untouched, false },
            { "our state, then a size of 2^40 and the marker", ours + littleEndian64 ((juce::uint64) 1 << 40) + privateMarker, untouched, false },
            { "our state, then a size reaching before its start", ours + littleEndian64 (ours.size() + 1) + privateMarker, untouched, false },
            { "only the marker", privateMarker, untouched, false },
            // Well framed: our part is used, the wrapper's part read without recursion or huge counts.
            { "private data claiming 2^31 children", withPrivateData (ours, manyChildren), 0.25f, false },
            { "private data holding arrays 100,000 deep", withPrivateData (ours, deepValue), 0.25f, false },
            { "the wrapper's own form with bypass on", withPrivateData (ours, bypassOn), 0.25f, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto after = restore (hostState (c.component));
            EXPECT_NEAR (after.mainOut, c.mainOut, 1.0e-6f);
            EXPECT_EQ (after.bypassed, c.bypassed);
            if (! c.bypassed)
            {
                EXPECT_GT (after.peak, 0.01f) << "the instance still plays";
            }
        }
    }
    else
    {
        // The LV2 state is Turtle in which the plug-in's blob is one literal "<size>.<base64>".
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        instance.reset();
        const auto turtle = saved.toString().toStdString();
        const std::regex literal ("\"[0-9]+\\.[A-Za-z0-9.+]+\"");
        std::smatch found;
        ASSERT_TRUE (std::regex_search (turtle, found, literal)) << turtle;
        const auto withLiteral = [&] (const std::string& text)
        {
            return asBlock (found.prefix().str() + "\"" + text + "\"" + found.suffix().str());
        };

        const auto good = asBlock (ours).toBase64Encoding().toStdString();
        const auto payload = good.substr (good.find ('.') + 1);
        struct Case
        {
            const char* name;
            std::string text;
            float mainOut;
        };
        const Case cases[] = {
            { "a negative size", "-1." + payload, untouched },
            { "a size of 4 GB", "4000000000." + payload, untouched },
            { "a size of twenty digits", "99999999999999999999." + payload, untouched },
            { "no size", payload, untouched },
            { "the plug-in's own text", good, 0.25f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto after = restore (withLiteral (c.text));
            EXPECT_NEAR (after.mainOut, c.mainOut, 1.0e-6f);
            EXPECT_GT (after.peak, 0.01f) << "the instance still plays";
        }
    }
}

namespace
{
juce::File hostMapFile()
{
    return juce::File (juce::String (CANTORIA_TEST_BINARY_DIR) + "/test-home-host/.config/Brasswick/Cantoria/MIDIMAP");
}
} // namespace

// A home folder on a slow disk: reading the controller map takes 400 ms, longer than the
// processor's timers wait. Nothing may run before the processor is whole; the instance then
// lives on with its own timers running.
TEST_P (HostedPlugin, ASlowControllerMapReadCrashesNothing)
{
    // A regular map is there to be read.
    createInstance().reset();
    ASSERT_TRUE (hostMapFile().existsAsFile());

    const int opensBefore = cantoria::test::mapOpens;
    cantoria::test::slowMapOpenMilliseconds = 400;
    const auto start = std::chrono::steady_clock::now();
    auto instance = createInstance();
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    cantoria::test::slowMapOpenMilliseconds = 0;
    ASSERT_NE (instance, nullptr);
    ASSERT_GT (cantoria::test::mapOpens.load(), opensBefore) << "the map was not read, so nothing was slow";
    std::cout << GetParam() << ": created in " << juce::String (ms, 0) << " ms with a slow map" << std::endl;

    // A second with the instance's timers running on its own message thread, then it plays.
    juce::Thread::sleep (1000);
    prepare (*instance);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    const float peak = peakOver (*instance, midi, 24);
    EXPECT_GT (peak, 0.01f);
    instance->releaseResources();
}

// A FIFO in the map's place blocked every host's scan in open(): it is never opened, it is
// kept aside, and the defaults are written in its place.
TEST_P (HostedPlugin, AFifoAsTheControllerMapIsNeverOpened)
{
    const auto map = hostMapFile();
    ASSERT_TRUE (map.getParentDirectory().createDirectory());
    map.deleteFile();
    for (auto& aside : map.getParentDirectory().findChildFiles (juce::File::findFiles, false, "MIDIMAP*.bad"))
        aside.deleteFile();
    ::unlink (map.getSiblingFile ("MIDIMAP.bad").getFullPathName().toRawUTF8());
    ASSERT_EQ (::mkfifo (map.getFullPathName().toRawUTF8(), 0600), 0);

    // Should a reader block on it after all, a writer lets it go after a few seconds and the
    // test fails instead of hanging.
    std::atomic<bool> done { false }, readerWasWaiting { false };
    std::thread unblocker ([&]
    {
        for (int i = 0; i < 50 && ! done; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (done)
            return;
        const int fd = ::open (map.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
        {
            readerWasWaiting = true;
            ::close (fd);
        }
    });

    const int opensBefore = cantoria::test::nonRegularMapOpens;
    auto instance = createInstance();
    done = true;
    unblocker.join();

    EXPECT_NE (instance, nullptr);
    EXPECT_EQ (cantoria::test::nonRegularMapOpens.load(), opensBefore) << "the FIFO was opened";
    EXPECT_FALSE (readerWasWaiting.load());

    struct stat info {};
    EXPECT_EQ (::lstat (map.getSiblingFile ("MIDIMAP.bad").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the FIFO is kept aside";
    EXPECT_TRUE (map.existsAsFile() && map.getSize() > 0) << "the default map is written in its place";
    ::unlink (map.getSiblingFile ("MIDIMAP.bad").getFullPathName().toRawUTF8());
}

namespace
{
// A factory preset as the build wrote it for VST3 hosts: its name, the whole file and the
// normalised values its component state holds (the state's attributes are in host order).
struct PresetFile
{
    juce::String name;
    juce::MemoryBlock bytes;
    std::vector<float> values;
};

std::vector<PresetFile> factoryPresetFiles()
{
    std::vector<PresetFile> presets;
    auto files = juce::File (CANTORIA_VST3_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    files.sort();

    for (const auto& file : files)
    {
        PresetFile preset { file.getFileNameWithoutExtension(), {}, {} };
        file.loadFileAsData (preset.bytes);

        // The SDK's layout: 48-byte header, then the component state the chunk list points at.
        juce::MemoryInputStream in (preset.bytes, false);
        in.setPosition (40);
        const auto listAt = in.readInt64();
        in.setPosition (listAt + 8 + 4);
        const auto stateAt = in.readInt64();
        const auto stateSize = in.readInt64();
        juce::MemoryBlock state ((const char*) preset.bytes.getData() + stateAt, (size_t) stateSize);

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
            for (int i = 0; i < xml->getNumAttributes(); ++i)
                preset.values.push_back ((float) xml->getAttributeValue (i).getDoubleValue());
        presets.push_back (std::move (preset));
    }
    return presets;
}

// Hands a .vstpreset file to the loaded VST3 component, as a host's preset browser does.
struct Vst3PresetLoader : juce::ExtensionsVisitor
{
    explicit Vst3PresetLoader (const juce::MemoryBlock& b) : bytes (b) {}
    void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (bytes); }

    const juce::MemoryBlock& bytes;
    bool loaded = false;
};
} // namespace

// Every factory preset, picked from the host's preset list (LV2) or loaded from its installed
// .vstpreset file (VST3), sets each of the parameters to exactly the preset's value.
TEST_P (HostedPlugin, EveryFactoryPresetLoadsAndSetsExactlyItsValues)
{
    const auto presets = factoryPresetFiles();
    ASSERT_GE (presets.size(), 10u) << "the build writes the .vstpreset files";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    prepare (*instance);
    const auto parameters = ourParameters (*instance);
    ASSERT_EQ (parameters.size(), numParameters);
    const bool lv2 = description().pluginFormatName == "LV2";

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        ASSERT_EQ (preset.values.size(), numParameters);

        if (lv2)
        {
            int program = -1;
            for (int i = 0; i < instance->getNumPrograms(); ++i)
                if (instance->getProgramName (i) == preset.name)
                    program = i;
            ASSERT_GE (program, 0) << "not among the LV2 presets";
            instance->setCurrentProgram (program);
        }
        else
        {
            Vst3PresetLoader loader (preset.bytes);
            instance->getExtensions (loader);
            ASSERT_TRUE (loader.loaded);
        }

        juce::MidiBuffer midi;
        render (*instance, midi); // JUCE's LV2 host applies parameter changes with the next block

        for (size_t i = 0; i < numParameters; ++i)
            EXPECT_NEAR (parameters[i]->getValue(), preset.values[i], 1.0e-6f) << expectedParameters[i].name;
    }
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
