#!/usr/bin/env bash
# Builds the Debian package (amd64) from the built formats.
# Usage: make-deb.sh VERSION STAGE DIST VST3_BUNDLE LV2_BUNDLE STANDALONE RENDER PRESET_DIR GUIDE_HTML
set -euo pipefail

version="$1" stage="$(realpath -m "$2")" dist="$(realpath -m "$3")" vst3="$4" lv2="$5" standalone="$6" render="$7"
presets="$8" guide="$9"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
package=cantoria
arch=amd64

rm -rf "$stage"
pkg="$stage/$package"
mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/lib/vst3" "$pkg/usr/lib/lv2" \
    "$pkg/usr/share/applications" "$pkg/usr/share/icons/hicolor/128x128/apps" \
    "$pkg/usr/share/man/man1" "$pkg/usr/share/doc/$package" \
    "$pkg/usr/share/vst3/presets/Brasswick/Cantoria" "$pkg/usr/share/lintian/overrides"

cp -R "$vst3" "$pkg/usr/lib/vst3/"
cp -R "$lv2" "$pkg/usr/lib/lv2/"
install -m 0755 "$standalone" "$pkg/usr/bin/cantoria"
install -m 0755 "$render" "$pkg/usr/bin/cantoria-render"
# VST3 hosts on Linux look for shared presets here.
install -m 0644 "$presets"/*.vstpreset "$pkg/usr/share/vst3/presets/Brasswick/Cantoria/"
install -m 0644 "$here/cantoria.desktop" "$pkg/usr/share/applications/cantoria.desktop"
"$here/make-icon.sh" "$root" "$pkg/usr/share/icons/hicolor/128x128/apps/cantoria.png"
for page in cantoria.1 cantoria-render.1; do
    gzip -9n < "$root/docs/man/$page" > "$pkg/usr/share/man/man1/$page.gz"
done
install -m 0644 "$guide" "$pkg/usr/share/doc/$package/guide.html"
install -m 0644 "$here/copyright" "$pkg/usr/share/doc/$package/copyright"
install -m 0644 "$here/lintian-overrides" "$pkg/usr/share/lintian/overrides/$package"

# A native package's changelog, in Debian's format, from the release's CHANGELOG entry.
date_rfc="$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")"
{
    echo "$package ($version) stable; urgency=medium"
    echo
    /usr/bin/python3 - "$root/CHANGELOG.md" "$version" <<'PY'
import re, sys, textwrap
text = open(sys.argv[1], encoding="utf-8").read()
entry = re.search(r"^## " + re.escape(sys.argv[2]) + r" .*?\n(.*?)(?=^## |\Z)", text, re.S | re.M)
for item in re.split(r"\n(?=- )", entry.group(1).strip()) if entry else []:
    words = " ".join(line.strip() for line in item[2:].splitlines())
    print(textwrap.fill(words, 78, initial_indent="  * ", subsequent_indent="    "))
PY
    echo
    echo " -- Brasswick <support@brasswick.example>  $date_rfc"
} | gzip -9n > "$pkg/usr/share/doc/$package/changelog.gz"

strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$pkg/usr/bin/cantoria" "$pkg/usr/bin/cantoria-render" \
    "$pkg/usr/lib/vst3/Cantoria.vst3/Contents/x86_64-linux/Cantoria.so" "$pkg/usr/lib/lv2/Cantoria.lv2/"*.so

find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -type f -exec chmod 0644 {} +
chmod 0755 "$pkg/usr/bin/"*

# Dependencies from the libraries the programs and modules link.
mkdir -p "$stage/src/debian"
cat > "$stage/src/debian/control" <<EOF
Source: $package

Package: $package
Architecture: $arch
EOF
# The framework opens the X11 libraries itself when a window opens (the editor, the standalone
# program), so no link step names them: they are listed by hand.
x11_deps="libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1"
deps="$(cd "$stage/src" && dpkg-shlibdeps -O -e"$pkg/usr/bin/cantoria" -e"$pkg/usr/bin/cantoria-render" \
    -e"$pkg/usr/lib/vst3/Cantoria.vst3/Contents/x86_64-linux/Cantoria.so" $(printf -- ' -e%s' "$pkg/usr/lib/lv2/Cantoria.lv2/"*.so) \
    2> "$stage/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')"
[ -n "$deps" ] || { cat "$stage/shlibdeps.log" >&2; echo "make-deb: no dependencies found" >&2; exit 1; }

size="$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)"
cat > "$pkg/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: Brasswick <support@brasswick.example>
Installed-Size: $size
Depends: $deps, $x11_deps
Section: sound
Priority: optional
Homepage: https://brasswick.example
Description: vintage electric chord organ (VST3, LV2 and standalone)
 Cantoria recreates a vintage electric chord organ from looped recordings.
 The lower half of the keyboard plays automatic chords (one key major, two
 keys minor, three keys as played) and the upper half plays the melody,
 with an envelope, a three-band equaliser, chorus, reverb and tremolo.
 .
 This package holds the VST3 and LV2 plug-ins, the standalone program
 "cantoria", the command-line renderer "cantoria-render" (MIDI file to
 WAV) and the factory presets.
EOF

(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

out="$dist/${package}_${version}_${arch}.deb"
find "$pkg" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" {} +
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$out" > /dev/null
echo "  $out"
