#!/usr/bin/env bash
# tlvctl play of logs whose reading fails: a directory, and a terminal whose other end closed
# after two lines (its reads then fail with EIO, part way through the log). Each exits 1 naming the
# read, and nothing of the log is played.
# usage: tlvctl_read_errors.sh TLVCTL   (BRENLO_CARD names a card of the test's own)
set -uo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
failures=0
trap 'rm -f "/dev/shm/brenlo-card-$(id -u)-$BRENLO_CARD"' EXIT

# expect STATUS PATTERN WHAT OUTPUT GOT
expect() {
  if [[ $5 != "$1" ]] || ! grep -qE -- "$2" <<<"$4"; then
    echo "FAILED: $3: exit $5 (want $1), output:"
    echo "$4"
    failures=$((failures + 1))
  fi
}

"$tool" reset || { echo "FAILED: the card's setup"; exit 1; }
directory=$(mktemp -d)
output=$(timeout 60 "$tool" play -b 125k "$directory" 2>&1)
expect 1 "^tlvctl: cannot read $directory: Is a directory \(nothing played\)$" "play DIRECTORY" "$output" $?
rmdir "$directory"
output=$(timeout 60 /usr/bin/python3 "$here/failing_terminal.py" "$tool" play -b 125k - 2>&1)
expect 1 '^tlvctl: cannot read standard input past its line 2: Input/output error \(nothing played\)$' \
  "play - from a terminal that fails" "$output" $?
output=$("$tool" dump 2>&1)
expect 0 '^$' "dump after them (nothing played)" "$output" $?

[[ $failures == 0 ]] && echo "tlvctl read errors: every case as expected"
exit $((failures != 0))
