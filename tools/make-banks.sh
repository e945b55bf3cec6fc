#!/usr/bin/env bash
# Regenerates resources/banks/*.rks: reed ranks resynthesised from spectra measured on the
# "Reed Organ" and "Accordion" of Debian's FluidR3_GM soundfont (tools/banks/make_banks.py
# says how), checks them, and writes before/after previews into the build tree.
# Needed only to change the banks: building and testing use the committed streams.
# Usage: tools/make-banks.sh [BUILD_DIR]   (default build/make-banks)
# "Before" is the banks in the tree when the run starts, or those of the git revision in
# BANKS_BEFORE (for example BANKS_BEFORE=HEAD~3).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build/make-banks}"
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
licence=/usr/share/doc/fluid-soundfont-gm/copyright
banks=(1_tsl_full_1.rks 2_tsl_full_2.rks)

"$root/tools/install-deps.sh" build banks

# The encoder is plain C++ and builds on its own, without the instrument.
cmake -S "$root/tools/rks-encoder" -B "$work/encoder" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$work/encoder" --target rks-encoder > /dev/null

mkdir -p "$work/before"
for bank in "${banks[@]}"; do
    if [ -n "${BANKS_BEFORE:-}" ]; then
        git -C "$root" show "$BANKS_BEFORE:resources/banks/$bank" > "$work/before/$bank"
    else
        cp "$root/resources/banks/$bank" "$work/before/$bank"
    fi
done

# Debian's interpreter, which has Debian's numpy, scipy and matplotlib.
/usr/bin/python3 "$root/tools/banks/make_banks.py" \
    --encoder "$work/encoder/rks-encoder" \
    --soundfont "$soundfont" \
    --work "$work/renders" \
    --out "$root/resources/banks" \
    --report "$work/measurements.json"

cp "$licence" "$root/resources/banks/LICENSE-FluidR3_GM.txt"
echo "Banks written to resources/banks (licence: LICENSE-FluidR3_GM.txt)"

/usr/bin/python3 "$root/tools/banks/preview.py" \
    --before "$work/before" --after "$root/resources/banks" \
    --midi "$root/resources/demo/demo.mid" --out "$work/preview"
