#include "standalone/StandaloneSettings.h"

#include "plugin/files/PlainXml.h"
#include "plugin/files/SafeFiles.h"

#include <memory>
#include <optional>
#include <vector>

namespace cantoria
{
bool isPlausibleBase64Block (juce::StringRef text)
{
    const juce::String s (text);
    const auto dot = s.indexOfChar ('.');
    const auto declared = s.substring (0, dot);
    return dot > 0 && dot <= 10 && declared.containsOnly ("0123456789")
        && declared.getLargeIntValue() <= (juce::int64) (s.length() - dot - 1) * 6 / 8;
}

namespace
{
// The document as the framework's writer would write it, or the reason it cannot be used.
std::optional<juce::String> canonicalSettings (const std::string& bytes, juce::String& problem)
{
    const auto elements = readPlainXml (bytes, maxStandaloneSettingsBytes, maxStandaloneSettingsDepth);
    if (! elements)
    {
        problem = "it is not well-formed XML, or nested more than " + juce::String (maxStandaloneSettingsDepth) + " deep";
        return std::nullopt;
    }
    if (elements->front().name != "PROPERTIES")
    {
        problem = "its root element is not PROPERTIES";
        return std::nullopt;
    }

    // Rebuilt from the elements in document order: each one's parent is the last open element
    // one level up. Text is not part of a settings file.
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;
    for (const auto& e : *elements)
    {
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (e.name.data(), (int) e.name.size()));
        for (const auto& [name, value] : e.attributes)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())),
                                   juce::String::fromUTF8 (value.data(), (int) value.size()));

        if (e.name == "VALUE" && e.depth == 2)
            if (const auto* name = e.attribute ("name"); name != nullptr && *name == "filterState")
                if (const auto* value = e.attribute ("val"); value != nullptr && ! isPlausibleBase64Block (juce::String::fromUTF8 (value->data(), (int) value->size())))
                {
                    problem = "its saved instrument state is damaged";
                    return std::nullopt;
                }

        open.resize ((size_t) e.depth - 1);
        auto* raw = element.get();
        if (open.empty())
            root = std::move (element);
        else
            open.back()->addChildElement (element.release());
        open.push_back (raw);
    }

    return root->toString();
}
} // namespace

bool prepareStandaloneSettings (const juce::File& settingsFile)
{
    const auto contents = readRegularFile (settingsFile, maxStandaloneSettingsBytes);
    if (contents.status == FileContents::Status::missing)
        return true;

    if (contents.wasRead() && contents.bytes.empty())
        return true; // the framework reads it as no settings

    juce::String problem = contents.problem (maxStandaloneSettingsBytes);
    if (contents.wasRead())
    {
        if (const auto canonical = canonicalSettings (contents.bytes, problem))
        {
            // When it cannot be rewritten, the framework must not read the original either.
            const auto text = canonical->toStdString();
            return text == contents.bytes || writeFileAtomically (settingsFile, text.data(), text.size()).wasOk();
        }
    }

    const auto aside = keepFileAside (settingsFile);
    // No window is there yet: the error stream is where this can be said.
    juce::Logger::writeToLog ("Cantoria: the settings file " + settingsFile.getFullPathName() + " could not be used ("
                              + problem + "); "
                              + (aside != juce::File() ? "it was kept as " + aside.getFullPathName() + " and the app starts with its default settings"
                                                       : juce::String ("it could not be moved aside, so the app starts without settings")));
    return aside != juce::File();
}
} // namespace cantoria
