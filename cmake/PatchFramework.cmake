# The framework's plug-in wrappers with our mends (cmake/patches/patches.list; each patch says
# what it mends). At configure time the wrapper sources are copied into the build tree and patched
# there, and each format compiles its patched copy in place of the framework's file; the
# framework itself is never changed. Included once the framework's targets exist.

# The patches this build applies, from the one list every build reads (cmake/patches/patches.list),
# split by the module whose files they mend.
set(CANTORIA_PATCH_LIST "${CMAKE_CURRENT_LIST_DIR}/patches/patches.list")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CANTORIA_PATCH_LIST}")
file(STRINGS "${CANTORIA_PATCH_LIST}" patch_lines REGEX "^[^#]")
set(CANTORIA_FRAMEWORK_PATCHES "")
set(CANTORIA_WINDOWING_PATCHES "")
foreach(line IN LISTS patch_lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields patch)
    if(NOT "linux" IN_LIST fields)
        continue()
    endif()
    set(patch "${CMAKE_CURRENT_LIST_DIR}/../${patch}")
    file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/")
    if(targets MATCHES "b/juce_audio_plugin_client/")
        list(APPEND CANTORIA_FRAMEWORK_PATCHES "${patch}")
    elseif(targets MATCHES "b/juce_gui_basics/native/juce_linux_Windowing.cpp")
        list(APPEND CANTORIA_WINDOWING_PATCHES "${patch}")
    else()
        message(FATAL_ERROR "${patch} mends files this build does not patch: ${targets}")
    endif()
endforeach()

# Per format: the wrapper source that the format's one module source includes.
set(CANTORIA_PATCHED_WRAPPER_VST3 VST3/juce_VST3_Wrapper.cpp)
set(CANTORIA_PATCHED_WRAPPER_LV2 LV2/juce_LV2_Client.cpp)

# The one source of a framework module target whose file name is `name`.cpp.
function(cantoria_module_source target name out)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    set(entry ${sources})
    list(FILTER entry INCLUDE REGEX "/${name}\\.cpp$")
    list(LENGTH entry found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "No single module source ${name}.cpp among: ${sources}")
    endif()
    set(${out} "${entry}" PARENT_SCOPE)
endfunction()

