#include "EditorTestSupport.h"
#include "plugin/Identity.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

using cantoria::test::EditorRig;

namespace
{
struct Bounds
{
    const char* name;
    juce::Component* component;
    juce::Rectangle<int> expected;
};

void expectBounds (std::initializer_list<Bounds> table)
{
    for (const auto& row : table)
        EXPECT_EQ (row.component->getBounds(), row.expected) << row.name;
}
} // namespace

TEST (EditorLayout, DesignAreaHoldsEveryControlAtItsPlace)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);

    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.getHeight(), 825);
    EXPECT_EQ (editor.getContentArea().getBounds(), juce::Rectangle<int> (0, 0, 1100, 825));
    EXPECT_EQ (editor.getContentArea().getParentComponent(), &editor);

    auto& tabs = editor.getTabs();
    expectBounds ({
        { "tabs", &tabs, { 0, 0, 800, 574 } },
        { "keyboard", &editor.getKeyboard(), { 0, 584, 1100, 241 } },
        { "panic", &editor.getPanicButton(), { 810, 38, 135, 50 } },
        { "link", &editor.getSiteLink(), { 955, 23, 135, 80 } },
        { "tweak", &editor.getTweak(), { 800, 103, 300, 471 } },
        { "presets", &editor.getPresetBar(), { 300, 8, 490, 36 } },
    });

    // Back to front: keyboard, tabs, panic, tweak, link, the preset bar over the tab strip and
    // over them all the focus ring (hidden until Tab moves the focus); all inside the design area.
    auto& area = editor.getContentArea();
    const juce::Component* order[] { &editor.getKeyboard(), &tabs, &editor.getPanicButton(), &editor.getTweak(),
                                     &editor.getSiteLink(), &editor.getPresetBar(), &editor.getFocusRing() };
    ASSERT_EQ (area.getNumChildComponents(), 7);
    EXPECT_FALSE (editor.getFocusRing().isVisible());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (area.getChildComponent (i), order[i]) << i;

    // Both pages get the area below the 50-pixel tab bar; "Organ" shows first.
    EXPECT_EQ (tabs.getNumTabs(), 2);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Organ", "Effects" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getTabBarDepth(), 50);
    EXPECT_EQ (tabs.getTabContentComponent (0), &editor.getMainBoard());
    EXPECT_EQ (tabs.getTabContentComponent (1), &editor.getEffects());
    EXPECT_EQ (editor.getMainBoard().getBounds(), juce::Rectangle<int> (0, 50, 800, 524));
    tabs.setCurrentTabIndex (1);
    EXPECT_EQ (editor.getEffects().getBounds(), juce::Rectangle<int> (0, 50, 800, 524));
    EXPECT_EQ (tabs.getTabbedButtonBar().getTabButton (0)->getBounds().getWidth(), 130) << "room for the icon and the name";

    EXPECT_EQ (editor.getPanicButton().getButtonText(), "Midi Panic");
    EXPECT_EQ (editor.getSiteLink().getURL().toString (false), juce::String (cantoria::identity::website));
    EXPECT_EQ (editor.getSiteLink().getButtonText(), "brasswick.example");
    EXPECT_TRUE (editor.isResizable());
}

TEST (EditorLayout, ScalesTheDesignAreaUniformlyAndCentresIt)
{
    struct Case
    {
        int w, h;
        float scale, tx, ty;
    };

    const Case cases[] {
        { 1100, 825, 1.0f, 0.0f, 0.0f },
        { 2200, 825, 1.0f, 550.0f, 0.0f },
        { 1100, 1100, 1.0f, 0.0f, 137.5f },
        { 968, 726, 726.0f / 825.0f, 0.0f, 0.0f },
        { 550, 412, 0.8f, -165.0f, -124.0f }, // never below 0.8 (a host that ignores the limits): clipped
        { 300, 200, 0.8f, -290.0f, -230.0f },
    };

    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);

    for (const auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        const auto t = editor.getContentArea().getTransform();
        const auto label = juce::String (c.w) + " x " + juce::String (c.h);

        EXPECT_FLOAT_EQ (t.mat00, c.scale) << label;
        EXPECT_FLOAT_EQ (t.mat11, c.scale) << label;
        EXPECT_FLOAT_EQ (t.mat01, 0.0f) << label;
        EXPECT_FLOAT_EQ (t.mat10, 0.0f) << label;
        EXPECT_FLOAT_EQ (t.mat02, c.tx) << label;
        EXPECT_FLOAT_EQ (t.mat12, c.ty) << label;

        // Controls keep their design bounds; only the transform changes.
        EXPECT_EQ (editor.getContentArea().getBounds(), juce::Rectangle<int> (0, 0, 1100, 825)) << label;
        EXPECT_EQ (editor.getTweak().getBounds(), juce::Rectangle<int> (800, 103, 300, 471)) << label;
    }
}

