#include "plugin/presets/Presets.h"

#include "plugin/state/PluginState.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace cantoria
{
namespace
{
// The start values of a fresh instance, in host order.
constexpr auto defaults = []
{
    std::array<float, kParameterCount> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = kParameterTable[i].defaultValue;
    return values;
}();

// A full set of values: the defaults with the registration's own settings over them.
FactoryPreset preset (const char* name, std::initializer_list<std::pair<ParameterSlot, float>> settings)
{
    FactoryPreset result { name, defaults };
    for (const auto& [slot, value] : settings)
        result.values[(size_t) parameterIndex (slot)] = value;
    return result;
}

// Equaliser gains are linear factors: 1.41 is +3 dB, 2.0 +6 dB, 0.71 -3 dB, 0.5 -6 dB.
const std::vector<FactoryPreset>& table()
{
    using P = NamedParameters;
    static const std::vector<FactoryPreset> presets {
        // The organ as it stands in a front room: no effects, a short natural release.
        preset ("Parlour Organ", { { &P::release, 0.08f } }),

        // A small stone chapel: a slow swell and a long, dark reverb.
        preset ("Chapel", { { &P::mainOut, 0.65f }, { &P::attack, 0.12f }, { &P::release, 0.45f },
                            { &P::eqOn, 1.0f }, { &P::eqLow, 1.41f }, { &P::eqMid, 1.0f }, { &P::eqHigh, 0.71f },
                            { &P::reverbOn, 1.0f }, { &P::reverbMix, 0.45f }, { &P::reverbReflection, 0.5f }, { &P::roomSize, 8.0f }, { &P::reverbTail, 0.75f } }),

        // Fast, deep tremolo swinging between the speakers, bright top.
        preset ("Fairground", { { &P::mainOut, 0.68f }, { &P::release, 0.05f },
                                { &P::tremOn, 1.0f }, { &P::tremStereo, 1.0f }, { &P::tremSpeed, 7.2f }, { &P::tremAmplitude, 0.7f },
                                { &P::eqOn, 1.0f }, { &P::eqMid, 1.26f }, { &P::eqHigh, 1.78f } }),

        // A soft singing line over quiet chords in a small room.
        preset ("Soft Melody", { { &P::chordVolume, 0.42f }, { &P::attack, 0.18f }, { &P::release, 0.35f },
                                 { &P::reverbOn, 1.0f }, { &P::reverbMix, 0.25f }, { &P::roomSize, 3.0f }, { &P::reverbTail, 0.35f } }),

        // A shimmering chorus with the highs lifted.
        preset ("Bright Chorus", { { &P::mainOut, 0.66f }, { &P::release, 0.12f },
                                   { &P::chorusOn, 1.0f }, { &P::chorusSpeed, 1.6f }, { &P::chorusMix, 0.75f },
                                   { &P::eqOn, 1.0f }, { &P::eqLow, 0.84f }, { &P::eqHigh, 2.0f } }),

        // Two players, two keyboards: chords on MIDI channel 2, melody on channel 1, no split.
        preset ("Two Players", { { &P::splitActive, 0.0f }, { &P::lowChannel, 2.0f }, { &P::highChannel, 1.0f }, { &P::release, 0.1f },
                                 { &P::reverbOn, 1.0f }, { &P::reverbMix, 0.2f }, { &P::roomSize, 2.0f } }),

        // Everything swells in and hangs on in a vast space.
        preset ("Cathedral Swell", { { &P::mainOut, 0.62f }, { &P::attack, 0.55f }, { &P::release, 0.9f },
                                     { &P::reverbOn, 1.0f }, { &P::reverbMix, 0.6f }, { &P::reverbReflection, 0.65f }, { &P::roomSize, 10.0f }, { &P::reverbTail, 0.95f } }),

        // A slow stereo sway with a gentle chorus, like a rotating speaker at rest.
        preset ("Slow Sway", { { &P::release, 0.15f },
                               { &P::tremOn, 1.0f }, { &P::tremStereo, 1.0f }, { &P::tremSpeed, 1.2f }, { &P::tremAmplitude, 0.35f },
                               { &P::chorusOn, 1.0f }, { &P::chorusSpeed, 0.6f }, { &P::chorusMix, 0.4f } }),

        // Chords an octave down with a full low end, for bass-heavy accompaniment.
        preset ("Deep Chords", { { &P::octaveLow, -1.0f }, { &P::chordVolume, 0.9f }, { &P::release, 0.1f },
                                 { &P::eqOn, 1.0f }, { &P::eqLow, 2.0f }, { &P::eqMid, 0.84f }, { &P::eqHigh, 0.71f } }),

        // Plucked and bright: the melody an octave up, notes that fade while held.
        preset ("Music Box", { { &P::octaveHigh, 1.0f }, { &P::chordVolume, 0.5f }, { &P::decay, 0.35f }, { &P::sustain, 0.15f }, { &P::release, 0.3f },
                               { &P::eqOn, 1.0f }, { &P::eqHigh, 2.0f },
                               { &P::reverbOn, 1.0f }, { &P::reverbMix, 0.3f }, { &P::roomSize, 4.0f }, { &P::reverbTail, 0.5f } }),

        // A warm, dark lounge sound: rolled-off highs and a touch of chorus.
        preset ("Lounge", { { &P::mainOut, 0.72f }, { &P::release, 0.2f },
                            { &P::eqOn, 1.0f }, { &P::eqLow, 1.26f }, { &P::eqHigh, 0.56f },
                            { &P::chorusOn, 1.0f }, { &P::chorusSpeed, 0.9f }, { &P::chorusMix, 0.3f } }),

        // A seaside pier on a summer evening: gentle tremolo in a wide hall.
        preset ("Seaside Pier", { { &P::release, 0.2f },
                                  { &P::tremOn, 1.0f }, { &P::tremSpeed, 4.5f }, { &P::tremAmplitude, 0.45f },
                                  { &P::reverbOn, 1.0f }, { &P::reverbMix, 0.35f }, { &P::roomSize, 6.0f }, { &P::reverbTail, 0.6f } }),
    };
    return presets;
}

juce::String readReason (const juce::File& file, const std::filesystem::file_status& status)
{
    if (! std::filesystem::exists (status))
        return "it does not exist";
    if (std::filesystem::is_directory (status))
        return "it is a folder";
    if (! std::filesystem::is_regular_file (status))
        return "it is not a regular file";
    if (file.getSize() > maxPresetFileBytes)
        return "it is larger than " + juce::String (maxPresetFileBytes / 1024) + " KB";
    return {};
}
} // namespace

std::span<const FactoryPreset> factoryPresets()
{
    return table();
}

int findFactoryPreset (const juce::String& name)
{
    const auto presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (name.trim()))
            return (int) i;
    return -1;
}

