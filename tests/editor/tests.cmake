# Editor tests that need a screen run under a virtual X server (xvfb-run). They are registered
# whatever is installed: without xvfb-run they report themselves skipped (exit code 77).
# Included by tests/CMakeLists.txt after the per-layer test programs exist.

if(TARGET cantoria-tests-editor AND TARGET Cantoria_Standalone)
    # `make test` builds the app the smoke test starts.
    add_dependencies(cantoria-tests-editor Cantoria_Standalone)
endif()

if(TARGET Cantoria_Standalone)
    cantoria_add_tests(editor NAME editor.standalone_smoke
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/standalone_smoke.sh"
                "$<TARGET_FILE:Cantoria_Standalone>" "${CMAKE_BINARY_DIR}/snapshots"
        DEPENDS Cantoria_Standalone
        TIMEOUT 120)
endif()

if(TARGET cantoria-tests-editor)
    cantoria_add_tests(editor NAME editor.pointer_on_display
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/on_display.sh"
                "$<TARGET_FILE:cantoria-tests-editor>" "--gtest_filter=PointerOnControls.*"
        TIMEOUT 120
        ENVIRONMENT "CANTORIA_EDITOR_DISPLAY_TESTS=1")
endif()
