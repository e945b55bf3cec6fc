#!/usr/bin/env bash
# ARCHITECTURE.md's folder table against the tree: every folder under source/ has its row,
# and every row names a folder that exists.
# Usage: check-folders.sh REPOSITORY_ROOT
set -uo pipefail
root="$1"
status=0

listed="$(grep -o '^| `source[^`]*`' "$root/ARCHITECTURE.md" | sed 's/^| `//; s/`$//' | sort -u)"
present="$(cd "$root" && find source -mindepth 1 -type d | sort -u)"

while read -r folder; do
    [ -n "$folder" ] || continue
    grep -qxF "$folder" <<< "$listed" || { echo "ARCHITECTURE.md has no row for $folder"; status=1; }
done <<< "$present"

while read -r folder; do
    [ -n "$folder" ] || continue
    [ -d "$root/$folder" ] || { echo "ARCHITECTURE.md names $folder, which does not exist"; status=1; }
done <<< "$listed"

[ $status -eq 0 ] && echo "ARCHITECTURE.md's folder table matches source/ ($(wc -l <<< "$present") folders)"
exit $status
