# Host-level tests: the built bundles loaded the way hosts load them.

# cantoria-tests-host is a small plug-in host made of the framework alone; it must not link
# `Cantoria`, so that it sees only what the bundles show. The framework library it links is the
# one the plug-in is built from (with its VST3 and LV2 hosting), not a copy of its own.
file(GLOB host_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
list(SORT host_test_sources)
add_executable(cantoria-tests-host ${host_test_sources})
target_compile_definitions(cantoria-tests-host PRIVATE
    CANTORIA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CANTORIA_VST3_BINARY_DIR="$<TARGET_FILE_DIR:Cantoria_VST3>"
    CANTORIA_LV2_BUNDLE_DIR="$<TARGET_FILE_DIR:Cantoria_LV2>"
    CANTORIA_VST3_PRESET_DIR="${CANTORIA_VST3_PRESET_DIR}"
    CANTORIA_VERSION="${CANTORIA_VERSION}")
target_link_libraries(cantoria-tests-host PRIVATE
    CantoriaFramework
    GTest::gtest
    juce::juce_recommended_config_flags)
target_compile_options(cantoria-tests-host PRIVATE ${CANTORIA_WARNINGS} -Wno-dangling-pointer)
# SlowOpen.cpp's open() must reach the plug-in modules the program loads.
target_link_options(cantoria-tests-host PRIVATE "LINKER:--export-dynamic-symbol=open")
target_link_libraries(cantoria-tests-host PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(cantoria-tests-host Cantoria_VST3 Cantoria_LV2 cantoria-make-presets)

# Each test loads, plays and destroys plug-ins for seconds: one entry per test runs them side
# by side.
cantoria_add_tests(host PROGRAM cantoria-tests-host SOURCES ${host_test_sources} EACH TEST)
# Every instance reads and may write the one controller map in the test home: the tests that
# put a FIFO or a slow disk there must not share it with instances of a test running beside them.
get_property(host_tests DIRECTORY PROPERTY TESTS)
list(FILTER host_tests INCLUDE REGEX "^host\\.HostedPlugin\\.")
if(host_tests)
    set_tests_properties(${host_tests} PROPERTIES RESOURCE_LOCK cantoria-host-home)
endif()

# A second host that shares no code with ours: Ardour's VST3 scanner.
set(CANTORIA_ARDOUR_VST3_SCANNER "/usr/lib/ardour7/ardour-vst3-scanner" CACHE FILEPATH "Ardour's VST3 scanner")
cantoria_add_tests(host NAME host.ArdourVst3Scanner
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/ardour_scan.sh" "${CANTORIA_ARDOUR_VST3_SCANNER}"
            "$<TARGET_FILE_DIR:Cantoria_VST3>/../.." "${CANTORIA_VERSION}"
    DEPENDS Cantoria_VST3
    TIMEOUT 120)

# One version number, reported alike by every format and tool.
cantoria_add_tests(host NAME host.Versions
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/versions.sh" "${CANTORIA_VERSION}"
            "$<TARGET_FILE_DIR:Cantoria_LV2>" "$<TARGET_FILE:cantoria-render>"
    DEPENDS Cantoria_LV2 cantoria-render
    TIMEOUT 60)
