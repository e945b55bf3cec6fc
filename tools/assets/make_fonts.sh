#!/bin/sh
# Embedded fonts: Roboto Medium and Bold from Debian's fonts-roboto-unhinted,
# cut down to Latin-1 (plus the few typographic marks a caption may use) so the
# binary data stays small, with the kerning copied into a 'kern' table that
# JUCE's font back ends read. Usage: make_fonts.sh [repo-root]
set -eu
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
out="$root/resources/fonts"
src=$(dpkg -L fonts-roboto-unhinted | grep '/RobotoTTF/Roboto-Medium.ttf$' | xargs dirname)
mkdir -p "$out"

# Basic Latin, Latin-1 Supplement, dashes, quotes, bullet, ellipsis, euro sign
unicodes="U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201E,U+2022,U+2026,U+20AC"

for style in Medium Bold; do
    /usr/bin/pyftsubset "$src/Roboto-$style.ttf" \
        --unicodes="$unicodes" \
        --layout-features='kern,liga' \
        --name-IDs='*' --name-languages='*' \
        --notdef-outline --no-hinting --drop-tables+=DSIG \
        --output-file="$out/Roboto$style.ttf"
    /usr/bin/python3 "$(dirname "$0")/add_kern_table.py" "$out/Roboto$style.ttf" >/dev/null
done

copyright=/usr/share/doc/fonts-roboto-unhinted/copyright
{
    echo "Roboto (RobotoMedium.ttf, RobotoBold.ttf)"
    echo "Subset of Roboto-Medium.ttf and Roboto-Bold.ttf from Debian's fonts-roboto-unhinted package."
    echo
    grep -m1 '^Copyright:' "$copyright" | sed 's/^Copyright: */Copyright /'
    echo "Licensed under the Apache License, Version 2.0 (the \"License\"); you may not use"
    echo "these files except in compliance with the License. The full text follows."
    echo
    cat /usr/share/common-licenses/Apache-2.0
} > "$out/LICENSE-Roboto.txt"
