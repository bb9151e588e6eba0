#!/usr/bin/env bash
# Reads the version resource of each Windows image (windres decompiles it) and checks it: file and
# product version VERSION, as numbers and as text, a description, a product name and the
# copyright line COPYRIGHT, which LICENSE.txt carries too.
# usage: check_version_resource.sh VERSION COPYRIGHT LICENSE IMAGE...
set -euo pipefail
windres=x86_64-w64-mingw32-windres   # reads x86 and x64 images
version=$1 copyright=$2 license=$3
shift 3
major=${version%%.*} minor=${version#*.}
numbers="$((10#$major)), $((10#$minor)), 0, 0"
status=0
tr -d '\r' <"$license" | grep -qxF "$copyright" || { echo "FAIL: $license lacks the line '$copyright'"; status=1; }
for image in "$@"; do
    if ! resource=$("$windres" -i "$image" -O rc | sed -n '/VERSIONINFO/,$p'); then
        echo "FAIL: $image: no resources to read"
        status=1
        continue
    fi
    problems=()
    for field in FILEVERSION PRODUCTVERSION; do
        grep -qx " $field $numbers" <<<"$resource" || problems+=("$field is not $numbers")
    done
    for name in FileVersion ProductVersion; do
        grep -qF "VALUE \"$name\", \"$version\"" <<<"$resource" || problems+=("$name is not \"$version\"")
    done
    for name in FileDescription ProductName; do
        grep -qE "VALUE \"$name\", \"[^\"]+\"" <<<"$resource" || problems+=("no $name")
    done
    grep -qF "VALUE \"LegalCopyright\", \"$copyright\"" <<<"$resource" || problems+=("LegalCopyright is not \"$copyright\"")
    if [[ ${#problems[@]} -gt 0 ]]; then
        printf 'FAIL: %s: %s\n' "$image" "${problems[*]}"
        status=1
    else
        echo "$image: $(grep -oE 'VALUE "(ProductName|FileVersion)", "[^"]*"' <<<"$resource" | xargs)"
    fi
done
exit $status
