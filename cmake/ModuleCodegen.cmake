# How the Windows modules' code is generated: by the module builds (platforms/windows) and by the
# 32-bit engine build (platforms/x86-32), whose tests and timing speak for the 32-bit module only as
# long as both compile the engine alike. Include after project() and before any target; call
# cantoria_module_engine_options() after cantoria_add_sound_libraries().

# -O2 rather than the framework's -O3: the module is as fast and the cross build much shorter.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# Every processor a 32-bit host still runs on has SSE2. With it the float arithmetic runs in SSE
# registers rather than the x87 unit's extended precision, so the voice kernels and the
# per-sample reference round alike, and the voices render four samples at once.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_options(-msse2 -mfpmath=sse)
endif()

function(cantoria_module_engine_options)
    # Windows promises only 16-byte stack alignment and GCC spills AVX registers with aligned
    # moves as if it were 32 or 64: the assembler turns every such move of the voice kernels
    # unaligned.
    target_compile_options(cantoria-engine PRIVATE -Wa,-muse-unaligned-vector-move)
endfunction()
