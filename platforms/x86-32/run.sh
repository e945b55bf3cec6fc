#!/usr/bin/env bash
# Runs a program of the 32-bit x86 build: natively where this machine runs 32-bit x86 programs,
# otherwise under qemu-i386 (correct results, meaningless times: the voice timing notices and
# says so). Exits 77, skipped, when neither is possible.
#
# Usage: platforms/x86-32/run.sh BUILD_DIR PROGRAM [ARGS...]     (PROGRAM: a target of the build)
set -uo pipefail

build="$1"
program="$build/$2"
shift 2

if "$build/x86-32-probe" > /dev/null 2>&1; then
    exec "$program" "$@"
fi

if command -v qemu-i386 > /dev/null; then
    echo "(this machine cannot run 32-bit x86 programs itself: $(basename "$program") runs under qemu-i386)"
    exec qemu-i386 "$program" "$@"
fi

echo "skipped: this machine cannot run 32-bit x86 programs, and qemu-i386 is not installed" \
     "(tools/install-deps.sh test installs qemu-user)"
exit 77
