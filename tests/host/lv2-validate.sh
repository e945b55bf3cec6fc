#!/usr/bin/env bash
# Runs Debian's lv2_validate (lv2-dev, with sordi's sord_validate) over the built LV2 bundle.
# Usage: lv2-validate.sh BUNDLE. Exits 77 (skipped) when the tools are not installed.
#
# One finding is accepted: lv2:portProperty (toggled, enumeration) on the switch parameters.
# The LV2 vocabulary gives that property to ports only, but hosts (the framework's own LV2
# host among them) read it on parameters to show a switch as a switch.
set -euo pipefail
bundle="$1"
if ! command -v lv2_validate > /dev/null || ! command -v sord_validate > /dev/null; then
    echo "lv2_validate or sord_validate is not installed (packages lv2-dev, sordi): skipped"
    exit 77
fi

output="$(lv2_validate "$bundle"/*.ttl 2>&1 || true)"
# Each finding is a line "error: ..." or "warning: ..." and three indented lines.
findings="$(awk '
    /^(error|warning):/ { if (f != "") print f; f = $0; next }
    /^       / && f != "" { f = f " |" $0; next }
    { if (f != "") print f; f = "" }
    END { if (f != "") print f }' <<< "$output")"
unexpected="$(grep -v -E 'not in domain <http://lv2plug.in/ns/lv2core#Port>.*lv2core#portProperty' <<< "$findings" || true)"
accepted=$(( $(grep -c . <<< "$findings" || true) - $(grep -c . <<< "$unexpected" || true) ))

if [ -n "$unexpected" ]; then
    echo "$unexpected"
    echo "FAIL lv2_validate: $(grep -c . <<< "$unexpected") findings ($accepted accepted portProperty findings not counted)"
    exit 1
fi
echo "ok   lv2_validate: no findings but the $accepted accepted portProperty ones"
