#include "RenderOptions.h"

#include "plugin/TesselAudioProcessor.h"
#include "plugin/files/UserDataFolder.h"

#include <charconv>
#include <cmath>

namespace cantoria::render
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return std::nullopt;

    // from_chars refuses a leading '+', which people do type.
    const auto* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto* last = s.data() + s.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);

    if (error != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::StringArray presetNames (const juce::File& userDataBase)
{
    const auto base = userDataBase == juce::File() ? userApplicationDataFolder() : userDataBase;
    juce::StringArray names;
    for (const auto& entry : PresetSession (userDataFolder (base)).listPresets())
        names.add (entry.name);
    return names;
}

juce::Result applyPreset (juce::AudioProcessor& processor, const juce::String& name)
{
    auto* organ = dynamic_cast<TesselAudioProcessor*> (&processor);
    if (organ == nullptr)
        return juce::Result::fail ("presets need the Cantoria processor");

    auto& presets = organ->getPresets();
    for (const auto& entry : presets.listPresets())
    {
        if (entry.name.equalsIgnoreCase (name.trim()))
        {
            const auto loaded = presets.load (entry, organ->getParameterSet());
            return loaded.wasOk() ? loaded : juce::Result::fail ("preset " + loaded.getErrorMessage());
        }
    }
    return juce::Result::fail ("unknown preset '" + name + "' (see --list-presets)");
}

namespace
{
std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto value = parseNumber (text);
    if (! value || *value != std::floor (*value) || std::abs (*value) > 1.0e9)
        return std::nullopt;

    return static_cast<int> (*value);
}
} // namespace

juce::String usageText()
{
    return juce::String (
        "Usage: cantoria-render [options] [MIDI-FILE]\n"
        "\n"
        "Plays a Standard MIDI File (all tracks, with its tempo map) through the Cantoria\n"
        "instrument and writes a stereo WAV file. Without a MIDI file it plays the built-in\n"
        "demo performance.\n"
        "\n"
        "Options:\n"
        "  -i, --input FILE      MIDI file to play (may also be given without the option)\n"
        "  -o, --output FILE     WAV file to write (default: cantoria-demo.wav, or the MIDI\n"
        "                        file's name with .wav, in the current folder); - writes\n"
        "                        it to standard output\n"
        "  -r, --rate HZ         sample rate, ")
        + juce::String (kMinSampleRate) + " to " + juce::String (kMaxSampleRate) + " (default 48000)\n"
        + "  -b, --block SAMPLES   block size, " + juce::String (kMinBlockSize) + " to " + juce::String (kMaxBlockSize) + " (default 512)\n"
        + "  -p, --param ID=VALUE  set a parameter to a real (not normalised) value before\n"
          "                        playing; repeatable. Switches take 0/1, on/off or true/false\n"
        + "      --preset NAME     start from a factory or user preset (before any --param)\n"
          "      --list-presets    print the preset names, one a line, and stop\n"
        + "  -t, --tail SECONDS    time rendered after the last event, 0 to " + juce::String (kMaxTailSeconds, 0) + " (default 3)\n"
        + "      --bits 16|24|32f  sample format of the WAV file: 16- or 24-bit integer, or\n"
          "                        32-bit float, which keeps peaks above full scale (default 24)\n"
          "  -h, --help            show this text\n"
          "      --version         print the version and stop\n"
          "\n"
          "An existing output file is replaced only once the new one is complete; only a\n"
          "regular file is ever replaced, never a device, a FIFO or a socket.\n";
}

