#!/usr/bin/env bash
# tlvctl with its output on a full disk (/dev/full): every command that writes exits 1 and says
# that its output is incomplete, dump -f too (it stops); a command that writes nothing exits 0.
# (requests writes only what programs asked of the devices, none here: the unit tests cover it.)
# usage: tlvctl_lost_output.sh PROGRAM...   (WINE tlvctl.exe on the running card, or tlvctl with
# BRENLO_CARD naming a simulated card of the test's own, removed at the end)
set -uo pipefail
tool=("$@")
failures=0
errors=$(mktemp)
card=${BRENLO_CARD:+/dev/shm/brenlo-card-$(id -u)-$BRENLO_CARD}
trap 'rm -f "$errors" ${card:+"$card"}' EXIT

# run STATUS PATTERN ARGS...: tlvctl ARGS with standard output on /dev/full.
run() {
  local status=$1 pattern=$2
  shift 2
  timeout 60 "${tool[@]}" "$@" >/dev/full 2>"$errors"
  check $status "$pattern" "$* >/dev/full" $?
}
# check STATUS PATTERN WHAT GOT: the exit status and what standard error holds.
check() {
  local got=$4 said
  said=$(tr -d '\r' <"$errors")
  if [[ $got != "$1" ]] || ! grep -qE -- "$2" <<<"$said"; then
    echo "FAILED: tlvctl $3: exit $got (want $1), standard error:"
    echo "$said"
    failures=$((failures + 1))
  fi
}

"${tool[@]}" reset && "${tool[@]}" send 0 780#0A3C0B -b 125k || { echo "FAILED: the card's setup"; exit 1; }
lost='^tlvctl: cannot write standard output: what it holds is incomplete$'
for args in "--help" "--version" "help" "status" "status 0" "config" "dump" "dump -v" "dump 780:7FF" "dump -f"; do
  # shellcheck disable=SC2086  # the words of each case
  run 1 "$lost" $args
done
run 0 '^$' send 0 123# -b 125k
run 0 '^$' fault refuse-send 1 0

# Standard error is output too: a sequence past the log's end is said there.
timeout 60 "${tool[@]}" dump -s 1000000 >/dev/null 2>/dev/full
got=$?
: >"$errors"
check 1 '' "dump -s 1000000 2>/dev/full" $got
"${tool[@]}" reset

[[ $failures == 0 ]] && echo "tlvctl lost output: every case as expected"
exit $((failures != 0))
