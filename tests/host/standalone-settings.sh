#!/usr/bin/env bash
# Starts the standalone app on a virtual screen, on a 1 MiB stack, with settings files built to
# crash or hang it: each one must be kept aside as it was, the app must say so and keep running.
# Usage: standalone-settings.sh <path to the Cantoria app>
set -euo pipefail

app="$1"
command -v xvfb-run > /dev/null || { echo "missing xvfb-run (package xvfb): skipped"; exit 77; }

# The app keeps its settings here, never in the user's own folders.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
settings="$home/.config/Cantoria.settings"
mkdir -p "$home/.config"

# Runs inside the virtual screen: start on a small stack, wait, check it still runs, stop.
inner='
ulimit -s 1024
"$1" > "$HOME/app.log" 2>&1 &
pid=$!
sleep 6
if ! kill -0 "$pid" 2> /dev/null; then
    echo "the app exited early:"; cat "$HOME/app.log"; exit 1
fi
kill "$pid"
wait "$pid" 2> /dev/null || true
'

check() {
    local name="$1" original="$2"
    echo "== $name"
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$inner" settings "$app"
    grep -q "could not be used" "$home/app.log" || { echo "the app did not say why the settings were not used:"; cat "$home/app.log"; exit 1; }
    grep "could not be used" "$home/app.log" | head -n 1 | cut -c 1-300
    if [[ -n "$original" ]]; then
        cmp "$original" "$settings.bad" || { echo "the settings file was not kept as it was"; exit 1; }
    else
        [[ -p "$settings.bad" ]] || { echo "the FIFO was not kept aside"; exit 1; }
    fi
    rm -f "$settings.bad" "$settings" "$home/app.log"
}

declaration='<?xml version="1.0" encoding="UTF-8"?>'

# 200,000 nested elements: the framework's parser overflowed the stack at every start.
{ printf '%s\n<PROPERTIES>' "$declaration"
  awk 'BEGIN { for (i = 0; i < 200000; i++) printf "<a>"; for (i = 0; i < 200000; i++) printf "</a>" }'
  printf '</PROPERTIES>\n'; } > "$settings"
cp "$settings" "$home/original"
check "200,000 nested elements" "$home/original"

# 20,000 nested elements, well inside the size limit: refused for their depth.
{ printf '%s\n<PROPERTIES>' "$declaration"
  awk 'BEGIN { for (i = 0; i < 20000; i++) printf "<a>"; for (i = 0; i < 20000; i++) printf "</a>" }'
  printf '</PROPERTIES>\n'; } > "$settings"
cp "$settings" "$home/original"
check "20,000 nested elements" "$home/original"

# A saved instrument state that declares more bytes than there are: gigabytes were asked for.
printf '%s\n<PROPERTIES>\n  <VALUE name="filterState" val="-1.AAAA"/>\n</PROPERTIES>\n' "$declaration" > "$settings"
cp "$settings" "$home/original"
check "a damaged saved state" "$home/original"

# A FIFO would block the start for ever.
mkfifo "$settings"
check "a FIFO" ""

echo "the app kept every unusable settings file aside and ran"
