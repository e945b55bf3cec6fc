# The standalone app is the framework's, with our own application class (source/standalone):
# it checks the settings file with our bounded reader before the framework parses it.
# Included once the plug-in targets exist.
if(TARGET Cantoria_Standalone)
    file(GLOB CANTORIA_STANDALONE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../source/standalone/*.cpp")
    target_sources(Cantoria_Standalone PRIVATE ${CANTORIA_STANDALONE_SOURCES})
    set_source_files_properties(${CANTORIA_STANDALONE_SOURCES} PROPERTIES COMPILE_OPTIONS "${CANTORIA_WARNINGS}")
    target_compile_definitions(Cantoria_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

    if(CANTORIA_BUILD_TESTS)
        # The app started on a virtual screen with a settings file built to crash it.
        cantoria_add_tests(host NAME host.StandaloneSurvivesHostileSettings
            COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tests/host/standalone-settings.sh" "$<TARGET_FILE:Cantoria_Standalone>"
            DEPENDS Cantoria_Standalone
            TIMEOUT 180)
    endif()
endif()
