#include "plugin/presets/Presets.h"

#include "plugin/files/PlainXml.h"
#include "plugin/state/PluginState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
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

    // Never opened when it is no regular file (a FIFO would block the window), never read
    // past the limit whatever it grew to since it was listed.
    const auto contents = readRegularFile (file, (std::size_t) maxPresetFileBytes);
    using Status = FileContents::Status;
    switch (contents.status)
    {
        case Status::read: break;
        case Status::missing: return fail ("it does not exist");
        case Status::folder: return fail ("it is a folder");
        case Status::notRegular: return fail ("it is not a regular file");
        case Status::tooLarge: return fail ("it is larger than " + juce::String (maxPresetFileBytes / 1024) + " KB");
        case Status::unreadable: return fail ("it cannot be read");
    }

    if (! readStateValues (parameters, contents.bytes.data(), (int) contents.bytes.size()))
        return fail ("it is damaged or not a Cantoria preset");

    state.replaceAll (contents.bytes.data(), contents.bytes.size());
    return juce::Result::ok();
}

juce::String presetNameInState (const void* data, size_t size)
{
    // The container's text (see writeState): magic, length, text. Read by our bounded reader.
    if (data == nullptr || size <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (size_t) juce::jmax (0, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
    const auto elements = readPlainXml (std::string_view (bytes + 8, juce::jmin (length, size - 8)), maxStateTextBytes, 1);
    if (! elements)
        return {};
    const auto* name = elements->front().attribute (presetNameAttribute);
    return name != nullptr ? PresetSession::cleanName (juce::String::fromUTF8 (name->data(), (int) name->size())) : juce::String();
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
namespace
{
// Characters some system refuses in a file name; each becomes "_".
constexpr const char* refusedInFileNames = "/\\:*?\"<>|";

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0)                    // C0, DEL, C1: terminals act on them
           || c == 0x2028 || c == 0x2029                          // line and paragraph separators
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) // text direction overrides
           || c == 0x200e || c == 0x200f || c == 0xfeff;
}

// "Name 2" for "Name": a stem that fileStemFor made, with a number another file made necessary.
bool isStemOf (const juce::String& stem, const juce::String& madeStem)
{
    if (stem == madeStem)
        return true;
    if (! stem.startsWith (madeStem + " "))
        return false;
    const auto number = stem.substring (madeStem.length() + 1);
    return number.isNotEmpty() && number.length() <= 6 && number.containsOnly ("0123456789");
}

juce::String stemOf (const juce::File& file)
{
    return file.getFileName().dropLastCharacters ((int) std::strlen (userPresetExtension));
}
} // namespace

PresetSession::PresetSession (juce::File dataFolder)
    : userFolder (dataFolder == juce::File() ? juce::File() : dataFolder.getChildFile ("Presets"))
{
}

juce::String PresetSession::cleanName (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\t' || c == '\n' || c == '\r')
            result += ' ';
        else if (! isControlCharacter (c))
            result += c;
    }
    return result.trim();
}

juce::String PresetSession::nameProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "A preset needs a name.";
    if (name.length() > maxPresetNameLength)
        return "A preset name can have at most " + juce::String (maxPresetNameLength) + " characters; this one has "
               + juce::String (name.length()) + ".";
    if (name.removeCharacters (juce::String (". ") + refusedInFileNames).isEmpty())
        return "A preset name needs more than dots, blanks and the characters " + juce::String (refusedInFileNames) + ".";
    return {};
}

juce::String PresetSession::fileStemFor (const juce::String& name)
{
    auto stem = cleanName (name);
    for (auto* c = refusedInFileNames; *c != 0; ++c)
        stem = stem.replaceCharacter ((juce::juce_wchar) *c, '_');

    // No hidden file, and nothing Windows drops from a name's end.
    stem = stem.trimCharactersAtStart (". ").trimCharactersAtEnd (". ");

    // At a character's boundary, within the file systems' limit.
    while (stem.getNumBytesAsUTF8() > (size_t) maxPresetStemBytes)
        stem = stem.dropLastCharacters (1).trimCharactersAtEnd (". ");

    // Windows gives these names to devices, whatever follows a dot.
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                             "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",
                                             "LPT8", "LPT9" };
    if (devices.contains (stem.upToFirstOccurrenceOf (".", false, false).trim(), true))
        stem = "_" + stem;

    return stem.isNotEmpty() ? stem : juce::String ("Preset");
}

