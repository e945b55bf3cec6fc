#!/usr/bin/env bash
# The engine's tests on 32-bit x86, compiled as the 32-bit Windows module compiles the engine:
# builds them (platforms/x86-32/build.sh) and runs them natively, or under qemu-i386 where this
# machine cannot run 32-bit programs. Exits 77, skipped, when neither the build nor a run is
# possible here (the multilib compilers or qemu-user missing).
#
# Usage: platforms/x86-32/check.sh [BUILD_DIR] [GTEST_FILTER]     (default: build/x86-32)
# Natively every test runs. Emulation is some twenty times slower, and the whole program would
# take ten minutes there: by default it then runs the voices (the SSE2 kernel against the
# per-sample reference, bit for bit) and the bank decoder (32-bit sizes and offsets).
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/x86-32}"
emulated_suites="Voices.*:RksDecoder.*"

"$root/platforms/x86-32/build.sh" "$build" || exit $?

if "$build/x86-32-probe" > /dev/null 2>&1; then
    filter="${2:-*}"
else
    filter="${2:-$emulated_suites}"
fi
exec "$root/platforms/x86-32/run.sh" "$build" cantoria-tests-engine "--gtest_filter=$filter"
