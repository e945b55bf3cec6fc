#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = cantoria::render::parseArguments (arguments, juce::File::getCurrentWorkingDirectory());

    if (parsed.options.showHelp)
    {
        std::cout << cantoria::render::usageText();
        return 0;
    }

    if (parsed.options.showVersion)
    {
        // The plug-in's own version: one number for every format and tool.
        std::cout << "cantoria-render " << JucePlugin_VersionString << std::endl;
        return 0;
    }

    if (parsed.error.isNotEmpty())
    {
        std::cerr << "cantoria-render: " << parsed.error << std::endl;
        return 1;
    }

    // The processor's parameters and controller map expect the message machinery to exist.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (parsed.options.listPresets)
    {
        for (const auto& name : cantoria::render::presetNames())
            std::cout << name << "\n";
        std::cout << std::flush;
        return 0;
    }

    cantoria::render::RenderSummary summary;
    const auto result = cantoria::render::runRender (parsed.options, summary);

    if (result.failed())
    {
        // One line, whatever a file name holds.
        std::cerr << "cantoria-render: " << result.getErrorMessage().replaceCharacters ("\r\n", "  ") << std::endl;
        return 1;
    }

    // With the WAV on standard output, the report goes to the error stream.
    auto& report = parsed.options.toStandardOutput ? std::cerr : std::cout;
    const auto seconds = (double) summary.samples / parsed.options.sampleRate;
    const auto peakDb = juce::Decibels::gainToDecibels (summary.peak, -150.0f);
    report << "Rendered " << juce::String (seconds, 1) << " s to "
           << (parsed.options.toStandardOutput ? juce::String ("standard output") : parsed.options.output.getFullPathName())
           << " (peak " << (summary.peak > 0.0f ? juce::String (peakDb, 1) + " dBFS" : juce::String ("silent")) << ")" << std::endl;

    // A clipped integer file is still written (it is what was asked for); the advice says how to do better.
    if (const auto advice = cantoria::render::clippingAdvice (summary); advice.isNotEmpty())
        report << (summary.floatFile ? "Note: " : "Warning: ") << advice << std::endl;
    return 0;
}
