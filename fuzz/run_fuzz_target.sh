#!/bin/bash
# Runs one fuzz program for SECONDS from its seeds and dictionary, with new inputs kept in WORK_DIR
# (never in the seeds folder), and prints its executions per second.
#   run_fuzz_target.sh PROGRAM TARGET_SOURCE_DIR WORK_DIR SECONDS
# TARGET_SOURCE_DIR holds seeds/; the build wrote the dictionary beside PROGRAM (PROGRAM.dict). A fault found is kept as WORK_DIR/crash-*; the exit
# status is then nonzero.
set -euo pipefail
[[ $# -eq 4 ]] || { echo "usage: $0 PROGRAM TARGET_SOURCE_DIR WORK_DIR SECONDS" >&2; exit 2; }
program=$1 source=$2 work=$3 seconds=$4
name=$(basename "$program")
dict="$program.dict"
mkdir -p "$work/corpus"
log="$work/last-run.log"
status=0
# -rss_limit_mb: the model's card is large; -timeout: an input still running after 60 s is a hang
# (one that moves the card's clock hours on, again and again, carries 2^23 frames one by one each
# time under the sanitizers: some 30 s in all).
"$program" -max_total_time="$seconds" -dict="$dict" -artifact_prefix="$work/" -print_final_stats=1 \
    -timeout=60 -rss_limit_mb=4096 "$work/corpus" "$source/seeds" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
echo "$name: ${runs:-?} runs in ${seconds} s, ${rate:-?} per second, status $status (log $log)"
if [[ $status -ne 0 ]]; then
    grep -m 20 -E 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$log" >&2 || true
fi
exit $status
