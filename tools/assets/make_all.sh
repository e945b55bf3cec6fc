#!/bin/sh
# Regenerates every editor asset (fonts, vector shapes, pictures) and checks
# them. Installs the Debian packages it needs when they are missing.
# Usage: make_all.sh [repo-root]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}

packages="povray povray-includes librsvg2-bin imagemagick optipng fontconfig \
fonttools python3-fonttools python3-shapely python3-pil fonts-roboto-unhinted"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    if [ "$(id -u)" -ne 0 ]; then
        echo "run as root, or install these Debian packages first:$missing" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
    fc-cache -f >/dev/null
fi

"$here/make_fonts.sh" "$root"
/usr/bin/python3 "$here/make_shapes.py" "$root/resources/shapes"
"$here/make_pictures.sh" "$root"
/usr/bin/python3 "$here/check_assets.py" "$root"
