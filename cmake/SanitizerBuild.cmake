# A clang build of the engine, effects and processor (not the editor, not the plug-in
# formats) with one sanitizer, plus only the tests that need it:
#   realtime -> cantoria-tests-realtime (tests/realtime), RealtimeSanitizer on the audio path
#   thread   -> cantoria-tests-threads  (tests/threads), ThreadSanitizer
#   fuzzer   -> one libFuzzer program per tests/fuzz/fuzz_*.cpp, with AddressSanitizer and UBSan

if(CANTORIA_SANITIZER STREQUAL "realtime")
    set(sanitizer_flags -fsanitize=realtime)
    set(sanitizer_link -fsanitize=realtime)
elseif(CANTORIA_SANITIZER STREQUAL "thread")
    set(sanitizer_flags -fsanitize=thread)
    set(sanitizer_link -fsanitize=thread)
elseif(CANTORIA_SANITIZER STREQUAL "fuzzer")
    set(sanitizer_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
    set(sanitizer_link -fsanitize=address,undefined)
else()
    message(FATAL_ERROR "CANTORIA_SANITIZER must be realtime, thread or fuzzer")
endif()

# clang 22 rejects a template constructor in JUCE 7.0.5's plug-in instance header unless
# template bodies are parsed late.
# -O1 with line tables keeps reports readable and the framework quick to compile.
add_compile_options(${sanitizer_flags} -O1 -gline-tables-only -fno-omit-frame-pointer
    -fdelayed-template-parsing -Wno-delayed-template-parsing-in-cxx20 -Wno-deprecated)
add_link_options(${sanitizer_link})

# The sound core and the shell without the editor, described as for every other build. The
# framework's modules are compiled once, into CantoriaFramework; the shell is CantoriaCore, and
# the test programs take its headers.
cantoria_add_sound_libraries()
cantoria_add_framework(CantoriaFramework)
add_library(CantoriaCore STATIC)
cantoria_add_shell(CantoriaCore HEADLESS)
target_compile_definitions(CantoriaCore PUBLIC
    CANTORIA_SANITIZER_${CANTORIA_SANITIZER}=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JucePlugin_Name="Cantoria")
target_link_libraries(CantoriaCore PUBLIC CantoriaFramework)

cantoria_add_api(CantoriaCoreApi CantoriaCore)

set(test_home "${CMAKE_BINARY_DIR}/test-home")

if(CANTORIA_SANITIZER STREQUAL "fuzzer")
    file(GLOB fuzz_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp")
    foreach(source IN LISTS fuzz_sources)
        get_filename_component(name "${source}" NAME_WE)
        add_executable(${name} "${source}")
        target_link_libraries(${name} PRIVATE CantoriaCoreApi)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_compile_definitions(${name} PRIVATE CANTORIA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    endforeach()
    include("${CMAKE_CURRENT_LIST_DIR}/PatchFramework.cmake") # the VST3 fuzz target's wrapper
    return()
endif()

find_package(GTest REQUIRED)
enable_testing()

if(CANTORIA_SANITIZER STREQUAL "realtime")
    set(layer realtime)
else()
    set(layer threads)
endif()

file(GLOB layer_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/*.cpp")
if(layer_sources)
    list(SORT layer_sources)
    set(target cantoria-tests-${layer})
    add_executable(${target} ${layer_sources}
        "${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp"
        "${CMAKE_SOURCE_DIR}/tests/common/TestSupport.cpp")
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/tests/common")
    target_link_libraries(${target} PRIVATE CantoriaCoreApi GTest::gtest)
    target_compile_definitions(${target} PRIVATE CANTORIA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # Each test drives threads against each other for a while: one entry per test.
    cantoria_add_tests(${layer} PROGRAM ${target} SOURCES ${layer_sources} EACH TEST TIMEOUT 900
        ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 suppressions=${CMAKE_SOURCE_DIR}/tests/threads/tsan.supp")
endif()

cantoria_add_area_targets()
