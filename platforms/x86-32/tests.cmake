# The engine's tests built for 32-bit x86 as the 32-bit Windows module compiles the engine
# (platforms/x86-32, in this build's folder), run natively or under qemu-i386: the module's SSE2
# kernel must give the per-sample reference's bits there too. The script builds them first;
# skipped where the multilib compilers or a way to run 32-bit programs are missing.
cantoria_add_tests(engine32 NAME engine32.EngineOn32BitX86
    COMMAND "${CMAKE_SOURCE_DIR}/platforms/x86-32/check.sh" "${CMAKE_BINARY_DIR}/x86-32"
    TIMEOUT 1200)
# It compiles with two jobs before it runs.
set_tests_properties(engine32.EngineOn32BitX86 PROPERTIES PROCESSORS 2)
