#!/bin/sh
# Scans the built VST3 bundle with Ardour's scanner, a host that shares no code with ours,
# and checks what it reports: one instrument, no audio inputs, two outputs, one MIDI input.
# Usage: ardour_scan.sh SCANNER BUNDLE VERSION. Exits 77 (skipped) when the scanner is not installed.

scanner=$1
# The scanner finds the module from the bundle's own name: hand it a plain path.
bundle=$(cd "$2" 2>/dev/null && pwd)
version=$3

if [ ! -x "$scanner" ]; then
    echo "Ardour's VST3 scanner is not installed ($scanner): skipped"
    exit 77
fi
if [ -z "$bundle" ]; then
    echo "FAIL: no bundle at $2"
    exit 1
fi

# The scanner writes its cache, and the plug-in its controller map, into the home folders.
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

output=$(HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config" \
    LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 60 "$scanner" -v "$bundle" 2>&1)
status=$?
printf '%s\n' "$output"

if [ $status -ne 0 ]; then
    echo "FAIL: the scanner exited with status $status"
    exit 1
fi

failed=0
expect() {
    if ! printf '%s\n' "$output" | grep -q -- "$1"; then
        echo "FAIL: expected in the scanner's report: $1"
        failed=1
    fi
}

count=$(printf '%s\n' "$output" | grep -c '<VST3Info ')
if [ "$count" -ne 1 ]; then
    echo "FAIL: the scanner found $count plug-ins, expected exactly one"
    failed=1
fi

expect 'Found Plugin: Cantoria'
expect "name=\"Cantoria\" vendor=\"Brasswick\" category=\"Instrument|Synth\" version=\"$version\""
expect 'n_inputs="0" n_outputs="2"'
expect 'n_midi_inputs="1" n_midi_outputs="0"'

if [ $failed -eq 0 ]; then
    echo "PASS"
fi
exit $failed
