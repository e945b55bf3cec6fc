#include "editor/TesselAudioProcessorEditor.h"

#include "editor/EditorFonts.h"
#include "editor/EmbeddedAssets.h"
#include "plugin/Identity.h"
#include "plugin/TesselAudioProcessor.h"

#include <BinaryData.h>

TesselAudioProcessorEditor::TesselAudioProcessorEditor (TesselAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      processor (&p),
      mainBoard (p),
      effects (p),
      tweak (p),
      presetBar (p)
{
    setLookAndFeel (&panelLookAndFeel);

    contentArea.addAndMakeVisible (keyboard);
    keyboard.setKeyWidth (73.0f);
    keyboard.setBlackNoteLengthProportion (0.5f);
    keyboard.setScrollButtonWidth (20);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffeae8eb));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff100c0b));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (0xfff5ce93));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0xffebba7f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colour (0xff000000));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, juce::Colour (0xffffedd4));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, juce::Colour (0xff0a0a0a));

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setLookAndFeel (&otherLookAndFeel);
    tabs->setTabBarDepth (50);
    tabs->setOutline (0);
    tabs->addTab ("Organ", juce::Colour (0xff0a0a0a), &mainBoard, false);
    tabs->addTab ("Effect", juce::Colour (0xff0a0a0a), &effects, false);
    tabs->setCurrentTabIndex (0, true);
    // The tabs show icons only; their tips name the pages.
    tabs->getTabbedButtonBar().getTabButton (0)->setTooltip ("Organ: the volumes and the chord buttons");
    tabs->getTabbedButtonBar().getTabButton (1)->setTooltip ("Effect: equaliser, tremolo, reverb and chorus");
    contentArea.addAndMakeVisible (*tabs);

    panicButton.setLookAndFeel (&otherLookAndFeel);
    panicButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    panicButton.onClick = [this] { processor->allNotesOff(); };
    panicButton.setTooltip ("Silences every note at once.");
    contentArea.addAndMakeVisible (panicButton);

    contentArea.addAndMakeVisible (tweak);

    const juce::URL site (cantoria::identity::website);
    siteLink.setURL (site);
    siteLink.setButtonText (site.getDomain());
    contentArea.addAndMakeVisible (siteLink);

    // Every fader, bar and knob shows its value in its unit while it is dragged or hovered,
    // in a bubble inside the design area, so that it scales with the controls.
    std::function<void (juce::Component&)> showValues = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                slider->setPopupDisplayEnabled (true, true, &contentArea, 1500);
            showValues (*child);
        }
    };
    showValues (contentArea);
    showValues (mainBoard);
    showValues (effects);

    addPresetsAndLearning();

    setResizable (true, true);
    setSize (designWidth, designHeight);
    contentArea.setBounds (0, 0, designWidth, designHeight);
    addAndMakeVisible (contentArea);
}

TesselAudioProcessorEditor::~TesselAudioProcessorEditor()
{
    panicButton.setLookAndFeel (nullptr);
    tabs->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void TesselAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3e3937));

    // In window coordinates: the label follows the window's right edge, not the design area,
    // but takes the design area's scale so that it keeps its size beside the controls.
    const auto s = contentArea.getTransform().mat00; // uniform, never rotated
    g.setColour (juce::Colour (0xffa0a0a0));
    g.setFont (cantoria::fonts::medium (14.0f * s));
    g.drawText ("V" + juce::String (cantoria::identity::version),
                juce::Rectangle<float> ((float) getWidth() - 130.0f * s, 10.0f * s, 100.0f * s, 20.0f * s),
                juce::Justification::topRight, true);
}

juce::AffineTransform TesselAudioProcessorEditor::designTransform (int width, int height)
{
    auto s = juce::jmin ((float) height / (float) designHeight, (float) width / (float) designWidth);
    if ((double) s < (double) smallestScale)
        s = smallestScale;

    const auto tx = (float) (width - (int) (s * (float) designWidth)) * 0.5f;
    const auto ty = (float) (height - (int) ((float) designHeight * s)) * 0.5f;
    return juce::AffineTransform::scale (s).translated (tx, ty);
}

void TesselAudioProcessorEditor::resized()
{
    if (tabs == nullptr)
        return;

    tabs->setBounds (0, 0, 800, 574);
    keyboard.setBounds (0, 584, 1100, 241);
    panicButton.setBounds (810, 38, 135, 50);
    siteLink.setBounds (955, 23, 135, 80);
    tweak.setBounds (800, 103, 300, 471);
    presetBar.setBounds (300, 8, 490, 36);

    const auto transform = designTransform (getWidth(), getHeight());
    contentArea.setTransform (transform);
    panelLookAndFeel.setTextScale (transform.mat00);
}
