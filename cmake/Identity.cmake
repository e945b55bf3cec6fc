# The instrument's identity, in one place: the Linux and Windows builds both read it.
set(CANTORIA_NAME "Cantoria")
# The one version number: every format, the installers and the tools report it. A release's
# minor number is even: LV2 hosts read minor.micro and take a zero or odd minor for a
# development version.
set(CANTORIA_VERSION "1.2.0")
set(CANTORIA_MANUFACTURER "Brasswick")
set(CANTORIA_MANUFACTURER_CODE "Bwck")
set(CANTORIA_PLUGIN_CODE "Ffto")
# The maker has no registered domain yet: the reserved .example name keeps the link harmless.
set(CANTORIA_WEBSITE "https://brasswick.example")
set(CANTORIA_EMAIL "support@brasswick.example")
set(CANTORIA_LV2URI "https://brasswick.example/plugins/cantoria")

# Framework switches every build of the plug-in shares (Linux formats and Windows modules).
set(CANTORIA_CONFIG_DEFINITIONS
    JucePlugin_PreferredChannelConfigurations={0,2}
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    # Debian strips JUCE's bundled codecs; the instrument only needs WAV.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    CANTORIA_WEBSITE="${CANTORIA_WEBSITE}"
    CANTORIA_EMAIL="${CANTORIA_EMAIL}")
