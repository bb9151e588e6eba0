#!/usr/bin/env bash
# Checks programs of an unpacked distribution: each is stripped of debug information, which lies in
# debug/PATH.debug, and its debug link names that file with the file's CRC-32.
# usage: check_debug_split.sh ROOT PATH...
set -euo pipefail
root=$1
shift
objdump=x86_64-w64-mingw32-objdump   # reads x86 and x64 images
status=0
fail() { echo "FAIL: $*"; status=1; }
sections() { "$objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ {print $2}'; }

for path in "$@"; do
    program=$root/$path debug=$root/debug/$path.debug
    [[ -f $program ]] || { fail "$path is missing"; continue; }
    [[ -f $debug ]] || { fail "debug/$path.debug is missing"; continue; }
    if sections "$program" | grep -q '^\.debug_'; then fail "$path still has debug sections"; fi
    sections "$debug" | grep -qx '\.debug_info' || fail "debug/$path.debug has no .debug_info"
    # The link: the file name, NUL, padding to 4 bytes, the CRC-32 of the file, little-endian. The
    # hex dump's rows are an address, up to four groups of bytes and their text.
    if ! answer=$("$objdump" -s -j .gnu_debuglink "$program" 2>/dev/null | /usr/bin/python3 -c '
import re, sys, zlib
rows = (re.match(r" [0-9a-f]+ ((?:[0-9a-f]{2,8} ?){1,4})", line) for line in sys.stdin)
link = bytes.fromhex("".join(row.group(1).replace(" ", "") for row in rows if row))
name, _, _ = link.partition(b"\0")
at = (len(name) + 4) // 4 * 4
stored = int.from_bytes(link[at:at + 4], "little") if len(link) >= at + 4 else None
actual = zlib.crc32(open(sys.argv[1], "rb").read())
print(name.decode(errors="replace"), "ok" if stored == actual else "crc-mismatch")
' "$debug"); then
        fail "$path: the debug link cannot be read"
        continue
    fi
    [[ $answer == "$(basename "$debug") ok" ]] || fail "$path: debug link '$answer', expected $(basename "$debug") with its CRC"
done
[[ $status == 0 ]] && echo "$# programs stripped, each with its debug file and link"
exit $status
