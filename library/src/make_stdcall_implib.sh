#!/usr/bin/env bash
# 32-bit Windows: the DLL exports plain names, but callers compiled against Brenlo.h refer to the
# stdcall names (_cpSendCANMsg@16). Writes a .def with those names, read from the library's own
# objects, and an import library that maps each of them to its plain export. Every export of
# Brenlo.def must have exactly one stdcall name.
# usage: make_stdcall_implib.sh NM DLLTOOL PLAIN_DEF OUT_DEF OUT_LIB OBJECT...
set -euo pipefail
nm=$1 dlltool=$2 plain_def=$3 def=$4 lib=$5
shift 5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
{
  echo "; The stdcall names 32-bit callers of Brenlo.dll refer to, each imported by its plain name."
  echo "; Make import libraries from this file with -k (dlltool, llvm-dlltool): without it they link,"
  echo "; and programs then fail with \"Unimplemented function Brenlo.dll.cpConnectDriver@0\"."
  echo "LIBRARY Brenlo.dll"
  echo "EXPORTS"
  "$nm" -g --defined-only "$@" | awk '$2 == "T" && $3 ~ /^_cp[A-Za-z]+@[0-9]+$/ { print "    " substr($3, 2) }' | sort
} > "$def"
expected=$("$here/def_exports.sh" "$plain_def" | LC_ALL=C sort | xargs)
found=$("$here/def_exports.sh" "$def" | sed 's/@[0-9]*$//' | LC_ALL=C sort | xargs)
if [[ $found != "$expected" ]]; then
  echo "the stdcall names in $* differ from the exports of $plain_def:" >&2
  echo "  expected: $expected" >&2
  echo "  found:    $found" >&2
  exit 1
fi
# dlltool names the archive's symbols and members after the output path as given: in its folder,
# so that they do not carry the build tree's path.
(cd "$(dirname "$lib")" && "$dlltool" --kill-at --input-def "$def" --dllname Brenlo.dll --output-lib "$(basename "$lib")")
