#include "plugin/parameters/EngineAdapter.h"
#include "plugin/TesselAudioProcessor.h"

#include "TestSupport.h"

namespace juce
{
// JUCE's own message-loop step (its plug-in wrappers use it too): runs one pending message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace cantoria;

namespace
{
enum class Kind { floating, integer, boolean };

struct ContractRow
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, defaultValue;
    juce::RangedAudioParameter* (*member) (ParameterSet&);
    float (*setting) (const EngineSettings&); // the engine setting it feeds, a switch as 1 or 0
};

#define NAMED(m) [] (ParameterSet& s) -> juce::RangedAudioParameter* { return s.m; }
#define SETTING(m) [] (const EngineSettings& e) { return (float) e.m; }

// The instrument's parameter list, in host order, written out by hand: hosts, saved projects
// and controller maps depend on every ID, range and position in it.
const std::vector<ContractRow>& parameterContract()
{
    using K = Kind;
    static const std::vector<ContractRow> rows {
        { "MAIN_mainout", "Main output Vol.", K::floating, 0.0f, 1.0f, 0.7f,
          NAMED (mainOut), SETTING (mainOut) },
        { "CHORD_volume", "Chord output Vol.", K::floating, 0.0f, 1.0f, 1.0f,
          NAMED (chordVolume), SETTING (chordVolume) },
        { "ADSR_attack_high", "Attack upper", K::floating, 0.0f, 1.0f, 0.0f,
          NAMED (attack), SETTING (attack) },
        { "ADSR_decay_high", "Decay upper", K::floating, 0.0f, 1.0f, 0.0f,
          NAMED (decay), SETTING (decay) },
        { "ADSR_sustain_high", "Sustain upper", K::floating, 0.0f, 1.0f, 1.0f,
          NAMED (sustain), SETTING (sustain) },
        { "ADSR_release_high", "Release upper", K::floating, 0.01f, 1.0f, 0.01f,
          NAMED (release), SETTING (release) },
        { "split_active", "Split", K::boolean, 0.0f, 1.0f, 1.0f,
          NAMED (splitActive), SETTING (splitActive) },
        { "split_note", "Split note", K::integer, 0.0f, 127.0f, 65.0f,
          NAMED (splitNote), SETTING (splitNote) },
        { "low_channel", "Midi channel chords", K::integer, 1.0f, 16.0f, 2.0f,
          NAMED (lowChannel), SETTING (lowChannel) },
        { "high_channel", "Midi channel melody", K::integer, 1.0f, 16.0f, 1.0f,
          NAMED (highChannel), SETTING (highChannel) },
        { "Transpose", "Transpose semitone", K::integer, -24.0f, 24.0f, 0.0f,
          NAMED (transpose), SETTING (transpose) },
        { "Octave_Low", "Transpose octave chords", K::integer, -5.0f, 5.0f, 0.0f,
          NAMED (octaveLow), SETTING (octaveLow) },
        { "Octave_High", "Transpose octave melody", K::integer, -5.0f, 5.0f, 0.0f,
          NAMED (octaveHigh), SETTING (octaveHigh) },
        { "EQ_low", "EQ Low", K::floating, 0.1778f, 5.6234f, 1.0f,
          NAMED (eqLow), SETTING (effects.eqLow) },
        { "EQ_mid", "EQ Mid", K::floating, 0.1778f, 5.6234f, 1.0f,
          NAMED (eqMid), SETTING (effects.eqMid) },
        { "EQ_high", "EQ High", K::floating, 0.1778f, 5.6234f, 1.0f,
          NAMED (eqHigh), SETTING (effects.eqHigh) },
        { "EQ_eqon", "EQ On/Off", K::boolean, 0.0f, 1.0f, 0.0f,
          NAMED (eqOn), SETTING (effects.eqOn) },
        { "TREM_tremspeed", "Tremolo Speed", K::floating, 0.0f, 10.0f, 3.0f,
          NAMED (tremSpeed), SETTING (tremSpeed) },
        { "TREM_tremapm", "Tremolo Amplitude", K::floating, 0.0f, 1.0f, 0.5f,
          NAMED (tremAmplitude), SETTING (tremAmplitude) },
        { "TREM_tremon", "Tremolo On/Off", K::boolean, 0.0f, 1.0f, 0.0f,
          NAMED (tremOn), SETTING (tremOn) },
        { "TREM_stereo", "Tremolo Stereo", K::boolean, 0.0f, 1.0f, 0.0f,
          NAMED (tremStereo), SETTING (tremStereo) },
        { "REVERB_reverbmix", "Reverb Mix", K::floating, 0.0f, 1.0f, 0.3f,
          NAMED (reverbMix), SETTING (effects.reverbMix) },
        { "REVERB_reverbrefecl", "Reverb Reflection Fact.", K::floating, 0.0f, 1.0f, 0.3f,
          NAMED (reverbReflection), SETTING (effects.reflection) },
        { "REVERB_roomsize", "Reverb Room Size", K::floating, 1.0f, 10.0f, 1.0f,
          NAMED (roomSize), SETTING (effects.roomSize) },
        { "REVERB_tail", "Reverb Tail", K::floating, 0.0f, 1.0f, 0.2f,
          NAMED (reverbTail), SETTING (effects.tail) },
        { "REVERB_reverbon", "Reverb  On/Off", K::boolean, 0.0f, 1.0f, 0.0f,
          NAMED (reverbOn), SETTING (effects.reverbOn) },
        { "CHORUS_chorusdelay", "Chorus Speed.", K::floating, 0.3f, 8.0f, 3.0f,
          NAMED (chorusSpeed), SETTING (effects.chorusSpeed) },
        { "CHORUS_chorusmix", "Chorus Streng.", K::floating, 0.1f, 1.0f, 0.5f,
          NAMED (chorusMix), SETTING (effects.chorusMix) },
        { "CHORUS_choruson", "Chorus  On/Off", K::boolean, 0.0f, 1.0f, 0.0f,
          NAMED (chorusOn), SETTING (effects.chorusOn) },
    };
    return rows;
}

#undef NAMED
#undef SETTING

// Runs the message loop for a while, so that timers fire.
void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

// Every processor here keeps its controller map in a temporary folder.
class ProcessorTest : public ::testing::Test
{
protected:
    test::TemporaryFolder userData;
    std::unique_ptr<TesselAudioProcessor> processor = std::make_unique<TesselAudioProcessor> (userData.get());

