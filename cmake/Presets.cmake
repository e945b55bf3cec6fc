# The factory presets for hosts: .vstpreset files (installed into the user's VST3 preset
# folder) and the LV2 bundle's presets, both written at build time by make_presets from the
# one table in source/plugin/Presets.cpp. Included once the plug-in targets exist.

# Like the renderer, a plain program over the shared code (which already compiles the framework).
add_executable(cantoria-make-presets "${CMAKE_CURRENT_LIST_DIR}/../tools/presets/make_presets.cpp")
target_link_libraries(cantoria-make-presets PRIVATE CantoriaApi juce::juce_recommended_config_flags)
target_compile_options(cantoria-make-presets PRIVATE ${CANTORIA_WARNINGS})

set(CANTORIA_VST3_PRESET_DIR "${CMAKE_BINARY_DIR}/presets/vst3")
set(CANTORIA_PRESET_SCRATCH "${CMAKE_BINARY_DIR}/presets/scratch")

add_custom_command(TARGET cantoria-make-presets POST_BUILD
    COMMAND "$<TARGET_FILE:cantoria-make-presets>" --scratch "${CANTORIA_PRESET_SCRATCH}"
            --vst3 "${CANTORIA_VST3_PRESET_DIR}"
            --codes "${CANTORIA_MANUFACTURER_CODE}" "${CANTORIA_PLUGIN_CODE}"
    VERBATIM)

# After the framework has written the bundle's manifest (and FixLv2Metadata has run).
add_dependencies(Cantoria_LV2 cantoria-make-presets)
add_custom_command(TARGET Cantoria_LV2 POST_BUILD
    COMMAND "$<TARGET_FILE:cantoria-make-presets>" --scratch "${CANTORIA_PRESET_SCRATCH}"
            --lv2 "$<TARGET_FILE_DIR:Cantoria_LV2>" --lv2-uri "${CANTORIA_LV2URI}"
    VERBATIM)

# ~/.vst3/presets/<manufacturer>/<name>/ is where Linux VST3 hosts look for a plug-in's presets.
install(DIRECTORY "${CANTORIA_VST3_PRESET_DIR}/"
    DESTINATION ".vst3/presets/${CANTORIA_MANUFACTURER}/${CANTORIA_NAME}"
    FILES_MATCHING PATTERN "*.vstpreset")
