#!/usr/bin/env bash
# Checks a built Brenlo.dll: it exports exactly the eleven plain names and imports only system DLLs.
# usage: check_dll_interface.sh OBJDUMP DLL
set -euo pipefail
objdump=$1 dll=$2
dump=$("$objdump" -p "$dll")

expected="cpBlinkCommsLED cpBlinkErrorLED cpConnectDriver cpDisableCAN cpGetCANMsg cpGetErrorCounters cpResetErrorCounters cpResetMsgQue cpSendCANMsg cpSetBusParam cpSetBusParamEx"
# Export rows of the name table look like "	[   0] +base[   1]  0000 cpBlinkCommsLED".
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/\[ *[0-9]+\]/ {print $NF}' | sort | xargs)
status=0
if [[ "$exports" != "$expected" ]]; then
  echo "exports differ from the eleven plain names:"
  echo "  expected: $expected"
  echo "  found:    $exports"
  status=1
fi

allowed="KERNEL32.dll USER32.dll msvcrt.dll"
imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump" | sort -u | xargs)
for name in $imports; do
  if ! grep -qiw -- "$name" <<<"$allowed"; then
    echo "imports a DLL that is not a system DLL: $name (all: $imports)"
    status=1
  fi
done
[[ $status == 0 ]] && echo "exports: $exports; imports: $imports"
exit $status