# Applies one of our patches to the framework files copied into `staging`; configuring stops
# when it does not apply, and starts again when the patch changes.
function(cantoria_apply_patch staging patch)
    execute_process(
        COMMAND "${CANTORIA_PATCH_PROGRAM}" -d "${staging}" -p1 --binary --forward --quiet -i "${patch}"
        RESULT_VARIABLE failed
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(failed)
        message(FATAL_ERROR "${patch} does not apply to the framework:\n${output}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
endfunction()

function(cantoria_patch_framework)
    find_program(CANTORIA_PATCH_PROGRAM patch)
    if(NOT CANTORIA_PATCH_PROGRAM)
        message(FATAL_ERROR "The framework's wrappers need mending with 'patch' (apt-get install patch)")
    endif()

    set(staging "${CMAKE_BINARY_DIR}/patched-framework/staging")
    set(patched "${CMAKE_BINARY_DIR}/patched-framework/juce_audio_plugin_client")
    file(REMOVE_RECURSE "${staging}")

    # Where the framework's files are: beside each format's module source.
    foreach(format VST3 LV2)
        cantoria_module_source(juce_audio_plugin_client_${format} juce_audio_plugin_client_${format} entry)
        get_filename_component(module_dir "${entry}" DIRECTORY)
        set(wrapper "${CANTORIA_PATCHED_WRAPPER_${format}}")
        get_filename_component(wrapper_dir "${wrapper}" DIRECTORY)
        file(COPY "${module_dir}/${wrapper}" DESTINATION "${staging}/juce_audio_plugin_client/${wrapper_dir}")
        set(entry_${format} "${entry}")
    endforeach()

    foreach(patch IN LISTS CANTORIA_FRAMEWORK_PATCHES)
        cantoria_apply_patch("${staging}" "${patch}")
    endforeach()

    foreach(format VST3 LV2)
        set(wrapper "${CANTORIA_PATCHED_WRAPPER_${format}}")
        # From the build tree, the wrapper's relative includes name the framework's module.
        file(READ "${staging}/juce_audio_plugin_client/${wrapper}" text)
        string(REGEX REPLACE "#include \"\\.\\./([^\"]+)\"" "#include <juce_audio_plugin_client/\\1>" text "${text}")
        file(WRITE "${staging}/juce_audio_plugin_client/${wrapper}" "${text}")
        get_filename_component(wrapper_dir "${patched}/${wrapper}" DIRECTORY)
        file(MAKE_DIRECTORY "${wrapper_dir}")
        # Rewritten only when it changed, so that a configure does not recompile the wrapper.
        file(COPY_FILE "${staging}/juce_audio_plugin_client/${wrapper}" "${patched}/${wrapper}" ONLY_IF_DIFFERENT)

        get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
        list(REMOVE_ITEM sources "${entry_${format}}")
        list(APPEND sources "${patched}/${wrapper}")
        set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES ${sources})
    endforeach()
endfunction()

cantoria_patch_framework()

# The framework's Linux windows, mended likewise (CANTORIA_WINDOWING_PATCHES).
# The module's one source is copied beside the patched file it includes, and names the module's
# other files through the framework's include folder.
function(cantoria_patch_windows)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()

    if(NOT CANTORIA_WINDOWING_PATCHES)
        return()
    endif()

    set(file native/juce_linux_Windowing.cpp)
    set(staging "${CMAKE_BINARY_DIR}/patched-framework/staging-windows")
    set(patched "${CMAKE_BINARY_DIR}/patched-framework/juce_gui_basics")

    cantoria_module_source(juce_gui_basics juce_gui_basics entry)
    get_filename_component(module_dir "${entry}" DIRECTORY)

    file(REMOVE_RECURSE "${staging}")
    get_filename_component(file_dir "${file}" DIRECTORY)
    file(COPY "${module_dir}/${file}" DESTINATION "${staging}/juce_gui_basics/${file_dir}")
    foreach(patch IN LISTS CANTORIA_WINDOWING_PATCHES)
        cantoria_apply_patch("${staging}" "${patch}")
    endforeach()

    # Rewritten only when they changed, so that a configure does not recompile the module.
    file(MAKE_DIRECTORY "${patched}/${file_dir}")
    file(COPY_FILE "${staging}/juce_gui_basics/${file}" "${patched}/${file}" ONLY_IF_DIFFERENT)
    # The module's source names its files relative to itself: from the build tree they are named
    # through the framework's include folder, all but the patched one, which lies beside it.
    # (A per-source include option would reach only the targets of this folder.)
    file(READ "${entry}" text)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include <juce_gui_basics/\\1>" text "${text}")
    string(REPLACE "#include <juce_gui_basics/${file}>" "#include \"${file}\"" text "${text}")
    file(WRITE "${staging}/juce_gui_basics.cpp" "${text}")
    file(COPY_FILE "${staging}/juce_gui_basics.cpp" "${patched}/juce_gui_basics.cpp" ONLY_IF_DIFFERENT)

    get_target_property(sources juce_gui_basics INTERFACE_SOURCES)
    list(REMOVE_ITEM sources "${entry}")
    list(APPEND sources "${patched}/juce_gui_basics.cpp")
    set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

cantoria_patch_windows()

# The fuzzer build has no plug-in targets: its VST3 fuzz target (tests/fuzz/fuzz_vst3.cpp)
# compiles the patched VST3 wrapper itself and calls the wrapper's factory the way a host does.
# The plug-in's definitions come from the same description as the plug-in's own
# (cantoria_add_plugin), on a VST3 plug-in target that is described but never built.
function(cantoria_add_vst3_wrapper target)
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/juce_VST3_Wrapper\\.cpp$")
    get_target_property(utilities juce_audio_plugin_client_utils INTERFACE_SOURCES)
    target_sources(${target} PRIVATE ${sources} ${utilities})

    set(description ${target}-plugin)
    cantoria_add_plugin(${description} FORMATS VST3)
    set_target_properties(${description} ${description}_VST3 PROPERTIES EXCLUDE_FROM_ALL TRUE)
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:${description},COMPILE_DEFINITIONS>,INCLUDE,^JucePlugin_>)
endfunction()

if(TARGET fuzz_vst3)
    cantoria_add_vst3_wrapper(fuzz_vst3)
endif()
