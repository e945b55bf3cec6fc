#include "EditorTestSupport.h"
#include "Snapshot.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <set>

using namespace cantoria::test;

namespace
{
// Distinct colours among a sample of pixels: a blank or flat picture has very few.
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

// One tick of every panel's timer, as 33 ms after opening.
void tick (TesselAudioProcessorEditor& editor)
{
    editor.getMainBoard().timerCallback();
    for (int i = 0; i < 4; ++i)
        editor.getEffects().getPanel (i).timerCallback();

    auto& tweak = editor.getTweak();
    tweak.timerCallback();
    tweak.getEnvelope().timerCallback();
    for (auto* stepper : { &tweak.getSplitNote(), &tweak.getChordChannel(), &tweak.getMelodyChannel(),
                           &tweak.getTranspose(), &tweak.getChordOctave(), &tweak.getMelodyOctave() })
        stepper->timerCallback();
}
} // namespace

TEST (EditorSnapshots, BothPagesAndTheSidePanelAtDesignSize)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    TesselAudioProcessorEditor editor (*rig.processor);

    // Something to see on the effect page: two effects on.
    EditorRig::set (*rig.params().reverbOn, 1.0f);
    EditorRig::set (*rig.params().tremStereo, 1.0f);
    EditorRig::set (*rig.params().reverbMix, 0.5f);
    EditorRig::set (*rig.params().attack, 0.25f);
    // And on the organ page: C held on the keyboard, so the C major button lights.
    rig.processor->keyboardState.noteOn (1, 48, 0.8f);
    rig.render (2);
    tick (editor);

    auto organ = snapshot (editor);
    EXPECT_EQ (organ.getBounds(), juce::Rectangle<int> (0, 0, 1100, 825));
    EXPECT_TRUE (saveSnapshot (organ, "editor-organ").existsAsFile());
    EXPECT_GT (distinctColours (organ), 50);

    // The page sits below the 50-pixel tab bar. The C major cap glows; C minor beside it does not.
    const auto capColour = [&] (int row, int column)
    {
        return organ.getPixelAt ((int) ChordPanel::capCentre (row, column).x, 50 + (int) ChordPanel::capCentre (row, column).y);
    };
    const auto warmth = [] (juce::Colour c) { return (int) c.getRed() - (int) c.getBlue(); };
    EXPECT_GT (warmth (capColour (0, 5)), 80) << capColour (0, 5).toDisplayString (true);
    EXPECT_LT (warmth (capColour (0, 4)), 40) << "F major is not lit: " << capColour (0, 4).toDisplayString (true);

    editor.getTabs().setCurrentTabIndex (1);
    auto effect = snapshot (editor);
    EXPECT_TRUE (saveSnapshot (effect, "editor-effect").existsAsFile());
    EXPECT_GT (distinctColours (effect), 50);

    // The panel itself is transparent: shown over the window's background, twice the size.
    auto side = editor.createComponentSnapshot (editor.getTweak().getBounds(), true, 2.0f);
    EXPECT_EQ (side.getBounds(), juce::Rectangle<int> (0, 0, 600, 942));
    EXPECT_TRUE (saveSnapshot (side, "side-panel").existsAsFile());

    // Half size and an odd aspect: scaled, centred, margins in the background colour.
    editor.setSize (900, 412);
    auto small = snapshot (editor);
    EXPECT_TRUE (saveSnapshot (small, "editor-900x412").existsAsFile());
    EXPECT_EQ (small.getPixelAt (5, 200), juce::Colour (0xff3e3937));
}
