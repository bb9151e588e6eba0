#!/usr/bin/env bash
# Builds the MSVC-ABI client of Brenlo.dll with clang-cl and lld-link: no C runtime, no Windows
# SDK, no MinGW library; only Brenlo.h, the given Brenlo.lib and a kernel32 import library made here.
# usage: build_client.sh x86|x64 c|c++ INCLUDE_DIR BRENLO_LIB OUT_EXE
set -euo pipefail
[[ $# -eq 5 ]] || { echo "usage: $0 x86|x64 c|c++ INCLUDE_DIR BRENLO_LIB OUT_EXE" >&2; exit 2; }
arch=$1 language=$2 include=$3 brenlo_lib=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

tool() { command -v "$1-14" || command -v "$1" || { echo "$1 not found (scripts/install-deps.sh installs it)" >&2; exit 1; }; }
clang_cl=$(tool clang-cl) lld_link=$(tool lld-link) dlltool=$(tool llvm-dlltool)

case $arch in
    x86) triple=i686-pc-windows-msvc machine=i386 strip_at='' ;;
    x64) triple=x86_64-pc-windows-msvc machine=i386:x86-64 strip_at='s/@[0-9]*$//' ;;
    *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
case $language in
    c) source_kind=/Tc ;;
    c++) source_kind=/Tp ;;
    *) echo "unknown language $language" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "$strip_at" "$here/kernel32.def" >"$work/kernel32.def"
"$dlltool" -m "$machine" -k -d "$work/kernel32.def" -l "$work/kernel32.lib"
# /GS- and /Zl: no security cookie and no default libraries, since there is no C runtime; /Oy-:
# frame pointers, so that a function whose call left the stack wrong still returns and reports it.
"$clang_cl" --target="$triple" /nologo /W4 /WX /O2 /Oy- /GS- /Zl /I"$include" \
    /c "$source_kind$here/msvc_client.c" /Fo"$work/client.obj"
"$lld_link" /nologo /subsystem:console /entry:clientEntry /nodefaultlib /out:"$out" \
    "$work/client.obj" "$brenlo_lib" "$work/kernel32.lib"
