#!/usr/bin/env bash
# Builds the engine for 32-bit x86 Linux with the 32-bit Windows module's code generation
# (platforms/x86-32): the engine's test program and the voice timing, statically linked so that
# they run without 32-bit libraries, natively or under qemu-i386 (platforms/x86-32/run.sh).
# Idempotent and incremental; only the engine, its banks and these programs are compiled.
#
# Usage: platforms/x86-32/build.sh [BUILD_DIR]        (default: build/x86-32)
# Exits 77 when the compilers cannot build 32-bit programs (tools/install-deps.sh test
# installs g++-multilib). Environment: JOBS (default 2).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/x86-32}"
jobs="${JOBS:-2}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"

# Without the multilib packages g++ -m32 finds no 32-bit C library to link.
probe_dir="$(mktemp -d)"
trap 'rm -rf "$probe_dir"' EXIT
echo 'int main() { return 0; }' > "$probe_dir/probe.cpp"
if ! g++ -m32 -static -o "$probe_dir/probe" "$probe_dir/probe.cpp" > /dev/null 2>&1; then
    echo "32-bit x86 build skipped: g++ cannot link 32-bit programs here (tools/install-deps.sh test installs g++-multilib)"
    exit 77
fi

package_file() { # package_file PACKAGE PATTERN: the first file of PACKAGE matching PATTERN
    dpkg -L "$1" | grep "$2" | sed -n 1p
}

if [ ! -f "$build/build.ninja" ]; then
    launcher=()
    command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root/platforms/x86-32" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/platforms/x86-32/toolchain-i686-linux.cmake" "${launcher[@]}" \
        -DCANTORIA_JUCE_CMAKE_DIR="$(dirname "$(package_file juce-modules-source '/JUCEUtils.cmake$')")" \
        -DCANTORIA_JUCEAIDE="$(package_file juce-modules-source '/juceaide$')" \
        -DCANTORIA_WARNINGS_AS_ERRORS="${CANTORIA_WARNINGS_AS_ERRORS:-OFF}" > /dev/null
fi

cmake --build "$build" -j "$jobs" --target cantoria-tests-engine bench_engine_x86_32 x86-32-probe
