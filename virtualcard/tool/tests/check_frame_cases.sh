#!/usr/bin/env bash
# Checks the CANSEND column of frame_cases.txt against can-utils' cansend. cansend parses its frame
# before it opens a socket: "Wrong CAN-frame format!" means it refused the frame; any other
# outcome (here, failing to open an interface that does not exist) means it took it.
# usage: check_frame_cases.sh CASES_FILE
set -uo pipefail
cases=$1
command -v cansend >/dev/null || { echo "cansend missing: run scripts/install-deps.sh"; exit 1; }
failures=0 checked=0
while read -r frame expected _; do
  [[ -z $frame || $frame == \#* ]] && continue
  output=$(cansend tlvctl-none "$frame" 2>&1 </dev/null)
  if [[ $output == *'Wrong CAN-frame format!'* ]]; then got=refused; else got=frame; fi
  checked=$((checked + 1))
  if [[ $got != "$expected" ]]; then
    echo "FAILED: cansend makes '$frame' $got, the table says $expected"
    failures=$((failures + 1))
  fi
done <"$cases"
((checked > 0)) || { echo "no cases in $cases"; exit 1; }
[[ $failures == 0 ]] && echo "cansend agrees with all $checked cases"
exit $((failures != 0))
