#!/usr/bin/env bash
# The cheap check of a reproducible ZIP, for every test run (scripts/check-reproducible.sh builds
# two clones and compares the bytes): every entry carries the commit's time, every Windows image a
# PE time stamp of 0, and no file, nor any file of the wheel, names a folder of this machine (the
# source tree, the build trees, the temporary folder).
# usage: check_zip_reproducible.sh ZIP SOURCE_DIR TREE...
set -euo pipefail
zip=$1 source_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=()

# ZIP entries keep local time to 2 s, rounded up; make-dist writes them in UTC.
epoch=$(git -C "$source_dir" log -1 --format=%ct)
expected=$(TZ=UTC date -d "@$((epoch + epoch % 2))" +%Y%m%d.%H%M%S)
others=$(TZ=UTC zipinfo -T "$zip" | awk -v t="$expected" 'NF >= 8 && $1 ~ /^-/ && $7 != t { print $7, $NF }' | head -n 5)
[[ -z $others ]] || problems+=("entries not at the commit's time $expected: $others")

unzip -q "$zip" -d "$work/zip"
while IFS= read -r -d '' wheel; do
    unzip -q "$wheel" -d "$work/wheel-$(basename "$wheel")"
done < <(find "$work/zip" -name '*.whl' -print0)
while IFS= read -r -d '' image; do
    stamp=$(x86_64-w64-mingw32-objdump -p "$image" | sed -n 's/^Time\/Date\t\t*//p' | head -n 1)
    [[ $stamp == "Thu Jan  1 00:00:00 1970" ]] || problems+=("${image#"$work"/}: PE time stamp $stamp")
done < <(find "$work/zip" \( -name '*.exe' -o -name '*.dll' -o -name '*.sys' \) -print0)
# A tree's path also hides in symbol names, every other character than letters and digits made
# an underscore (dlltool's import libraries).
for folder in "$source_dir" "$@" "${TMPDIR:-/tmp}/"; do
    path=$(realpath -m "$folder")
    spellings=(-e "$path")
    [[ $folder == "${TMPDIR:-/tmp}/" ]] || spellings+=(-e "${path//[^A-Za-z0-9]/_}")
    named=$(grep -rlaF "${spellings[@]}" "$work" || true)
    [[ -z $named ]] || problems+=("files naming $folder: ${named//"$work"\//}")
done
if [[ ${#problems[@]} -gt 0 ]]; then
    printf 'FAIL: %s\n' "${problems[@]}"
    exit 1
fi
echo "$(basename "$zip"): entries at the commit's time, PE time stamps 0, no folder of this machine named"
