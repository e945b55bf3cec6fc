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
