#!/usr/bin/env bash
# The benchmarks, in one table: each export natively (Google Benchmark, through the answering OS
# double), each export under Wine against the virtual card beside a raw DeviceIoControl (64- and
# 32-bit), the card model beside the driver shell's no-op, the 32-bit canpanel under floods, and
# tlvcand on the simulated card.
# Builds what it needs, starts the card and Xvfb, and stops them after. The figures go to standard
# output and, with the command line, the date, the machine and the time of a request under Wine,
# to docs/benchmarks.md.
#
#   bash scripts/bench.sh            the full run, about 6 minutes once built (60 s floods)
#   bash scripts/bench.sh --short    the same with short rounds and 5 s floods, for a quick check
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

flood_seconds=60 rounds=7 drain_seconds=4 min_time=0.5 clock_args= clock_idle=10 cpu_seconds=10
clock_moved='10 60 600 3600' spread_seconds=20 tlvcand_scale=1 send_seconds=1
if [[ ${1:-} == --short ]]; then
  flood_seconds=5 rounds=3 drain_seconds=1 min_time=0.05 clock_args=--short clock_idle=3 cpu_seconds=3
  clock_moved='10 60 600' spread_seconds=5 tlvcand_scale=0.2 send_seconds=0.3
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--short]" >&2
  exit 2
fi

# The native figures come from the bench preset: optimised, without the sanitizers of native.
bash scripts/build.sh --quiet bench win64 win32 >/dev/null

