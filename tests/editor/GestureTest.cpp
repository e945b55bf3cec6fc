/*
 * Checks that each control of the editor reports its changes to the host as complete automation
 * gestures. For each case, a prepare step first moves the parameter away from the value the action
 * will leave. A fresh HostGestures listener is then attached, the action runs, and the recorded
 * events are grouped by parameter index. Each touched parameter must show exactly begin, one or
 * more changes, then end. A second test checks that clicks which change no value send nothing at
 * all.
 */
#include "EditorTestSupport.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace cantoria::test;

namespace
{
// Every parameter that heard from the host: its events must form begin, one or more
// changes, end; and nothing may arrive outside such a bracket.
std::map<int, juce::String> bracketsByIndex (const HostGestures& host)
{
    // Each event is a letter followed by an index, so the events "b7 c7 e7 c2" group into {2: "c",
    // 7: "b c e"}, keeping the order of arrival within each index.
    std::map<int, juce::String> byIndex;
    for (const auto& e : host.events)
    {
        auto& s = byIndex[e.substring (1).getIntValue()];
        s += (s.isEmpty() ? "" : " ") + e.substring (0, 1);
    }
    return byIndex;
}

bool isOneBracket (const juce::String& events)
{
    const auto words = juce::StringArray::fromTokens (events, " ", "");
    // Fewer than three words rejects "b e", a bracket with no change; the loop below also rejects
    // a second "b" or "e" in the middle.
    if (words.size() < 3 || words[0] != "b" || words[words.size() - 1] != "e")
        return false;
    for (int i = 1; i < words.size() - 1; ++i)
        if (words[i] != "c")
            return false;
    return true;
}
} // namespace

TEST (AutomationGestures, EveryControlBracketsItsChangesForTheHost)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& p = rig.params();
    auto& board = editor.getMainBoard();
    auto& tweak = editor.getTweak();
    auto& envelope = tweak.getEnvelope();
    auto& effects = editor.getEffects();

    struct Case
    {
        const char* what;
        std::function<void()> prepare; // brings the parameter away from where the action leaves it
        std::function<void()> act;
        std::vector<int> indices;      // the parameters that must see one bracket each
    };

    // Returns the write as a closure, so a case can run it inside its own prepare step or pass it
    // as the whole prepare step, as the chord octave case does.
    const auto set = [] (juce::RangedAudioParameter& parameter, float v) { return [&parameter, v] { EditorRig::set (parameter, v); }; };
    const auto nothing = [] {};

    // Each double-click case first lets its panel's timer show the value it moved the parameter to.
    const Case cases[] {
        { "main fader drag", nothing,
          [&] { Mouse::drag (board.getMainVolumeSlider(), { 96.0f, 30.0f }, { 40.0f, 30.0f }); }, { 0 } },
        { "chord fader double-click", [&] { set (*p.chordVolume, 0.4f)(); board.followAll(); },
          [&] { Mouse::doubleClick (board.getChordVolumeSlider(), board.getChordVolumeSlider(), { 50.0f, 30.0f }); }, { 1 } },
        { "attack bar drag, written at its end", nothing,
          [&] { Mouse::drag (envelope.getAttackSlider(), { 31.0f, 150.0f }, { 31.0f, 60.0f }); }, { 2 } },
        { "sustain bar double-click", [&] { set (*p.sustain, 0.3f)(); envelope.followParameters(); },
          [&] { Mouse::doubleClick (envelope.getSustainSlider(), envelope.getSustainSlider(), { 31.0f, 80.0f }); }, { 4 } },
        { "reset button, three values away from their defaults", [&] { set (*p.attack, 0.5f)(); set (*p.sustain, 0.5f)(); set (*p.release, 0.5f)(); },
          [&] { clickButton (envelope.getResetButton()); }, { 2, 4, 5 } },
        { "split note +", nothing, [&] { clickButton (tweak.getSplitNote().getPlusButton()); }, { 7 } },
        { "transpose typed", nothing, [&]
          {
              auto& label = tweak.getTranspose().getValueLabel();
              label.showEditor();
              label.getCurrentTextEditor()->setText ("-7", false);
              label.hideEditor (false);
          }, { 10 } },
        { "chord octave name double-click", set (*p.octaveLow, 2.0f),
          [&] { auto& s = tweak.getChordOctave(); Mouse::doubleClick (s.getNameLabel(), s, { 20.0f, 10.0f }); }, { 11 } },
        { "split switch", [&] { tweak.followAll(); }, [&] { clickButton (tweak.getSplitToggle()); }, { 6 } },
        { "EQ switch", nothing, [&] { clickButton (effects.getPanel (0).getSwitchButton()); }, { 16 } },
        { "tremolo stereo option", nothing, [&] { clickButton (effects.getPanel (1).getOptionButton()); }, { 20 } },
        { "chorus speed knob drag", nothing,
          [&] { Mouse::drag (effects.getPanel (3).getKnob (1), { 100.0f, 45.0f }, { 100.0f, 5.0f }); }, { 26 } },
        { "reverb mix knob double-click", [&] { set (*p.reverbMix, 0.8f)(); effects.getPanel (2).followParameters(); },
          [&] { auto& k = effects.getPanel (2).getKnob (3); Mouse::doubleClick (k, k, { 100.0f, 45.0f }); }, { 21 } },
    };

    editor.getTabs().setCurrentTabIndex (1);

    for (const auto& c : cases)
    {
        c.prepare();
        // The listener is built after prepare, so prepare's own writes are not counted, and it is
        // destroyed at the end of each pass.
        HostGestures host (*rig.processor);
        c.act();

        const auto brackets = bracketsByIndex (host);
        // Together with the check on each index, this means no parameter outside the expected list
        // heard anything.
        EXPECT_EQ (brackets.size(), c.indices.size()) << c.what << ": " << host.text();
        for (auto index : c.indices)
        {
            // An ASSERT is used because brackets.at below would throw if the index were missing.
            ASSERT_EQ (brackets.count (index), 1u) << c.what << ": " << host.text();
            EXPECT_TRUE (isOneBracket (brackets.at (index))) << c.what << ": " << host.text();
        }
    }

    // The double-clicks returned their controls to the parameters' defaults.
    EXPECT_FLOAT_EQ (p.chordVolume->get(), 1.0f);
    EXPECT_FLOAT_EQ (p.sustain->get(), 1.0f);
    EXPECT_EQ (p.octaveLow->get(), 0);
    EXPECT_FLOAT_EQ (p.reverbMix->get(), 0.3f);
}

TEST (AutomationGestures, ClicksThatChangeNothingSendNothing)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& tweak = editor.getTweak();
    // Split notes are typed as key numbers from 0 to 127, so at 127 the plus button has nothing
    // left to raise.
    EditorRig::set (*rig.params().splitNote, 127.0f);

    HostGestures host (*rig.processor);
    clickButton (tweak.getSplitNote().getPlusButton());
    // In a fresh rig the envelope and transpose still hold their starting values, so neither reset
    // nor the name double-click moves anything.
    clickButton (tweak.getEnvelope().getResetButton());
    Mouse::doubleClick (tweak.getTranspose().getNameLabel(), tweak.getTranspose(), { 20.0f, 10.0f });
    // An empty trace means not even a begin/end pair without a change reached the host.
    EXPECT_EQ (host.text(), "");
}
