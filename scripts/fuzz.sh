#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz program at once for SECONDS (default 600), each from
# its seeds and dictionary plus the inputs earlier runs kept in build/fuzz/fuzz. Prints each program's
# executions per second; exits nonzero when any of them found a fault (kept as a crash-* file
# beside its work corpus).
#   bash scripts/fuzz.sh [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }

bash scripts/build.sh fuzz || exit 1

pids=() status=0
for program in build/fuzz/fuzz/*_fuzz; do
    name=$(basename "$program")
    fuzz/run_fuzz_target.sh "$program" "fuzz/${name%_fuzz}" "$program.work" "$seconds" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