source scripts/panel-session.sh
session=$root/build/bench
command="bash scripts/bench.sh${*:+ $*}"
machine="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(wine --version), $(. /etc/os-release && echo "$PRETTY_NAME")"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
# The standard rates' registers, from the facts the Python package ships.
registers() { /usr/bin/python3 -c "import sys; sys.path.insert(0, 'bindings/python')
from brenlo.facts import STANDARD_TIMINGS
print('%02X %02X' % STANDARD_TIMINGS[$1])"; }
figures=$(mktemp)

run() {
canpanel_pid=
trap 'panel_session_stop "$session" $canpanel_pid' EXIT
app=$(panel_session_app "$session")

echo "== machine: $machine"
echo "== command: $command"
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
echo "== natively, the card model carrying a saturated 1 Mbit/s bus to 1, 2 and 8 handles of one device, each reading its own queue (Google Benchmark, median of 5)"
build/bench/benchmarks/native/openers_benchmark --benchmark_min_time="$min_time" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '$1 ~ /_median$/ { split($1, p, "[/_]"); sub(/^per_frame=/, "", $NF); printf "%s handle(s): %s a frame\n", p[2], $NF }'
echo
echo "== natively, the card's clock ticking every ms: the first GET_MSG after idle time (the clock moved a ms a tick, 3 rounds), a second client polling meanwhile"
build/bench/benchmarks/native/own_clock_benchmark $clock_args
BRENLO_CARD=private build/bench/benchmarks/native/simulated_clock_cpu "$cpu_seconds"
echo
echo "== natively, the native reader beside a saturated 1 Mbit/s bus of the shortest frames while nobody takes for 0.5 s at a time"
BRENLO_CARD=private build/bench/benchmarks/native/reader_keeps_up 3
echo
echo "== natively, a request of the exports on the simulated card: shared by processes beside private (Google Benchmark, median of 5)"
shared_card=bench-$$
card_bench() {
  BRENLO_CARD=$1 build/bench/benchmarks/native/card_request_benchmark --benchmark_min_time="$min_time" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | awk '$1 ~ /_median$/ { sub(/_median$/, "", $1); print $1, $2 }'
}
join <(card_bench private | sort) <(card_bench "$shared_card" | sort) |
  awk '{ printf "%-18s private %7.1f ns  shared %7.1f ns  shared/private %.2f\n", $1, $2, $3, $3 / $2 }'
rm -f "/dev/shm/brenlo-card-$(id -u)-$shared_card"
echo
echo "== natively, 1, 2 and 4 processes at once, each polling a device of its own: on one shared card beside private cards ($cpu_seconds s)"
build/bench/benchmarks/native/card_processes_benchmark "$cpu_seconds" "$shared_card"
rm -f "/dev/shm/brenlo-card-$(id -u)-$shared_card"
echo
echo "== python-can $(/usr/bin/python3 -c 'import can; print(can.__version__)') on the simulated card (brenlo) beside its virtual interface ($rounds interleaved rounds)"
BRENLO_CARD=private BRENLO_LIBRARY=build/bench/library/simulated/libBrenlo.so BRENLO_READER_LIBRARY=build/bench/bindings/reader/linux/libBrenloReader.so \
  PYTHONPATH=build/bench/bindings/python/generated \
  /usr/bin/python3 benchmarks/python/can_bench.py "$rounds"
echo
echo "== tlvcand on the simulated card: a saturated 1 Mbit/s bus from tlvctl's generator to 1 and 8 clients, one slow client beside fast ones, send to receive through it beside direct"
BRENLO_LIBRARY=build/bench/library/simulated/libBrenlo.so BRENLO_READER_LIBRARY=build/bench/bindings/reader/linux/libBrenloReader.so \
  TLVCAND=build/bench/tlvcand/tlvcand TLVCTL=build/bench/virtualcard/tool/tlvctl PYTHONPATH=build/bench/bindings/python/generated \
  /usr/bin/python3 benchmarks/tlvcand/tlvcand_bench.py "$tlvcand_scale"
panel_session_start "$session" >/dev/null
tlvctl=$root/build/win64/virtualcard/tool/tlvctl.exe

for bits in 64 32; do
  echo
  echo "== $bits-bit, under Wine: each export beside a raw DeviceIoControl with the same record (median us a call, $rounds interleaved rounds)"
  wine "$tlvctl" reset
  (cd build/win$bits/library/dll && wine "$root/build/win$bits/benchmarks/wine/request_bench.exe" "$rounds") | tr -d '\r'
  echo
  echo "== $bits-bit, under Wine: one sender, cpSendCANMsg in a loop, against the bus's capacity (windows of $send_seconds s, at least 100 frames)"
  (cd build/win$bits/library/dll && wine "$root/build/win$bits/benchmarks/wine/send_bench.exe" "$send_seconds") | tr -d '\r'
done

# CPU time (in clock ticks) and context switches of all threads of the driver host that has the
# card's driver loaded (Wine's other driver hosts of the prefix have timers of their own).
host_figures() {
  local pid ticks=0 switches=0
  for pid in $(pgrep -f 'winedevice\.exe' || true); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    grep -qi 'tlvcard\.sys' "/proc/$pid/maps" 2>/dev/null || continue
    ticks=$((ticks + $(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')))
    switches=$((switches + $(cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }')))
  done
  echo "$ticks $switches"
}
host_cpu() {
  local before after
  before=$(host_figures)
  sleep "$cpu_seconds"
  after=$(host_figures)
  read -r t0 s0 <<<"$before"
  read -r t1 s1 <<<"$after"
  printf '%-58s cpu %6.2f %% of a core, %7d wake-ups in %d s\n' "$1" \
    "$(awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$cpu_seconds" 'BEGIN { print t * 100 / hz / s }')" \
    $((s1 - s0)) "$cpu_seconds"
}
clock_bench() { (cd build/win64/library/dll && wine "$root/build/win64/benchmarks/wine/clock_bench.exe" "$@") | tr -d '\r'; }
echo
echo "== under Wine, the card's clock moved ahead: the first cpGetCANMsg after idle time (the clock moved a ms a tick, 64-bit, 3 rounds), a second client polling channel 1"
# shellcheck disable=SC2086
clock_bench moved 3 $clock_moved
echo
echo "== under Wine, the card's clock: the first cpGetCANMsg after $clock_idle s of real idle time (64-bit, 3 rounds), a second client polling channel 1"
clock_bench real "$clock_idle" 3
echo
echo "== under Wine, single requests of four kinds in turn, 1 ms apart, for $spread_seconds s, us (64-bit; load average before: $(cut -d' ' -f1-3 /proc/loadavg))"
clock_bench spread "$spread_seconds"
wine "$tlvctl" reset
host_cpu "the driver host with nothing to carry"
for slot in 0 1 2 3; do wine "$tlvctl" gen $slot -b 1M -g 0 -I r -D r -L r; done
host_cpu "the driver host carrying four saturating generators"
wine "$tlvctl" reset

echo
echo "== canpanel (32-bit) on channel 0, a saturated 1 Mbit/s bus (drain: $rounds rounds)"
wine "$tlvctl" reset
(cd "$app" && exec wine canpanel.exe) &
canpanel_pid=$!
panel_bench() { (cd build/win32/library/dll && wine "$root/build/win32/benchmarks/wine/panel_bench.exe" "$@") | tr -d '\r'; }
# Frames of 8 bytes back to back, from another node.
flood() { wine "$tlvctl" gen 0 -b "$1" -g 0 -I i -D i -L 8; }
flood 1M
# shellcheck disable=SC2046
panel_bench drain "$rounds" "$drain_seconds" $(registers 1000000)
wine "$tlvctl" gen stop

for rate in 125000:125k 500000:500k 1000000:1M; do
  IFS=: read -r bits name <<<"$rate"
  echo
  echo "== canpanel under a saturated $name bus for $flood_seconds s"
  flood "$name"
  # shellcheck disable=SC2046
  panel_bench flood "$flood_seconds" $(registers "$bits")
  wine "$tlvctl" gen stop
done
}

run | tee "$figures"
# A request's time under Wine on this machine: the median of the raw requests of the 64-bit run.
request_time=$(sed -n '/^== 64-bit/,/^== 32-bit/p' "$figures" | grep -o 'raw *[0-9.]* us' | awk '{print $2}' |
  sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)] " us"; else print "not measured"}')
{
  echo "# Benchmark figures"
  echo
  echo "Written by \`$command\` (what they measure: [performance](performance.md))."
  echo
  echo "- date: $started"
  echo "- machine: $machine"
  echo "- a request under Wine (raw \`DeviceIoControl\`, 64-bit, median): $request_time"
  echo
  echo '```'
  cat "$figures"
  echo '```'
} >docs/benchmarks.md
rm -f "$figures"
echo "(written to docs/benchmarks.md)"
