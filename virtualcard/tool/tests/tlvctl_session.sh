#!/usr/bin/env bash
# A short tlvctl session against the running virtual card: what it prints and its exit codes.
# usage: tlvctl_session.sh WINE TLVCTL_EXE   (WINEPREFIX names the card's prefix)
set -uo pipefail
wine=$1 tool=$2
failures=0

# expect STATUS PATTERN ARGS...: tlvctl ARGS exits with STATUS and prints a line matching PATTERN.
expect() {
  local status=$1 pattern=$2
  shift 2
  local output
  output=$("$wine" "$tool" "$@" 2>&1)
  local got=$?
  output=${output//$'\r'/}  # console lines end in CR LF
  if [[ $got != "$status" ]] || ! grep -qE -- "$pattern" <<<"$output"; then
    echo "FAILED: tlvctl $*: exit $got (want $status), output:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect 0 '^$' reset
expect 0 'card: devices=[0-9,]+ ' status
expect 0 '^$' send 0 780#0A3C0B -b 125k
expect 0 '^\([0-9]{10}\.[0-9]{6}\) REMOTE 780#0A3C0B$' dump
expect 0 '^$' gen 1 -b 125k -g 1 -I 123 -D 0A0B -n 3
sleep 0.1
expect 0 'GEN0 123#0A0B' dump -s 1
expect 0 '^$' fault refuse-send 1 5
expect 0 'TLVDEV_1 .*refuse-sends=5' status 1
expect 0 '^$' config devices 0-3
expect 0 '^TLVDEV_3 present' status
expect 2 'not hex' send 0 78G#00 -b 125k
expect 2 '^tlvctl: argument 3 .*not ASCII' send 0 １２３#00 -b 125k  # fullwidth digits
expect 1 'the card refused channels per card 0' config channels 0
expect 2 "unknown command 'bogus'" bogus
expect 2 '' fault refuse-send 0
expect 0 'usage: tlvctl' --help
expect 0 '^$' reset

[[ $failures == 0 ]] && echo "tlvctl session: all answers as expected"
exit $((failures != 0))
