#pragma once

#include "Performance.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace cantoria::render
{
// The built-in demo performance.
juce::Result loadDemoPerformance (Performance& result);

// Sets parameters by ID to real values, refusing unknown IDs and values outside their range.
// Nothing is changed unless every setting is valid.
juce::Result applyParameters (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings);

// Receives each rendered block (2 channels); returning false stops the render.
using BlockConsumer = std::function<bool (const juce::AudioBuffer<float>&)>;

// Plays the performance through the processor the way a host would: 0 inputs,
// 2 outputs, events at their sample positions inside the blocks, then `tailSeconds` more.
juce::Result renderPerformance (juce::AudioProcessor& processor, const Performance& performance,
                                int sampleRate, int blockSize, double tailSeconds,
                                const BlockConsumer& consumer);

struct RenderSummary
{
    juce::int64 samples = 0;
    float peak = 0.0f;
    // Sample values (both channels counted) beyond full scale: an integer file holds them
    // clipped, a float file keeps them.
    juce::int64 overFullScale = 0;
    bool floatFile = false;
    float mainOut = 0.0f; // MAIN_mainout as rendered
};

// What to tell a person about the peak: empty when nothing went over full scale.
juce::String clippingAdvice (const RenderSummary& summary);

// The whole job: load, set parameters, render into a temporary file beside the output and
// move it into place only once it is complete. `userDataBase` overrides the processor's
// user data folder (tests).
juce::Result runRender (const RenderOptions& options, RenderSummary& summary, const juce::File& userDataBase = {});
} // namespace cantoria::render
