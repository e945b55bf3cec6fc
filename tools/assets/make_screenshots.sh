#!/bin/sh
# Refreshes the README's pictures of the editor: builds the editor test program, runs its
# snapshot test (which paints both pages without a screen) and copies the two pages into
# docs/. Usage: make_screenshots.sh [repo-root] [build-dir]   (default build/release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
build=${2:-$root/build/release}

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target cantoria-tests-editor
"$build/tests/cantoria-tests-editor" --gtest_filter='EditorSnapshots.BothPagesAndTheSidePanelAtDesignSize' > /dev/null

mkdir -p "$root/docs"
for page in organ effect; do
    # Without time stamps, so an unchanged editor gives unchanged files.
    /usr/bin/convert "$build/snapshots/editor-$page.png" -strip -define png:exclude-chunks=date,time,tIME \
        "PNG24:$root/docs/editor-$page.png"
    if command -v optipng > /dev/null; then optipng -quiet -o2 -strip all "$root/docs/editor-$page.png"; fi
    echo "docs/editor-$page.png"
done
