#!/bin/sh
# Embedded fonts: Roboto Medium and Bold from Debian's fonts-roboto-unhinted, whole
# (every script the family covers, so that any text the editor shows has its glyphs),
# with the kerning copied into a 'kern' table that JUCE's font back ends read.
# Usage: make_fonts.sh [repo-root]
set -eu
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
out="$root/resources/fonts"
src=$(dpkg -L fonts-roboto-unhinted | grep '/RobotoTTF/Roboto-Medium.ttf$' | xargs dirname)
mkdir -p "$out"

for style in Medium Bold; do
    cp "$src/Roboto-$style.ttf" "$out/Roboto$style.ttf"
    /usr/bin/python3 "$(dirname "$0")/add_kern_table.py" "$out/Roboto$style.ttf" >/dev/null
done

copyright=/usr/share/doc/fonts-roboto-unhinted/copyright
{
    echo "Roboto (RobotoMedium.ttf, RobotoBold.ttf)"
    echo "Roboto-Medium.ttf and Roboto-Bold.ttf from Debian's fonts-roboto-unhinted package,"
    echo "with a 'kern' table added from their own GPOS kerning."
    echo
    grep -m1 '^Copyright:' "$copyright" | sed 's/^Copyright: */Copyright /'
    echo "Licensed under the Apache License, Version 2.0 (the \"License\"); you may not use"
    echo "these files except in compliance with the License. The full text follows."
    echo
    cat /usr/share/common-licenses/Apache-2.0
} > "$out/LICENSE-Roboto.txt"
