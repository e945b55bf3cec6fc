# The documents' facts that the tree can check. Included by tests/CMakeLists.txt.
cantoria_add_tests(tools NAME tools.ArchitectureNamesEveryFolder
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/check-folders.sh" "${CMAKE_SOURCE_DIR}"
    TIMEOUT 30)
