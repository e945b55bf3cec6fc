#!/usr/bin/env bash
# Checks the downloads in DIST the way their users meet them: the checksums, the Windows
# installer under wine, the Debian package in a fresh Debian 12 root, the tarball in a scratch
# home. A check whose tool is missing says "skip"; any failure fails the whole.
#
# Usage: tools/release/check-release.sh [DIST_DIR]     (default: dist)
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/tools/release"
dist="$(cd "${1:-$root/dist}" && pwd)"
work="$root/build/release-test"
mkdir -p "$work"
version="$(sed -n 's/^set(CANTORIA_VERSION "\([^"]*\)")$/\1/p' "$root/cmake/Identity.cmake")"
failed=0

section() {
    local name="$1"; shift
    echo "== $name"
    "$@"
    local rc=$?
    if [ $rc -eq 77 ]; then
        echo "   (skipped)"
    elif [ $rc -ne 0 ]; then
        echo "FAIL $name"
        failed=1
    fi
}

checksums() { (cd "$dist" && sha256sum --quiet -c SHA256SUMS) && echo "ok   every file matches SHA256SUMS"; }

names() {
    local missing=0
    for f in "Cantoria-$version-windows-x64.exe" "Cantoria-$version-windows.zip" "cantoria_${version}_amd64.deb" \
             "cantoria-$version-linux-x86_64.tar.gz" "Cantoria-$version-guide.html"; do
        if [ -s "$dist/$f" ]; then echo "ok   $f"; else echo "FAIL missing $f"; missing=1; fi
    done
    return $missing
}

section "downloads named with version $version" names
section "checksums" checksums
section "Windows installer under wine" "$here/windows/test-installer.sh" \
    "$dist/Cantoria-$version-windows-x64.exe" "$root/build/windows" "$work/windows"
section "Debian package in a fresh Debian 12 root" "$here/linux/test-deb.sh" \
    "$dist/cantoria_${version}_amd64.deb" "$work"
section "portable tarball in a scratch home" "$here/linux/test-tarball.sh" \
    "$dist/cantoria-$version-linux-x86_64.tar.gz" "$version"

if [ $failed -ne 0 ]; then
    echo "release-check: some checks failed"
    exit 1
fi
echo "release-check: every download installs, plays and uninstalls cleanly"
