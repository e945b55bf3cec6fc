// The preset bar (name, modified mark, previous/next, saving, refusing a broken file) and the
// controls' controller menu (learn, forget, defaults, the tooltip naming the controller).

#include "EditorTestSupport.h"
#include "editor/TesselAudioProcessorEditor.h"
#include "plugin/presets/Presets.h"
#include "plugin/files/UserDataFolder.h"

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

// The preset bar is driven directly through its buttons' onClick handlers and its step, choose and
// saveAs calls, without a mouse.
TEST (PresetBar, ShowsTheNameMarksChangesStepsAndSaves)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& bar = editor.getPresetBar();
    // Before any preset is chosen, the bar shows this fallback text instead of a preset name.
    EXPECT_EQ (bar.getShownText(), "Default sound");

    // From the default sound, the next preset is the first factory one.
    bar.getNextButton().onClick();
    const auto first = factoryPresets()[0].name;
    EXPECT_EQ (bar.getShownText(), first);

    EditorRig::set (*rig.params().chorusMix, 0.93f);
    // The bar notices a parameter change only when refresh() runs; the modified mark is " *" after
    // the name.
    bar.refresh();
    EXPECT_EQ (bar.getShownText(), first + " *");

    // Stepping away from the change keeps it (see SteppingAwayFromChangesKeepsThem...) and says so.
    bar.step (-1);
    // Stepping back from the first factory preset wraps round to the last one, because no user
    // presets exist yet.
    EXPECT_EQ (rig.processor->getPresets().getCurrentName(), factoryPresets().back().name);
    EXPECT_TRUE (bar.getShownText().contains ("kept")) << bar.getShownText();
    bar.step (1);
    // Back on the first preset, the bar shows the plain name again, without the mark.
    EXPECT_EQ (bar.getShownText(), first);

    // Saving: typed into the bar, listed under the user's heading, loaded from the menu.
    bar.beginSaving();
    EXPECT_TRUE (bar.getNameEditor().isVisible());
    EditorRig::set (*rig.params().chorusMix, 0.44f);
    // The chorus value set just before saving is the one the later load must bring back.
    bar.saveAs ("Evening Song");
    EXPECT_FALSE (bar.getNameEditor().isVisible());
    EXPECT_TRUE (bar.getShownText().contains ("Saved"));

    const auto texts = itemTexts (bar.presetMenu());
    EXPECT_TRUE (texts.contains ("Your presets")) << texts.joinIntoString (" | ");
    EXPECT_TRUE (texts.contains ("Evening Song"));
    EXPECT_TRUE (texts.contains ("Save as new preset..."));

    // "Evening Song" is now the last preset in the cycle, so stepping forward wraps to the first
    // factory preset.
    bar.step (1);
    EXPECT_EQ (rig.processor->getPresets().getCurrentName(), first) << "after the last user preset comes the first again";
    // Index factory count + 1 picks the first user preset here.
    bar.choose ((int) factoryPresets().size() + 1);
    EXPECT_EQ (rig.processor->getPresets().getCurrentName(), "Evening Song");
    // The load restored 0.44, not the 0.93 set earlier or whatever the first factory preset holds.
    EXPECT_FLOAT_EQ (rig.params().chorusMix->get(), 0.44f);
}

TEST (PresetBar, ABrokenPresetIsRefusedAndSaidSoAndNothingChanges)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& bar = editor.getPresetBar();

    // User presets are read from a "Presets" folder inside the user data folder for the rig's own
    // folder.
    const auto folder = userDataFolder (rig.folder.get()).getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());
    // A file with the user preset extension whose content the loader is expected to refuse; its
    // name must appear in the message.
    ASSERT_TRUE (folder.getChildFile (juce::String ("Broken") + userPresetExtension).replaceWithText ("VC2!\x10\x00\x00\x00<Cantoria"));

    // Moving one parameter off its default makes the unchanged check compare something other than
    // defaults with defaults.
    EditorRig::set (*rig.params().roomSize, 7.0f);
    std::vector<float> before;
    for (auto* p : rig.params().byIndex)
        before.push_back (p->getValue());

    // This is the same index that loaded the first user preset in the test above; here the only
    // user file is the refused one.
    bar.choose ((int) factoryPresets().size() + 1);
    EXPECT_TRUE (bar.getShownText().contains ("was not loaded")) << bar.getShownText();
    EXPECT_TRUE (bar.getShownText().contains ("Broken"));

    std::vector<float> after;
    for (auto* p : rig.params().byIndex)
        after.push_back (p->getValue());
    // Each parameter keeps its exact value, so none of the file's content was applied.
    EXPECT_EQ (after, before);
    // No preset was current before, and the refused file does not become current.
    EXPECT_TRUE (rig.processor->getPresets().getCurrentName().isEmpty());
}

