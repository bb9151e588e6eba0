#!/usr/bin/env bash
# Checks a built BrenloReader.dll: it exports exactly the functions of brenlo_reader.h and imports
# Brenlo.dll, and otherwise only system DLLs (winmm for the timer period).
# usage: check_reader_dll.sh OBJDUMP DLL HEADER
set -euo pipefail
objdump=$1 dll=$2 header=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The header's functions as a module-definition file, for the library's own interface check.
{ echo EXPORTS; grep -oE 'brenloReader[A-Za-z]+\(' "$header" | tr -d '(' | LC_ALL=C sort -u; } >"$work/reader.def"
"$(dirname "$0")/../../../library/tests/check_dll_interface.sh" "$objdump" "$dll" "$work/reader.def" "Brenlo.dll WINMM.dll"
dump=$("$objdump" -p "$dll")
grep -qE 'DLL Name: Brenlo\.dll' <<<"$dump" || { echo "$dll does not import Brenlo.dll"; exit 1; }
