#!/usr/bin/env bash
# The benchmarks, in one table: each export natively (Google Benchmark, through the answering OS
# double), each export under Wine against the virtual card beside a raw DeviceIoControl (64- and
# 32-bit), the card model beside the driver shell's no-op, and the 32-bit canpanel under floods.
# Builds what it needs, starts the card and Xvfb, and stops them after.
#
#   bash scripts/bench.sh            the full run, about 6 minutes once built (60 s floods)
#   bash scripts/bench.sh --short    the same with short rounds and 5 s floods, for a quick check
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

flood_seconds=60 rounds=7 drain_seconds=4 min_time=0.5
if [[ ${1:-} == --short ]]; then
  flood_seconds=5 rounds=3 drain_seconds=1 min_time=0.05
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--short]" >&2
  exit 2
fi

# The native figures come from the bench preset: optimised, without the sanitizers of native.
bash scripts/build.sh --quiet bench win64 win32 >/dev/null

source scripts/panel-session.sh
session=$root/build/bench
canpanel_pid=
trap 'panel_session_stop "$session" $canpanel_pid' EXIT
app=$(panel_session_app "$session")

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(wine --version)"
echo "== command: bash scripts/bench.sh $*"
echo
echo "== natively, each export through the answering double beside the double alone (Google Benchmark, median of 5)"
build/bench/benchmarks/native/exports_benchmark --benchmark_min_time="$min_time" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '$1 ~ /_median$/ { sub(/_median$/, "", $1); split($1, p, "/"); t[p[1] "/" p[2]] = $2 " " $3; names[p[1]] = 1 }
       END { for (n in names) printf "%-22s export %10s  double %10s\n", n, t[n "/export"], (n "/double" in t) ? t[n "/double"] : "-" }' |
  sort
echo
echo "== natively, the card model's one request after an hour idle (Google Benchmark)"
build/bench/benchmarks/native/idle_gap_benchmark 2>/dev/null | grep '^idleHour'
echo
echo "== python-can $(/usr/bin/python3 -c 'import can; print(can.__version__)') on the simulated card (brenlo) beside its virtual interface ($rounds interleaved rounds)"
BRENLO_LIBRARY=build/bench/library/simulated/libBrenlo.so BRENLO_READER_LIBRARY=build/bench/bindings/reader/libBrenloReader.so \
  PYTHONPATH=build/bench/bindings/python/generated \
  /usr/bin/python3 benchmarks/python/can_bench.py "$rounds"
panel_session_start "$session" >/dev/null
tlvctl=$root/build/win64/virtualcard/tool/tlvctl.exe

for bits in 64 32; do
  echo
  echo "== $bits-bit, under Wine: each export beside a raw DeviceIoControl with the same record (median us a call, $rounds interleaved rounds)"
  wine "$tlvctl" reset
  (cd build/win$bits/library && wine "$root/build/win$bits/benchmarks/wine/request_bench.exe" "$rounds") | tr -d '\r'
done

echo
echo "== canpanel (32-bit) on channel 0, a saturated 1 Mbit/s bus (drain: $rounds rounds)"
wine "$tlvctl" reset
(cd "$app" && exec wine canpanel.exe) &
canpanel_pid=$!
panel_bench() { (cd build/win32/library && wine "$root/build/win32/benchmarks/wine/panel_bench.exe" "$@") | tr -d '\r'; }
# Frames of 8 bytes back to back, from another node.
flood() { wine "$tlvctl" gen 0 -b "$1" -g 0 -I i -D i -L 8; }
flood 1M
panel_bench drain "$rounds" "$drain_seconds" 00 14
wine "$tlvctl" gen stop

# Bit rates and their registers (16 MHz clock).
for rate in 125k:03:1C 500k:00:1C 1M:00:14; do
  IFS=: read -r name t0 t1 <<<"$rate"
  echo
  echo "== canpanel under a saturated $name bus for $flood_seconds s"
  flood "$name"
  panel_bench flood "$flood_seconds" "$t0" "$t1"
  wine "$tlvctl" gen stop
done
