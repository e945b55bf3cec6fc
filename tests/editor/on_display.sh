#!/bin/sh
# Runs a test program on a virtual screen. Exits 77 (skipped) when xvfb-run is not installed.
# Usage: on_display.sh PROGRAM [ARGUMENT...]
if ! command -v xvfb-run > /dev/null 2>&1; then
    echo "xvfb-run is not installed (package xvfb): skipped"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
