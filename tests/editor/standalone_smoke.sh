#!/usr/bin/env bash
# Starts the standalone app on a virtual screen, takes a screenshot and checks that the
# app is still running and that the screen shows more than a blank background.
# Usage: standalone_smoke.sh <path to the Cantoria app> <folder for the screenshot>
set -euo pipefail

app="$1"
out_dir="$2"
mkdir -p "$out_dir"
shot="$out_dir/standalone.png"
rm -f "$shot"

for tool in xvfb-run import identify; do
    command -v "$tool" > /dev/null || { echo "missing $tool (packages xvfb, imagemagick): skipped"; exit 77; }
done

# The app keeps its settings (audio device, window) here, never in the user's own folders.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"

# Runs inside the virtual screen: start, wait, shoot, check, stop.
inner='
app="$1"; shot="$2"
"$app" > "$HOME/app.log" 2>&1 &
pid=$!
sleep 6
import -window root "$shot"
if ! kill -0 "$pid" 2> /dev/null; then
    echo "the app exited early:"; cat "$HOME/app.log"; exit 1
fi
kill "$pid"
wait "$pid" 2> /dev/null || true
'

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$inner" smoke "$app" "$shot"

[[ -s "$shot" ]] || { echo "no screenshot"; exit 1; }

# A blank screen has one colour; the editor has thousands.
colours=$(identify -format "%k" "$shot")
echo "screenshot: $shot ($colours colours)"
(( colours > 200 )) || { echo "the screenshot looks blank"; exit 1; }
