// The preset bar (name, modified mark, previous/next, saving, refusing a broken file) and the
// controls' controller menu (learn, forget, defaults, the tooltip naming the controller).

#include "EditorTestSupport.h"
#include "editor/TesselAudioProcessorEditor.h"
#include "plugin/Presets.h"
#include "plugin/UserDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

void sendController (TesselAudioProcessor& processor, int cc, int value)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (PresetBar, ShowsTheNameMarksChangesStepsAndSaves)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& bar = editor.getPresetBar();
    EXPECT_EQ (bar.getShownText(), "Default sound");

    bar.getNextButton().onClick();
    const auto first = factoryPresets()[0].name;
    EXPECT_EQ (bar.getShownText(), first);

    EditorRig::set (*rig.params().chorusMix, 0.93f);
    bar.refresh();
    EXPECT_EQ (bar.getShownText(), first + " *");

    bar.step (-1);
    EXPECT_EQ (bar.getShownText(), factoryPresets().back().name);
    bar.step (1);
    EXPECT_EQ (bar.getShownText(), first);

    // Saving: typed into the bar, listed under the user's heading, loaded from the menu.
    bar.beginSaving();
    EXPECT_TRUE (bar.getNameEditor().isVisible());
    EditorRig::set (*rig.params().chorusMix, 0.44f);
    bar.saveAs ("Evening Song");
    EXPECT_FALSE (bar.getNameEditor().isVisible());
    EXPECT_TRUE (bar.getShownText().contains ("Saved"));

    const auto texts = itemTexts (bar.presetMenu());
    EXPECT_TRUE (texts.contains ("Your presets")) << texts.joinIntoString (" | ");
    EXPECT_TRUE (texts.contains ("Evening Song"));
    EXPECT_TRUE (texts.contains ("Save as new preset..."));

    bar.step (1);
    EXPECT_EQ (rig.processor->getPresets().getCurrentName(), first) << "after the last user preset comes the first again";
    bar.choose ((int) factoryPresets().size() + 1);
    EXPECT_EQ (rig.processor->getPresets().getCurrentName(), "Evening Song");
    EXPECT_FLOAT_EQ (rig.params().chorusMix->get(), 0.44f);
}

TEST (PresetBar, ABrokenPresetIsRefusedAndSaidSoAndNothingChanges)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& bar = editor.getPresetBar();

    const auto folder = userDataFolder (rig.folder.get()).getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile (juce::String ("Broken") + userPresetExtension).replaceWithText ("VC2!\x10\x00\x00\x00<Cantoria"));

    EditorRig::set (*rig.params().roomSize, 7.0f);
    std::vector<float> before;
    for (auto* p : rig.params().byIndex)
        before.push_back (p->getValue());

    bar.choose ((int) factoryPresets().size() + 1);
    EXPECT_TRUE (bar.getShownText().contains ("was not loaded")) << bar.getShownText();
    EXPECT_TRUE (bar.getShownText().contains ("Broken"));

    std::vector<float> after;
    for (auto* p : rig.params().byIndex)
        after.push_back (p->getValue());
    EXPECT_EQ (after, before);
    EXPECT_TRUE (rig.processor->getPresets().getCurrentName().isEmpty());
}

TEST (ControllerMenu, EveryParameterHasAControlWhoseTooltipNamesItsController)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& menu = editor.getLearnMenu();

    std::set<int> covered;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (const int p = menu.parameterAt (&c); p >= 0)
            covered.insert (p);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (editor.getContentArea());
    visit (editor.getMainBoard());
    visit (editor.getEffects());
    EXPECT_EQ (covered.size(), 29u);

    EXPECT_EQ (menu.parameterAt (&editor.getPanicButton()), -1);
    EXPECT_TRUE (editor.getEffects().getPanel (2).getKnob (3).getTooltip().contains ("MIDI controller 33")) // REVERB_reverbmix
        << editor.getEffects().getPanel (2).getKnob (3).getTooltip();
    EXPECT_TRUE (editor.getTweak().getSplitNote().getPlusButton().getTooltip().contains ("MIDI controller 19"));
}

TEST (ControllerMenu, LearnForgetAndDefaultsFromTheMenu)
{
    EditorRig rig;
    rig.processor->prepareToPlay (EditorRig::rate, EditorRig::block);
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& menu = editor.getLearnMenu();
    auto& knob = editor.getEffects().getPanel (2).getKnob (3);
    constexpr int reverbMix = 21;
    ASSERT_EQ (menu.parameterAt (&knob), reverbMix);

    auto texts = itemTexts (menu.menuFor (reverbMix));
    EXPECT_EQ (texts[0], "Reverb Mix: controller 33");
    EXPECT_TRUE (texts.contains ("Learn controller"));
    EXPECT_TRUE (texts.contains ("Forget controller"));
    EXPECT_TRUE (texts.contains ("Default controllers"));
    EXPECT_TRUE (texts.contains (reservedControllersSummary()));

    menu.perform (ControllerLearnMenu::learnItem, reverbMix);
    EXPECT_TRUE (editor.getPresetBar().getShownText().startsWith ("Move a controller for Reverb Mix"));
    EXPECT_TRUE (itemTexts (menu.menuFor (reverbMix)).contains ("Cancel learning"));

    // A reserved controller is refused and said so; the next free one is learned.
    sendController (*rig.processor, 121, 0);
    menu.update();
    EXPECT_TRUE (editor.getPresetBar().getShownText().contains ("121 cannot be learned")) << editor.getPresetBar().getShownText();
    sendController (*rig.processor, 85, 10);
    menu.update();
    EXPECT_TRUE (editor.getPresetBar().getShownText().contains ("Reverb Mix now follows controller 85"));
    EXPECT_TRUE (knob.getTooltip().contains ("MIDI controller 85")) << knob.getTooltip();
    EXPECT_TRUE (knob.getTooltip().startsWith ("Reverb Mix")) << "the panel's own tip stays first";

    menu.perform (ControllerLearnMenu::forgetItem, reverbMix);
    EXPECT_TRUE (knob.getTooltip().contains ("No MIDI controller"));
    EXPECT_FALSE (itemTexts (menu.menuFor (reverbMix)).isEmpty());

    menu.perform (ControllerLearnMenu::defaultsItem, reverbMix);
    EXPECT_TRUE (knob.getTooltip().contains ("MIDI controller 33"));
}

TEST (ControllerMenu, ClosingTheWindowCancelsAnArmedLearn)
{
    EditorRig rig;
    {
        TesselAudioProcessorEditor editor (*rig.processor);
        editor.getLearnMenu().perform (ControllerLearnMenu::learnItem, 3);
        EXPECT_EQ (rig.processor->getMidiLearn().getArmedParameter(), 3);
    }
    EXPECT_EQ (rig.processor->getMidiLearn().getArmedParameter(), -1);
}
