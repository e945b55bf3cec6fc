#!/usr/bin/env bash
# Unpacks the portable tarball and runs its install.sh in a scratch home, as a player would,
# then checks the installed files, plays the demo with the installed renderer, lists the
# installed LV2 plug-in, and uninstalls: the player's own files stay, nothing of ours does.
# Usage: test-tarball.sh TARBALL VERSION
set -uo pipefail

tarball="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
home="$scratch/home"
mkdir -p "$home/.config/Brasswick/Cantoria/Presets" "$home/.vst3/presets/Brasswick/Cantoria"
echo mine > "$home/.config/Brasswick/Cantoria/Presets/Mine.preset"
echo mine > "$home/.vst3/presets/Brasswick/Cantoria/My Own.vstpreset"

status=0
check() { local message="$1"; shift; if "$@"; then echo "ok   $message"; else echo "FAIL $message"; status=1; fi; }
as_player() { env -i PATH=/usr/bin:/bin HOME="$home" "$@"; }

tar -xzf "$tarball" -C "$scratch"
folder="$scratch/cantoria-$version-linux-x86_64"
before="$(cd "$home" && find . | LC_ALL=C sort)"

check "install.sh installs into the home folder" \
    sh -c "env -i PATH=/usr/bin:/bin HOME='$home' sh '$folder/install.sh' > '$scratch/install.log'"
check "VST3 and LV2 bundles, presets, programs and menu entry in place" test \
    -f "$home/.vst3/Cantoria.vst3/Contents/x86_64-linux/Cantoria.so" -a -f "$home/.lv2/Cantoria.lv2/manifest.ttl" \
    -a -x "$home/.local/bin/cantoria" -a -x "$home/.local/bin/cantoria-render" \
    -a -f "$home/.local/share/applications/cantoria.desktop"
check "factory presets beside the player's own" \
    sh -c "ls '$home/.vst3/presets/Brasswick/Cantoria/' | grep -c vstpreset | grep -qv '^1$'"
check "the installed renderer reports $version" \
    test "$(as_player "$home/.local/bin/cantoria-render" --version)" = "cantoria-render $version"
check "the installed renderer plays the demo" \
    sh -c "cd '$scratch' && env -i HOME='$home' '$home/.local/bin/cantoria-render' --rate 22050 --tail 0.5 -o demo.wav > /dev/null && test -s demo.wav"
if command -v lv2ls > /dev/null; then
    check "lv2ls finds the installed plug-in" \
        sh -c "LV2_PATH='$home/.lv2' lv2ls | grep -qx 'https://brasswick.example/plugins/cantoria'"
else
    echo "skip lv2ls: lilv-utils is not installed"
fi

check "install.sh --uninstall" \
    sh -c "env -i PATH=/usr/bin:/bin HOME='$home' sh '$folder/install.sh' --uninstall > /dev/null"
after="$(cd "$home" && find . | LC_ALL=C sort)"
# The renderer's run may create the player's data folder; that is theirs, not the installer's.
left="$(comm -13 <(echo "$before") <(echo "$after") | grep -v -e '^\./\.config' -e '^\./\.local$' -e '^\./\.local/bin$' \
    -e '^\./\.local/share$' -e '^\./\.local/share/applications$' -e '^\./\.local/share/icons' -e '^\./\.vst3$' -e '^\./\.lv2$' || true)"
check "nothing of ours is left${left:+: $(echo "$left" | head -n 5 | tr '\n' ' ')}" test -z "$left"
gone="$(comm -23 <(echo "$before") <(echo "$after"))"
check "the player's own files stay${gone:+ (gone: $(echo "$gone" | tr '\n' ' '))}" test -z "$gone"
exit $status
