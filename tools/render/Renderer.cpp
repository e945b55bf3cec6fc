#include "Renderer.h"

#include "BinaryData.h"
#include "plugin/files/SafeFiles.h"
#include "plugin/TesselAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace cantoria::render
{
juce::Result loadDemoPerformance (Performance& result)
{
    return loadPerformance (BinaryData::demo_mid, (size_t) BinaryData::demo_midSize, "built-in demo performance", result);
}

namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id, juce::String& nearMiss)
{
    for (auto* p : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (ranged->getParameterID() == id)
                return ranged;
            if (ranged->getParameterID().equalsIgnoreCase (id))
                nearMiss = ranged->getParameterID();
        }
    }
    return nullptr;
}

// The normalised value for a real value, or an error naming the allowed values.
juce::Result toNormalised (juce::RangedAudioParameter& parameter, const juce::String& text, float& normalised)
{
    const auto id = parameter.getParameterID();
    const auto& range = parameter.getNormalisableRange();

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        static const juce::StringArray on { "1", "on", "true" }, off { "0", "off", "false" };
        if (on.contains (text, true))
            normalised = 1.0f;
        else if (off.contains (text, true))
            normalised = 0.0f;
        else
            return juce::Result::fail ("value '" + text + "' out of range for " + id + " (a switch: 0/1, on/off or true/false)");
        return juce::Result::ok();
    }

    const auto value = parseNumber (text);
    const bool isInt = dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr;
    const auto rangeText = juce::String (range.start) + " to " + juce::String (range.end);

    if (! value)
        return juce::Result::fail ("value '" + text + "' for " + id + " is not a number");

    // The bounds are single-precision: compare there, so that "0.1778" is the bound itself.
    const auto real = static_cast<float> (*value);
    if (real < range.start || real > range.end)
        return juce::Result::fail ("value " + text + " out of range for " + id + " (" + rangeText + ")");
    if (isInt && *value != std::floor (*value))
        return juce::Result::fail ("value " + text + " for " + id + " is not a whole number (" + rangeText + ")");

    normalised = range.convertTo0to1 (real);
    return juce::Result::ok();
}
} // namespace

juce::Result applyParameters (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> changes;

    for (const auto& setting : settings)
    {
        juce::String nearMiss;
        auto* parameter = findParameter (processor, setting.id, nearMiss);

        if (parameter == nullptr)
            return juce::Result::fail ("unknown parameter ID '" + setting.id + "'"
                                       + (nearMiss.isNotEmpty() ? " (did you mean '" + nearMiss + "'?)" : juce::String()));

        float normalised = 0.0f;
        if (auto checked = toNormalised (*parameter, setting.value, normalised); checked.failed())
            return checked;

        changes.emplace_back (parameter, normalised);
    }

    for (auto& [parameter, normalised] : changes)
        parameter->setValueNotifyingHost (normalised);

    return juce::Result::ok();
}

namespace
{
// The framework's MidiBuffer::addEvent looks for each event's place from the start of the
// buffer, so a block of many events at one instant took quadratic time (a million note-ons
// at one tick did not finish in minutes). The events come here in time order: each one is
// laid out by the framework in a buffer of its own and its bytes go to the end of the block's.
class BlockEvents
{
public:
    void append (juce::MidiBuffer& block, const juce::MidiMessage& message, int samplePosition)
    {
        jassert (samplePosition >= lastPosition || block.isEmpty());
        lastPosition = samplePosition;
        single.clear();
        single.addEvent (message, samplePosition);
        block.data.addArray (single.data);
    }

private:
    juce::MidiBuffer single;
    int lastPosition = 0;
};
} // namespace

juce::Result renderPerformance (juce::AudioProcessor& processor, const Performance& performance,
                                int sampleRate, int blockSize, double tailSeconds, const BlockConsumer& consumer)
{
    const auto rate = static_cast<double> (sampleRate);

    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    if (processor.getTotalNumInputChannels() != 0 || processor.getTotalNumOutputChannels() != 2)
        return juce::Result::fail ("the instrument refused 0 inputs and 2 outputs");

    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, blockSize);

    const auto toSample = [rate] (double seconds) { return static_cast<juce::int64> (std::llround (seconds * rate)); };
    const auto totalSamples = toSample (performance.lengthSeconds) + toSample (tailSeconds);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    BlockEvents blockEvents;
    int nextEvent = 0;
    const auto numEvents = performance.events.getNumEvents();
    bool consumed = true;

    for (juce::int64 start = 0; start < totalSamples && consumed; start += blockSize)
    {
        const auto length = static_cast<int> (std::min<juce::int64> (blockSize, totalSamples - start));
        buffer.setSize (2, length, false, false, true);
        buffer.clear();
        midi.clear();

        for (; nextEvent < numEvents; ++nextEvent)
        {
            const auto& message = performance.events.getEventPointer (nextEvent)->message;
            const auto position = toSample (message.getTimeStamp());
            if (position >= start + length)
                break;
            // The instrument only hears what a host would send it: no file meta events.
            if (! message.isMetaEvent())
                blockEvents.append (midi, message, static_cast<int> (std::max<juce::int64> (0, position - start)));
        }

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
        consumed = consumer (buffer);
    }

    processor.releaseResources();
    return consumed ? juce::Result::ok() : juce::Result::fail ("rendering stopped");
}

