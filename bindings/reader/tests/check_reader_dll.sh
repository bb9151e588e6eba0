#!/usr/bin/env bash
# Checks a built BrenloReader.dll: it exports exactly the functions of brenlo_reader.h and imports
# only Brenlo.dll and system DLLs.
# usage: check_reader_dll.sh OBJDUMP DLL HEADER
set -euo pipefail
objdump=$1 dll=$2 header=$3
dump=$("$objdump" -p "$dll")

expected=$(grep -oE 'brenloReader[A-Za-z]+\(' "$header" | tr -d '(' | LC_ALL=C sort -u | xargs)
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/\[ *[0-9]+\]/ {print $NF}' | LC_ALL=C sort | xargs)
status=0
if [[ -z $expected || $exports != "$expected" ]]; then
    echo "exports differ from the functions of $header:"
    echo "  expected: $expected"
    echo "  found:    $exports"
    status=1
fi
allowed="Brenlo.dll KERNEL32.dll msvcrt.dll WINMM.dll"
imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump" | sort -u | xargs)
for name in $imports; do
    grep -qiw -- "$name" <<<"$allowed" || { echo "imports $name, which is neither Brenlo.dll nor a system DLL"; status=1; }
done
grep -qw Brenlo.dll <<<"$imports" || { echo "does not import Brenlo.dll: $imports"; status=1; }
[[ $status == 0 ]] && echo "exports: $exports; imports: $imports"
exit $status
