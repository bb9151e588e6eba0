#!/usr/bin/env bash
# Checks a built DLL: it exports exactly the plain names given (those of the export table, for
# Brenlo.dll) and imports only system DLLs (and the DLLs of --also-allowed, for a DLL built on
# Brenlo.dll).
# usage: check_dll_interface.sh [--also-allowed "DLL..."] OBJDUMP DLL NAME...
set -euo pipefail
also_allowed=
if [[ ${1:-} == --also-allowed ]]; then
  also_allowed=$2
  shift 2
fi
objdump=$1 dll=$2
shift 2
dump=$("$objdump" -p "$dll")

expected=$(printf '%s\n' "$@" | LC_ALL=C sort | xargs)
[[ -n $expected ]] || { echo "no export names given"; exit 1; }
# Export rows of the name table look like "	[   0] +base[   1]  0000 cpBlinkCommsLED".
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/\[ *[0-9]+\]/ {print $NF}' | LC_ALL=C sort | xargs)
status=0
if [[ "$exports" != "$expected" ]]; then
  echo "exports differ from the plain names given:"
  echo "  expected: $expected"
  echo "  found:    $exports"
  status=1
fi

allowed="KERNEL32.dll USER32.dll msvcrt.dll $also_allowed"
imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump" | sort -u | xargs)
for name in $imports; do
  if ! grep -qiw -- "$name" <<<"$allowed"; then
    echo "imports a DLL that is not a system DLL: $name (all: $imports)"
    status=1
  fi
done
[[ $status == 0 ]] && echo "exports: $exports; imports: $imports"
exit $status