TEST (ControllerMenu, EveryParameterHasAControlWhoseTooltipNamesItsController)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& menu = editor.getLearnMenu();

    // A set, so a parameter bound to several controls counts once.
    std::set<int> covered;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        // parameterAt gives -1 for a component bound to no parameter, so only bound controls are
        // collected.
        if (const int p = menu.parameterAt (&c); p >= 0)
            covered.insert (p);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    // The three roots are walked separately; a control found under none of them is never counted.
    visit (editor.getContentArea());
    visit (editor.getMainBoard());
    visit (editor.getEffects());
    // The number of distinct parameter indices found must equal the parameter count.
    EXPECT_EQ (covered.size(), (std::size_t) cantoria::kParameterCount) << "a parameter without a control, or a control a panel does not list in forEachBinding";

    // A control tied to no parameter, such as the panic button, gives -1.
    EXPECT_EQ (menu.parameterAt (&editor.getPanicButton()), -1);
    EXPECT_TRUE (editor.getEffects().getPanel (2).getKnob (3).getTooltip().contains ("MIDI controller 33")) // REVERB_reverbmix
        << editor.getEffects().getPanel (2).getKnob (3).getTooltip();
    EXPECT_TRUE (editor.getTweak().getSplitNote().getPlusButton().getTooltip().contains ("MIDI controller 19"));
}

TEST (ControllerMenu, LearnForgetAndDefaultsFromTheMenu)
{
    EditorRig rig;
    // sendController calls processBlock, so the processor is prepared first.
    rig.processor->prepareToPlay (EditorRig::rate, EditorRig::block);
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& menu = editor.getLearnMenu();
    auto& knob = editor.getEffects().getPanel (2).getKnob (3);
    // This is the parameter index of reverb mix, checked against the knob before anything relies
    // on it.
    constexpr int reverbMix = 21;
    ASSERT_EQ (menu.parameterAt (&knob), reverbMix);

    auto texts = itemTexts (menu.menuFor (reverbMix));
    // The first item is a heading naming the parameter and its current controller, 33 by default.
    EXPECT_EQ (texts[0], "Reverb mix: controller 33");
    EXPECT_TRUE (texts.contains ("Learn controller"));
    EXPECT_TRUE (texts.contains ("Forget controller"));
    EXPECT_TRUE (texts.contains ("Default controllers"));
    // The menu also lists each line of the reserved-controller summary.
    for (const auto& line : reservedControllersSummary())
        EXPECT_TRUE (texts.contains (line)) << line;

    // Arming learn puts a prompt on the preset bar and turns the learn item into "Cancel
    // learning".
    menu.perform (ControllerLearnMenu::learnItem, reverbMix);
    EXPECT_TRUE (editor.getPresetBar().getShownText().startsWith ("Move a controller for Reverb mix"));
    EXPECT_TRUE (itemTexts (menu.menuFor (reverbMix)).contains ("Cancel learning"));

    // A reserved controller is refused and said so; the next free one is learned.
    sendController (*rig.processor, 121, 0);
    // update() runs after each message so the menu picks up what processBlock recorded and reports
    // it on the bar.
    menu.update();
    EXPECT_TRUE (editor.getPresetBar().getShownText().contains ("121 cannot be learned")) << editor.getPresetBar().getShownText();
    sendController (*rig.processor, 85, 10);
    menu.update();
    EXPECT_TRUE (editor.getPresetBar().getShownText().contains ("Reverb mix now follows controller 85"));
    EXPECT_TRUE (knob.getTooltip().contains ("MIDI controller 85")) << knob.getTooltip();
    // The learned controller is added to the tooltip after the panel's own text.
    EXPECT_TRUE (knob.getTooltip().startsWith ("Reverb mix")) << "the panel's own tip stays first";

    // After forgetting, the parameter has no controller, but its menu still opens so it can learn
    // again.
    menu.perform (ControllerLearnMenu::forgetItem, reverbMix);
    EXPECT_TRUE (knob.getTooltip().contains ("No MIDI controller"));
    EXPECT_FALSE (itemTexts (menu.menuFor (reverbMix)).isEmpty());

    // Defaults bring back controller 33.
    menu.perform (ControllerLearnMenu::defaultsItem, reverbMix);
    EXPECT_TRUE (knob.getTooltip().contains ("MIDI controller 33"));
}

TEST (ControllerMenu, ClosingTheWindowCancelsAnArmedLearn)
{
    EditorRig rig;
    {
        TesselAudioProcessorEditor editor (*rig.processor);
        // This arms learning for parameter 3 while the editor exists.
        editor.getLearnMenu().perform (ControllerLearnMenu::learnItem, 3);
        EXPECT_EQ (rig.processor->getMidiLearn().getArmedParameter(), 3);
    }
    // Destroying the editor at the end of the inner block disarms learning; -1 means nothing is
    // armed.
    EXPECT_EQ (rig.processor->getMidiLearn().getArmedParameter(), -1);
}

