#include "plugin/files/UserDataFolder.h"

#if JUCE_WINDOWS
 #include <shlobj.h>
#endif

#include <cstdlib>

namespace cantoria
{
juce::File userApplicationDataFolder()
{
   #if JUCE_WINDOWS
    WCHAR path[MAX_PATH + 256] {};

    if (SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
        return juce::File (juce::String (path));

    return {};
   #else
    // The environment variable comes first, as for everyone else on the desktop (relative
    // values are invalid); then ~/.config. The framework would take an empty HOME for the
    // root folder: with no usable home there is no folder at all.
    const auto absolute = [] (const char* variable)
    {
        const char* value = std::getenv (variable);
        const auto path = value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
        return path.startsWithChar ('/') && path.trimCharactersAtEnd ("/").isNotEmpty() ? juce::File (path) : juce::File();
    };

    if (const auto configHome = absolute ("XDG_CONFIG_HOME"); configHome != juce::File())
        return configHome;

    if (const auto home = absolute ("HOME"); home != juce::File())
        return home.getChildFile (".config");

    return {};
   #endif
}

juce::File userDataFolder (const juce::File& base)
{
    if (base == juce::File())
        return {};
    return base.getChildFile ("Brasswick").getChildFile ("Cantoria");
}
} // namespace cantoria
