#!/usr/bin/env bash
# The desktop icon: the maker's badge from the editor's pictures, centred on a square.
# Usage: make-icon.sh REPO_ROOT OUT.png
set -euo pipefail
convert "$1/resources/images/logo_2x.png" -background none -gravity center -extent 184x184 \
    -resize 128x128 -define png:exclude-chunks=date,time "$2"
