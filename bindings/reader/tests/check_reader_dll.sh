#!/usr/bin/env bash
# Checks a built BrenloReader.dll: it exports exactly the functions of brenlo_reader.h and imports
# Brenlo.dll, and otherwise only system DLLs (winmm for the timer period).
# usage: check_reader_dll.sh OBJDUMP DLL HEADER
set -euo pipefail
objdump=$1 dll=$2 header=$3

# The header's functions, for the library's own interface check.
mapfile -t names < <(grep -oE 'brenloReader[A-Za-z]+\(' "$header" | tr -d '(' | LC_ALL=C sort -u)
(( ${#names[@]} > 0 )) || { echo "no functions read from $header"; exit 1; }
"$(dirname "$0")/../../../library/tests/integration/check_dll_interface.sh" --also-allowed "Brenlo.dll WINMM.dll" \
  "$objdump" "$dll" "${names[@]}"
dump=$("$objdump" -p "$dll")
grep -qE 'DLL Name: Brenlo\.dll' <<<"$dump" || { echo "$dll does not import Brenlo.dll"; exit 1; }
