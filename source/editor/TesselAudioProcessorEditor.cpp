#include "editor/TesselAudioProcessorEditor.h"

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
      tweak (p)
{
    // Every text drawn with the default font uses the embedded Roboto Medium.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (
        cantoria::assets::typeface (BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize));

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
    contentArea.addAndMakeVisible (*tabs);

    panicButton.setLookAndFeel (&otherLookAndFeel);
    panicButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    panicButton.onClick = [this] { processor->allNotesOff(); };
    contentArea.addAndMakeVisible (panicButton);

    contentArea.addAndMakeVisible (tweak);

    const juce::URL site (cantoria::identity::website);
    siteLink.setURL (site);
    siteLink.setButtonText (site.getDomain());
    contentArea.addAndMakeVisible (siteLink);

    setResizable (true, true);
    setSize (designWidth, designHeight);
    contentArea.setBounds (0, 0, designWidth, designHeight);
    addAndMakeVisible (contentArea);
}

TesselAudioProcessorEditor::~TesselAudioProcessorEditor()
{
    panicButton.setLookAndFeel (nullptr);
    tabs->setLookAndFeel (nullptr);
}

void TesselAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3e3937));

    // In window coordinates: the label follows the window's right edge, not the design area.
    g.setColour (juce::Colour (0xffa0a0a0));
    g.drawText ("V" + juce::String (cantoria::identity::version), getWidth() - 130, 10, 100, 20,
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

    contentArea.setTransform (designTransform (getWidth(), getHeight()));
}
