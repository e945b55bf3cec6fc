#include "editor/MainBoard.h"

#include "editor/ControlFollow.h"
#include "editor/EmbeddedAssets.h"
#include "plugin/TesselAudioProcessor.h"

#include <BinaryData.h>

MainBoard::MainBoard (TesselAudioProcessor& p)
    : background (cantoria::assets::drawable (BinaryData::tessel_png, BinaryData::tessel_pngSize)),
      processor (&p)
{
    auto& params = processor->getParameterSet();

    const auto setUp = [this] (juce::Slider& fader, juce::AudioParameterFloat& parameter, const char* id)
    {
        addAndMakeVisible (fader);
        fader.setRange (0.0, 1.0, 0.0);
        fader.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
        fader.onValueChange = [&fader, &parameter] { parameter = (float) fader.getValue(); };
        fader.setSliderStyle (juce::Slider::LinearHorizontal);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setLookAndFeel (&sliderLook);
        fader.setComponentID (id);
    };

    setUp (mainVolumeSlider, *params.mainOut, "mainVolume");
    setUp (chordVolumeSlider, *params.chordVolume, "chordVolume");

    startTimer (33);
}

MainBoard::~MainBoard()
{
    mainVolumeSlider.setLookAndFeel (nullptr);
    chordVolumeSlider.setLookAndFeel (nullptr);
}

void MainBoard::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->draw (g, 1.0f);
}

void MainBoard::resized()
{
    mainVolumeSlider.setBounds (530, 10, 140, 40);
    chordVolumeSlider.setBounds (130, 10, 140, 40);
}

void MainBoard::timerCallback()
{
    auto& params = processor->getParameterSet();

    if (! cantoria::isUserOnControl (mainVolumeSlider, false))
        mainVolumeSlider.setValue (params.mainOut->get(), juce::dontSendNotification);

    if (! cantoria::isUserOnControl (chordVolumeSlider, false))
        chordVolumeSlider.setValue (params.chordVolume->get(), juce::dontSendNotification);
}