// In a real window, with the window's own mouse events (run by the display-backed test).
namespace
{
// Puts the editor in a real desktop window so mouse events go through its peer. rig is declared
// before editor, so the editor is built after the processor it refers to and destroyed before it.
struct OnScreenEditor
{
    OnScreenEditor()
    {
        editor.setTopLeftPosition (40, 40);
        // No style flags; the editor gets its own peer, which mouse() and popup menus need.
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    ~OnScreenEditor()
    {
        // Menus are closed before the peer goes, so none is left open over a removed window.
        juce::PopupMenu::dismissAllActiveMenus();
        editor.removeFromDesktop();
    }

    void mouse (juce::Component& c, juce::Point<float> local, juce::ModifierKeys mods)
    {
        // The peer takes positions in the editor's coordinates, so the point in c is converted to
        // them.
        const auto inPeer = editor.getLocalPoint (&c, local);
        // Also set globally, so code that asks for the current modifiers instead of the event's
        // sees the same keys.
        juce::ModifierKeys::currentModifiers = mods;
        // The real pointer moves to the same spot, so hover and menu placement match the event.
        juce::Desktop::setMousePosition (c.localPointToGlobal (local).roundToInt());
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
    }

    // Hover, press with `button` (and Ctrl when asked), release.
    void click (juce::Component& c, juce::Point<float> at, int button, bool ctrl = false)
    {
        // Ctrl is held for all three events, but the button flag is on the middle one only: hover,
        // press, then release at the same point.
        const auto keys = ctrl ? juce::ModifierKeys::ctrlModifier : 0;
        mouse (c, at, juce::ModifierKeys (keys));
        mouse (c, at, juce::ModifierKeys (keys | button));
        mouse (c, at, juce::ModifierKeys (keys));
    }

    // The open popup menu's window, if any.
    juce::Component* openMenu() const
    {
        // Returns the first showing desktop window that is not the editor, taken to be the popup
        // menu.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &editor && c->isShowing())
                return c;
        return nullptr;
    }

    // The window with the menu drawn where it opened, for people to look at.
    void snapshot (const juce::String& name)
    {
        // Every control showing its parameter, as the editor's follow tick would have made it.
        editor.getMainBoard().followAll();
        editor.getTweak().followAll();
        editor.getEffects().followParameters();

        // The menu is a separate window and is missing from the editor's image, so it is drawn on
        // top where it sits on screen.
        auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        if (auto* menu = openMenu())
        {
            juce::Graphics g (image);
            const auto at = editor.getLocalPoint (nullptr, menu->getScreenPosition());
            g.drawImageAt (menu->createComponentSnapshot (menu->getLocalBounds()), at.x, at.y);
        }
        const auto file = buildDirectory().getChildFile ("snapshots").getChildFile (name);
        file.getParentDirectory().createDirectory();
        // JUCE's FileOutputStream appends to an existing file, so the old snapshot is deleted
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    EditorRig rig;
    TesselAudioProcessorEditor editor { *rig.processor };
};

bool onDisplay()
{
    // Any value, even an empty one, turns these tests on.
    return std::getenv ("CANTORIA_EDITOR_DISPLAY_TESTS") != nullptr;
}
} // namespace

TEST (PointerOnControls, RightOrCtrlClickOpensTheControllerMenuAndLeavesTheControlAlone)
{
    if (! onDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreenEditor screen;
    auto& params = screen.rig.params();
    // Tab 1 shows the effect panels; panel 0's switch is the eq on/off switch.
    screen.editor.getTabs().setCurrentTabIndex (1);
    auto& eq = screen.editor.getEffects().getPanel (0);
    const bool eqWasOn = ParameterSet::isOn (params.eqOn);

    screen.click (eq.getSwitchButton(), eq.getSwitchButton().getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_NE (screen.openMenu(), nullptr) << "the controller menu opened";
    // The right click only opened the menu; the eq switch kept its state.
    EXPECT_EQ (ParameterSet::isOn (params.eqOn), eqWasOn) << "the switch did not toggle";
    screen.snapshot ("learn-menu.png");
    juce::PopupMenu::dismissAllActiveMenus();

    // A fader jumps to a plain click; a Ctrl-click leaves it where it was.
    screen.editor.getTabs().setCurrentTabIndex (0);
    auto& chord = screen.editor.getMainBoard().getChordVolumeSlider();
    const float before = params.chordVolume->get();
    // Ctrl with the left button at (20, 30), where a plain left click would move the fader.
    screen.click (chord, { 20.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier, true);
    EXPECT_NE (screen.openMenu(), nullptr);
    EXPECT_FLOAT_EQ (params.chordVolume->get(), before);
    juce::PopupMenu::dismissAllActiveMenus();

    // The preset menu, for the same record, with a preset of the player's own.
    auto& bar = screen.editor.getPresetBar();
    // Two steps from the default sound reach the second factory preset, so the menu shows both a
    // current factory preset and a user one.
    bar.getNextButton().onClick();
    bar.getNextButton().onClick();
    bar.saveAs ("Sunday Hymns");
    // The name button opens the preset menu as a popup window, which openMenu finds.
    bar.getNameButton().onClick();
    EXPECT_NE (screen.openMenu(), nullptr);
    screen.snapshot ("preset-menu.png");
}
