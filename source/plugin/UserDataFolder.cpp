#include "plugin/UserDataFolder.h"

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
    // The framework only reads user-dirs.dirs; the environment variable comes first
    // for everyone else on the desktop, so it does here too (relative values are invalid).
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
        if (juce::File::isAbsolutePath (juce::String::fromUTF8 (configHome)))
            return juce::File (juce::String::fromUTF8 (configHome));

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
}

juce::File userDataFolder (const juce::File& base)
{
    return base.getChildFile ("Brasswick").getChildFile ("Cantoria");
}
} // namespace cantoria
