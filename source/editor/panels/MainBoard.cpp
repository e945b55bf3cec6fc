#include "editor/panels/MainBoard.h"

#include "editor/controls/ControlFollow.h"
#include "editor/looks/EmbeddedAssets.h"
#include "editor/controls/ParameterGesture.h"
#include "editor/controls/ParameterText.h"
#include "plugin/TesselAudioProcessor.h"

#include <BinaryData.h>

MainBoard::MainBoard (TesselAudioProcessor& p)
    : background (cantoria::assets::drawable (BinaryData::tessel_png, BinaryData::tessel_pngSize)),
      background2x (cantoria::assets::drawable (BinaryData::tessel_2x_png, BinaryData::tessel_2x_pngSize)),
      processor (&p),
      chordTarget (p)
{
    addAndMakeVisible (chordPanel);

    auto& params = processor->getParameterSet();

    const auto setUp = [this] (juce::Slider& fader, juce::AudioParameterFloat& parameter, const char* id,
                               const char* tooltip)
    {
        addAndMakeVisible (fader);
        fader.setRange (0.0, 1.0, 0.0);
        fader.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
        fader.onValueChange = [&fader, &parameter] { parameter = (float) fader.getValue(); };
        fader.setSliderStyle (juce::Slider::LinearHorizontal);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setLookAndFeel (&sliderLook);
        fader.setComponentID (id);
        fader.setTitle (cantoria::controlName (parameter));

        fader.textFromValueFunction = [&parameter] (double v) { return cantoria::valueText (parameter, v); };
        const juce::AudioProcessorParameter& asHostSeesIt = parameter;
        fader.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (asHostSeesIt.getDefaultValue()));
        fader.setTooltip (tooltip);
        cantoria::bracketDrags (fader, parameter);
    };

    setUp (mainVolumeSlider, *params.mainOut, "mainVolume",
           "Main volume: the output, -30 dB to +10 dB. Double-click for the default.");
    setUp (chordVolumeSlider, *params.chordVolume, "chordVolume",
           "Chords volume: the chords against the melody. Double-click for the default.");

}

MainBoard::~MainBoard()
{
    mainVolumeSlider.setLookAndFeel (nullptr);
    chordVolumeSlider.setLookAndFeel (nullptr);
}

void MainBoard::paint (juce::Graphics& g)
{
    cantoria::assets::drawAt (g, background.get(), background2x.get(), 0.0f, 0.0f, 1.0f);
}

void MainBoard::resized()
{
    mainVolumeSlider.setBounds (530, 10, 140, 40);
    chordVolumeSlider.setBounds (130, 10, 140, 40);
    chordPanel.setBounds (cantoria::ChordPanel::pageBounds());
}

void MainBoard::forEachBinding (const cantoria::BindingVisitor& visit)
{
    auto& params = processor->getParameterSet();
    visit (mainVolumeSlider, *params.mainOut);
    visit (chordVolumeSlider, *params.chordVolume);
}

bool MainBoard::followParameters()
{
    auto& params = processor->getParameterSet();
    return cantoria::follow (mainVolumeSlider, params.mainOut->get(), false)
         & cantoria::follow (chordVolumeSlider, params.chordVolume->get(), false);
}

void MainBoard::followPlaying()
{
    chordTarget.retryOwedRelease();
    chordPanel.showSoundingChord();
}

void MainBoard::visibilityChanged()
{
    // A chord held on a page that goes away would never hear its mouse release.
    if (! isVisible())
        chordPanel.letGo();
}

MainBoard::ProcessorChords::~ProcessorChords()
{
    if (releaseOwed)
        processor.releasePanelChord();
}

void MainBoard::ProcessorChords::pressChord (int root, cantoria::ChordKind kind)
{
    // A press replaces whatever the panel held, an owed release included.
    if (processor.pressPanelChord (root, kind))
    {
        releaseOwed = false;
        pressedAt = juce::Time::getMillisecondCounter();
    }
}

void MainBoard::ProcessorChords::releaseChord()
{
    // The processor's requests wait for the audio thread; while none runs (an app without an
    // audio device) they fill its queue. A release that does not fit is owed and tried at
    // every tick, or the last press would sound once audio comes. So is a release that
    // comes too soon after its press.
    if (juce::Time::getMillisecondCounter() - pressedAt < MainBoard::shortestChordMs)
        releaseOwed = true;
    else
        releaseOwed = ! processor.releasePanelChord();
}

void MainBoard::ProcessorChords::retryOwedRelease()
{
    if (releaseOwed)
        releaseChord();
}

cantoria::SoundingChord MainBoard::ProcessorChords::soundingChord() const
{
    return processor.getSoundingChord();
}