juce::MemoryBlock factoryPresetState (const FactoryPreset& preset, const ParameterSet& parameters)
{
    // The state's own layout (see writeState), with each real value on its parameter's grid.
    juce::XmlElement root ("Cantoria");
    for (size_t i = 0; i < parameters.byIndex.size(); ++i)
    {
        const auto* p = parameters.byIndex[i];
        root.setAttribute (p->getParameterID(), (double) p->convertTo0to1 (preset.values[i]));
    }

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (root, state);
    return state;
}

juce::Result readPresetFile (const juce::File& file, const ParameterSet& parameters, juce::MemoryBlock& state)
{
    state.reset();
    const auto fail = [&] (const juce::String& why) { return juce::Result::fail ("\"" + file.getFileName() + "\" was not loaded: " + why + "."); };

    // The status of what the name leads to: a link to a device or a pipe is refused like one.
    std::error_code error;
   #if JUCE_WINDOWS
    const std::filesystem::path path (file.getFullPathName().toWideCharPointer());
   #else
    const std::filesystem::path path (file.getFullPathName().toStdString());
   #endif
    const auto status = std::filesystem::status (path, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return fail ("it cannot be read");
    if (const auto reason = readReason (file, status); reason.isNotEmpty())
        return fail (reason);

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return fail ("it cannot be read");

    // Never more than the limit, whatever the file grew to since it was looked at.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (juce::pointer_sized_int) maxPresetFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxPresetFileBytes)
        return fail ("it is larger than " + juce::String (maxPresetFileBytes / 1024) + " KB");

    if (! readStateValues (parameters, bytes.getData(), (int) bytes.getSize()))
        return fail ("it is damaged or not a Cantoria preset");

    state = std::move (bytes);
    return juce::Result::ok();
}

juce::Result applyPresetState (ParameterSet& parameters, const void* data, size_t size)
{
    if (size > (size_t) maxPresetFileBytes)
        return juce::Result::fail ("The preset is too large.");

    const auto values = readStateValues (parameters, data, (int) size);
    if (! values)
        return juce::Result::fail ("The preset is damaged or not a Cantoria preset.");

    for (size_t i = 0; i < values->size(); ++i)
        parameters.byIndex[i]->setValueNotifyingHost ((*values)[i]);
    return juce::Result::ok();
}

//==============================================================================
PresetSession::PresetSession (juce::File dataFolder) : userFolder (dataFolder.getChildFile ("Presets"))
{
}

juce::String PresetSession::legalName (const juce::String& text)
{
    // Names become file names: no separators, no leading dots, no control characters.
    auto name = juce::File::createLegalFileName (text.removeCharacters ("\r\n\t")).trim();
    while (name.startsWithChar ('.'))
        name = name.substring (1).trim();
    return name.substring (0, maxPresetNameLength).trim();
}

std::vector<PresetSession::Entry> PresetSession::listPresets() const
{
    std::vector<Entry> entries;
    const auto factory = factoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        entries.push_back ({ factory[i].name, (int) i, {} });

    if (! userFolder.isDirectory())
        return entries;

    auto files = userFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + userPresetExtension);
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compareNatural (b.getFileName()) < 0; });

    int count = 0;
    for (const auto& file : files)
    {
        if (++count > maxUserPresets)
            break;
        entries.push_back ({ file.getFileNameWithoutExtension(), -1, file });
    }
    return entries;
}

