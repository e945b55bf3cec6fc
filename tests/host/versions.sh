#!/usr/bin/env bash
# Every format and tool reports the one version from cmake/Identity.cmake: the LV2 bundle's
# lv2:minorVersion and lv2:microVersion (LV2 hosts show minor.micro) and doap:revision, and
# cantoria-render --version. (The VST3 factory's version is checked by the hosted tests.)
# Usage: versions.sh VERSION LV2_BUNDLE RENDER
set -uo pipefail
version="$1" bundle="$2" render="$3"
IFS=. read -r _ minor micro <<< "$version"
status=0
check() { local message="$1"; shift; if "$@"; then echo "ok   $message"; else echo "FAIL $message"; status=1; fi; }

check "LV2 minor version $minor" grep -q "lv2:minorVersion $minor ;" "$bundle/dsp.ttl"
check "LV2 micro version $micro" grep -q "lv2:microVersion $micro ;" "$bundle/dsp.ttl"
check "LV2 release $version" grep -q "doap:revision \"$version\"" "$bundle/dsp.ttl"
check "a release's LV2 minor version is even and not zero (hosts take others for development versions)" \
    test $(( minor % 2 )) -eq 0 -a "$minor" -ne 0
check "cantoria-render --version says $version" test "$("$render" --version)" = "cantoria-render $version"
exit $status