    std::vector<float> normalisedValues() const
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back (p->getValue());
        return v;
    }
};
} // namespace

TEST_F (ProcessorTest, ParametersInHostOrderWithRangesAndDefaults)
{
    const auto& table = parameterContract();
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), (int) table.size());
    ASSERT_EQ (kParameterCount, (int) table.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = table[(size_t) i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p, processor->getParameterSet().byIndex[(size_t) i]);

        // The one table the instrument builds everything from says the same.
        const auto& described = kParameterTable[(size_t) i];
        EXPECT_STREQ (described.id, row.id);
        EXPECT_STREQ (described.name, row.name);
        EXPECT_EQ ((int) described.kind(), (int) row.kind);
        EXPECT_EQ (described.minimum, row.minimum);
        EXPECT_EQ (described.maximum, row.maximum);
        EXPECT_EQ (described.defaultValue, row.defaultValue);
        EXPECT_EQ (p, row.member (processor->getParameterSet())) << "the named pointer reaches the right parameter";
        EXPECT_TRUE (p->isAutomatable());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        switch (row.kind)
        {
            case Kind::floating:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                EXPECT_EQ (range.start, row.minimum);
                EXPECT_EQ (range.end, row.maximum);
                EXPECT_FLOAT_EQ (range.interval, 0.01f);
                EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (p)->get(), row.defaultValue);
                break;
            case Kind::integer:
                ASSERT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr);
                EXPECT_EQ (range.start, row.minimum);
                EXPECT_EQ (range.end, row.maximum);
                EXPECT_EQ (range.interval, 1.0f);
                EXPECT_EQ (p->getNumSteps(), (int) (row.maximum - row.minimum) + 1);
                EXPECT_EQ ((float) dynamic_cast<juce::AudioParameterInt*> (p)->get(), row.defaultValue);
                break;
            case Kind::boolean:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                EXPECT_TRUE (p->isBoolean());
                EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p)->get(), row.defaultValue >= 0.5f);
                break;
        }

        const float normalisedDefault = (row.defaultValue - row.minimum) / (row.maximum - row.minimum);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), normalisedDefault);
        EXPECT_FLOAT_EQ (p->getValue(), normalisedDefault);
        EXPECT_EQ (p->getLabel(), juce::String (row.id) == "split_active" ? "Split is active" : "");
    }

    // Figures worth seeing spelled out.
    auto& s = processor->getParameterSet();
    const auto normalised = [] (juce::AudioProcessorParameter* p) { return p->getValue(); };
    EXPECT_FLOAT_EQ (normalised (s.transpose), 0.5f);
    EXPECT_FLOAT_EQ (normalised (s.octaveLow), 0.5f);
    EXPECT_FLOAT_EQ (normalised (s.octaveHigh), 0.5f);
    EXPECT_FLOAT_EQ (normalised (s.highChannel), 0.0f);
    EXPECT_FLOAT_EQ (normalised (s.lowChannel), 1.0f / 15.0f);
    EXPECT_FLOAT_EQ (normalised (s.splitNote), 65.0f / 127.0f);
    EXPECT_FLOAT_EQ (normalised (s.roomSize), 0.0f);
    EXPECT_FLOAT_EQ (normalised (s.eqLow), (1.0f - 0.1778f) / (5.6234f - 0.1778f));
}

