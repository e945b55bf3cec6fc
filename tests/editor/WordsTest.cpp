/*
 * Tests what the editor says and keeps, each on an EditorRig with an editor over its processor. A
 * parameter's controlName must reappear in its control's title, tooltip and controller-learn menu
 * header. Knob scales must list their marks and unit, and the equaliser knob must turn evenly in
 * decibels. The preset bar must keep edits when stepping to another preset and restore them from
 * its menu. A chord button where a drag began must drop its hover ring while another button plays.
 */
#include "EditorTestSupport.h"
#include "Snapshot.h"
#include "editor/controls/ParameterText.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cantoria::test;
using cantoria::ChordButton;
using cantoria::ChordPanel;

// What the editor says: one name per control in full words, tabs with their names, knob
// scales in the control's unit; and what it keeps: changes to a preset stepped away from.
namespace
{
// Returns the text of the first section header in the menu, or an empty string when it has none.
juce::String menuHeader (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isSectionHeader)
            return it.getItem().text;
    return {};
}
} // namespace

TEST (EditorWords, EachControlHasOneNameInItsCaptionTitleTooltipAndControllerMenu)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& learn = editor.getLearnMenu();
    auto& params = rig.params();

    struct Case
    {
        juce::Component& control;
        const juce::RangedAudioParameter& parameter;
        const char* name;      // title, tooltip and controller menu
        const char* caption;   // what the panel prints beside it ("" for none of its own)
    };
    auto& effects = editor.getEffects();
    auto& tweak = editor.getTweak();
    const Case cases[] {
        { editor.getMainBoard().getMainVolumeSlider(), *params.mainOut, "Main volume", "" },
        { effects.getPanel (3).getKnob (0), *params.chorusMix, "Chorus strength", "Strength" },
        { effects.getPanel (3).getKnob (1), *params.chorusSpeed, "Chorus speed", "Speed" },
        { effects.getPanel (2).getKnob (2), *params.reverbReflection, "Reverb reflections", "Reflections" },
        { effects.getPanel (2).getKnob (0), *params.roomSize, "Reverb room size", "Room size" },
        { effects.getPanel (0).getKnob (1), *params.eqMid, "Equaliser middle", "Middle" },
        { tweak.getEnvelope().getAttackSlider(), *params.attack, "Melody attack", "" },
        { tweak.getTranspose(), *params.transpose, "Transpose semitones", "Transpose semitones" },
    };

    for (const auto& c : cases)
    {
        // This is the parameter's position in byIndex, or -1 if it is not there. The learn menu is
        // looked up by that position.
        const auto index = [&]
        {
            for (size_t i = 0; i < params.byIndex.size(); ++i)
                if (params.byIndex[i] == &c.parameter)
                    return (int) i;
            return -1;
        }();
        EXPECT_EQ (cantoria::controlName (c.parameter), c.name);
        // The controller menu's header must begin with the control's name and a colon.
        EXPECT_TRUE (menuHeader (learn.menuFor (index)).startsWith (juce::String (c.name) + ":")) << menuHeader (learn.menuFor (index));

        // Sliders are checked on title, tooltip and caption, and ComponentPlusMoins steppers on
        // their label text. Any other control type gets only the name and menu checks above.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c.control))
        {
            EXPECT_EQ (slider->getTitle(), c.name);
            EXPECT_TRUE (slider->getTooltip().startsWith (c.name)) << slider->getTooltip();
            // An empty caption marks a control with no caption of its own, so its slider name is
            // left unchecked.
            if (juce::String (c.caption).isNotEmpty())
            {
                EXPECT_EQ (slider->getName(), c.caption);
            }
        }
        else if (auto* stepper = dynamic_cast<ComponentPlusMoins*> (&c.control))
        {
            EXPECT_EQ (stepper->getNameLabel().getText(), c.caption);
        }
    }

    // No abbreviation the player has to guess, nowhere in the editor's names.
    for (auto* p : params.byIndex)
        for (auto* cut : { "Streng", "Fact.", "Vol.", "Speed.", "Midi " })
            EXPECT_FALSE (cantoria::controlName (*p).contains (cut)) << cantoria::controlName (*p);

    // The tabs carry their names, drawn beside their icons.
    auto& tabBar = editor.getTabs().getTabbedButtonBar();
    EXPECT_EQ (tabBar.getTabButton (0)->getButtonText(), "Organ");
    EXPECT_EQ (tabBar.getTabButton (1)->getButtonText(), "Effects");
    // The editor is set to the 1100 x 825 design size so the tab bar has its laid-out bounds
    // before the snapshot.
    editor.setSize (1100, 825);
    const auto tabs = editor.createComponentSnapshot (tabBar.getBoundsInParent(), true, 2.0f);
    // At scale 2 the tab's x doubles. The area therefore starts 70 image pixels, 35 component
    // pixels, past the Effects tab's left edge and spans 120 x 100 pixels, where near-white text
    // pixels are counted.
    const auto white = countPixels (tabs, { (int) (tabBar.getTabButton (1)->getX() * 2.0f + 70), 0, 120, 100 },
                                    [] (juce::Colour px) { return px.getBrightness() > 0.9f; });
    EXPECT_GT (white.count, 60) << "the word beside the icon";
}

