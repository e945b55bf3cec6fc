// Writes the factory presets where each plug-in format's hosts look for them, from the one
// table in source/plugin/presets/Presets.cpp:
//   --vst3 FOLDER   one "<name>.vstpreset" per preset (the component state is the plug-in state)
//   --lv2 BUNDLE    presets.ttl in the LV2 bundle, each preset listed in its manifest.ttl
// Other arguments: --lv2-uri URI, --codes MANUFACTURER PLUGIN (the four-letter codes that make
// the VST3 class identifier), --scratch FOLDER (the processor's user data folder while it runs,
// so that the build never touches the real one).

#include "plugin/presets/Presets.h"
#include "plugin/TesselAudioProcessor.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "make_presets: " << message << std::endl;
    return 1;
}

// The VST3 audio component's class identifier as a preset file names it: the four words the
// framework builds it from, as 32 hexadecimal digits.
juce::String componentClassId (const juce::String& manufacturerCode, const juce::String& pluginCode)
{
    const auto word = [] (const juce::String& code)
    {
        juce::uint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | (juce::uint8) code[i];
        return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8);
    };
    return ("ABCDEF01" "9182FAEB" + word (manufacturerCode) + word (pluginCode)).toUpperCase();
}

// The VST3 SDK's preset file: header ("VST3", version 1, class ID, offset of the chunk list),
// the component state, and the list naming that one chunk. Little-endian throughout.
juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& state)
{
    juce::MemoryOutputStream out;
    const juce::int64 headerSize = 4 + 4 + 32 + 8;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (headerSize + (juce::int64) state.getSize());
    out.write (state.getData(), state.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) state.getSize());
    return out.getMemoryBlock();
}

juce::String slug (const juce::String& name)
{
    return name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ").trim().replaceCharacter (' ', '-');
}

bool writeIfChanged (const juce::File& file, const juce::String& text)
{
    return (file.existsAsFile() && file.loadFileAsString() == text) || file.replaceWithText (text, false, false, "\n");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto valueOf = [&args] (const char* option, int offset = 1)
    {
        const int at = args.indexOf (option);
        return at >= 0 && at + offset < args.size() ? args[at + offset] : juce::String();
    };

    const juce::File vst3Folder = valueOf ("--vst3").isNotEmpty() ? juce::File (valueOf ("--vst3")) : juce::File();
    const juce::File lv2Bundle = valueOf ("--lv2").isNotEmpty() ? juce::File (valueOf ("--lv2")) : juce::File();
    const auto uri = valueOf ("--lv2-uri");
    const auto manufacturerCode = valueOf ("--codes", 1), pluginCode = valueOf ("--codes", 2);
    const auto scratch = valueOf ("--scratch");

    if (scratch.isEmpty() || (vst3Folder == juce::File() && lv2Bundle == juce::File()))
        return fail ("usage: make_presets --scratch FOLDER [--vst3 FOLDER --codes MANUFACTURER PLUGIN] [--lv2 BUNDLE --lv2-uri URI]");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    TesselAudioProcessor processor { juce::File (scratch) };
    const auto& parameters = processor.getParameterSet();

    if (vst3Folder != juce::File())
    {
        if (manufacturerCode.length() != 4 || pluginCode.length() != 4)
            return fail ("--codes needs two four-letter codes");
        if (! vst3Folder.createDirectory())
            return fail ("cannot create " + vst3Folder.getFullPathName());

        const auto classId = componentClassId (manufacturerCode, pluginCode);
        for (const auto& preset : cantoria::factoryPresets())
        {
            const auto bytes = vstPresetFile (classId, cantoria::factoryPresetState (preset, parameters));
            const auto file = vst3Folder.getChildFile (preset.name + ".vstpreset");
            juce::MemoryBlock existing;
            if (! (file.loadFileAsData (existing) && existing == bytes) && ! file.replaceWithData (bytes.getData(), bytes.getSize()))
                return fail ("cannot write " + file.getFullPathName());
        }
    }

    if (lv2Bundle != juce::File())
    {
        const auto manifestFile = lv2Bundle.getChildFile ("manifest.ttl");
        if (uri.isEmpty() || ! manifestFile.existsAsFile())
            return fail ("--lv2 needs --lv2-uri and a bundle with a manifest.ttl");

        // The state is the framework's LV2 state property: the plug-in state in its base64 form.
        juce::String presets = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                               "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                               "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                               "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                               "\n"
                               // The framework's state property, which nothing else defines.
                               "<" + uri + ":StateString>\n"
                               "\ta rdf:Property ;\n"
                               "\trdfs:label \"Plug-in state\" ;\n"
                               "\trdfs:range rdfs:Literal .\n";
        juce::String listing = "\n# Factory presets\n";

        for (const auto& preset : cantoria::factoryPresets())
        {
            const auto presetUri = uri + ":preset-" + slug (preset.name);
            const auto state = cantoria::factoryPresetState (preset, parameters).toBase64Encoding();
            presets << "\n<" << presetUri << ">\n"
                    << "\ta pset:Preset ;\n"
                    << "\tlv2:appliesTo <" << uri << "> ;\n"
                    << "\trdfs:label \"" << preset.name << "\" ;\n"
                    << "\tstate:state [\n"
                    << "\t\t<" << uri << ":StateString> \"" << state << "\"\n"
                    << "\t] .\n";
            listing << "<" << presetUri << ">\n"
                    << "\ta pset:Preset ;\n"
                    << "\tlv2:appliesTo <" << uri << "> ;\n"
                    << "\trdfs:seeAlso <presets.ttl> .\n";
        }

        if (! writeIfChanged (lv2Bundle.getChildFile ("presets.ttl"), presets))
            return fail ("cannot write presets.ttl in " + lv2Bundle.getFullPathName());

        // The framework rewrites the manifest at every build; the listing is added once.
        const auto manifest = manifestFile.loadFileAsString();
        if (! manifest.contains ("# Factory presets") && ! manifestFile.appendText (listing, false, false, "\n"))
            return fail ("cannot extend " + manifestFile.getFullPathName());
    }

    return 0;
}
