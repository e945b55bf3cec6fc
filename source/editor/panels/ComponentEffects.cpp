/*
 * Builds the effect page: a brushed-metal picture at 1x and 2x, with four effect panels bound to
 * the processor's parameters in a fixed order (equaliser, tremolo, reverb, chorus). Binding and
 * follow calls are passed on to each panel in that order, and resized lays the panels out in equal
 * columns.
 */
#include "editor/panels/ComponentEffects.h"

#include "editor/looks/EmbeddedAssets.h"
#include "plugin/TesselAudioProcessor.h"

#include <BinaryData.h>

ComponentEffects::ComponentEffects (TesselAudioProcessor& p)
    : background (cantoria::assets::drawable (BinaryData::metal_png, BinaryData::metal_pngSize)),
      background2x (cantoria::assets::drawable (BinaryData::metal_2x_png, BinaryData::metal_2x_pngSize)),
      processor (&p)
{
    auto& params = processor->getParameterSet();

    // A nullptr argument leaves that control of the panel unused and hidden.
    panels[0].configure (params.eqOn, nullptr, params.eqLow, params.eqMid, params.eqHigh, nullptr, "Equaliser");
    panels[1].configure (params.tremOn, params.tremStereo, params.tremSpeed, params.tremAmplitude, nullptr, nullptr, "Tremolo");
    panels[2].configure (params.reverbOn, nullptr, params.roomSize, params.reverbTail, params.reverbReflection, params.reverbMix, "Reverb");
    panels[3].configure (params.chorusOn, nullptr, params.chorusMix, params.chorusSpeed, nullptr, nullptr, "Chorus");

    for (auto& panel : panels)
        addAndMakeVisible (panel);
}

void ComponentEffects::paint (juce::Graphics& g)
{
    // The picture is larger than the page and is simply clipped.
    cantoria::assets::drawAt (g, background.get(), background2x.get(), 0.0f, 0.0f, 1.0f);
}

void ComponentEffects::forEachBinding (const cantoria::BindingVisitor& visit)
{
    for (auto& panel : panels)
        panel.forEachBinding (visit);
}

bool ComponentEffects::followParameters()
{
    bool complete = true;
    // The &= runs every panel's follow even after one has reported false.
    for (auto& panel : panels)
        complete &= panel.followParameters();
    return complete;
}

void ComponentEffects::resized()
{
    // Each panel gets a quarter of the width. An 810-pixel page gives 202-pixel columns, leaving 2
    // pixels empty at the right.
    const auto p = getWidth() / 4;

    for (int i = 0; i < 4; ++i)
        panels[(size_t) i].setBounds (i * p, 0, p, getHeight());
}
