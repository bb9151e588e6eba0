#!/bin/bash
# Faults the checks must catch, one patch each, tried one at a time on a scratch copy of the
# committed tree; prints "caught" or "missed" per patch and exits 1 when any was missed. By hand,
# not in CI:
#   bash scripts/run-mutants.sh fuzz [SECONDS] [PATCH...]  # fuzz/mutants/PROGRAM--what.patch: that
#                                                          # fuzz program from its seeds (120 s each)
#   bash scripts/run-mutants.sh suite [PATCH...]           # tests/mutants/native--what.patch:
#                                                          # ctest --preset native
# The suite's copy is built once; each patch is applied, built, tested and taken back out. The
# results, with the command line, the date and the machine, replace the mode's part of
# docs/mutants.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command="bash scripts/run-mutants.sh${*:+ $*}"
mode=${1:-}
shift || true
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
results=$scratch/results

report() { echo "$1"; echo "$1" >>"$results"; }

# The mode's part of docs/mutants.md, between its marker lines: this run's results, and those of
# an earlier run for the patches this one did not try.
write_results() {
    local file=$root/docs/mutants.md part
    sed -n "/^<!-- BEGIN $mode -->/,/^<!-- END $mode -->/p" "$file" | sed -n 's/^    \([^ :]*\): /\1: /p' |
        while IFS= read -r line; do
            grep -q "^${line%%:*}: " "$results" || echo "${line% (earlier run)} (earlier run)"
        done >>"$results"
    part=$(
        echo "Written by \`$command\` on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores,"
        echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), on commit $(git -C "$root" rev-parse --short HEAD):"
        echo
        sort "$results" | sed 's/^/    /'
    )
    PART=$part awk -v mode="$mode" '
        $0 == "<!-- BEGIN " mode " -->" { print; print ENVIRON["PART"]; skip = 1; next }
        $0 == "<!-- END " mode " -->" { skip = 0 }
        !skip' "$file" >"$scratch/mutants.md"
    cp "$scratch/mutants.md" "$file"
}

copy_tree() {  # the committed tree, unpacked at $1
    mkdir -p "$1"
    git -C "$root" archive HEAD | tar -x -C "$1"
}

apply() {  # apply [-R] COPY PATCH
    local reverse=()
    [[ $1 == -R ]] && reverse=(-R) && shift
    git -C "$1" apply "${reverse[@]}" "$2" 2>/dev/null || patch -d "$1" -p1 -s "${reverse[@]}" <"$2"
}

seconds_since() { printf '%.1f' "$(echo "$(date +%s.%N) - $1" | bc)"; }

run_fuzz() {
    local seconds=${1:-120}
    shift || true
    local patches=("$@")
    [[ ${#patches[@]} -gt 0 ]] || patches=("$root"/fuzz/mutants/*.patch)
    for patch in "${patches[@]}"; do
        local name program copy binary source_dir start
        name=$(basename "$patch" .patch)
        program=${name%%--*}
        copy="$scratch/$name"
        copy_tree "$copy"
        apply "$copy" "$patch"
        cmake --preset fuzz -S "$copy" >/dev/null
        cmake --build "$copy/build/fuzz" -j 6 --target "$program" >/dev/null
        binary=$(find "$copy/build/fuzz" -name "$program" -type f -perm -u+x | head -1)
        source_dir=$(dirname "$(find "$copy/fuzz" -name "$program.cpp" | head -1)")
        start=$(date +%s.%N)
        if bash "$copy/fuzz/run_fuzz_target.sh" "$binary" "$source_dir" "$copy/work" "$seconds" >/dev/null 2>&1; then
            report "$name: missed in $seconds s"
            status=1
        else
            report "$name: caught in $(seconds_since "$start") s"
        fi
        rm -rf "$copy"
    done
}

run_suite() {
    local patches=("$@")
    [[ ${#patches[@]} -gt 0 ]] || patches=("$root"/tests/mutants/*.patch)
    local copy="$scratch/suite" log="$scratch/suite.log"
    copy_tree "$copy"
    (cd "$copy" && cmake --preset native >"$log" 2>&1 && cmake --build --preset native >>"$log" 2>&1 &&
        ctest --preset native >>"$log" 2>&1) || { cat "$log"; echo "the unchanged copy does not pass"; exit 1; }
    for patch in "${patches[@]}"; do
        local name start failed
        name=$(basename "$patch" .patch)
        apply "$copy" "$patch"
        start=$(date +%s.%N)
        if ! (cd "$copy" && cmake --build --preset native >"$log" 2>&1); then
            report "$name: does not build"
            status=1
        elif (cd "$copy" && ctest --preset native >"$log" 2>&1); then
            report "$name: missed"
            status=1
        else
            failed=$(grep -c -E '\((Failed|Timeout|Subprocess aborted|SEGFAULT)\)' "$log" || true)
            report "$name: caught in $(seconds_since "$start") s, $failed tests failed"
        fi
        apply -R "$copy" "$patch"
    done
}

case $mode in
    fuzz) run_fuzz "$@" ;;
    suite) run_suite "$@" ;;
    *) echo "usage: $0 fuzz [SECONDS] [PATCH...] | suite [PATCH...]" >&2; exit 2 ;;
esac
write_results
exit $status