namespace
{
// The parameter's real value as the engine takes it: a switch as 1 or 0.
float realValue (juce::RangedAudioParameter* p)
{
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        return f->get();
    if (auto* i = dynamic_cast<juce::AudioParameterInt*> (p))
        return (float) i->get();
    return p->getValue() >= 0.5f ? 1.0f : 0.0f;
}
} // namespace

TEST_F (ProcessorTest, EachParameterFeedsItsOwnEngineSetting)
{
    const auto& contract = parameterContract();
    auto& set = processor->getParameterSet();

    // The engine's own defaults are the parameters' defaults, so a fresh engine plays as a fresh
    // instance before the first block brings the real settings.
    const auto fresh = readEngineSettings (set, 96000.0);
    EXPECT_EQ (fresh.sampleRate, 96000.0);
    for (const auto& row : contract)
    {
        EXPECT_EQ (row.setting (EngineSettings {}), row.defaultValue) << row.id;
        EXPECT_EQ (row.setting (fresh), row.defaultValue) << row.id;
    }

    // One parameter at a time to the far end of its range: its own setting follows, no other.
    for (size_t i = 0; i < contract.size(); ++i)
    {
        SCOPED_TRACE (contract[i].id);
        const auto before = readEngineSettings (set, 44100.0);
        juce::AudioProcessorParameter* p = set.byIndex[i];
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        const float moved = realValue (set.byIndex[i]);
        ASSERT_NE (moved, contract[i].defaultValue);

        const auto after = readEngineSettings (set, 44100.0);
        for (size_t j = 0; j < contract.size(); ++j)
            EXPECT_EQ (contract[j].setting (after), j == i ? moved : contract[j].setting (before)) << contract[j].id;
        p->setValueNotifyingHost (p->getDefaultValue());
    }

    // A switch is on from half way, as a controller may leave it.
    struct Case { float normalised, engine; };
    for (const auto c : { Case { 0.49f, 0.0f }, Case { 0.5f, 1.0f }, Case { 0.75f, 1.0f } })
        for (size_t i = 0; i < contract.size(); ++i)
            if (contract[i].kind == Kind::boolean)
            {
                juce::AudioProcessorParameter* p = set.byIndex[i];
                p->setValueNotifyingHost (c.normalised);
                EXPECT_EQ (contract[i].setting (readEngineSettings (set, 44100.0)), c.engine) << contract[i].id << " at " << c.normalised;
                p->setValueNotifyingHost (p->getDefaultValue());
            }
}

TEST_F (ProcessorTest, EqualiserGainsKeepZeroDecibelsThroughTheHost)
{
    auto& s = processor->getParameterSet();

    for (auto* gain : { s.eqLow, s.eqMid, s.eqHigh })
    {
        SCOPED_TRACE (gain->getParameterID());
        juce::AudioProcessorParameter& hostView = *gain;

        // A host (or a saved state) hands back the normalised value it was given.
        hostView.setValueNotifyingHost (hostView.getValue());
        EXPECT_EQ (gain->get(), 1.0f);

        struct Case { float normalised, expected; };
        for (auto c : { Case { 0.0f, 0.1778f }, Case { 1.0f, 5.6234f }, Case { 0.5f, 2.9f }, Case { 0.0005f, 0.18f } })
        {
            hostView.setValueNotifyingHost (c.normalised);
            EXPECT_FLOAT_EQ (gain->get(), c.expected) << "normalised " << c.normalised;
        }

        *gain = 1.004f; // the editor's path: on the 0.01 grid through 1
        EXPECT_EQ (gain->get(), 1.0f);
        EXPECT_FLOAT_EQ (hostView.getValue(), (1.0f - 0.1778f) / (5.6234f - 0.1778f));
    }
}

