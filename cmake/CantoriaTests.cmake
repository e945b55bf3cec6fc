# How every test is registered with ctest, in every build (the Linux build, the sanitizer
# builds, the tools): nothing calls add_test or gtest_discover_tests itself.
#
#   cantoria_add_tests(<area> PROGRAM <target> SOURCES <files...> [EACH TEST|SUITE]
#                      [EXCEPT <suite...>] [PREFIX <prefix>] [TIMEOUT <s>] [ENVIRONMENT <var=value...>])
#       A GoogleTest program: one ctest entry per suite (per test with EACH TEST) found in the
#       sources, named <prefix>.<suite>, plus a guard that fails when a test of the program is
#       in no entry. The suites are read from the sources when CMake configures, so that a
#       new file or suite registers without an edit here; EXCEPT leaves suites to an entry
#       of their own (one that needs a screen, say).
#   cantoria_add_tests(<area> NAME <name> COMMAND <command...> [DEPENDS <target...>]
#                      [TIMEOUT <s>] [ENVIRONMENT ...])
#       One command, usually a script that runs a tool over what DEPENDS builds.
#
# Every entry carries the label <area> (`ctest -L engine`, `make check AREA=engine`) and
# reports itself skipped, never failed, when it exits with 77: what a test does when a tool it
# needs is not installed. The build target tests-<area> builds every program of the area.
include_guard(GLOBAL)

set(CANTORIA_SKIP_EXIT_CODE 77)

function(cantoria_add_tests area)
    cmake_parse_arguments(arg "" "PROGRAM;NAME;EACH;PREFIX;TIMEOUT" "SOURCES;COMMAND;EXCEPT;ENVIRONMENT;DEPENDS" ${ARGN})
    if(NOT arg_PREFIX)
        set(arg_PREFIX ${area})
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 600)
    endif()

    set(names "")
    if(arg_PROGRAM)
        _cantoria_add_gtest_entries(${arg_PROGRAM} ${arg_PREFIX} "${arg_EACH}" "${arg_SOURCES}" "${arg_EXCEPT}" names)
        set_property(GLOBAL APPEND PROPERTY CANTORIA_TEST_PROGRAMS_${area} ${arg_PROGRAM})
    elseif(arg_NAME AND arg_COMMAND)
        add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
        set(names ${arg_NAME})
        set_property(GLOBAL APPEND PROPERTY CANTORIA_TEST_PROGRAMS_${area} ${arg_DEPENDS})
    else()
        message(FATAL_ERROR "cantoria_add_tests(${area}): give PROGRAM and SOURCES, or NAME and COMMAND")
    endif()

    set_tests_properties(${names} PROPERTIES
        LABELS ${area}
        TIMEOUT ${arg_TIMEOUT}
        SKIP_RETURN_CODE ${CANTORIA_SKIP_EXIT_CODE})
    if(arg_ENVIRONMENT)
        set_tests_properties(${names} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    set_property(GLOBAL APPEND PROPERTY CANTORIA_TEST_AREAS ${area})
endfunction()

# One entry per suite rather than per test: much of a test's time goes into starting its
# process (the editor's pictures and fonts, the shell), so a suite shares one start. Programs
# whose tests each take seconds of their own (the host tests) use EACH TEST.
function(_cantoria_add_gtest_entries program prefix each sources except out)
    set(suites "")
    set(tests "")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^TEST(_F|_P)? *\\( *[A-Za-z0-9_]+")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^TEST(_F|_P)? *\\( *([A-Za-z0-9_]+).*" "\\2" suite "${line}")
            list(APPEND suites "${suite}")
            # A test whose name is on the next line is missed here; the guard then says so.
            if(line MATCHES "^TEST(_F|_P)? *\\( *[A-Za-z0-9_]+ *, *([A-Za-z0-9_]+)")
                list(APPEND tests "${suite}.${CMAKE_MATCH_2}")
            endif()
        endforeach()
    endforeach()
    # A suite added to an existing file must register without a manual reconfigure.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
    list(REMOVE_DUPLICATES suites)
    list(SORT suites)
    list(REMOVE_DUPLICATES tests)
    list(SORT tests)

    if(each STREQUAL "TEST")
        set(entries ${tests})
    else()
        set(entries ${suites})
    endif()

    set(names "")
    set(covered "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "\\..*" "" suite "${entry}")
        if(suite IN_LIST except)
            continue()
        endif()
        if(each STREQUAL "TEST")
            # A parameterised test is named Instantiation/Suite.Test/N.
            set(filter "${entry}:*/${entry}/*")
        else()
            set(filter "${entry}.*:*/${entry}.*")
        endif()
        add_test(NAME ${prefix}.${entry} COMMAND ${program} "--gtest_filter=${filter}")
        list(APPEND names ${prefix}.${entry})
        list(APPEND covered ${filter})
    endforeach()
    foreach(suite IN LISTS except)
        list(APPEND covered "${suite}.*" "*/${suite}.*")
    endforeach()

    # Guards the scan above: a test that no entry runs fails here instead of vanishing.
    list(JOIN covered ":" covered)
    add_test(NAME ${prefix}.EveryTestBelongsToARegisteredSuite
             COMMAND ${program} "--gtest_filter=-${covered}" --gtest_list_tests)
    set_tests_properties(${prefix}.EveryTestBelongsToARegisteredSuite PROPERTIES FAIL_REGULAR_EXPRESSION "\n  [A-Za-z]")
    list(APPEND names ${prefix}.EveryTestBelongsToARegisteredSuite)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# After every test is registered: tests-<area> builds the programs of one area (what
# `make check AREA=<area>` builds before it runs them).
function(cantoria_add_area_targets)
    get_property(areas GLOBAL PROPERTY CANTORIA_TEST_AREAS)
    if(NOT areas)
        return()
    endif()
    list(REMOVE_DUPLICATES areas)
    foreach(area IN LISTS areas)
        get_property(programs GLOBAL PROPERTY CANTORIA_TEST_PROGRAMS_${area})
        add_custom_target(tests-${area})
        if(programs)
            add_dependencies(tests-${area} ${programs})
        endif()
    endforeach()
endfunction()
