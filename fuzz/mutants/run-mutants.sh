#!/bin/bash
# Applies each patch here, one at a time, to a scratch copy of the committed tree, builds the fuzz
# program its name starts with (PROGRAM--what.patch) and runs it from its seeds for a bounded time:
# "caught" when the program reports a fault, "missed" when it runs clean. Run by hand:
#   bash fuzz/mutants/run-mutants.sh [SECONDS] [PATCH...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-120}
shift || true
patches=("$@")
[[ ${#patches[@]} -gt 0 ]] || patches=("$root"/fuzz/mutants/*.patch)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for patch in "${patches[@]}"; do
    name=$(basename "$patch" .patch)
    program=${name%%--*}
    copy="$scratch/$name"
    mkdir -p "$copy"
    git -C "$root" archive HEAD | tar -x -C "$copy"
    git -C "$copy" apply "$patch" 2>/dev/null || patch -d "$copy" -p1 -s <"$patch"
    cmake --preset fuzz -S "$copy" >/dev/null
    cmake --build "$copy/build/fuzz" -j 6 --target "$program" >/dev/null
    binary=$(find "$copy/build/fuzz" -name "$program" -type f -perm -u+x | head -1)
    source_dir=$(dirname "$(find "$copy/fuzz" -name "$program.cpp" | head -1)")
    start=$(date +%s.%N)
    if bash "$copy/fuzz/run_fuzz_target.sh" "$binary" "$source_dir" "$copy/work" "$seconds" >/dev/null 2>&1; then
        echo "$name: missed in $seconds s"
        status=1
    else
        echo "$name: caught in $(printf '%.1f' "$(echo "$(date +%s.%N) - $start" | bc)") s"
    fi
    rm -rf "$copy"
done
exit $status
