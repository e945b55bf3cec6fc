# bench_instances_vst3: the instance figures through the built VST3 module, loaded by the
# framework's own hosting classes. Like tests/host it must not link `Cantoria`, so that it
# sees only what the bundle shows; it compiles its own copy of JUCE's modules.
juce_add_console_app(bench_instances_vst3 PRODUCT_NAME "bench_instances_vst3")
target_sources(bench_instances_vst3 PRIVATE "${CMAKE_CURRENT_LIST_DIR}/HostedInstances.cpp")
target_compile_definitions(bench_instances_vst3 PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    CANTORIA_BENCH_HOME="${CMAKE_BINARY_DIR}/test-home-bench"
    CANTORIA_VST3_BINARY_DIR="$<TARGET_FILE_DIR:Cantoria_VST3>")
target_link_libraries(bench_instances_vst3 PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags)
target_compile_options(bench_instances_vst3 PRIVATE ${CANTORIA_WARNINGS} -Wno-dangling-pointer)
set_target_properties(bench_instances_vst3 PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(bench_instances_vst3 Cantoria_VST3)

# bench_instances prints these figures beside its own, from a fresh process.
add_dependencies(bench_instances bench_instances_vst3)
target_compile_definitions(bench_instances PRIVATE CANTORIA_HOSTED_BENCH="$<TARGET_FILE:bench_instances_vst3>")
