#!/usr/bin/env bash
# Checks that a commit's ZIP is reproducible: clones the commit twice, into folders of different
# names and depths, builds the native, win64 and win32 trees and the ZIPs in each, and compares the
# two release ZIPs and the two debug ZIPs byte for byte. Run by hand before a release (about twice
# a full build); the test suite runs the cheaper tests/dist/check_zip_reproducible.sh on both.
#
#   check-reproducible.sh [COMMIT]      (HEAD unless given; the commit must be committed)
set -euo pipefail
SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
commit=$(git -C "$SOURCE_DIR" rev-parse "${1:-HEAD}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

buildZip() {
    local tree=$1
    git clone -q --no-checkout "$SOURCE_DIR" "$tree"
    git -C "$tree" checkout -q "$commit"
    for preset in native win64 win32; do
        (cd "$tree" && cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)") >>"$tree.log" 2>&1 ||
            { tail -n 20 "$tree.log"; echo "check-reproducible: the $preset build in $tree failed" >&2; return 1; }
    done
    (cd "$tree" && bash scripts/make-dist.sh) >>"$tree.log" 2>&1
}
first=$work/a
second=$work/clone-of-brenlo/in/another/folder
mkdir -p "$(dirname "$second")"
echo "check-reproducible: building $commit in $first and $second"
buildZip "$first" &
buildZip "$second"
wait $!
# The release ZIP and the debug ZIP, each built twice.
status=0
for zip in "$first"/build/dist/Brenlo-*.zip; do
    other=$second/build/dist/$(basename "$zip")
    if cmp "$zip" "$other"; then
        echo "check-reproducible: the two $(basename "$zip") are the same, $(sha256sum <"$other" | cut -d' ' -f1)"
    else
        rm -rf "$work/first" "$work/second"
        unzip -q "$zip" -d "$work/first" && unzip -q "$other" -d "$work/second"
        echo "check-reproducible: the two $(basename "$zip") differ; entries that differ:" >&2
        diff -rq "$work/first" "$work/second" >&2 || true
        status=1
    fi
done
exit $status