juce::String clippingAdvice (const RenderSummary& summary)
{
    if (summary.overFullScale == 0)
        return {};

    const auto count = juce::String (summary.overFullScale) + (summary.overFullScale == 1 ? " sample" : " samples");

    if (summary.floatFile)
        return count + " above full scale, kept in the float file";

    // MAIN_mainout spans 40 dB over its range: this much lower brings the peak to -0.1 dBFS.
    const float peakDb = juce::Decibels::gainToDecibels (summary.peak);
    const float lower = juce::jmax (0.0f, summary.mainOut - (peakDb + 0.1f) / 40.0f);
    return count + " clipped in the file; use --bits 32f to keep them, or lower MAIN_mainout to "
           + juce::String (std::floor (lower * 100.0f) / 100.0f, 2) + " or less (now " + juce::String (summary.mainOut, 2) + ")";
}

namespace
{
juce::Result checkOutputFile (const juce::File& output, const juce::File& input)
{
    const auto path = output.getFullPathName();

    // Run as root, a rename over /dev/null would replace the system's device node. (Looked at
    // first: the framework's isDirectory takes a socket for a folder.)
    if (const auto replaceable = checkReplaceable (output); replaceable.failed())
        return juce::Result::fail ((replaceable.getErrorMessage().contains ("folder") ? "output is a folder: "
                                                                                     : "output is not a regular file (a device, a FIFO or a socket): ")
                                   + path);
    if (! output.getParentDirectory().isDirectory())
        return juce::Result::fail ("output folder does not exist: " + output.getParentDirectory().getFullPathName());
    if (input != juce::File() && output == input)
        return juce::Result::fail ("output would overwrite the MIDI file: " + path);
    if (output.existsAsFile() && ! output.hasWriteAccess())
        return juce::Result::fail ("output file is not writable: " + path);
    return juce::Result::ok();
}

// Copies the finished file to standard output; false when it could not all be written.
bool copyToStandardOutput (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;

    char chunk[65536];
    for (;;)
    {
        const int got = in.read (chunk, (int) sizeof (chunk));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (std::fwrite (chunk, 1, (size_t) got, stdout) != (size_t) got)
            return false;
    }
    return std::fflush (stdout) == 0;
}
} // namespace

juce::Result runRender (const RenderOptions& options, RenderSummary& summary, const juce::File& userDataBase)
{
    Performance performance;
    auto loaded = options.input == juce::File() ? loadDemoPerformance (performance)
                                                : loadPerformance (options.input, performance);
    if (loaded.failed())
        return loaded;

    if (! options.toStandardOutput)
        if (auto checked = checkOutputFile (options.output, options.input); checked.failed())
            return checked;

    TesselAudioProcessor processor (userDataBase);

    if (options.preset.isNotEmpty())
        if (auto loaded = applyPreset (processor, options.preset); loaded.failed())
            return loaded;

    if (auto applied = applyParameters (processor, options.parameters); applied.failed())
        return applied;

    const auto path = options.toStandardOutput ? juce::String ("standard output") : options.output.getFullPathName();
    // Written beside the output, so that the final step is a rename and an existing file
    // survives every failure before it. For standard output, in the temporary folder: the
    // WAV header is completed at the end, which a pipe cannot take.
    auto temporaryFile = options.toStandardOutput ? std::make_unique<juce::TemporaryFile> (".wav")
                                                  : std::make_unique<juce::TemporaryFile> (options.output, juce::TemporaryFile::useHiddenFile);
    auto& temporary = *temporaryFile;

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (stream->failedToOpen())
            return juce::Result::fail ("output not writable: " + path + " (" + stream->getStatus().getErrorMessage() + ")");

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), options.sampleRate, 2, options.bitsPerSample, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file with these settings: " + path);
        stream.release(); // the writer owns it now

        summary = {};
        summary.floatFile = options.bitsPerSample == 32;
        if (auto* mainOut = processor.getParameterSet().mainOut)
            summary.mainOut = mainOut->get();
        bool writeFailed = false;
        auto rendered = renderPerformance (processor, performance, options.sampleRate, options.blockSize, options.tailSeconds,
                                           [&] (const juce::AudioBuffer<float>& block)
                                           {
                                               for (int channel = 0; channel < block.getNumChannels(); ++channel)
                                               {
                                                   const auto* samples = block.getReadPointer (channel);
                                                   for (int i = 0; i < block.getNumSamples(); ++i)
                                                   {
                                                       const float magnitude = std::abs (samples[i]);
                                                       summary.peak = std::max (summary.peak, magnitude);
                                                       summary.overFullScale += magnitude > 1.0f ? 1 : 0;
                                                   }
                                               }
                                               summary.samples += block.getNumSamples();
                                               writeFailed = ! writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
                                               return ! writeFailed;
                                           });
        if (writeFailed)
            return juce::Result::fail ("writing the output failed (disk full?): " + path);
        if (rendered.failed())
            return rendered;
    } // the writer completes the header here

    // The writer cannot report a failure while closing: read the file back before trusting it.
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (temporary.getFile()), true));
        if (reader == nullptr || reader->lengthInSamples != summary.samples || reader->numChannels != 2)
            return juce::Result::fail ("writing the output failed: " + path);
    }

    if (options.toStandardOutput)
        return copyToStandardOutput (temporary.getFile()) ? juce::Result::ok()
                                                          : juce::Result::fail ("writing to standard output failed");

    // Looked at again: a FIFO or a device may have been put there while rendering.
    if (auto checked = checkOutputFile (options.output, options.input); checked.failed())
        return checked;
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace the output file: " + path);

    return juce::Result::ok();
}
} // namespace cantoria::render
