#!/usr/bin/env bash
# Installs the Debian packages a make target needs, only those that are missing.
# Usage: tools/install-deps.sh GROUP...   (groups: build test banks assets windows release)
set -euo pipefail

packages_for() {
    case "$1" in
        build)
            echo cmake ninja-build g++ pkg-config ccache \
                 juce-modules-source juce-modules-source-data juce-tools \
                 libgtest-dev libgmock-dev libbenchmark-dev libfontconfig-dev ;;
        test)
            # clang-22 brings RealtimeSanitizer; Ardour's scanner is an independent VST3 host;
            # Xvfb runs the standalone app without a screen; lv2-dev's lv2_validate checks
            # the LV2 bundle's metadata against the LV2 schemas (with sordi's sord_validate); a
            # CJK font shows the standalone app's text taking letters from the system's fonts;
            # the multilib compilers build the engine for 32-bit x86, and qemu-user runs its
            # tests on machines that cannot run 32-bit programs themselves.
            echo clang-22 libclang-rt-22-dev xvfb xauth imagemagick lilv-utils ardour lv2-dev sordi \
                 fonts-wqy-microhei g++-multilib qemu-user ;;
        banks)
            echo fluidsynth fluid-soundfont-gm python3 python3-numpy python3-scipy python3-matplotlib ;;
        assets)
            echo povray povray-includes librsvg2-bin imagemagick optipng fontconfig fonttools \
                 python3-fonttools python3-shapely python3-pil fonts-roboto-unhinted ;;
        release)
            # makensis for the Windows installer; dpkg-dev's dpkg-shlibdeps and lintian for the
            # Debian package; debootstrap makes the fresh root its test installs into; the guide
            # is turned into HTML by python3-markdown.
            echo nsis lintian dpkg-dev debootstrap python3-markdown imagemagick ;;
        windows)
            # dpkg-dev fetches the libpng and libjpeg sources that are built for each target.
            echo g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev ;;
        *)
            echo "install-deps: unknown group '$1' (use build, test, banks, assets, windows or release)" >&2
            exit 2 ;;
    esac
}

missing=()
for group in "$@"; do
    for pkg in $(packages_for "$group"); do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
# Ardour is wanted only for its plug-in scanner: skip its recommended extras.
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
