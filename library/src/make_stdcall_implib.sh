#!/usr/bin/env bash
# 32-bit Windows: the DLL exports plain names, but callers compiled against Brenlo.h refer to the
# stdcall names (_cpSendCANMsg@16). Writes a .def with those names, read from the library's own
# objects, and an import library that maps each of them to its plain export.
# usage: make_stdcall_implib.sh NM DLLTOOL OUT_DEF OUT_LIB OBJECT...
set -euo pipefail
nm=$1 dlltool=$2 def=$3 lib=$4
shift 4
{
  echo "LIBRARY Brenlo.dll"
  echo "EXPORTS"
  "$nm" -g --defined-only "$@" | awk '$2 == "T" && $3 ~ /^_cp[A-Za-z]+@[0-9]+$/ { print "    " substr($3, 2) }' | sort
} > "$def"
count=$(grep -c '@' "$def")
[[ $count == 11 ]] || { echo "expected 11 stdcall exports, found $count in $*" >&2; exit 1; }
"$dlltool" --kill-at --input-def "$def" --dllname Brenlo.dll --output-lib "$lib"
