// The renderer's presets: --list-presets prints one name a line, --preset NAME starts from a
// factory or user preset before any --param, and an unknown or damaged one is refused.

#include "RenderOptions.h"
#include "Renderer.h"

#include "plugin/presets/Presets.h"
#include "plugin/TesselAudioProcessor.h"
#include "plugin/files/UserDataFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

using namespace cantoria;

TEST (RenderPresets, OptionsAreParsed)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    const auto parsed = render::parseArguments ({ "--preset", "Chapel", "--param", "REVERB_reverbmix=0.1" }, cwd);
    EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
    EXPECT_EQ (parsed.options.preset, "Chapel");
    EXPECT_FALSE (parsed.options.listPresets);

    EXPECT_EQ (render::parseArguments ({ "--preset=Slow Sway" }, cwd).options.preset, "Slow Sway");
    EXPECT_TRUE (render::parseArguments ({ "--list-presets" }, cwd).options.listPresets);

    for (const auto& bad : { juce::StringArray { "--preset" }, juce::StringArray { "--preset", " " },
                             juce::StringArray { "--preset", "Chapel", "--preset", "Lounge" } })
        EXPECT_TRUE (render::parseArguments (bad, cwd).error.isNotEmpty()) << bad.joinIntoString (" ");

    EXPECT_TRUE (render::usageText().contains ("--preset NAME"));
    EXPECT_TRUE (render::usageText().contains ("--list-presets"));
}

TEST (RenderPresets, APresetIsAppliedBeforeTheParametersAndUnknownOnesAreRefused)
{
    test::TemporaryFolder folder;

    {
        TesselAudioProcessor processor (folder.get());
        auto& params = processor.getParameterSet();
        ASSERT_TRUE (render::applyPreset (processor, "cathedral swell").wasOk());
        EXPECT_TRUE (ParameterSet::isOn (params.reverbOn));
        EXPECT_EQ (params.roomSize->get(), 10.0f);

        // A user preset of the folder the renderer is given, by its name.
        ASSERT_TRUE (processor.getPresets().saveAsNew ("Mine", params).wasOk());
        EXPECT_TRUE (render::presetNames (folder.get()).contains ("Mine"));
        EXPECT_EQ (render::presetNames (folder.get())[0], factoryPresets()[0].name);

        const auto before = params.mainOut->get();
        const auto unknown = render::applyPreset (processor, "No Such Organ");
        EXPECT_TRUE (unknown.failed());
        EXPECT_TRUE (unknown.getErrorMessage().contains ("--list-presets"));
        EXPECT_EQ (params.mainOut->get(), before);
    }

    // The whole job: a rendered preset with one parameter set over it, and a refused one.
    render::RenderOptions options;
    options.output = folder.get().getChildFile ("out.wav");
    options.sampleRate = 8000;
    options.tailSeconds = 0.0;
    options.preset = "Fairground";
    options.parameters.push_back ({ "MAIN_mainout", "0.5" });
    render::RenderSummary summary;
    ASSERT_TRUE (render::runRender (options, summary, folder.get()).wasOk());
    EXPECT_EQ (summary.mainOut, 0.5f);

    userDataFolder (folder.get()).getChildFile ("Presets").getChildFile (juce::String ("Broken") + userPresetExtension).replaceWithText ("VC2!nonsense");
    options.preset = "Broken";
    options.output = folder.get().getChildFile ("broken.wav");
    const auto broken = render::runRender (options, summary, folder.get());
    EXPECT_TRUE (broken.failed());
    EXPECT_TRUE (broken.getErrorMessage().contains ("damaged")) << broken.getErrorMessage();
    EXPECT_FALSE (options.output.exists());
}

TEST (RenderPresets, ListPresetsPrintsOneNameALine)
{
    // Only reads the user's presets folder: the factory presets come first, in menu order.
    test::TemporaryFolder folder;
    const auto command = "XDG_CONFIG_HOME='" + folder.get().getFullPathName() + "' '" + juce::String (CANTORIA_RENDER_BINARY) + "' --list-presets";

    juce::String output;
    int exitCode = -1;
    if (auto* pipe = ::popen (command.toRawUTF8(), "r"))
    {
        char buffer[4096];
        while (const auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
            output += juce::String::fromUTF8 (buffer, (int) n);
        const auto status = ::pclose (pipe);
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    EXPECT_EQ (exitCode, 0);
    juce::StringArray expected;
    for (const auto& preset : factoryPresets())
        expected.add (preset.name);
    EXPECT_EQ (output, expected.joinIntoString ("\n") + "\n");
}
