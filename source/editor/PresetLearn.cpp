// The editor's preset bar and controller menu, kept apart from the window's own layout.

#include "editor/TesselAudioProcessorEditor.h"
#include "plugin/TesselAudioProcessor.h"

void TesselAudioProcessorEditor::addPresetsAndLearning()
{
    contentArea.addAndMakeVisible (presetBar);
    for (auto* stepper : tweak.steppers())
        stepper->onRefused = [this] (const juce::String& hint) { presetBar.showMessage (hint, false); };

    // A damaged or missing sample bank is told where the player looks, as well as in the log.
    if (const auto problem = processor->getBankProblem(); problem.isNotEmpty())
        presetBar.showMessage (problem, false);

    learnMenu = std::make_unique<cantoria::ControllerLearnMenu> (*processor, contentArea,
                                                                  [this] (const juce::String& text, bool stay) { presetBar.showMessage (text, stay); });

    // Every control the panels tie to a parameter, from the panels' own lists.
    auto& params = processor->getParameterSet();
    const auto bind = [&] (juce::Component& control, const juce::RangedAudioParameter& parameter)
    {
        for (size_t i = 0; i < params.byIndex.size(); ++i)
            if (params.byIndex[i] == &parameter)
                learnMenu->bind (control, (int) i);
    };

    mainBoard.forEachBinding (bind);
    tweak.forEachBinding (bind);
    effects.forEachBinding (bind);
}
