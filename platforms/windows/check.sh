#!/usr/bin/env bash
# Checks the Windows modules: format, export and import tables of both, and our VST3 host on
# the 64-bit one under wine64. The 32-bit module cannot run here (these kernels have 32-bit
# execution switched off), so its static checks stand for it.
# Skips, with exit code 0, when the MinGW-w64 cross toolchain is not installed.
#
# Usage: platforms/windows/check.sh [BUILD_DIR]        (default: build/windows)
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/windows}"
tests="$root/platforms/windows/tests"

for compiler in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix; do
    if ! command -v "$compiler" > /dev/null; then
        echo "Windows checks skipped: the MinGW-w64 cross toolchain is not installed" \
             "(platforms/windows/build.sh installs it)."
        exit 0
    fi
done

# Brings the modules up to date with the sources; quick when nothing changed.
"$root/platforms/windows/build.sh" "$build" || { echo "windows: 0 passed, 1 failed (build)"; exit 1; }
build="$(cd "$build" && pwd)"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# Runs one check script; a script that stops without saying FAIL still counts as a failure.
step() {
    local out rc
    out="$("$@" 2>&1)"
    rc=$?
    printf '%s\n' "$out" | tee -a "$log"
    if [ $rc -ne 0 ] && ! grep -q '^FAIL ' <<< "$out"; then
        echo "FAIL $(basename "$1") stopped with exit code $rc" | tee -a "$log"
    fi
}

for arch in x86 x86_64; do
    case "$arch" in x86) folder=x86-win ;; x86_64) folder=x86_64-win ;; esac
    module="$build/Cantoria.vst3/Contents/$folder/Cantoria.vst3"
    step "$tests/check-dll-exports.sh" "$arch" "$module"
    step "$tests/check-dll-imports.sh" "$arch" "$module"
done
echo "skip 32-bit module under wine: this machine cannot run 32-bit code; the static checks above stand"

step "$tests/run-host.sh" "$build"

passed="$(grep -c '^ok ' "$log")"
failed="$(grep -c '^FAIL ' "$log")"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
