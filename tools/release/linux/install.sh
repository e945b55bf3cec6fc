#!/bin/sh
# Installs Cantoria from this folder into your own folders (no root needed):
#   ~/.vst3/Cantoria.vst3, ~/.lv2/Cantoria.lv2, the factory presets in
#   ~/.vst3/presets/Brasswick/Cantoria, the programs cantoria and cantoria-render in
#   ~/.local/bin, and a menu entry with its icon.
#
#   ./install.sh              install (or update)
#   ./install.sh --uninstall  remove exactly what install.sh put there; your own presets and
#                             controller map (~/.config/Brasswick/Cantoria) stay
set -eu

here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${HOME:-}" ] || [ "$HOME" = "/" ] || [ ! -d "$HOME" ]; then
    echo "install.sh: no usable home folder (HOME is '${HOME:-}')" >&2
    exit 1
fi
data="${XDG_DATA_HOME:-$HOME/.local/share}"
bin="$HOME/.local/bin"
presets="$HOME/.vst3/presets/Brasswick/Cantoria"

uninstall() {
    rm -rf "$HOME/.vst3/Cantoria.vst3" "$HOME/.lv2/Cantoria.lv2"
    for f in "$here"/presets/*.vstpreset; do
        rm -f "$presets/$(basename "$f")"
    done
    rm -f "$bin/cantoria" "$bin/cantoria-render" \
        "$data/applications/cantoria.desktop" "$data/icons/hicolor/128x128/apps/cantoria.png"
    # Folders only when nothing else is left in them.
    rmdir "$presets" "$HOME/.vst3/presets/Brasswick" 2> /dev/null || true
    echo "Cantoria removed."
}

case "${1:-}" in
    --uninstall) uninstall; exit 0 ;;
    "") ;;
    *) echo "usage: install.sh [--uninstall]" >&2; exit 2 ;;
esac

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$presets" "$bin" "$data/applications" "$data/icons/hicolor/128x128/apps"
# A bundle left by an older version goes first, so no stale file stays inside it.
rm -rf "$HOME/.vst3/Cantoria.vst3" "$HOME/.lv2/Cantoria.lv2"
cp -R "$here/Cantoria.vst3" "$HOME/.vst3/"
cp -R "$here/Cantoria.lv2" "$HOME/.lv2/"
cp "$here"/presets/*.vstpreset "$presets/"
cp "$here/cantoria" "$here/cantoria-render" "$bin/"
chmod 755 "$bin/cantoria" "$bin/cantoria-render"
sed "s|^Exec=cantoria$|Exec=$bin/cantoria|" "$here/cantoria.desktop" > "$data/applications/cantoria.desktop"
cp "$here/cantoria.png" "$data/icons/hicolor/128x128/apps/cantoria.png"

echo "Cantoria installed:"
echo "  VST3    $HOME/.vst3/Cantoria.vst3"
echo "  LV2     $HOME/.lv2/Cantoria.lv2"
echo "  presets $presets"
echo "  $bin/cantoria and $bin/cantoria-render"
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "Add $bin to your PATH to start cantoria and cantoria-render by name." ;;
esac
