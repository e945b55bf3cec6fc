#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace juce
{
class AudioProcessor;
}

namespace cantoria::render
{
// Limits of what the renderer accepts; anything outside is refused with a message.
inline constexpr int kMinSampleRate = 8'000;
inline constexpr int kMaxSampleRate = 384'000;
inline constexpr int kMinBlockSize = 1;
inline constexpr int kMaxBlockSize = 65'536;
inline constexpr double kMaxTailSeconds = 60.0;

// One --param ID=VALUE; the value text is checked against the parameter once the processor exists.
struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

struct RenderOptions
{
    juce::File input; // none: the built-in demo performance
    juce::File output;
    bool toStandardOutput = false; // "-o -": the WAV goes to standard output, the report to the error stream
    int sampleRate = 48'000;
    int blockSize = 512;
    int bitsPerSample = 24; // 16 or 24: integer samples; 32: IEEE float, which keeps peaks above full scale
    double tailSeconds = 3.0;
    std::vector<ParameterSetting> parameters;
    juce::String preset; // empty: the start values; applied before the --param settings
    bool listPresets = false;
    bool showHelp = false;
    bool showVersion = false;
};

struct ParsedArguments
{
    RenderOptions options;
    juce::String error; // empty when the arguments are usable
};

// `arguments` excludes the program name. Relative paths resolve against `workingDirectory`.
ParsedArguments parseArguments (const juce::StringArray& arguments, const juce::File& workingDirectory);

juce::String usageText();

// The names --preset accepts: the factory presets, then the user's (from `userDataBase`, empty
// for the system's application-data folder).
juce::StringArray presetNames (const juce::File& userDataBase = {});

// Loads the preset `name` (letter case ignored) into the processor; an unknown name or a
// damaged user preset fails and changes nothing.
juce::Result applyPreset (juce::AudioProcessor& processor, const juce::String& name);

// Strict, locale-independent number parsing: the whole text must be the number.
std::optional<double> parseNumber (const juce::String& text);
} // namespace cantoria::render
