# Our VST3 test host for Windows: written against the VST3 interface headers alone, so that
# it sees the module exactly as a host does. Included by platforms/windows/CMakeLists.txt.
add_executable(cantoria-vst3-host "${CMAKE_CURRENT_LIST_DIR}/Vst3Host.cpp")
target_include_directories(cantoria-vst3-host PRIVATE
    "${CANTORIA_JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_options(cantoria-vst3-host PRIVATE ${CANTORIA_WARNINGS})
target_compile_definitions(cantoria-vst3-host PRIVATE CANTORIA_VERSION="${CANTORIA_VERSION}")
target_link_options(cantoria-vst3-host PRIVATE -municode ${CANTORIA_STATIC_RUNTIME})
target_link_libraries(cantoria-vst3-host PRIVATE user32 gdi32)
set_target_properties(cantoria-vst3-host PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CANTORIA_BUNDLE_DIR}/${CANTORIA_ARCH}")