TEST (EditorWords, KnobScalesReadInTheControlsUnitWithZeroDecibelsAtTheTop)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& params = rig.params();

    const auto labels = [] (const juce::RangedAudioParameter& p)
    {
        juce::StringArray texts;
        for (const auto& m : cantoria::knobScale (p).marks)
            texts.add (m.label);
        // Mark labels are joined by spaces and the unit is appended last, e.g. "0 2 4 6 8 10 Hz".
        return texts.joinIntoString (" ") + " " + cantoria::knobScale (p).unit;
    };
    EXPECT_EQ (labels (*params.eqLow), "-15 -10 -5 0 +5 +10 +15 dB");
    EXPECT_EQ (labels (*params.tremSpeed), "0 2 4 6 8 10 Hz");
    EXPECT_EQ (labels (*params.chorusMix), "0.5 1 1.5 2 ms");
    EXPECT_EQ (labels (*params.reverbMix), "0 20 40 60 80 100 %");
    EXPECT_EQ (labels (*params.roomSize), "1 2 3 4 5 6 7 8 9 10 size");
    EXPECT_EQ (cantoria::valueText (*params.roomSize, 1.0), "1.0");

    // The equaliser's knob turns evenly in decibels: the neutral 0 dB stands at the top of its
    // travel, the ends are the range's ends, and the values are the parameter's own.
    auto& low = editor.getEffects().getPanel (0).getKnob (0);
    // A gain of 1.0 is 0 dB, since 20 log10 1 = 0, and it must sit halfway along the travel.
    EXPECT_NEAR (low.valueToProportionOfLength (1.0), 0.5, 0.001);
    EXPECT_NEAR (low.valueToProportionOfLength (params.eqLow->getNormalisableRange().start), 0.0, 1.0e-9);
    EXPECT_NEAR (low.valueToProportionOfLength (params.eqLow->getNormalisableRange().end), 1.0, 1.0e-9);
    // If 0 dB is halfway and the ends are the range's ends, three quarters lies midway between 0
    // dB and the top. The expected +7.5 dB is a gain of about 2.37.
    low.setValue (low.proportionOfLengthToValue (0.75), juce::sendNotificationSync);
    EXPECT_NEAR (20.0 * std::log10 (params.eqLow->get()), 7.5, 0.05) << "+7.5 dB at three quarters";
    // Converting to 0..1 and back must give the same value, so the stored gain lies on the
    // parameter's own step grid.
    EXPECT_EQ (params.eqLow->get(), params.eqLow->convertFrom0to1 (params.eqLow->convertTo0to1 (params.eqLow->get()))) << "on the grid";

    // Drawn: the red 0 dB mark under the pointer at the default, and the unit beside the knob.
    editor.getTabs().setCurrentTabIndex (1);
    editor.followParameters();
    // Setting the default without notification draws the knob there without touching the
    // parameter.
    low.setValue (1.0, juce::dontSendNotification);
    const auto image = snapshot (low, 4.0f);
    saveSnapshot (image, "knob-eq-low");
    // At scale 4 the knob's horizontal centre is width times 2 in image pixels. The 48-pixel-wide
    // box straddles it from row 60 to row 110, where the red mark is sought.
    const auto top = juce::Rectangle<int> ((int) (low.getWidth() * 2.0f) - 24, 60, 48, 50);
    EXPECT_GT (countPixels (image, top, [] (juce::Colour px) { return px.getRed() > 200 && px.getGreen() < 80; }).count, 10);
}

