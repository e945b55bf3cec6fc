#!/bin/sh
# Refreshes the README's pictures of the editor: builds the editor test program, runs its
# snapshot tests (which paint both pages, the on-screen keyboard with the computer keys'
# letters and the computer keyboard's layout, without a screen) and copies them into docs/. Usage: make_screenshots.sh [repo-root] [build-dir]   (default build/release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
build=${2:-$root/build/release}

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target cantoria-tests-editor
"$build/tests/cantoria-tests-editor" \
    --gtest_filter='EditorSnapshots.BothPagesAndTheSidePanelAtDesignSize:ComputerKeysLayout.TheOnScreenKeyboardMarksTheLiveKeys:ComputerKeysLayout.PictureOfTheLayoutForTheReadme' > /dev/null

mkdir -p "$root/docs"
for picture in editor-organ editor-effect keyboard-letters computer-keyboard; do
    # Without time stamps, so an unchanged editor gives unchanged files.
    /usr/bin/convert "$build/snapshots/$picture.png" -strip -define png:exclude-chunks=date,time,tIME \
        "PNG24:$root/docs/$picture.png"
    if command -v optipng > /dev/null; then optipng -quiet -o2 -strip all "$root/docs/$picture.png"; fi
    echo "docs/$picture.png"
done
