#!/usr/bin/env bash
# Cross-compiles the Windows VST3 modules (32-bit x86 and 64-bit x86-64) with Debian's
# MinGW-w64 compilers. Idempotent and incremental: a second run only rebuilds what changed.
#
# Usage: platforms/windows/build.sh [BUILD_DIR]        (default: build/windows)
# Output: BUILD_DIR/Cantoria.vst3/Contents/{x86-win,x86_64-win}/Cantoria.vst3
#         BUILD_DIR/{x86,x86_64}/cantoria-vst3-host.exe (our test host)
# Environment: JOBS (default 2), CANTORIA_WINDOWS_ARCHS (default "x86 x86_64").
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/windows}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
jobs="${JOBS:-2}"
archs="${CANTORIA_WINDOWS_ARCHS:-x86 x86_64}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"

# --------------------------------------------------------------------------------------------
# Packages: the cross toolchain and wine from the lead's list, then what only this build needs.
"$root/tools/install-deps.sh" build windows

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)

missing=()
for pkg in dpkg-dev; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

stamp_matches() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }

# Runs a command with its output in a log file, shown only when it fails.
quietly() { # quietly LOG COMMAND...
    local log="$1"; shift
    if ! "$@" > "$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "build.sh: failed: $* (full log: $log)" >&2
        return 1
    fi
}

# --------------------------------------------------------------------------------------------
# Debian's JUCE links the system's libpng and libjpeg and ships no copy of its own; there are
# no MinGW builds of them in the archive, so we build both from Debian's source packages,
# static, once per target.
fetch_sources() {
    local src="$build/src"
    local stamp="$src/.fetched"
    stamp_matches "$stamp" "libpng1.6 libjpeg-turbo" && return 0

    # A deb-src entry beside the system's own Debian entry, same archive and suites.
    local system_list=/etc/apt/sources.list.d/debian.sources
    local our_list=/etc/apt/sources.list.d/cantoria-deb-src.sources
    if [ ! -f "$our_list" ] && [ ! -f "${our_list%.sources}.list" ]; then
        # The security archive serves no source packages here: the main archive only.
        if [ -f "$system_list" ]; then
            awk -v RS= -v ORS='\n\n' '!/debian-security/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
                "$system_list" | "${as_root[@]}" tee "$our_list" > /dev/null
        else
            sed -n '/debian-security/d; s/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list \
                | "${as_root[@]}" tee "${our_list%.sources}.list" > /dev/null
        fi
        "${as_root[@]}" apt-get update -qq
    fi

    rm -rf "$src"
    mkdir -p "$src"
    (cd "$src" && apt-get source -qq -o APT::Sandbox::User=root libpng1.6 libjpeg-turbo > /dev/null)
    echo "libpng1.6 libjpeg-turbo" > "$stamp"
}

build_image_libraries() {
    local arch="$1" toolchain="$2" prefix="$3"
    local deps="$build/$arch/deps"
    local stamp="$prefix/.built"
    local png_src jpeg_src
    png_src="$(find "$build/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)"
    jpeg_src="$(find "$build/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
    local want
    want="$(basename "$png_src") $(basename "$jpeg_src")"
    stamp_matches "$stamp" "$want" && return 0

    echo "-- Building static libjpeg and libpng for $arch"
    rm -rf "$deps" "$prefix"
    mkdir -p "$prefix/include" "$prefix/lib" "$deps"

    # libjpeg: the library alone, without SIMD (that would need nasm) and without the tools.
    quietly "$deps/jpeg-configure.log" cmake -Wno-dev -S "$jpeg_src" -B "$deps/jpeg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JPEG8=OFF -DREQUIRE_SIMD=OFF
    quietly "$deps/jpeg-build.log" cmake --build "$deps/jpeg" -j "$jobs" --target jpeg-static
    # The framework includes jpeglib.h with JPEG_INTERNALS, which wants jpegint.h as well.
    cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_src/jpegint.h" \
        "$deps/jpeg/jconfig.h" \
        "$prefix/include/"
    cp "$deps/jpeg/libjpeg.a" "$prefix/lib/libjpeg.a"

    # libpng against MinGW's static zlib.
    quietly "$deps/png-configure.log" cmake -Wno-dev -S "$png_src" -B "$deps/png" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_BUILD_ZLIB=OFF -Dld-version-script=OFF
    quietly "$deps/png-build.log" cmake --build "$deps/png" -j "$jobs" --target png_static
    cp "$png_src/png.h" "$png_src/pngconf.h" "$deps/png/pnglibconf.h" "$prefix/include/"
    cp "$(find "$deps/png" -maxdepth 1 -name 'libpng*.a' | head -n 1)" "$prefix/lib/libpng.a"

    echo "$want" > "$stamp"
}