std::vector<PresetSession::Entry> PresetSession::listPresets() const
{
    std::vector<Entry> entries;
    const auto factory = factoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        entries.push_back ({ factory[i].name, (int) i, {} });

    if (userFolder == juce::File())
        return entries;

    // Any file the folder gains, loses or has renamed moves its time: until then the last
    // listing stands, and stepping through thousands of presets reads nothing.
    const auto stamp = stampOf (userFolder);
    if (! listedStamp || *listedStamp != stamp)
    {
        listedStamp = stamp;
        listed.clear();
        unlisted = 0;

        std::vector<juce::File> files;
        std::error_code error;
       #if JUCE_WINDOWS
        const std::filesystem::path folderPath (userFolder.getFullPathName().toWideCharPointer());
       #else
        const std::filesystem::path folderPath (userFolder.getFullPathName().toStdString());
       #endif
        for (std::filesystem::directory_iterator it (folderPath, error), end; ! error && it != end; it.increment (error))
        {
           #if JUCE_WINDOWS
            const juce::String fileName (it->path().filename().c_str());
           #else
            const auto fileName = juce::String::fromUTF8 (it->path().filename().c_str());
           #endif
            std::error_code ignored;
            // Hidden files are unfinished saves; folders are no presets.
            if (fileName.startsWithChar ('.') || ! fileName.endsWithIgnoreCase (userPresetExtension) || it->is_directory (ignored))
                continue;
            files.push_back (userFolder.getChildFile (fileName));
        }

        if ((int) files.size() > maxListedPresets)
        {
            std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
            unlisted = (int) files.size() - maxListedPresets;
            files.resize ((size_t) maxListedPresets);
        }

        std::map<juce::String, juce::String> names;
        for (const auto& file : files)
        {
            const auto fileName = file.getFileName();
            auto known = namesByFile.find (fileName);
            juce::String name;
            if (known != namesByFile.end())
            {
                name = known->second;
            }
            else
            {
                // The name inside counts while the file keeps the name it was saved under; a
                // file renamed by hand is called what it is now called.
                const auto stem = stemOf (file);
                const auto contents = readRegularFile (file, (std::size_t) maxPresetFileBytes);
                const auto stored = contents.wasRead() ? presetNameInState (contents.bytes.data(), contents.bytes.size()) : juce::String();
                name = stored.isNotEmpty() && isStemOf (stem, fileStemFor (stored)) ? stored : cleanName (stem);
                if (name.isEmpty())
                    name = stem.isNotEmpty() ? juce::String ("Preset") : fileName;
            }
            names[fileName] = name;
            listed.push_back ({ name, -1, file });
        }
        namesByFile = std::move (names);

        std::sort (listed.begin(), listed.end(), [] (const Entry& a, const Entry& b)
                   {
                       const int order = a.name.compareNatural (b.name);
                       return order != 0 ? order < 0 : a.file.getFileName() < b.file.getFileName();
                   });
    }

    entries.insert (entries.end(), listed.begin(), listed.end());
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

    becameCurrent (entry.name, entry.factoryIndex >= 0 ? juce::File() : entry.file, parameters);
    return juce::Result::ok();
}

juce::Result PresetSession::step (int delta, ParameterSet& parameters)
{
    const auto entries = listPresets();
    if (entries.empty())
        return juce::Result::fail ("There are no presets.");

    // A user preset by its file: two files may carry one name.
    int current = -1;
    for (size_t i = 0; i < entries.size() && current < 0; ++i)
        if (currentName.isNotEmpty() && entries[i].name == currentName && entries[i].file == currentFile)
            current = (int) i;

    const int count = (int) entries.size();
    const int next = current < 0 ? (delta >= 0 ? 0 : count - 1) : ((current + delta) % count + count) % count;
    return load (entries[(size_t) next], parameters);
}

juce::Result PresetSession::writePreset (const juce::File& target, const juce::String& name, const ParameterSet& parameters, bool replace)
{
    // The plug-in state, with the preset's full name kept inside.
    juce::MemoryBlock state;
    writeState (parameters, state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return juce::Result::fail ("the state could not be made");
    xml->setAttribute (presetNameAttribute, name);
    state.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    return replace ? writeFileAtomically (target, state.getData(), state.getSize())
                   : writeNewFile (target, state.getData(), state.getSize());
}

juce::Result PresetSession::saveAsNew (const juce::String& text, const ParameterSet& parameters)
{
    const auto typed = cleanName (text);
    if (const auto problem = nameProblem (typed); problem.isNotEmpty())
        return juce::Result::fail (problem);

    if (userFolder == juce::File())
        return juce::Result::fail ("Presets cannot be saved: there is no home folder to keep them in (HOME is unset or not a usable folder).");
    if (auto made = userFolder.createDirectory(); made.failed())
        return juce::Result::fail ("The presets folder " + userFolder.getFullPathName() + " cannot be created: " + made.getErrorMessage());

    // A name already in use, factory presets included, letter case ignored: "Name 2", "Name 3", ...
    juce::StringArray taken;
    for (const auto& entry : listPresets())
        taken.add (entry.name.toLowerCase());
    auto name = typed;
    for (int n = 2; taken.contains (name.toLowerCase()); ++n)
        name = typed + " " + juce::String (n);

    // A file name another name already made ("Bass/Lead" and "Bass_Lead") gets a number of its
    // own; the file is made only where nothing is, so nothing is ever replaced.
    const auto stem = fileStemFor (name);
    for (int n = 1; n < 10000; ++n)
    {
        const auto target = userFolder.getChildFile ((n == 1 ? stem : stem + " " + juce::String (n)) + userPresetExtension);
        if (target.exists() || target.isSymbolicLink())
            continue;

        auto written = writePreset (target, name, parameters, false);
        if (written.failed() && (target.exists() || target.isSymbolicLink()))
            continue; // another instance took that file name meanwhile
        if (written.failed())
            return juce::Result::fail ("\"" + name + "\" could not be saved in " + userFolder.getFullPathName() + ": " + written.getErrorMessage());

        listedStamp.reset();
        becameCurrent (name, target, parameters);
        return juce::Result::ok();
    }
    return juce::Result::fail ("\"" + name + "\" could not be saved: too many presets have that file name.");
}

bool PresetSession::canSaveOverCurrent() const
{
    return currentFile != juce::File() && currentName.isNotEmpty();
}

juce::Result PresetSession::saveOverCurrent (const ParameterSet& parameters)
{
    if (! canSaveOverCurrent())
        return juce::Result::fail ("Only a preset of your own can be saved over; use \"Save as new preset\".");

    if (auto written = writePreset (currentFile, currentName, parameters, true); written.failed())
        return juce::Result::fail ("\"" + currentName + "\" could not be saved: " + written.getErrorMessage());

    listedStamp.reset();
    becameCurrent (currentName, currentFile, parameters);
    return juce::Result::ok();
}

void PresetSession::becameCurrent (const juce::String& name, const juce::File& file, const ParameterSet& parameters)
{
    currentName = name;
    currentFile = file;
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
