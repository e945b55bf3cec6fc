# Host-level tests: the built bundles loaded the way hosts load them.

# cantoria-tests-host is a small plug-in host made of JUCE alone; it must not link `Cantoria`,
# so that it sees only what the bundles show. It compiles its own copy of JUCE's modules.
juce_add_console_app(cantoria-tests-host PRODUCT_NAME "cantoria-tests-host")
file(GLOB host_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
list(SORT host_test_sources)
target_sources(cantoria-tests-host PRIVATE ${host_test_sources})
target_compile_definitions(cantoria-tests-host PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    CANTORIA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CANTORIA_VST3_BINARY_DIR="$<TARGET_FILE_DIR:Cantoria_VST3>"
    CANTORIA_LV2_BUNDLE_DIR="$<TARGET_FILE_DIR:Cantoria_LV2>"
    CANTORIA_VST3_PRESET_DIR="${CANTORIA_VST3_PRESET_DIR}")
target_link_libraries(cantoria-tests-host PRIVATE
    juce::juce_audio_processors
    GTest::gtest
    juce::juce_recommended_config_flags)
# Our warnings for our test sources only; JUCE's module sources keep their own.
set_source_files_properties(${host_test_sources} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
target_compile_options(cantoria-tests-host PRIVATE -Wno-dangling-pointer)
add_dependencies(cantoria-tests-host Cantoria_VST3 Cantoria_LV2 cantoria-make-presets)

gtest_discover_tests(cantoria-tests-host
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "host."
    PROPERTIES LABELS host TIMEOUT 600)

# A second host that shares no code with ours: Ardour's VST3 scanner.
set(CANTORIA_ARDOUR_VST3_SCANNER "/usr/lib/ardour7/ardour-vst3-scanner" CACHE FILEPATH "Ardour's VST3 scanner")
add_test(NAME host.ArdourVst3Scanner
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/ardour_scan.sh" "${CANTORIA_ARDOUR_VST3_SCANNER}"
            "$<TARGET_FILE_DIR:Cantoria_VST3>/../..")
set_tests_properties(host.ArdourVst3Scanner PROPERTIES
    LABELS host
    TIMEOUT 120
    SKIP_RETURN_CODE 77)