# --------------------------------------------------------------------------------------------
# A private copy of the JUCE modules the plug-in uses, with our MinGW fixes applied. The
# installed package stays untouched; the copy is renewed only when the patch or JUCE changes
# (with fresh timestamps, so that everything that includes a file of it is rebuilt).
package_file() { # package_file PACKAGE PATTERN: the first file of PACKAGE matching PATTERN
    local files
    files="$(dpkg -L "$1")"
    grep "$2" <<< "$files" | sed -n 1p
}
juce_modules="$(dirname "$(dirname "$(package_file juce-modules-source-data '/juce_core/juce_core.h$')")")"
juce_cmake_dir="$(dirname "$(package_file juce-modules-source '/JUCEUtils.cmake$')")"
juceaide="$(package_file juce-modules-source '/juceaide$')"
juce_version="$(dpkg-query -W -f='${Version}' juce-modules-source)"

# The patches of the one list every build reads (the header of each patch says what it mends).
windows_patches() {
    local patch builds
    while read -r patch builds; do
        case "$patch" in ''|'#'*) continue ;; esac
        [[ " $builds " == *" windows "* ]] && echo "$root/$patch"
    done < "$root/cmake/patches/patches.list"
}

prepare_juce_modules() {
    local dest="$build/juce-modules"
    local patches want
    mapfile -t patches < <(windows_patches)
    want="$juce_version $(cat "${patches[@]}" | sha256sum | cut -d' ' -f1)"
    stamp_matches "$dest/.stamp" "$want" && return 0

    echo "-- Copying and patching the JUCE modules"
    rm -rf "$dest"
    mkdir -p "$dest"
    local module
    for module in juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client \
        juce_audio_processors juce_audio_utils juce_core juce_data_structures juce_events \
        juce_graphics juce_gui_basics juce_gui_extra; do
        cp -R "$juce_modules/$module" "$dest/"
    done
    local patch
    for patch in "${patches[@]}"; do
        patch -d "$dest" -p1 --quiet --binary < "$patch"
    done
    echo "$want" > "$dest/.stamp"
}

# --------------------------------------------------------------------------------------------
fetch_sources
prepare_juce_modules

for arch in $archs; do
    case "$arch" in
        x86) triple=i686 ;;
        x86_64) triple=x86_64 ;;
        *) echo "build.sh: unknown architecture '$arch' (x86 or x86_64)" >&2; exit 2 ;;
    esac
    toolchain="$root/platforms/windows/toolchain-$triple.cmake"
    prefix="$build/$arch/prefix"
    build_image_libraries "$arch" "$toolchain" "$prefix"

    if [ ! -f "$build/$arch/plugin/build.ninja" ]; then
        cmake -S "$root/platforms/windows" -B "$build/$arch/plugin" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
            -DCANTORIA_WINDOWS_PREFIX="$prefix" \
            -DCANTORIA_JUCE_MODULES_DIR="$build/juce-modules" \
            -DCANTORIA_JUCE_CMAKE_DIR="$juce_cmake_dir" \
            -DCANTORIA_JUCEAIDE="$juceaide" \
            -DCANTORIA_BUNDLE_DIR="$build"
    fi
    echo "-- Building the $arch module"
    cmake --build "$build/$arch/plugin" -j "$jobs"
done

echo "Windows modules:"
for arch in $archs; do
    case "$arch" in x86) folder=x86-win ;; x86_64) folder=x86_64-win ;; esac
    echo "  $build/Cantoria.vst3/Contents/$folder/Cantoria.vst3"
done
