#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, AddressSanitizer, UBSan) and runs each one for a
# bounded time from its seed corpus. Usage: tools/run-fuzzers.sh BUILD_DIR SECONDS [SEED]
# A fixed SEED makes the short run in `make test` explore the same inputs every time.
set -euo pipefail
build=${1:-build/fuzzer}
seconds=${2:-20}
seed=${3:-0}   # 0: libFuzzer picks one
root=$(cd "$(dirname "$0")/.." && pwd)

cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DCANTORIA_SANITIZER=fuzzer > /dev/null
cmake --build "$build" -j "$(nproc)"

export HOME="$root/$build/test-home" XDG_CONFIG_HOME="$root/$build/test-home/.config"
mkdir -p "$HOME"
shopt -s nullglob
for source in "$root"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    kind=${name#fuzz_}
    seeds="$root/tests/fuzz/corpus/$kind"
    work="$build/corpus/$kind"   # new finds stay in the build tree
    mkdir -p "$work"

    # Outside files may be megabytes: let inputs grow that far (libFuzzer's default stops
    # near 4 KB, too short to nest deeper than a thousand levels), start from hostile seeds
    # made here rather than kept in the checkout, and mutate with the format's own tokens.
    options=()
    case "$kind" in
        state|map|vst3) options+=(-max_len=4194304) ;;
        midi) options+=(-max_len=1048576) ;;
    esac
    case "$kind" in
        state|map|midi|vst3) python3 "$root/tests/fuzz/make_hostile_seeds.py" "$kind" "$work" ;;
    esac
    [ -f "$root/tests/fuzz/$kind.dict" ] && options+=(-dict="$root/tests/fuzz/$kind.dict")
    # The short seeded run in `make test` keeps inputs small so that it stays quick whatever it
    # meets; `make fuzz` lets them grow to megabytes.
    if [ "$seed" != 0 ]; then
        options+=(-max_len=4096)
    fi

    echo "== $name: ${seconds}s"
    # A crash leaves its input in the build tree, never in the checkout. An input that takes
    # longer than a minute is a finding too, reported as one rather than after libFuzzer's
    # default twenty minutes. On a finding the whole report is shown, stack included.
    log="$build/$name.log"
    if ! "$build/$name" -max_total_time="$seconds" -seed="$seed" -timeout=60 -print_final_stats=0 \
            -artifact_prefix="$build/" "${options[@]}" "$work" "$seeds" > "$log" 2>&1; then
        grep -v '^#[0-9]' "$log" | tail -n 80
        exit 1
    fi
    tail -n 1 "$log"
done
