# What the instrument is made of, described once for every build of it: the Linux plug-in
# formats with the tests, benchmarks and renderer (CMakeLists.txt), the sanitizer builds
# (cmake/SanitizerBuild.cmake) and the Windows modules (platforms/windows/CMakeLists.txt).
#
#   cantoria-effects   source/effects   plain C++, nothing else of ours
#   cantoria-engine    source/engine    plain C++, links cantoria-effects
#   CantoriaFramework  JUCE's modules, compiled once per build configuration
#   the shell          source/plugin (+ source/editor)   JUCE; added to the framework's
#                      shared-code target (or a plain library in the sanitizer builds)
#
# Only source/ is on the include path: includes name their folder ("engine/OrganEngine.h").
get_filename_component(CANTORIA_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${CMAKE_CURRENT_LIST_DIR}/CantoriaTests.cmake")

# The warnings of our own code (never the framework's sources), in every build. `make test`
# turns them into errors, so that a new warning fails the gate instead of scrolling by.
option(CANTORIA_WARNINGS_AS_ERRORS "Fail the build on a warning in our own code" OFF)
set(CANTORIA_WARNINGS -Wall -Wextra)
if(CANTORIA_WARNINGS_AS_ERRORS)
    list(APPEND CANTORIA_WARNINGS -Werror)
endif()

function(cantoria_sources_of folder out)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CANTORIA_ROOT}/source/${folder}/*.cpp")
    list(SORT sources)
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Embedded resources: sample banks, pictures, fonts, shapes, demo performance. Sources of
# generated assets (scenes, scripts, licences) stay out of the module. BANKS_ONLY embeds the
# sample banks alone, all a build of the engine without the shell needs.
function(cantoria_add_resources)
    cmake_parse_arguments(arg "BANKS_ONLY" "" "" ${ARGN})
    set(patterns "${CANTORIA_ROOT}/resources/*.rks")
    if(NOT arg_BANKS_ONLY)
        list(APPEND patterns
            "${CANTORIA_ROOT}/resources/*.png"
            "${CANTORIA_ROOT}/resources/*.ttf"
            "${CANTORIA_ROOT}/resources/*.path"
            "${CANTORIA_ROOT}/resources/*.mid")
    endif()
    file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${patterns})
    list(SORT resources)

    juce_add_binary_data(CantoriaData
        HEADER_NAME BinaryData.h
        NAMESPACE BinaryData
        SOURCES ${resources})
    # The module is a shared object: its embedded data must be position independent.
    set_target_properties(CantoriaData PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # JUCE regenerates the embedded data only when the file list changes; a regenerated
    # asset with the same name must trigger it too.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${resources})
endfunction()

# The sound core: two static libraries without the framework.
function(cantoria_add_sound_libraries)
    foreach(layer IN ITEMS effects engine)
        cantoria_sources_of(${layer} sources)
        add_library(cantoria-${layer} STATIC ${sources})
        target_include_directories(cantoria-${layer} PUBLIC "${CANTORIA_ROOT}/source")
        target_compile_features(cantoria-${layer} PUBLIC cxx_std_20)
        target_compile_options(cantoria-${layer} PRIVATE ${CANTORIA_WARNINGS})
        # Linked into the plug-in's shared objects.
        set_target_properties(cantoria-${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endforeach()
    target_link_libraries(cantoria-engine PUBLIC cantoria-effects)
    # The voice kernels and the per-sample reference must round alike: no fused multiply-adds
    # where one path has them and another not.
    target_compile_options(cantoria-engine PRIVATE -ffp-contract=off)
endfunction()

# JUCE's modules, compiled once into the static library `target`, which hands on their
# headers and switches but not their sources: the shell, the plug-in formats, the standalone
# app and every test or tool that needs the framework link it, and none compiles a copy of
# its own. A module linked into two targets would be compiled twice.
#   PLUGIN_HOSTING  with the framework's VST3 and LV2 hosting, which the host-level tests load
#                   the built bundles with: one library serves both rather than a second copy
#                   of the framework for the tests. The plug-in never calls the hosting code
#                   and exports nothing more (host.ExportsOnlyEntryPoints* check).
#   STANDALONE      the configuration builds the standalone app, as the plug-in's shared code
#                   says to the framework (its windows then carry no splash-screen component).
function(cantoria_add_framework target)
    cmake_parse_arguments(arg "PLUGIN_HOSTING;STANDALONE" "" "" ${ARGN})
    add_library(${target} STATIC)
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_gui_extra
            juce::juce_recommended_config_flags)
    # Debian's JUCE decodes images with the system's libpng and libjpeg, which its module
    # targets leave to the program to link.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CANTORIA_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
    target_link_libraries(${target} PUBLIC PkgConfig::CANTORIA_IMAGE_LIBS)

    # The switches every file that includes a framework header must agree on.
    target_compile_definitions(${target} PUBLIC ${CANTORIA_CONFIG_DEFINITIONS})
    if(arg_PLUGIN_HOSTING)
        target_compile_definitions(${target} PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
    endif()
    # What the framework's own sources read of the plug-in (the accessible name, the JACK
    # client name), as they did when compiled inside the plug-in's shared code.
    target_compile_definitions(${target} PRIVATE "JucePlugin_Name=\"${CANTORIA_NAME}\"")
    if(arg_STANDALONE)
        target_compile_definitions(${target} PRIVATE JucePlugin_Build_Standalone=1)
    endif()

    # The modules' include folders and definitions go to the consumers; their sources do not
    # (linked privately, a module's sources stay here).
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,EXCLUDE,^JucePlugin_>)

    # Linked into the plug-in's shared objects, which show nothing but their entry points.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # GCC 12 warns falsely inside the framework's listener lists.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()

# The plug-in shell's sources on `target`, which links the framework library (the Windows
# build, one configuration per architecture, links the modules to it directly). HEADLESS
# leaves the editor out (createEditor then returns null).
function(cantoria_add_shell target)
    cmake_parse_arguments(arg "HEADLESS" "" "" ${ARGN})
    cantoria_sources_of(plugin sources)

    if(arg_HEADLESS)
        target_compile_definitions(${target} PUBLIC CANTORIA_HEADLESS=1)
    else()
        cantoria_sources_of(editor editor_sources)
        list(APPEND sources ${editor_sources})
    endif()

    target_sources(${target} PRIVATE ${sources})
    # Strict warnings for our own code only; the framework's module sources keep their own.
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "${CANTORIA_WARNINGS}")
    target_include_directories(${target} PUBLIC "${CANTORIA_ROOT}/source")
    target_compile_definitions(${target} PUBLIC ${CANTORIA_CONFIG_DEFINITIONS})
    target_link_libraries(${target} PUBLIC cantoria-engine CantoriaData)

    # The standalone app's look asks fontconfig for the fonts that have the letters the
    # framework's default typeface lacks (source/editor/looks/SystemFontLook.cpp).
    if(NOT arg_HEADLESS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(CANTORIA_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
        target_link_libraries(${target} PUBLIC PkgConfig::CANTORIA_FONTCONFIG)
    endif()
endfunction()

# The plug-in target with the instrument's identity; only the formats differ between builds.
# Every build's plug-in definitions come from here, the fuzzer's VST3 wrapper's too.
function(cantoria_add_plugin target)
    juce_add_plugin(${target}
        PRODUCT_NAME "${CANTORIA_NAME}"
        VERSION "${CANTORIA_VERSION}"
        COMPANY_NAME "${CANTORIA_MANUFACTURER}"
        COMPANY_WEBSITE "${CANTORIA_WEBSITE}"
        COMPANY_EMAIL "${CANTORIA_EMAIL}"
        # Named, not left to follow the target's name: the fuzzer build describes the plug-in on
        # a target of another name (cmake/PatchFramework.cmake).
        BUNDLE_ID "com.${CANTORIA_MANUFACTURER}.${CANTORIA_NAME}"
        PLUGIN_MANUFACTURER_CODE "${CANTORIA_MANUFACTURER_CODE}"
        PLUGIN_CODE "${CANTORIA_PLUGIN_CODE}"
        IS_SYNTH TRUE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        VST3_CATEGORIES Instrument Synth
        COPY_PLUGIN_AFTER_BUILD FALSE
        ${ARGN})
endfunction()

# Tests, tools and benchmarks link the compiled shared code `from` and need its headers and
# definitions too: `name` hands those on.
function(cantoria_add_api name from)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${from},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${from},COMPILE_DEFINITIONS>)
    target_link_libraries(${name} INTERFACE ${from})
endfunction()
