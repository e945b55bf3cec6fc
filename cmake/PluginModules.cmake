# What the plug-in modules show the outside: only each format's entry points, and LV2
# metadata that the LV2 validators accept. Included once the plug-in targets exist.

# The embedded data is ours alone: none of its symbols leave a module.
set_target_properties(CantoriaData PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The standard library's templates keep default visibility whatever the compiler is told, so
# a version script names the exports. `make test` checks the export lists against these.
set(CANTORIA_VST3_EXPORTS GetPluginFactory ModuleEntry ModuleExit)
set(CANTORIA_LV2_EXPORTS lv2_descriptor lv2ui_descriptor)

foreach(format VST3 LV2)
    list(JOIN CANTORIA_${format}_EXPORTS "; " names)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/exports-${format}.map")
    file(CONFIGURE OUTPUT "${script}" CONTENT "{\n  global: ${names};\n  local: *;\n};\n")
    target_link_options(Cantoria_${format} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET Cantoria_${format} APPEND PROPERTY LINK_DEPENDS "${script}")
endforeach()

# The framework writes float ranges as integer literals, no licence, a bare e-mail address
# where an IRI belongs: corrected in the bundle right after the framework writes it.
add_custom_command(TARGET Cantoria_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Cantoria_LV2>"
            "-DLICENSE=https://spdx.org/licenses/GPL-3.0-or-later"
            -P "${CMAKE_CURRENT_LIST_DIR}/FixLv2Metadata.cmake"
    VERBATIM)

if(CANTORIA_BUILD_TESTS)
    foreach(format VST3 LV2)
        cantoria_add_tests(host NAME host.ExportsOnlyEntryPoints${format}
            COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/check-exports.sh" "$<TARGET_FILE:Cantoria_${format}>"
                    ${CANTORIA_${format}_EXPORTS}
            DEPENDS Cantoria_${format}
            TIMEOUT 60)
    endforeach()

    # Debian's lv2-dev checks the bundle against the LV2 schemas in a second or two.
    cantoria_add_tests(host NAME host.Lv2Validate
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/lv2-validate.sh" "$<TARGET_FILE_DIR:Cantoria_LV2>"
        DEPENDS Cantoria_LV2
        TIMEOUT 120)
endif()
