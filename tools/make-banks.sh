#!/usr/bin/env bash
# Regenerates resources/banks/*.rks from the "Reed Organ" of Debian's FluidR3_GM soundfont
# and checks them. Needed only to change the banks: building and testing use the
# committed streams. Usage: tools/make-banks.sh [BUILD_DIR]   (default build/make-banks)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build/make-banks}"
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
licence=/usr/share/doc/fluid-soundfont-gm/copyright

"$root/tools/install-deps.sh" build banks

# The encoder is plain C++ and builds on its own, without the instrument.
cmake -S "$root/tools/rks-encoder" -B "$work/encoder" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$work/encoder" --target rks-encoder > /dev/null

# Debian's interpreter, which has Debian's numpy.
/usr/bin/python3 "$root/tools/banks/make_banks.py" \
    --encoder "$work/encoder/rks-encoder" \
    --soundfont "$soundfont" \
    --work "$work/renders" \
    --out "$root/resources/banks"

cp "$licence" "$root/resources/banks/LICENSE-FluidR3_GM.txt"
echo "Banks written to resources/banks (licence: LICENSE-FluidR3_GM.txt)"
