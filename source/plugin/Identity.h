#pragma once

// Identity values shared by the editor and the tools; the build passes the version (through
// the framework's plug-in definitions) and the maker's addresses in from the one place they
// are kept (cmake/Identity.cmake).
namespace cantoria::identity
{
inline constexpr const char* name = "Cantoria";
inline constexpr const char* manufacturer = "Brasswick";
inline constexpr const char* version = JucePlugin_VersionString;
inline constexpr const char* website = CANTORIA_WEBSITE;
inline constexpr const char* email = CANTORIA_EMAIL;
} // namespace cantoria::identity