ParsedArguments parseArguments (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    ParsedArguments result;
    auto& options = result.options;
    bool haveInput = false, haveOutput = false;

    auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        juce::String name, value;
        bool valueAttached = false;

        if (argument.startsWith ("--") && argument.contains ("="))
        {
            name = argument.upToFirstOccurrenceOf ("=", false, false);
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            valueAttached = true;
        }
        else
        {
            name = argument;
        }

        if (name == "-h" || name == "--help")
        {
            options.showHelp = true;
            continue;
        }

        if (name == "--version")
        {
            options.showVersion = true;
            continue;
        }

        if (name == "--list-presets")
        {
            options.listPresets = true;
            continue;
        }

        if (name.isEmpty() || name == "-" || ! name.startsWith ("-"))
        {
            if (haveInput)
                return fail ("more than one MIDI file given: '" + argument + "'");
            options.input = workingDirectory.getChildFile (argument);
            haveInput = true;
            continue;
        }

        static const juce::StringArray withValue { "-i", "--input", "-o", "--output", "-r", "--rate",
                                                   "-b", "--block", "-p", "--param", "-t", "--tail", "--bits", "--preset" };
        if (! withValue.contains (name))
            return fail ("unknown option '" + name + "' (see --help)");

        if (! valueAttached)
        {
            if (i + 1 >= arguments.size())
                return fail ("option " + name + " needs a value");
            value = arguments[++i];
        }

        if (name == "-i" || name == "--input")
        {
            if (haveInput)
                return fail ("more than one MIDI file given: '" + value + "'");
            if (value.isEmpty())
                return fail ("empty MIDI file name");
            options.input = workingDirectory.getChildFile (value);
            haveInput = true;
        }
        else if (name == "-o" || name == "--output")
        {
            if (value.isEmpty())
                return fail ("empty output file name");
            if (haveOutput)
                return fail ("more than one output given: '" + value + "'");
            options.toStandardOutput = value == "-";
            options.output = options.toStandardOutput ? juce::File() : workingDirectory.getChildFile (value);
            haveOutput = true;
        }
        else if (name == "-r" || name == "--rate")
        {
            const auto rate = parseWholeNumber (value);
            if (! rate || *rate < kMinSampleRate || *rate > kMaxSampleRate)
                return fail ("sample rate '" + value + "' out of range (whole hertz, " + juce::String (kMinSampleRate)
                             + " to " + juce::String (kMaxSampleRate) + ")");
            options.sampleRate = *rate;
        }
        else if (name == "-b" || name == "--block")
        {
            const auto block = parseWholeNumber (value);
            if (! block || *block < kMinBlockSize || *block > kMaxBlockSize)
                return fail ("block size '" + value + "' out of range (whole samples, " + juce::String (kMinBlockSize)
                             + " to " + juce::String (kMaxBlockSize) + ")");
            options.blockSize = *block;
        }
        else if (name == "-t" || name == "--tail")
        {
            const auto tail = parseNumber (value);
            if (! tail || *tail < 0.0 || *tail > kMaxTailSeconds)
                return fail ("tail '" + value + "' out of range (seconds, 0 to " + juce::String (kMaxTailSeconds, 0) + ")");
            options.tailSeconds = *tail;
        }
        else if (name == "--bits")
        {
            if (value == "16" || value == "24")
                options.bitsPerSample = value.getIntValue();
            else if (value.equalsIgnoreCase ("32f"))
                options.bitsPerSample = 32;
            else
                return fail ("bits per sample '" + value + "' not supported (16, 24 or 32f for float)");
        }
        else if (name == "--preset")
        {
            if (value.trim().isEmpty())
                return fail ("empty preset name (see --list-presets)");
            if (options.preset.isNotEmpty())
                return fail ("more than one preset given: '" + value + "'");
            options.preset = value.trim();
        }
        else if (name == "-p" || name == "--param")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = value.fromFirstOccurrenceOf ("=", false, false).trim();
            if (! value.contains ("=") || id.isEmpty() || text.isEmpty())
                return fail ("parameter setting '" + value + "' is not of the form ID=VALUE");
            options.parameters.push_back ({ id, text });
        }
    }

    if (! haveOutput)
    {
        const auto name = haveInput ? options.input.getFileNameWithoutExtension() + ".wav" : juce::String ("cantoria-demo.wav");
        options.output = workingDirectory.getChildFile (name);
    }

    return result;
}
} // namespace cantoria::render
