#!/usr/bin/env bash
# Runs the Windows installer silently under wine64 in a fresh prefix, as a player would, and
# checks: every file is where Windows hosts look, the installed 64-bit module loads and plays
# in our own VST3 test host from there, and the silent uninstall leaves nothing of ours behind
# while the player's own presets and controller map stay.
#
# Usage: test-installer.sh SETUP.exe WINDOWS_BUILD_DIR [WORK_DIR]
# Prints "skip" and exits 77 when wine64 is not installed.
set -uo pipefail

setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="$(cd "$2" && pwd)"
work="${3:-build/release-test}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
host="$build/x86_64/cantoria-vst3-host.exe"

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "skip Windows installer test: wine64 is not installed"; exit 77; }
[ -f "$host" ] || { echo "FAIL our Windows VST3 host is not built ($host)"; exit 1; }

export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=-all
export WINESERVER=/usr/lib/wine/wineserver64
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

status=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; status=1; }
check() { local message="$1"; shift; if "$@"; then ok "$message"; else fail "$message"; fi; }
stop_wineserver() { "$WINESERVER" -k 2> /dev/null || true; }
trap stop_wineserver EXIT

# Wine links the user's Documents and Desktop to the Linux home: a scratch home keeps the test
# out of the real one, and real folders in their place make the prefix look like Windows.
export HOME="$work/home"
rm -rf "$WINEPREFIX" "$HOME"
mkdir -p "$HOME"
"$wine" wineboot --init > /dev/null 2>&1
"$WINESERVER" -w

c="$WINEPREFIX/drive_c"
user_dir="$(find "$c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
find "$user_dir" -maxdepth 1 -type l | while read -r link; do rm "$link" && mkdir "$link"; done
appdata="$user_dir/AppData/Roaming/Brasswick/Cantoria"
documents="$user_dir/Documents"
[ -d "$documents" ] || documents="$user_dir/My Documents"

# What the player already has: a preset and a controller map of their own, and a preset they
# saved into the factory folder. None of it may go.
mkdir -p "$appdata/Presets" "$documents/VST3 Presets/Brasswick/Cantoria"
echo '<?xml version="1.0"?><MIDIMAP/>' > "$appdata/MIDIMAP"
echo 'mine' > "$appdata/Presets/Mine.preset"
echo 'mine' > "$documents/VST3 Presets/Brasswick/Cantoria/My Own.vstpreset"

listing() { (cd "$c" && find . -path ./windows -prune -o -print | LC_ALL=C sort); }
before="$(listing)"

timeout 300 "$wine" "$setup" /S > "$work/setup.log" 2>&1
"$WINESERVER" -w

bundle64="$c/Program Files/Common Files/VST3/Cantoria.vst3"
bundle32="$c/Program Files (x86)/Common Files/VST3/Cantoria.vst3"
presets="$documents/VST3 Presets/Brasswick/Cantoria"
for bundle in "$bundle64" "$bundle32"; do
    check "bundle with both modules in ${bundle#"$c/"}" \
        test -f "$bundle/Contents/x86_64-win/Cantoria.vst3" -a -f "$bundle/Contents/x86-win/Cantoria.vst3"
done
factory="$(find "$presets" -name '*.vstpreset' ! -name 'My Own.vstpreset' | wc -l)"
check "$factory factory presets in Documents\\VST3 Presets\\Brasswick\\Cantoria" test "$factory" -ge 1
check "the guide and the uninstaller in Program Files\\Brasswick\\Cantoria" \
    test -f "$c/Program Files/Brasswick/Cantoria/Cantoria Guide.html" -a -f "$c/Program Files/Brasswick/Cantoria/Uninstall Cantoria.exe"

# The installed module, loaded and played by our host from where the installer put it.
log="$work/installed-host.log"
timeout 300 "$wine" "$host" 'C:\Program Files\Common Files\VST3\Cantoria.vst3' > "$log" 2>&1
rc=$?
sed 's/^/     /' "$log"
check "the installed 64-bit module loads and plays in our VST3 host" \
    sh -c "[ $rc -eq 0 ] && grep -q '^[0-9]* passed, 0 failed' '$log'"
"$WINESERVER" -w

timeout 300 "$wine" "$c/Program Files/Brasswick/Cantoria/Uninstall Cantoria.exe" /S > "$work/uninstall.log" 2>&1
"$WINESERVER" -w
# The uninstaller runs from a copy in the temporary folder; give it a moment to finish.
for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -e "$c/Program Files/Brasswick" ] || break
    sleep 1
done

check "the player's controller map and presets stay" \
    test -f "$appdata/MIDIMAP" -a -f "$appdata/Presets/Mine.preset" -a -f "$presets/My Own.vstpreset"
after="$(listing)"
# The host run above writes the controller map and the framework's caches: not the installer's.
left="$(comm -13 <(echo "$before") <(echo "$after") \
    | grep -v -e '^\./users/[^/]*/AppData/' -e '^\./users/[^/]*/Temp' || true)"
check "uninstall leaves nothing of ours${left:+: $(echo "$left" | head -n 8 | tr '\n' ' ')}" test -z "$left"
gone="$(comm -23 <(echo "$before") <(echo "$after"))"
check "uninstall removes nothing that was there before${gone:+: $(echo "$gone" | head -n 8 | tr '\n' ' ')}" test -z "$gone"

exit $status
