# The build machine's own GCC with Debian's multilib support, producing 32-bit x86 Linux
# programs. Linked statically, so that they need no 32-bit libraries where they run (natively
# or under qemu-i386).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)

# Debian's GCC builds position-independent executables by default, which on 32-bit x86 keeps a
# register for the global offset table; the Windows module's code has no such register, and the
# timing must see the kernels as the module compiles them.
set(CMAKE_C_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static -no-pie")
