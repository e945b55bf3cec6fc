#!/usr/bin/env bash
# Runs the plug-in validators that hosts and plug-in stores use over the built bundles:
# Steinberg's VST3 validator (plain and extensive), pluginval at strictness 10 (VST3 and LV2)
# and lv2lint. They are not part of the project; they are looked for in ../shared/tools/validators
# beside the checkout (or $CANTORIA_VALIDATORS). Usage: tools/validate.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/release}" && pwd)
validators=${CANTORIA_VALIDATORS:-$root/../shared/tools/validators}

if [ ! -d "$validators" ]; then
    echo "make validate: SKIPPED, no validators at $validators (set CANTORIA_VALIDATORS to their folder)"
    exit 0
fi
validators=$(cd "$validators" && pwd)

artefacts="$build/Cantoria_artefacts/Release"
vst3="$artefacts/VST3/Cantoria.vst3"
lv2_dir="$artefacts/LV2"
uri=$(sed -n 's/^set(CANTORIA_LV2URI "\(.*\)")$/\1/p' "$root/cmake/Identity.cmake")
for bundle in "$vst3" "$lv2_dir/Cantoria.lv2"; do
    [ -d "$bundle" ] || { echo "make validate: $bundle is missing: run make build first"; exit 1; }
done

# The plug-in writes its controller map into the user's folders: keep the real ones out of it.
# pluginval's LV2 host looks in ~/.lv2 whatever LV2_PATH says, so the bundle goes there.
export HOME="$build/validate-home" XDG_CONFIG_HOME="$build/validate-home/.config"
mkdir -p "$XDG_CONFIG_HOME" "$HOME/.lv2"
rm -rf "$HOME/.lv2/Cantoria.lv2"
cp -R "$lv2_dir/Cantoria.lv2" "$HOME/.lv2/"
export LV2_PATH="$HOME/.lv2:/usr/lib/lv2"
log="$build/validate-logs"
mkdir -p "$log"

status=0
run() { # run NAME COMMAND...: the tool's exit code decides; its output goes to a log file
    local name="$1"; shift
    local file="$log/$name.log"
    if "$@" > "$file" 2>&1; then
        echo "ok   $name ($(summary "$name" "$file"))"
    else
        echo "FAIL $name ($(summary "$name" "$file")), log: $file"
        grep -E -i "fail|error|\[ERR|✗" "$file" | head -n 20 | sed 's/^/     /'
        status=1
    fi
}
summary() { # the tool's own result line
    case "$1" in
        vst3-*) grep -E "Result:" "$2" | tail -n 1 | sed 's/^[[:space:]-]*//' ;;
        pluginval-*) grep -E "SUCCESS|FAILED" "$2" | tail -n 1 ;;
        lv2lint) grep -E -c "^ *\[(FAIL|WARN)" "$2" | sed 's/$/ failures or warnings/' ;;
    esac
}

xvfb=()
command -v xvfb-run > /dev/null && xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

run vst3-validator "$validators/vst3-validator" "$vst3"
run vst3-validator-extensive "$validators/vst3-validator" -e "$vst3"
run pluginval-vst3 "${xvfb[@]}" "$validators/pluginval" --strictness-level 10 --validate-in-process --validate "$vst3"
run pluginval-lv2 "${xvfb[@]}" "$validators/pluginval" --strictness-level 10 --validate-in-process --validate "$uri"
run lv2lint "$validators/lv2lint" "$uri"

exit $status
