#!/usr/bin/env bash
# Builds and runs every benchmark program, printing its figures.
# Usage: tools/run-benchmarks.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
export HOME="$root/$build/test-home" XDG_CONFIG_HOME="$root/$build/test-home/.config"
mkdir -p "$HOME"
shopt -s nullglob
for source in "$root"/bench/*.cpp; do
    name=$(basename "$source" .cpp)
    cmake --build "$build" -j "$(nproc)" --target "$name"
    echo "== $name"
    "$build/bench/$name" --benchmark_counters_tabular=true
done

# The voice render of the 32-bit Windows module's engine, built for 32-bit x86 Linux with its
# code generation. Where 32-bit programs run only under emulation it says it cannot be measured.
echo "== bench_engine_x86_32"
status=0
"$root/platforms/x86-32/build.sh" "$build/x86-32" && "$root/platforms/x86-32/run.sh" "$build/x86-32" bench_engine_x86_32 || status=$?
if [ "$status" -eq 77 ]; then
    echo "bench_engine_x86_32 skipped"
elif [ "$status" -ne 0 ]; then
    exit "$status"
fi
