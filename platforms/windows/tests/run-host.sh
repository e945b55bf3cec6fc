#!/usr/bin/env bash
# Runs our VST3 test host on the 64-bit module under Debian's wine64, in a fresh prefix
# inside the build tree, without a display (and, when Xvfb is installed, once more with a
# virtual display so that the editor opens too). Afterwards the controller map must exist in
# the prefix's %APPDATA%\Brasswick\Cantoria.
# Usage: run-host.sh BUILD_DIR        (as left by platforms/windows/build.sh)
set -euo pipefail

build="$(cd "$1" && pwd)"
host="$build/x86_64/cantoria-vst3-host.exe"
bundle="$build/Cantoria.vst3"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINESERVER=/usr/lib/wine/wineserver64
export WINEARCH=win64
# No Mono or Gecko installer prompts in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64

status=0
check() { # check MESSAGE COMMAND...
    local message="$1"; shift
    if "$@"; then echo "ok   $message"; else echo "FAIL $message"; status=1; fi
}

stop_wineserver() { "$WINESERVER" -k 2> /dev/null || true; }
trap stop_wineserver EXIT

rm -rf "$WINEPREFIX"
# Nothing left over from a display session: the first run must be headless.
env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init > /dev/null 2>&1
"$WINESERVER" -w

windows_path() { echo "Z:${1//\//\\}"; }

run_host() { # run_host LABEL [PREFIX COMMAND...]
    local label="$1"; shift
    local log="$build/host-$label.log"
    local rc=0
    # A hung host must not hold up the test run.
    "$@" timeout 300 "$wine" "$host" "$(windows_path "$bundle")" > "$log" 2>&1 || rc=$?
    sed 's/^/     /' "$log"
    host_passed() { [ $rc -eq 0 ] && grep -q '^[0-9]* passed, 0 failed' "$log"; }
    check "64-bit module under wine64 ($label): our VST3 host's checks pass" host_passed
}

run_host headless env -u DISPLAY -u WAYLAND_DISPLAY

# The controller map file written on the first start, through the shell's AppData folder.
midimap_written() {
    local file
    file="$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Brasswick/Cantoria/MIDIMAP')"
    [ -n "$file" ] && [ "$(grep -o '<midi ' "$file" | wc -l)" -eq 29 ]
}
check "controller map written to %APPDATA%\\Brasswick\\Cantoria\\MIDIMAP with 29 entries" midimap_written

if command -v xvfb-run > /dev/null; then
    "$WINESERVER" -k 2> /dev/null || true
    "$WINESERVER" -w 2> /dev/null || true
    run_host display xvfb-run -a -s "-screen 0 1280x1024x24"
    check "64-bit module under wine64 (display): the editor opened" \
        grep -q '^ok   editor attaches' "$build/host-display.log"
else
    echo "skip 64-bit module under wine64 with a display: xvfb-run is not installed"
fi

exit $status