TEST (EditorLayout, SidePanelSteppersAndEnvelope)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& tweak = editor.getTweak();
    auto& envelope = tweak.getEnvelope();

    expectBounds ({
        { "envelope", &envelope, { 10, 251, 280, 220 } },
        { "split", &tweak.getSplitToggle(), { 10, 10, 140, 20 } },
        { "split learn", &tweak.getSplitLearnToggle(), { 150, 10, 140, 20 } },
        { "split note", &tweak.getSplitNote(), { 10, 40, 280, 20 } },
        { "chord channel", &tweak.getChordChannel(), { 10, 70, 280, 20 } },
        { "melody channel", &tweak.getMelodyChannel(), { 10, 100, 280, 20 } },
        { "transpose", &tweak.getTranspose(), { 10, 140, 280, 20 } },
        { "chord octave", &tweak.getChordOctave(), { 10, 170, 280, 20 } },
        { "melody octave", &tweak.getMelodyOctave(), { 10, 200, 280, 20 } },
        { "reset", &envelope.getResetButton(), { 0, 0, 50, 20 } },
        { "attack", &envelope.getAttackSlider(), { 0, 30, 62, 160 } },
        { "decay", &envelope.getDecaySlider(), { 72, 30, 62, 160 } },
        { "sustain", &envelope.getSustainSlider(), { 144, 30, 62, 160 } },
        { "release", &envelope.getReleaseSlider(), { 216, 30, 62, 160 } },
    });

    auto& stepper = tweak.getSplitNote();
    expectBounds ({
        { "name", &stepper.getNameLabel(), { 0, 0, 168, 20 } },
        { "minus", &stepper.getMinusButton(), { 168, 0, 20, 20 } },
        { "value", &stepper.getValueLabel(), { 188, 0, 71, 20 } },
        { "plus", &stepper.getPlusButton(), { 260, 0, 20, 20 } },
    });

    // The steppers name their parameters.
    const std::pair<ComponentPlusMoins*, const char*> names[] {
        { &tweak.getSplitNote(), "Split note" },
        { &tweak.getChordChannel(), "MIDI channel chords" },
        { &tweak.getMelodyChannel(), "MIDI channel melody" },
        { &tweak.getTranspose(), "Transpose semitones" },
        { &tweak.getChordOctave(), "Octave chords" },
        { &tweak.getMelodyOctave(), "Octave melody" },
    };
    for (auto [s, name] : names)
        EXPECT_EQ (s->getNameLabel().getText(), name);

    EXPECT_EQ (tweak.getSplitToggle().getButtonText(), "Split");
    EXPECT_EQ (tweak.getSplitLearnToggle().getButtonText(), "Split learn");
    EXPECT_EQ (envelope.getResetButton().getButtonText(), "Reset to default");
}

TEST (EditorLayout, EffectPanelsAndTheirChildren)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& effects = editor.getEffects();

    struct Panel
    {
        const char* title;
        bool option;
        const char* optionText;
        std::vector<const char*> knobs;
    };

    const Panel panels[] {
        { "Equaliser", false, "", { "Low", "Middle", "High" } },
        { "Tremolo", true, "Stereo", { "Speed", "Depth" } },
        { "Reverb", false, "", { "Room size", "Tail", "Reflections", "Mix" } },
        { "Chorus", false, "", { "Strength", "Speed" } },
    };

    for (int i = 0; i < 4; ++i)
    {
        auto& panel = effects.getPanel (i);
        const auto& expected = panels[i];
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (i * 200, 0, 200, 524)) << i;
        EXPECT_EQ (panel.getTitle().getText(), expected.title);

        expectBounds ({
            { "title", &panel.getTitle(), { 0, 0, 200, 40 } },
            { "switch", &panel.getSwitchButton(), { 0, 40, 200, 65 } },
            { "option", &panel.getOptionButton(), { 0, 105, 200, 65 } },
        });

        EXPECT_TRUE (panel.getSwitchButton().isVisible()) << expected.title;
        EXPECT_EQ (panel.getSwitchButton().getButtonText(), "On/Off");
        EXPECT_EQ (panel.getOptionButton().isVisible(), expected.option) << expected.title;
        if (expected.option)
        {
            EXPECT_EQ (panel.getOptionButton().getButtonText(), expected.optionText);
        }

        for (int k = 0; k < 4; ++k)
        {
            auto& knob = panel.getKnob (k);
            EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (40, 200 + 81 * k, 120, 81)) << expected.title << k;
            const auto shown = k < (int) expected.knobs.size();
            EXPECT_EQ (knob.isVisible(), shown) << expected.title << k;
            if (shown)
            {
                EXPECT_EQ (knob.getName(), expected.knobs[(size_t) k]);
            }
        }
    }

    // The chorus speed knob moves over its parameter's own range, in its steps.
    auto& speed = effects.getPanel (3).getKnob (1);
    EXPECT_DOUBLE_EQ (speed.getMinimum(), 0.3f);
    EXPECT_DOUBLE_EQ (speed.getMaximum(), 8.0f);
    EXPECT_DOUBLE_EQ (speed.getInterval(), 0.01f);
}
