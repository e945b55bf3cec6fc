#!/usr/bin/env bash
# Checks that a Linux plug-in module exports exactly its format's entry points.
# Usage: check-exports.sh MODULE NAME...
set -euo pipefail
module="$1"; shift
expected="$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')"
actual="$(nm -D --defined-only "$module" | awk '{print $NF}' | LC_ALL=C sort | tr '\n' ' ')"
if [ "$actual" != "$expected" ]; then
    echo "FAIL $(basename "$module") exports: $actual"
    echo "     expected exactly: $expected"
    exit 1
fi
echo "ok   $(basename "$module") exports exactly: $actual"
