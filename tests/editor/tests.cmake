# Editor tests that need a screen run under a virtual X server (xvfb-run).
# Included by tests/CMakeLists.txt after the per-layer test programs exist.
find_program(CANTORIA_XVFB_RUN xvfb-run)

if(TARGET cantoria-tests-editor AND TARGET Cantoria_Standalone)
    # `make test` builds the app the smoke test starts.
    add_dependencies(cantoria-tests-editor Cantoria_Standalone)
endif()

if(CANTORIA_XVFB_RUN AND TARGET Cantoria_Standalone)
    add_test(NAME editor.standalone_smoke
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/standalone_smoke.sh"
                "$<TARGET_FILE:Cantoria_Standalone>" "${CMAKE_BINARY_DIR}/snapshots")
    set_tests_properties(editor.standalone_smoke PROPERTIES LABELS editor TIMEOUT 120)
endif()

if(CANTORIA_XVFB_RUN AND TARGET cantoria-tests-editor)
    add_test(NAME editor.pointer_on_display
        COMMAND "${CANTORIA_XVFB_RUN}" -a -s "-screen 0 1280x1024x24"
                "$<TARGET_FILE:cantoria-tests-editor>" "--gtest_filter=PointerOnControls.*")
    set_tests_properties(editor.pointer_on_display PROPERTIES
        LABELS editor TIMEOUT 120
        ENVIRONMENT "CANTORIA_EDITOR_DISPLAY_TESTS=1")
endif()
