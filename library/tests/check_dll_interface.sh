#!/usr/bin/env bash
# Checks a built Brenlo.dll: it exports exactly the plain names of Brenlo.def and imports only
# system DLLs (and the DLLs named in ALSO_ALLOWED, for a DLL built on Brenlo.dll).
# usage: check_dll_interface.sh OBJDUMP DLL BRENLO_DEF [ALSO_ALLOWED]
set -euo pipefail
objdump=$1 dll=$2 def=$3 also_allowed=${4:-}
dump=$("$objdump" -p "$dll")

expected=$("$(dirname "$0")/../src/def_exports.sh" "$def" | LC_ALL=C sort | xargs)
[[ -n $expected ]] || { echo "no exports read from $def"; exit 1; }
# Export rows of the name table look like "	[   0] +base[   1]  0000 cpBlinkCommsLED".
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/\[ *[0-9]+\]/ {print $NF}' | LC_ALL=C sort | xargs)
status=0
if [[ "$exports" != "$expected" ]]; then
  echo "exports differ from the plain names of $def:"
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
