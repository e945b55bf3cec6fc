#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root the way a player would (apt, which
# fetches its dependencies), then checks it from there: lv2ls lists the plug-in, every program
# and module finds its libraries, the renderer plays from the installed files, a VST3 host scans
# the installed bundle; lintian reads the package; removing it leaves none of its files.
#
# Usage: test-deb.sh PACKAGE.deb [WORK_DIR]
# Needs root (chroot) and a reachable Debian mirror; prints "skip" and exits 77 without them.
set -uo pipefail

deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="${2:-build/release-test}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
base="$work/bookworm-base"
root="$work/root"
status=0

ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; status=1; }
check() { local message="$1"; shift; if "$@"; then ok "$message"; else fail "$message"; fi; }

if [ "$(id -u)" -ne 0 ]; then echo "skip deb install test: needs root for chroot"; exit 77; fi
command -v debootstrap > /dev/null || { echo "skip deb install test: debootstrap is not installed"; exit 77; }

mirror="$(sed -n 's/^URIs: \(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2> /dev/null | head -n 1)"
mirror="${mirror:-http://deb.debian.org/debian}"

# The fresh root is made once and copied for every run.
if [ ! -f "$base/.complete" ]; then
    rm -rf "$base"
    if ! debootstrap --variant=minbase bookworm "$base" "$mirror" > "$work/debootstrap.log" 2>&1; then
        tail -n 5 "$work/debootstrap.log"
        echo "skip deb install test: could not make a Debian 12 root from $mirror"
        exit 77
    fi
    touch "$base/.complete"
fi

cleanup() {
    umount "$root/proc" 2> /dev/null || true
}
trap cleanup EXIT

rm -rf "$root"
cp -a "$base" "$root"
rm -f "$root/.complete"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/apt/apt.conf.d/99* "$root/etc/apt/apt.conf.d/" 2> /dev/null || true
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

in_root apt-get update -qq > "$work/apt.log" 2>&1
before="$(cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var -o -path ./root \) -prune -o -print | sort)"

check "apt installs the package with its dependencies" \
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
        >> "$work/apt.log" 2>&1
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lilv-utils >> "$work/apt.log" 2>&1

check "lv2ls lists the installed plug-in" \
    sh -c "chroot '$root' lv2ls | grep -qx 'https://brasswick.example/plugins/cantoria'"

missing="$(in_root sh -c 'for f in /usr/bin/cantoria /usr/bin/cantoria-render /usr/lib/vst3/Cantoria.vst3/Contents/x86_64-linux/Cantoria.so /usr/lib/lv2/Cantoria.lv2/*.so; do ldd "$f" | grep "not found"; done')"
check "every program and module finds its libraries${missing:+ (missing: $missing)}" test -z "$missing"

check "cantoria-render reports the package's version" \
    sh -c "chroot '$root' cantoria-render --version | grep -qx 'cantoria-render $(dpkg-deb -f "$deb" Version)'"
check "the installed renderer plays the demo" \
    sh -c "chroot '$root' /usr/bin/env HOME=/tmp cantoria-render --rate 22050 --tail 0.5 -o /tmp/demo.wav > /dev/null && test -s '$root/tmp/demo.wav'"
check "the factory presets are where VST3 hosts look" \
    sh -c "ls '$root'/usr/share/vst3/presets/Brasswick/Cantoria/*.vstpreset | wc -l | grep -qv '^0$'"
check "the menu entry and the man pages are installed" \
    test -f "$root/usr/share/applications/cantoria.desktop" -a -f "$root/usr/share/man/man1/cantoria-render.1.gz"

scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -x "$scanner" ]; then
    scan_home="$(mktemp -d)"
    if HOME="$scan_home" LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$root/usr/lib/vst3/Cantoria.vst3" \
        > "$work/scan.log" 2>&1 && grep -rqs 'name="Cantoria"' "$scan_home/.cache/ardour7"; then
        ok "Ardour's VST3 scanner finds the installed bundle"
    else
        fail "Ardour's VST3 scanner finds the installed bundle (see $work/scan.log)"
    fi
    rm -rf "$scan_home"
else
    echo "skip VST3 scan: Ardour's scanner is not installed (tools/install-deps.sh test)"
fi

if command -v lintian > /dev/null; then
    lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1
    rc=$?
    check "lintian reports no error or warning (remaining notes in $work/lintian.log)" test $rc -eq 0
fi

check "apt removes the package" \
    in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq cantoria lilv-utils >> "$work/apt.log" 2>&1
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -qq >> "$work/apt.log" 2>&1
after="$(cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var -o -path ./root \) -prune -o -print | sort)"
left="$(comm -13 <(echo "$before") <(echo "$after") | grep -v -e '^./etc/ld.so.cache$' -e '^./usr/share/mime' -e '^./usr/share/icons/hicolor/icon-theme.cache$' || true)"
check "nothing of the package is left after removal${left:+: $(echo "$left" | head -n 5 | tr '\n' ' ')}" test -z "$left"

cleanup
exit $status