TEST (PresetBar, SteppingAwayFromChangesKeepsThemForTheMenuToBringBack)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& bar = editor.getPresetBar();
    auto& presets = rig.processor->getPresets();
    auto& params = rig.params();

    bar.step (1);
    const auto first = presets.getCurrentName();
    EditorRig::set (*params.reverbMix, 0.91f);
    EditorRig::set (*params.splitNote, 52.0f);
    // After the edits the bar shows a trailing "*" for a modified preset. Nothing is kept yet,
    // because the preset has not been left.
    bar.refresh();
    EXPECT_TRUE (bar.getShownText().endsWith ("*"));
    EXPECT_FALSE (bar.hasKeptChanges());

    // ">" goes on to the next preset, and says the changes are kept.
    bar.step (1);
    EXPECT_NE (presets.getCurrentName(), first);
    // Moving on loads the next preset's own values, so the edited split note of 52 is gone.
    EXPECT_NE (params.splitNote->get(), 52);
    EXPECT_TRUE (bar.hasKeptChanges());
    EXPECT_TRUE (bar.getShownText().contains ("kept")) << bar.getShownText();
    const auto menu = bar.presetMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    // The menu's first item is the way back, naming the preset the changes were made to.
    EXPECT_EQ (it.getItem().itemID, cantoria::PresetBar::backItem);
    EXPECT_EQ (it.getItem().text, "Back to your changes to \"" + first + "\"");

    // Stepping on without changing anything keeps the same changes.
    bar.step (1);
    EXPECT_TRUE (bar.hasKeptChanges());

    // The menu brings them back, as changes to the preset they were made to.
    HostGestures host (*rig.processor);
    bar.choose (cantoria::PresetBar::backItem);
    EXPECT_EQ (presets.getCurrentName(), first);
    EXPECT_FLOAT_EQ (params.reverbMix->get(), 0.91f);
    // Both edited values return, and the bar again shows the preset as modified rather than
    // holding kept changes.
    EXPECT_EQ (params.splitNote->get(), 52);
    EXPECT_TRUE (bar.getShownText().endsWith ("*"));
    EXPECT_FALSE (bar.hasKeptChanges());
    EXPECT_TRUE (host.text().contains ("b21 c21 e21")) << host.text();
}

TEST (ChordButtons, TheButtonADragStartedOnLosesItsHoverRingWhileAnotherPlays)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    editor.setSize (1100, 825);
    auto& panel = editor.getMainBoard().getChordPanel();
    auto& c = panel.getButton (0, 5);
    auto& cm = panel.getButton (1, 5);
    // The cap centre is given in panel coordinates, so subtracting the button's position makes it
    // local to button c.
    const auto centre = ChordPanel::capCentreInPanel (0, 5) - c.getPosition().toFloat();

    const auto ringPixels = [&] (ChordButton& b, bool over)
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        b.paintButton (g, over, false);
        return countPixels (image, image.getBounds(), [] (juce::Colour px) { return px.getAlpha() > 0; }).count;
    };

    EXPECT_GT (ringPixels (c, true), 20) << "hovered, nothing held: the ring";
    Mouse::press (c, centre);
    // A 52-pixel drag down from C major's cap ends on the button in the next row of the same
    // column, C minor, which must then be the held one.
    Mouse::dragTo (c, centre, centre + juce::Point<float> (0.0f, 52.0f));
    ASSERT_EQ (panel.getHeldButton(), &cm);
    EXPECT_EQ (ringPixels (c, true), 0) << "C major, where the drag began, shows no ring while C minor plays";
    // The release ends the drag so the panel is left with no held button.
    Mouse::release (c, centre, centre + juce::Point<float> (0.0f, 52.0f));
}
