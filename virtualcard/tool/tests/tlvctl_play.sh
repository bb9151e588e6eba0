#!/usr/bin/env bash
# tlvctl play and dump's filters against the running virtual card: a log dump wrote, played back,
# dumps again with the same frames, order and gaps on the card's clock; so does a log python-can's
# CanutilsLogWriter wrote, from standard input; a log with a remote request sends nothing; a play
# for ever ends with play stop.
# usage: tlvctl_play.sh WINE TLVCTL_EXE   (WINEPREFIX names the card's prefix)
set -uo pipefail
wine=$1 tool=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
tlvctl() { "$wine" "$tool" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
check() { /usr/bin/python3 "$here/played_log.py" check "$@" || failures=$((failures + 1)); }

# Two generators (random frames every 2 ms, extended ones back to back) and a remote frame.
tlvctl reset
tlvctl gen 0 -b 125k -g 2 -n 40 -S 3 && tlvctl gen 0 -s 1 -b 125k -g 0 -n 20 -I 12345678 -D i -L 4 &&
  tlvctl send 0 1FFFFFFF#0102 -b 125k || fail "traffic refused"
sleep 0.5
tlvctl dump >"$work/recorded.log"
[[ $(wc -l <"$work/recorded.log") == 61 ]] || fail "recorded $(wc -l <"$work/recorded.log") frames, not 61"
tlvctl reset
tlvctl play "Z:$work/recorded.log" -b 125k || fail "play of the recorded log: exit $?"
tlvctl dump >"$work/played.log"
check "$work/recorded.log" "$work/played.log"

/usr/bin/python3 "$here/played_log.py" write-python-can "$work/python-can.log"
tlvctl reset
tlvctl play -b 125k - <"$work/python-can.log" || fail "play of python-can's log: exit $?"
tlvctl dump >"$work/played-python-can.log"
check "$work/python-can.log" "$work/played-python-can.log"
tlvctl dump 102:7FF,1ABCDE00:1FFFFFF8 >"$work/filtered.log"
[[ $(awk '{print $3}' "$work/filtered.log" | tr '\n' ' ') == "1ABCDE01#00 102#0001 1ABCDE04#00010203 1ABCDE07#00010203040506 " ]] ||
  { fail "dump's filters showed:"; cat "$work/filtered.log"; }
[[ $(tlvctl dump 100~700 | wc -l) == 3 ]] || fail "dump's inverse filter did not show the 3 extended frames"

tlvctl reset
printf '(1.000000) can0 123#11\n(1.000100) can0 123#R\n' >"$work/remote.log"
output=$(tlvctl play "Z:$work/remote.log" -b 125k 2>&1)
[[ $? == 2 && $output == *"line 2: remote transmission requests"* ]] || fail "a remote request was not refused: $output"
[[ -z $(tlvctl dump) ]] || fail "a refused log sent frames"

printf '(0.000000) can0 321#01\n(0.005000) can0 322#02\n' >"$work/loop.log"
"$wine" "$tool" play "Z:$work/loop.log" -b 125k -l i >"$work/loop.out" 2>&1 &
player=$!
sleep 1
tlvctl play stop || fail "play stop refused"
wait $player
status=$?
[[ $status == 0 ]] && grep -q "the play was stopped after" "$work/loop.out" ||
  { fail "play -l i after play stop: exit $status"; cat "$work/loop.out"; }
[[ $(tlvctl dump | wc -l) -gt 20 ]] || fail "play -l i played too few frames"
tlvctl reset

[[ $failures == 0 ]] && echo "tlvctl play: all logs played as recorded"
exit $((failures != 0))
