#!/usr/bin/env bash
# tlvctl dump's standard output through the readers of candump logs: can-utils' log2asc and
# log2long and python-can's CanutilsLogReader must each read every frame with the identifier and
# data tlvctl meant, and no error frames; frames whose identifier is above 0x1FFFFFFF must be on
# standard error instead.
# usage: check_dump_readers.sh DUMP_SAMPLE_PROGRAM
set -uo pipefail
sample=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in log2asc log2long; do
  command -v $tool >/dev/null || { echo "$tool missing: run scripts/install-deps.sh"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sample" >"$work/dump.log" 2>"$work/errors" || { echo "FAILED: $sample"; cat "$work/errors"; exit 1; }

# CHANNEL IDENTIFIER DATA of the frames sent, in hex as each reader prints them.
expected='REMOTE 123 0A0B
REMOTE 7FF 
REMOTE 800 0102030405060708
REMOTE 1FFFFFFF 01
REMOTE 5 FF'
failures=0
compare() {  # READER OUTPUT
  if [[ $2 != "$expected" ]]; then
    echo "FAILED: $1 reads the dump as"; echo "$2"; echo "instead of"; echo "$expected"
    failures=$((failures + 1))
  fi
}

python_can=$(/usr/bin/python3 "$here/read_candump_log.py" <"$work/dump.log" 2>&1)
compare python-can "$python_can"

# log2long: (TIME)  CHANNEL  ID   [LEN]  BYTES  'ASCII'
long=$(log2long <"$work/dump.log" | awk '{
  if ($0 ~ /ERRORFRAME|remote request/) { print "? ERROR"; next }
  id = $3; sub(/^0+/, "", id); if (id == "") id = "0"; data = ""
  for (i = 5; i <= NF && $i ~ /^[0-9A-F][0-9A-F]$/; i++) data = data $i
  print $2, id, data }')
compare log2long "$long"

# log2asc: TIME CHANNEL ID[x] Rx d LEN BYTES; channel 1 is the first name given.
asc=$(log2asc -I "$work/dump.log" REMOTE | awk '$2 == "1" {
  if ($3 == "ErrorFrame") { print "? ERROR"; next }
  id = $3; sub(/x$/, "", id); data = ""
  for (i = 7; i <= NF; i++) data = data $i
  print "REMOTE", id, data }')
compare log2asc "$asc"

for identifier in 20000004 80000123 FFFFFFFF; do
  grep -q "REMOTE $identifier#" "$work/errors" ||
    { echo "FAILED: the frame $identifier is not on standard error:"; cat "$work/errors"; failures=$((failures + 1)); }
done
if grep -qE 'REMOTE (20000004|80000123|FFFFFFFF)#' "$work/dump.log"; then
  echo "FAILED: a frame beyond 29 bits is in the candump log"
  failures=$((failures + 1))
fi

[[ $failures == 0 ]] && echo "log2asc, log2long and python-can read the dump as tlvctl meant it"
exit $((failures != 0))