juce::Result PresetSession::load (const Entry& entry, ParameterSet& parameters)
{
    const auto factory = factoryPresets();
    juce::MemoryBlock state;

    if (juce::isPositiveAndBelow (entry.factoryIndex, (int) factory.size()))
        state = factoryPresetState (factory[(size_t) entry.factoryIndex], parameters);
    else if (auto read = readPresetFile (entry.file, parameters, state); read.failed())
        return read;

    if (auto applied = applyPresetState (parameters, state.getData(), state.getSize()); applied.failed())
        return applied;

    becameCurrent (entry.name, parameters);
    return juce::Result::ok();
}

juce::Result PresetSession::step (int delta, ParameterSet& parameters)
{
    const auto entries = listPresets();
    if (entries.empty())
        return juce::Result::fail ("There are no presets.");

    int current = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (currentName.isNotEmpty() && entries[i].name == currentName)
            current = (int) i;

    const int count = (int) entries.size();
    const int next = current < 0 ? (delta >= 0 ? 0 : count - 1) : ((current + delta) % count + count) % count;
    return load (entries[(size_t) next], parameters);
}

juce::Result PresetSession::save (const juce::String& text, const ParameterSet& parameters)
{
    const auto name = legalName (text);
    if (name.isEmpty())
        return juce::Result::fail ("A preset needs a name.");
    if (findFactoryPreset (name) >= 0)
        return juce::Result::fail ("\"" + name + "\" is the name of a factory preset; choose another.");

    if (! userFolder.createDirectory())
        return juce::Result::fail ("The presets folder " + userFolder.getFullPathName() + " cannot be created.");

    juce::MemoryBlock state;
    writeState (parameters, state);

    // Written beside the target and moved into place: a failed save leaves the old file whole.
    const auto target = userFolder.getChildFile (name + userPresetExtension);
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen() || ! out.write (state.getData(), state.getSize()))
            return juce::Result::fail ("\"" + name + "\" could not be saved in " + userFolder.getFullPathName() + ".");
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("\"" + name + "\" could not be saved: " + out.getStatus().getErrorMessage());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("\"" + name + "\" could not be saved in " + userFolder.getFullPathName() + ".");

    becameCurrent (name, parameters);
    return juce::Result::ok();
}

void PresetSession::becameCurrent (const juce::String& name, const ParameterSet& parameters)
{
    currentName = name;
    for (size_t i = 0; i < parameters.byIndex.size(); ++i)
        reference[i] = parameters.byIndex[i]->getValue();
    haveReference = true;
}

bool PresetSession::isModified (const ParameterSet& parameters) const
{
    for (size_t i = 0; i < parameters.byIndex.size(); ++i)
    {
        const auto* p = parameters.byIndex[i];
        const float expected = haveReference ? reference[i] : p->getDefaultValue();
        if (std::abs (p->getValue() - expected) > 1.0e-6f)
            return true;
    }
    return false;
}
} // namespace cantoria