TEST_F (ProcessorTest, SwitchesShowOnAndOff)
{
    auto& s = processor->getParameterSet();

    // Hosts see the parameters through the base class.
    struct Case { juce::AudioProcessorParameter* parameter; const char* label, *current; };
    for (const auto& c : { Case { s.splitActive, "Split is active", "On" }, Case { s.eqOn, "", "Off" } })
    {
        SCOPED_TRACE (c.parameter->getName (100));
        EXPECT_EQ (c.parameter->getText (1.0f, 100), "On");
        EXPECT_EQ (c.parameter->getText (0.0f, 100), "Off");
        EXPECT_EQ (c.parameter->getCurrentValueAsText(), c.current);
        EXPECT_EQ (c.parameter->getLabel(), c.label);
    }
}

// Named so that hosts show no empty program slot; the name is stored nowhere.
TEST_F (ProcessorTest, OneProgramNamedCantoriaThatCannotChange)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Cantoria");

    processor->getParameterSet().mainOut->setValueNotifyingHost (0.25f);
    const auto values = normalisedValues();

    processor->setCurrentProgram (0);
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Mine");

    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Cantoria");
    EXPECT_EQ (processor->getProgramName (3), "Cantoria");
    EXPECT_EQ (normalisedValues(), values);
}

TEST_F (ProcessorTest, InstrumentIdentityAndBuses)
{
    EXPECT_EQ (processor->getName(), "Cantoria");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0) << "the reverb is off by default";
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());

    // The framework's default buses: one stereo input and one stereo output, both disabled,
    // until the wrapper sets the instrument's configuration.
    for (bool isInput : { true, false })
    {
        ASSERT_EQ (processor->getBusCount (isInput), 1);
        EXPECT_EQ (processor->getBus (isInput, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_FALSE (processor->getBus (isInput, 0)->isEnabled());
    }
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 0);

    processor->setPlayConfigDetails (0, 2, 44100.0, 1024);
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->getSampleRate(), 44100.0);
    EXPECT_EQ (processor->getBlockSize(), 1024);
}

TEST_F (ProcessorTest, ReportsTheReverbTailAndTellsTheHostWhenItChanges)
{
    // The time for the reverb to fall 60 dB at 48 kHz in 512-sample blocks: 0 with it off,
    // capped where the feedback would ring for minutes.
    struct Case { bool on; float room, reflection, mix; double lowest, highest; };
    const Case cases[] {
        { false, 10.0f, 1.0f, 0.3f, 0.0, 0.0 },
        { true, 1.0f, 0.3f, 0.3f, 0.17, 0.35 },   // the defaults
        { true, 5.0f, 0.7f, 0.3f, 2.4, 3.5 },
        { true, 10.0f, 1.0f, 0.3f, 60.0, 60.0 },
        { true, 5.0f, 0.7f, 0.0f, 0.0, 0.0 },     // nothing of it heard
    };
    processor->setPlayConfigDetails (0, 2, 48000.0, 512);
    auto& p = processor->getParameterSet();

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails&) override
        {
            ++notices;
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            tail = changed->getTailLengthSeconds();
        }
        int notices = 0;
        bool onMessageThread = true;
        double tail = -1.0;
    } listener;
    processor->addListener (&listener);
    double previous = 0.0;

    for (const auto& c : cases)
    {
        *p.reverbOn = c.on;
        *p.roomSize = c.room;
        *p.reverbReflection = c.reflection;
        *p.reverbMix = c.mix;
        const double tail = processor->getTailLengthSeconds();
        EXPECT_GE (tail, c.lowest) << c.room << ", " << c.reflection;
        EXPECT_LE (tail, c.highest) << c.room << ", " << c.reflection;

        // The host hears of every change, once, within a fraction of a second.
        const int before = listener.notices;
        runMessagesFor (400);
        EXPECT_EQ (listener.notices - before, tail != previous ? 1 : 0) << c.room << ", " << c.reflection;
        if (listener.notices > before)
        {
            EXPECT_EQ (listener.tail, tail);
        }
        previous = tail;
    }
    EXPECT_EQ (listener.notices, 4);
    EXPECT_TRUE (listener.onMessageThread);

    // Nothing changes, nothing is said.
    const int settled = listener.notices;
    runMessagesFor (400);
    EXPECT_EQ (listener.notices, settled);
    processor->removeListener (&listener);
}

TEST_F (ProcessorTest, ConstructionLeavesTheBanksUnexpanded)
{
    EXPECT_EQ (processor->getEngine().sampleBanks(), nullptr);
}
