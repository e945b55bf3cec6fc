// The editor's preset bar and controller menu, kept apart from the window's own layout.

#include "editor/TesselAudioProcessorEditor.h"
#include "plugin/TesselAudioProcessor.h"

void TesselAudioProcessorEditor::addPresetsAndLearning()
{
    contentArea.addAndMakeVisible (presetBar);

    learnMenu = std::make_unique<cantoria::ControllerLearnMenu> (*processor, contentArea,
                                                                  [this] (const juce::String& text, bool stay) { presetBar.showMessage (text, stay); });

    auto& params = processor->getParameterSet();
    const auto bind = [&] (juce::Component& control, const juce::RangedAudioParameter* parameter)
    {
        for (size_t i = 0; i < params.byIndex.size(); ++i)
            if (params.byIndex[i] == parameter)
                learnMenu->bind (control, (int) i);
    };

    bind (mainBoard.getMainVolumeSlider(), params.mainOut);
    bind (mainBoard.getChordVolumeSlider(), params.chordVolume);

    auto& envelope = tweak.getEnvelope();
    bind (envelope.getAttackSlider(), params.attack);
    bind (envelope.getDecaySlider(), params.decay);
    bind (envelope.getSustainSlider(), params.sustain);
    bind (envelope.getReleaseSlider(), params.release);

    bind (tweak.getSplitToggle(), params.splitActive);
    bind (tweak.getSplitNote(), params.splitNote);
    bind (tweak.getChordChannel(), params.lowChannel);
    bind (tweak.getMelodyChannel(), params.highChannel);
    bind (tweak.getTranspose(), params.transpose);
    bind (tweak.getChordOctave(), params.octaveLow);
    bind (tweak.getMelodyOctave(), params.octaveHigh);

    // The effect panels in their order on the page, each with its switch, option and knobs as
    // the panel binds them.
    struct PanelParameters
    {
        const juce::RangedAudioParameter* onOff;
        const juce::RangedAudioParameter* option;
        std::array<const juce::RangedAudioParameter*, 4> knobs;
    };
    const PanelParameters panels[] = {
        { params.eqOn, nullptr, { params.eqLow, params.eqMid, params.eqHigh, nullptr } },
        { params.tremOn, params.tremStereo, { params.tremSpeed, params.tremAmplitude, nullptr, nullptr } },
        { params.reverbOn, nullptr, { params.roomSize, params.reverbTail, params.reverbReflection, params.reverbMix } },
        { params.chorusOn, nullptr, { params.chorusMix, params.chorusSpeed, nullptr, nullptr } },
    };

    for (int i = 0; i < (int) std::size (panels); ++i)
    {
        auto& panel = effects.getPanel (i);
        bind (panel.getSwitchButton(), panels[i].onOff);
        if (panels[i].option != nullptr)
            bind (panel.getOptionButton(), panels[i].option);
        for (int k = 0; k < 4; ++k)
            if (panels[i].knobs[(size_t) k] != nullptr)
                bind (panel.getKnob (k), panels[i].knobs[(size_t) k]);
    }
}
