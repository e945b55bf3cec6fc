#!/usr/bin/env bash
# Builds and runs every benchmark program, printing its figures.
# Usage: tools/run-benchmarks.sh BUILD_DIR
set -euo pipefail
# The editor and standalone figures need a screen: a virtual one where there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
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

# The standalone application left idle with its window shown: its whole CPU share over 30 s
# (CANTORIA_BENCH_IDLE_SECONDS shortens it), read from the kernel's count of its ticks.
echo "== standalone idle"
cmake --build "$build" -j "$(nproc)" --target Cantoria_Standalone
app=$(find "$build" -path "*/Standalone/*" -type f -perm -u+x -name "Cantoria*" | head -n 1)
if [ -z "${DISPLAY:-}" ] || [ -z "$app" ]; then
    echo "standalone idle skipped (no display or no application)"
else
    seconds=${CANTORIA_BENCH_IDLE_SECONDS:-30}
    "$app" > /dev/null 2>&1 &
    pid=$!
    sleep 5 # it opens its window and settles
    ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    kill "$pid"
    wait "$pid" 2> /dev/null || true
    awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN {
        share = 100 * t / hz / s
        printf "  standalone idle, window shown, %d s: %.2f %% core (target <= 0.5 %%, plus its audio)%s\n", s, share, share <= 0.5 ? "  met" : "  MISSED" }'
fi
