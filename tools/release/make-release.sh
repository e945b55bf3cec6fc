#!/usr/bin/env bash
# Builds every download of a release into dist/: the Windows installer and a zip of the same
# files, the Debian package, the portable Linux tarball, the user guide as HTML, and SHA-256
# checksums. Each file is named with the version from cmake/Identity.cmake.
#
# Usage: tools/release/make-release.sh [DIST_DIR]     (default: dist)
# Environment: BUILD (the Linux build folder, default build/release), WINDOWS_BUILD (default
# build/windows), JOBS.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/tools/release"
dist="${1:-$root/dist}"
build="${BUILD:-$root/build/release}"
windows_build="${WINDOWS_BUILD:-$root/build/windows}"
jobs="${JOBS:-$(nproc)}"

"$root/tools/install-deps.sh" build windows release

version="$(sed -n 's/^set(CANTORIA_VERSION "\([^"]*\)")$/\1/p' "$root/cmake/Identity.cmake")"
[ -n "$version" ] || { echo "make-release: no version in cmake/Identity.cmake" >&2; exit 1; }
if ! grep -q "^## $version " "$root/CHANGELOG.md"; then
    echo "make-release: CHANGELOG.md has no entry for $version" >&2
    exit 1
fi

# Every file's time is the last commit's, so that two releases of one commit are identical.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2> /dev/null || date +%s)}"

echo "Building the Linux formats and the renderer..."
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$jobs" --target Cantoria_VST3 Cantoria_LV2 Cantoria_Standalone cantoria-render \
    cantoria-make-presets > /dev/null
echo "Building the Windows modules..."
"$root/platforms/windows/build.sh" "$windows_build" > /dev/null

stage="$build/release-stage"
rm -rf "$stage" "$dist"
mkdir -p "$stage" "$dist"

# The guide, one self-contained HTML file for every package.
/usr/bin/python3 "$here/guide-html.py" "$root/docs/guide.md" "$stage/guide.html" "$version"

linux_vst3="$build/Cantoria_artefacts/Release/VST3/Cantoria.vst3"
linux_lv2="$build/Cantoria_artefacts/Release/LV2/Cantoria.lv2"
standalone="$build/Cantoria_artefacts/Release/Standalone/Cantoria"
render="$build/tools/render/cantoria-render"
presets="$build/presets/vst3"
for f in "$linux_vst3" "$linux_lv2" "$standalone" "$render" "$presets"; do
    [ -e "$f" ] || { echo "make-release: missing build output $f" >&2; exit 1; }
done

# --------------------------------------------------------------------------------------------
echo "Windows installer and zip..."
win="$stage/windows"
mkdir -p "$win/presets"
cp -R "$windows_build/Cantoria.vst3" "$win/"
cp "$presets"/*.vstpreset "$win/presets/"
cp "$stage/guide.html" "$win/Cantoria Guide.html"
cp "$root/LICENSE" "$win/LICENSE.txt"
python3 "$here/windows/file-lists.py" "$win" > "$win/files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$win" \
    -DOUTFILE="$dist/Cantoria-$version-windows-x64.exe" "$here/windows/cantoria.nsi"
python3 "$here/zip-folder.py" "$win" "Cantoria-$version-windows" "$dist/Cantoria-$version-windows.zip" \
    --exclude files.nsh

# --------------------------------------------------------------------------------------------
echo "Debian package..."
"$here/linux/make-deb.sh" "$version" "$stage/deb" "$dist" \
    "$linux_vst3" "$linux_lv2" "$standalone" "$render" "$presets" "$stage/guide.html"

# --------------------------------------------------------------------------------------------
echo "Portable tarball..."
tarname="cantoria-$version-linux-x86_64"
tardir="$stage/$tarname"
mkdir -p "$tardir/presets"
cp -R "$linux_vst3" "$linux_lv2" "$tardir/"
cp "$standalone" "$tardir/cantoria"
cp "$render" "$tardir/cantoria-render"
cp "$presets"/*.vstpreset "$tardir/presets/"
cp "$stage/guide.html" "$tardir/guide.html"
cp "$root/LICENSE" "$tardir/LICENSE"
cp "$here/linux/install.sh" "$tardir/install.sh"
cp "$here/linux/cantoria.desktop" "$tardir/cantoria.desktop"
"$here/linux/make-icon.sh" "$root" "$tardir/cantoria.png"
strip --strip-unneeded "$tardir/cantoria" "$tardir/cantoria-render" \
    "$tardir/Cantoria.vst3/Contents/x86_64-linux/Cantoria.so" "$tardir/Cantoria.lv2/"*.so
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -C "$stage" -czf "$dist/$tarname.tar.gz" "$tarname"

cp "$stage/guide.html" "$dist/Cantoria-$version-guide.html"

(cd "$dist" && sha256sum -- * > SHA256SUMS)
echo
echo "Release $version in $dist:"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{ printf "  %-48s %10d bytes\n", $NF, $5 }')
